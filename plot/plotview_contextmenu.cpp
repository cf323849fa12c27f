// Polarity inversion in memory or in the files, as the legend menu's boxes
// ask; reloading all channels.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/inisettings.h"
#include "core/sharedprogress.h"
#include "core/translation.h"
#include "plot/changepolarityinfileshandler.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/graphicconfig.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/recorddata.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QMenu>
#include <QMessageBox>
#include <QWidgetAction>

#include <qwt_legend.h>
#include <qwt_scale_widget.h>
#include <qwt_series_data.h>

#include <algorithm>

void PlotViewPrivate::applyPolarityBoxes(const QVector<bool> &boxes)
{
    int answer = -1;
    m_polarityChannels.clear();
    for (int i = 0; i < boxes.size() && i < m_curves.count(); ++i) {
        if (boxes.at(i) == m_curves.isInverted(i))
            continue;
        if (answer < 0) {
            QMessageBox box(QMessageBox::Question, tk("Tk:Evrin-Viewer:MENU_POLARITY"),
                            tk("Tk:Evrin-Viewer:INVERT_CHANNEL_FILES_QUESTION"), QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            answer = box.exec();
        }
        const bool temporary = m_curves.isTemporary(i);
        if (answer == QMessageBox::Yes) {
            // The files carry the change from now on; the flag of a file
            // curve stays, or the reopen would negate it a second time.
            if (temporary)
                m_curves.setInverted(i, boxes.at(i));
            else
                m_polarityChannels.append(m_curves.channel(i));
        } else {
            m_curves.setInverted(i, boxes.at(i));
            changePolarity(i, answer);
        }
    }
    if (answer == QMessageBox::Yes && !m_polarityChannels.isEmpty())
        changePolarity(0, QMessageBox::Yes);
}

void PlotViewPrivate::changePolarity(int curve, int answer)
{
    if (answer == QMessageBox::Yes) {
        if (!m_open.unchanged())
            return;
        m_open.invertChannels(m_polarityChannels);
        return;
    }
    if (curve < 0 || curve >= m_curves.count() || !m_plot)
        return;
    evplot::QwtPlotCurve *c = m_curves.curve(curve);
    const int n = int(c->dataSize());
    // Without samples there is no range to show: the axis stays.
    if (n == 0)
        return;
    QVector<double> xs(n);
    QVector<double> ys(n);
    for (int k = 0; k < n; ++k) {
        const QPointF p = c->sample(k);
        xs[k] = p.x();
        ys[k] = -p.y();
    }
    c->setSamples(xs, ys);
    const auto [lo, hi] = std::minmax_element(ys.constBegin(), ys.constEnd());
    m_plot->setAxisScale(curve, *lo, *hi);
    m_plot->replot();
}

void PlotView::finishChangingPolaritySlot(int error, const QString &settled, const QString &failure,
                                          const QStringList &stems, qint64 refusedLines)
{
    d->m_progressRun.reset();
    // An earlier run that was stopped part way is settled first: say which way it went.
    const QString before = settled.isEmpty() ? QString() : settled + QLatin1String("\n\n");
    if (error == ChangePolarityInFilesHandler::Ok) {
        // Lines that no reader takes as a sample stay as they were: say how many.
        const QString refused = refusedLines > 0
                                  ? QLatin1Char(' ') + tk("Tk:Evrin-Viewer:POLARITY_LINES_LEFT").arg(refusedLines)
                                  : QString();
        QMessageBox::information(d->window(), tk("Tk:INFO_TITLE"),
                                 before + tk("Tk:Evrin-Viewer:CHANGIN_POLARITY_ERROR_OK") + refused, QMessageBox::Ok);
    } else if (error == ChangePolarityInFilesHandler::Failed) {
        // Nothing was changed unless the reason says otherwise.
        QString text = before + tk("Tk:Evrin-Viewer:CHANGIN_POLARITY_ERROR");
        if (!failure.isEmpty())
            text += QLatin1Char('\n') + failure;
        QMessageBox::critical(d->window(), tk("Tk:INFO_TITLE"), text, QMessageBox::Ok);
    } else if (error == ChangePolarityInFilesHandler::Busy) {
        QMessageBox::information(d->window(), tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:RECORDING_BUSY"), QMessageBox::Ok);
    }
    QApplication::restoreOverrideCursor();
    if (error == ChangePolarityInFilesHandler::Ok && d->m_offlinePlotOpen && d->m_plotDock && d->m_plotDock->isVisible()) {
        // The files now hold the negated values: their axes turn with them,
        // or the reopened curves would be drawn outside the stored ranges.
        for (int k = 0; d->m_plot && d->recordData() && d->m_open.storedView() && k < d->m_curves.count()
                        && k < d->m_curves.count();
             ++k) {
            const int channel = d->m_curves.channel(k);
            if (!isFileCurve(k)
                || !stems.contains(QString::fromStdString(d->recordData()->partStem(channel))))
                continue;
            const QwtScaleDiv *div = d->m_plot->axisScaleDiv(k);
            const double lower = -div->upperBound(), upper = -div->lowerBound();
            d->m_plot->setAxisScale(k, lower, upper);
            d->m_open.storedView()->setChannelYRange(channel, lower, upper);
        }
        if (!d->m_open.folder().isEmpty())
            openRecordInPlot(d->m_open.folder().indexFile());
    }
}

void PlotViewPrivate::reloadAllChannels()
{
    const bool dots = m_showDots;
    // The recording shown, not whatever the explorer last pointed at.
    const RecordingFolder shown = m_open.folder();
    if (shown.isEmpty())
        return;
    if (m_open.storedView())
        m_open.storedView()->remove();
    dropGraphicConfig(false);
    q->openRecordInPlot(shown.indexFile());
    if (dots) {
        m_showDots = true;
        if (m_form.showDots->isChecked())
            q->on_actionShowDots_toggled(true);
        else
            m_form.showDots->setChecked(true);
    }
}
