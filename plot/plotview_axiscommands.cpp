// Commands on the axes of the offline plot: dots, the function keys and the
// switch of the time axis between date and time and seconds.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/translation.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotzoomer.h"
#include "plot/graphicconfig.h"
#include "plot/plottracking.h"
#include "plot/timescale.h"
#include "recording/loading/recorddata.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <cmath>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_scale_div.h>
#include <qwt_symbol.h>

bool PlotView::isFileCurve(int curve) const
{
    return d->m_curves.hasPosition(curve) && !d->m_curves.isTemporary(curve);
}

int PlotView::curveLevel(int curve) const
{
    // The view keeps the level by channel: the one store of it.
    return isFileCurve(curve) && d->canLoad() ? d->m_shown.level(d->m_curves.channel(curve)) : 0;
}

const std::vector<int> &PlotView::curveRangeCodes(int curve) const
{
    return d->m_shown.rangeCodes(curve);
}

void PlotView::importJobStarted(bool addsChannels)
{
    d->m_keepsShownPolarity = addsChannels;
}

void PlotView::on_actionShowDots_toggled(bool on)
{
    if (d->openHelpFile(QStringLiteral("#AddDots"))) {
        const QSignalBlocker b1(d->m_form.showDots);
        d->m_form.showDots->setChecked(d->m_showDots);
        if (QAction *dots = d->m_contextMenu->actionPlotShowDots()) {
            const QSignalBlocker b2(dots);
            dots->setChecked(d->m_showDots);
        }
        return;
    }
    for (evplot::QwtPlotCurve *curve : d->m_curves.curves()) {
        const QColor color = curve->pen().color();
        curve->setSymbol(new QwtSymbol(on ? QwtSymbol::Ellipse : QwtSymbol::NoSymbol, QBrush(color), QPen(color),
                                       QSize(5, 5)));
    }
    if (QAction *dots = d->m_contextMenu->actionPlotShowDots()) {
        const QSignalBlocker b(dots);
        dots->setChecked(on);
    }
    d->m_showDots = on;
    if (d->m_plot)
        d->m_plot->replot();
}

void PlotView::keyPressEvent(QKeyEvent *event)
{
    // The frame passes on every key: it has no other key use.
    if (!d->m_plotHasCurves || event->key() < Qt::Key_F1 || event->key() > Qt::Key_F8)
        return;
    const int n = event->key() - Qt::Key_F1;
    if (n >= d->m_curves.count())
        return;
    const QList<QWidget *> items = legendPixmapSerials();
    if (n >= items.size())
        return;
    auto *label = qobject_cast<QwtLegendLabel *>(items.at(n));
    if (!label)
        return;
    const bool checkNow = !label->isChecked();
    label->setChecked(checkNow);
    d->m_axes->chooseYAxis(d->m_curves.curve(n), checkNow);
}

void PlotView::on_actionChangeXScale_triggered()
{
    if (!d->mayLoad())
        return;
    if (d->openHelpFile(QStringLiteral("#ChangeXScale")))
        return;
    if (!d->m_plot)
        return;
    // Calculated curves hold values of the other time mode only: they go.
    removeFlaggedChannels();
    d->m_form.tracking->stopBoth();
    emit xScaleChanging();

    QApplication::setOverrideCursor(Qt::BusyCursor);
    const bool toSeconds = !d->m_xAxisInSeconds;
    for (int k = 0; k < d->m_curves.count(); ++k) {
        if (!isFileCurve(k))
            continue;
        // The curve's own channel, not the section at the curve's position.
        const int channel = d->m_curves.channel(k);
        const bool invert = d->m_curves.isInverted(k);
        const lod::CurveLoad load =
            d->loadWholeShown(channel, k, invert, toSeconds ? TimeColumn::Time1 : TimeColumn::Time2, false);
        if (load.result == lod::LoadResult::Failed) {
            const QString refused = d->m_open.index().partFileError();
            QMessageBox::critical(d->window(), tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                                  refused.isEmpty() ? tk("Tk:Evrin-Viewer:MENU_FILE").remove(QLatin1Char('&'))
                                                          + QLatin1Char(' ') + tk("Tk:Evrin-Viewer:NOT_FOUND")
                                                    : refused,
                                  QMessageBox::Ok);
            // Samples in the other time base would be drawn far off the axis.
            d->m_curves.curve(k)->setSamples(QVector<double>(), QVector<double>());
            continue;
        }
        // Also an empty channel: no sample of the old time base may stay.
        d->setCurveSamples(k, load);
        // The whole overview level is shown now; the zoom history goes below.
        d->m_shown.setLevel(channel, load.level);
    }
    if (toSeconds)
        d->m_plot->setAxisScaleDraw(evplot::kTimeAxis, new TimeScaleSeconds);
    else
        d->m_plot->setAxisScaleDraw(evplot::kTimeAxis, new TimeScale(0));
    d->m_plot->setAxisTitle(evplot::kTimeAxis, toSeconds ? tk("Tk:Evrin-Viewer:X_AXIS_SEC_TITLE")
                                                         : tk("Tk:Evrin-Viewer:X_AXIS_TIME_TITLE"));

    // Calculated curves belong to the old time base: they go, and so does
    // the zoom history.
    for (int k = d->m_curves.count() - 1; k >= 0; --k) {
        if (isFileCurve(k))
            continue;
        qDeleteAll(d->m_curves.take({k}));
        d->m_shown.removeSlot(k);
    }
    d->m_zoomHistory.clear();
    d->m_xAxisInSeconds = toSeconds;
    // The whole recording, as opening shows it; the zoomer starts from there.
    d->showWholeRecording(toSeconds);
    d->m_plot->replot();

    d->m_axes->makeZoomer();
    d->updateTimeRangeTitle();
    QApplication::restoreOverrideCursor();
}
