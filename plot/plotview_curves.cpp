// Removing curves from the offline plot and bringing removed channels back.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/translation.h"
#include "platform/latin1file.h"
#include "plot/channeldialogs.h"
#include "plot/curveremoval.h"
#include "plot/curvestyle.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmagnifier.h"
#include "plot/framework/plotpanner.h"
#include "plot/graphicconfig.h"
#include "plot/plottracking.h"
#include "plot/timescale.h"
#include "recording/loading/recorddata.h"

#include <QAction>
#include <QDockWidget>
#include <QMessageBox>

#include <algorithm>

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

void PlotView::on_actionDeleteCurves_triggered()
{
    d->m_deletingCurves = true;
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{d->m_deletingCurves};

    // The action is off without curves; there is nothing to remove then.
    if (!d->m_plot || d->m_curves.isEmpty())
        return;
    if (d->m_checkedYAxes.isEmpty()) {
        QMessageBox::information(d->window(), tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:DELETE_CURVE_INFO"), QMessageBox::Ok);
        return;
    }

    QVector<CurveRow> rows;
    QList<double> yMin;
    QList<double> yMax;
    for (int k = 0; k < d->m_curves.count(); ++k) {
        const QwtScaleDiv *div = d->m_plot->axisScaleDiv(k);
        yMin.append(div ? div->lowerBound() : 0.0);
        yMax.append(div ? div->upperBound() : 0.0);
        const CurveRecord &record = d->m_curves.at(k);
        CurveRow row;
        row.temporary = record.temporary;
        row.title = record.title;
        row.shownTitle = d->m_curves.shownTitle(k);
        row.unit = record.unit;
        row.name = record.name;
        row.channel = record.channel;
        rows.append(row);
    }
    const CurveRemovalPlan plan = planCurveRemoval(rows, QVector<int>(d->m_checkedYAxes.begin(), d->m_checkedYAxes.end()),
                                                   d->m_fileChannelNames);

    // Asked while the curves are still shown: a deletion the recording
    // refuses (another job holds it, its folder cannot be written) leaves
    // them where they are.
    bool deleteFiles = false;
    if (!plan.fileChannels.isEmpty()) {
        // Named after the command, as the program's other questions are: the
        // window system adds the program's name itself.
        QMessageBox box(QMessageBox::Question, tk("Tk:Evrin-Viewer:MENU_VIS_DELETE"),
                        tk("Tk:Evrin-Viewer:DELETE_CURVE_INFO_1"), QMessageBox::Yes | QMessageBox::No, d->window());
        box.setDefaultButton(QMessageBox::No);
        deleteFiles = box.exec() == QMessageBox::Yes;
        if (deleteFiles && d->refuseDeletion())
            return;
    }

    d->m_fileChannelNames = plan.fileChannelNames;
    for (int k = 0; k < d->m_curves.count(); ++k)
        setCurveSymbol(d->m_curves.at(k).curve, QwtSymbol::NoSymbol);

    // Every removed curve gives up its model slot, so the later curves'
    // levels in the zoom history and range codes move down with them.
    for (int k : plan.order) {
        d->m_zoomHistory.removeSlot(k);
        d->recordData()->removeSampleVectorsFrom(k);
    }
    removePositions(yMin, plan.order);
    removePositions(yMax, plan.order);
    d->deleteCurves(plan.order);
    d->m_plot->replot();
    d->m_checkedYAxes.clear();

    d->relayoutCurves(yMin, yMax);

    d->m_form.tracking->stopOne();
    emit curvesRemoved();
    rebuildAxisTools();
    on_actionShowDots_toggled(d->m_form.showDots->isChecked());
    d->m_plot->updateAxes();
    d->m_plot->replot();

    if (!plan.fileChannels.isEmpty()) {
        // The records are marked either way: a channel whose files stay can
        // be added back. A started deletion removes them once the files have
        // gone, or unmarks them when nothing went.
        if (d->m_open.storedView()) {
            for (int channel : plan.fileChannels)
                d->m_open.storedView()->deleteChannel(channel, false);
        }
        if (deleteFiles && startDeleteFiles(plan.fileTitles, plan.fileUnits, plan.fileNames, plan.fileChannels))
            d->m_deletionChannels = plan.fileChannels;
    }

    emit curveDeletionDone();
    d->m_deletingCurves = false;
    emit curvesChanged();
}

void PlotView::removeFlaggedChannels()
{
    if (!d->m_plot)
        return;
    d->m_zoomHistory.clear();
    // The checked curves that stay are checked again after the new layout,
    // which makes their legend items anew.
    QList<evplot::QwtPlotCurve *> checkedCurves;
    for (int axis : qAsConst(d->m_checkedYAxes))
        if (d->m_curves.hasPosition(axis) && !d->m_curves.isTemporary(axis))
            checkedCurves << d->m_curves.curve(axis);
    for (int k = d->m_curves.count() - 1; k >= 0; --k) {
        if (!d->m_curves.isTemporary(k))
            continue;
        // The slot goes too, or the later file curves would read the
        // histories and range codes of their neighbours.
        d->recordData()->removeSampleVectorsFrom(k);
        d->deleteCurves({k});
    }
    // Each axis fitted to its curve's samples; a flat curve gets 5 either side.
    QList<double> yMin;
    QList<double> yMax;
    for (int j = 0; j < d->m_curves.count(); ++j) {
        const QRectF r = d->m_curves.curve(j)->boundingRect();
        const bool flat = r.top() == r.bottom();
        yMin.append(flat ? r.top() - 5.0 : r.top());
        yMax.append(flat ? r.bottom() + 5.0 : r.bottom());
    }
    d->relayoutCurves(yMin, yMax);
    d->m_checkedYAxes.clear();
    for (evplot::QwtPlotCurve *curve : qAsConst(checkedCurves)) {
        const int axis = d->m_curves.indexOf(curve);
        if (axis < 0)
            continue;
        d->m_checkedYAxes.append(axis);
        if (d->m_legend) {
            const QVariant info = QVariant::fromValue(static_cast<evplot::QwtPlotItem *>(curve));
            if (auto *label = qobject_cast<QwtLegendLabel *>(d->m_legend->legendWidget(info)))
                label->setChecked(true);
        }
    }
    for (int j = 0; j < d->m_curves.count(); ++j)
        setCurveAxisTitle(d->m_plot, j, lookupChannelAttribute(d->m_curves.shownTitle(j)));
    d->m_form.tracking->stopOne();
    // The axis tools are made anew, so the moved curves' axes keep theirs.
    rebuildAxisTools();
    d->m_fileChannelNames.clear();
    d->m_plot->updateAxes();
}

QString PlotView::lookupChannelAttribute(const QString &name) const
{
    const int shown = d->m_curves.indexOfName(name);
    if (shown >= 0)
        return d->m_curves.title(shown);
    const auto bare = [](QString s) {
        s.remove(QLatin1Char('\n'));
        s.remove(QLatin1Char('\t'));
        s.remove(QLatin1Char('\r'));
        return s;
    };
    const QString wanted = QStringLiteral("Name=") + name;
    for (int i = 0; i + 1 < d->m_recordDescriptionLines.size(); ++i) {
        if (bare(d->m_recordDescriptionLines.at(i)) != wanted)
            continue;
        const QString next = d->m_recordDescriptionLines.at(i + 1);
        const int eq = next.indexOf(QLatin1Char('='));
        return eq < 0 ? QString() : bare(next.mid(eq + 1));
    }
    return QString();
}

evplot::QwtPlotCurve *PlotViewPrivate::appendCurve(CurveRecord record, const QString &title, const QColor &color,
                                           const std::function<void(int)> &setSamples)
{
    auto *curve = new evplot::QwtPlotCurve(QString());
    record.curve = curve;
    const int axis = m_curves.append(record);
    curve->setAxes(evplot::kTimeAxis, axis);
    curve->setTitle(title);
    curve->setLegendAttribute(evplot::QwtPlotCurve::LegendShowLine, true);
    curve->setPen(QPen(color, 0));
    setAxisColor(m_plot, axis, color);
    curve->setStyle(evplot::QwtPlotCurve::Lines);
    setSamples(axis);
    curve->attach(m_plot);
    m_plot->axisWidget(axis)->installEventFilter(q);
    return curve;
}

void PlotView::addCalculatedCurve(const QVector<double> &times, const QVector<double> &values, const QString &unit,
                                  const QString &name)
{
    if (!d->m_plot || times.isEmpty() || values.size() != times.size())
        return;
    const int i = d->m_curves.count();
    d->m_xRangeEnd = -1e9;
    d->m_plotHasCurves = true;
    d->m_plot->enableAxis(i, true);
    if (d->m_xAxisInSeconds) {
        d->m_plot->setAxisTitle(evplot::kTimeAxis, tk("Tk:Evrin-Viewer:X_AXIS_SEC_TITLE"));
        d->m_plot->setAxisScaleDraw(evplot::kTimeAxis, new TimeScaleSeconds);
    } else {
        d->m_plot->setAxisTitle(evplot::kTimeAxis, tk("Tk:Evrin-Viewer:X_AXIS_TIME_TITLE"));
        d->m_plot->setAxisScaleDraw(evplot::kTimeAxis, new TimeScale(0));
    }
    const QString title = name + QStringLiteral(" [") + unit + QLatin1Char(']');
    setCurveAxisTitle(d->m_plot, i, title);
    const auto [tMin, tMax] = std::minmax_element(times.begin(), times.end());
    if (d->m_xRangeEnd < *tMax) {
        d->m_xRangeEnd = *tMax;
        d->m_plot->setAxisScale(evplot::kTimeAxis, *tMin, d->m_xRangeEnd);
    }
    const auto [vMin, vMax] = std::minmax_element(values.begin(), values.end());
    if (*vMin == *vMax)
        d->m_plot->setAxisScale(i, *vMin - 5.0, *vMin + 5.0);
    else
        d->m_plot->setAxisScale(i, *vMin, *vMax);

    CurveRecord record;
    record.name = name;
    record.unit = unit;
    record.title = title;
    record.temporary = true;
    d->appendCurve(record, name, QColor(d->m_channelColors[i % 10]),
                [&](int axis) { d->m_curves.curve(axis)->setSamples(times, values); });
    // Magnifier and panner j act on y axis j only, the plot's own pair on x.
    rebuildAxisTools();
    d->m_plot->replot();
    if (d->m_form.showDots->isChecked())
        on_actionShowDots_toggled(true);
}

void PlotView::setXRange(double start, double end)
{
    d->m_xRangeStart = start;
    d->m_xRangeEnd = end;
}

void PlotViewPrivate::deleteCurves(const QVector<int> &descending)
{
    // The curves that stay keep their colours when they move down.
    const QStringList colours = coloursAfterRemoval(
        QStringList(std::begin(m_channelColors), std::end(m_channelColors)), m_curves.count(), descending);
    std::copy(colours.begin(), colours.end(), std::begin(m_channelColors));
    for (int k : descending) {
        for (evplot::QwtPlotCurve *curve : m_curves.take({k})) {
            curve->detach();
            delete curve;
            m_plot->enableAxis(k, false);
        }
    }
}

void PlotViewPrivate::relayoutCurves(const QList<double> &yMin, const QList<double> &yMax)
{
    for (int j = 0; j < 8; ++j) {
        if (j < m_curves.count()) {
            evplot::QwtPlotCurve *curve = m_curves.curve(j);
            const QColor color(m_channelColors[j]);
            curve->detach();
            curve->attach(m_plot);
            curve->setPen(QPen(color, 0));
            m_plot->enableAxis(j, true);
            setCurveAxisTitle(m_plot, j, curve->title().text() + QStringLiteral(" [") + m_curves.unit(j)
                                             + QLatin1Char(']'));
            m_plot->setAxisScale(j, yMin.value(j), yMax.value(j));
            setAxisColor(m_plot, j, color);
            curve->setAxes(evplot::kTimeAxis, j);
        } else {
            m_plot->enableAxis(j, false);
        }
    }
}

void PlotView::rebuildAxisTools()
{
    qDeleteAll(d->m_axisMagnifiers);
    qDeleteAll(d->m_axisPanners);
    d->m_axisMagnifiers.clear();
    d->m_axisPanners.clear();
    delete d->m_magnifier;
    delete d->m_panner;
    d->m_magnifier = nullptr;
    d->m_panner = nullptr;
    for (int k = 0; k < d->m_curves.count(); ++k) {
        d->m_axisMagnifiers.append(new evplot::QwtPlotMagnifier(d->m_plot, d->m_plot->axisWidget(k)));
        d->m_axisPanners.append(new evplot::QwtPlotPanner(d->m_plot->canvas(), d->m_plot->axisWidget(k)));
    }
    d->setUpAxisTools();
}
