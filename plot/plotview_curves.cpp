// Removing curves from the offline plot and bringing removed channels back.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/translation.h"
#include "plot/channeldialogs.h"
#include "plot/curvedeletion.h"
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

// Removes every temporary curve and then rebuilds the layout of the file curves that remain. The
// remaining curves move down into the freed positions. Their y axes are refitted, their legend
// checks and axis titles are set again, and the axis tools are rebuilt. The zoom history is
// cleared first.
void PlotView::removeFlaggedChannels()
{
    if (!d->m_plot)
        return;
    d->m_zoomHistory.clear();
    // The checked curves that stay are checked again after the new layout,
    // which makes their legend items anew.
    QList<evplot::QwtPlotCurve *> checkedCurves;
    // Curve pointers are kept rather than positions, because the positions change once temporary
    // curves are removed.
    for (int axis : qAsConst(d->m_axes->checkedYAxes()))
        if (d->m_curves.hasPosition(axis) && !d->m_curves.isTemporary(axis))
            checkedCurves << d->m_curves.curve(axis);
    // Removal runs from the top index down, so taking curve k never shifts a position that the
    // loop has not reached yet.
    for (int k = d->m_curves.count() - 1; k >= 0; --k) {
        if (!d->m_curves.isTemporary(k))
            continue;
        // The slot goes too, or the later file curves would read the
        // histories and range codes of their neighbours.
        d->m_shown.removeSlot(k);
        d->deleteCurves({k});
    }
    // Each axis fitted to its curve's samples; a flat curve gets 5 either side.
    QList<double> yMin;
    QList<double> yMax;
    for (int j = 0; j < d->m_curves.count(); ++j) {
        const QRectF r = d->m_curves.curve(j)->boundingRect();
        // For example, a curve whose samples are all 3.0 has top equal to bottom, so its axis gets
        // the range -2 to 8.
        const bool flat = r.top() == r.bottom();
        yMin.append(flat ? r.top() - 5.0 : r.top());
        yMax.append(flat ? r.bottom() + 5.0 : r.bottom());
    }
    d->m_axes->relayoutCurves(yMin, yMax);
    // Set before each legend item is checked, which adds its axis only when absent.
    QList<int> checkedAxes;
    d->m_axes->setCheckedYAxes(checkedAxes);
    for (evplot::QwtPlotCurve *curve : qAsConst(checkedCurves)) {
        // A curve's new position is found from its pointer; -1 means it is no longer in the list.
        const int axis = d->m_curves.indexOf(curve);
        if (axis < 0)
            continue;
        // The list grows by one axis before each label is checked, so each label finds its own
        // axis already present.
        checkedAxes.append(axis);
        d->m_axes->setCheckedYAxes(checkedAxes);
        if (d->m_legend) {
            const QVariant info = QVariant::fromValue(static_cast<evplot::QwtPlotItem *>(curve));
            if (auto *label = qobject_cast<QwtLegendLabel *>(d->m_legend->legendWidget(info)))
                label->setChecked(true);
        }
    }
    // Titles are assigned by the new positions, so each axis takes the title of the curve that now
    // sits on it.
    for (int j = 0; j < d->m_curves.count(); ++j)
        setCurveAxisTitle(d->m_plot, j, lookupChannelAttribute(d->m_curves.shownTitle(j)));
    d->m_form.tracking->stopOne();
    // The axis tools are made anew, so the moved curves' axes keep theirs.
    d->m_axes->rebuildAxisTools();
    d->m_fileChannelNames.clear();
    d->m_plot->updateAxes();
}

// A shown curve with this name gives its title directly. Otherwise the description is searched for
// a line "Name=<name>", and the value after the first '=' on the next line is returned, with line
// breaks and tabs removed. For example, "Name=T1" followed by "Unit=V" gives "V". A match on the
// last line is never taken, because it has no next line. No match, or a next line without '=',
// gives an empty string.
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
    for (int i = 0; i + 1 < d->m_open.descriptionLines().size(); ++i) {
        if (bare(d->m_open.descriptionLines().at(i)) != wanted)
            continue;
        const QString next = d->m_open.descriptionLines().at(i + 1);
        const int eq = next.indexOf(QLatin1Char('='));
        return eq < 0 ? QString() : bare(next.mid(eq + 1));
    }
    return QString();
}

evplot::QwtPlotCurve *PlotViewPrivate::appendCurve(CurveRecord record, const QString &title, const QColor &color,
                                           const std::function<void(int)> &setSamples)
{
    // The curve's y axis is the position its record receives, so axis index and curve position
    // always match.
    auto *curve = new evplot::QwtPlotCurve(QString());
    record.curve = curve;
    const int axis = m_curves.append(record);
    curve->setAxes(evplot::kTimeAxis, axis);
    curve->setTitle(title);
    curve->setLegendAttribute(evplot::QwtPlotCurve::LegendShowLine, true);
    // A pen width of 0 draws a one-pixel line at any zoom.
    curve->setPen(QPen(color, 0));
    setAxisColor(m_plot, axis, color);
    curve->setStyle(evplot::QwtPlotCurve::Lines);
    // Samples are set before attach, so the curve joins the plot already filled.
    setSamples(axis);
    curve->attach(m_plot);
    // The view filters the events of this axis widget.
    m_plot->axisWidget(axis)->installEventFilter(q);
    return curve;
}

void PlotView::addCalculatedCurve(const QVector<double> &times, const QVector<double> &values, const QString &unit,
                                  const QString &name)
{
    // Empty input, or time and value vectors of different lengths, adds nothing.
    if (!d->m_plot || times.isEmpty() || values.size() != times.size())
        return;
    const int i = d->m_curves.count();
    // With the end reset to -1e9, the comparison below takes this curve's latest time. For
    // example, times 10 to 50 set the time axis to 10 to 50.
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
    // A flat curve at 2.0 gets the y range -3 to 7.
    if (*vMin == *vMax)
        d->m_plot->setAxisScale(i, *vMin - 5.0, *vMin + 5.0);
    else
        d->m_plot->setAxisScale(i, *vMin, *vMax);

    CurveRecord record;
    record.name = name;
    record.unit = unit;
    record.title = title;
    record.temporary = true;
    // Colours cycle through ten entries: the curve at position 12 takes colour 2.
    d->appendCurve(record, name, QColor(d->m_channelColors[i % 10]),
                [&](int axis) { d->m_curves.curve(axis)->setSamples(times, values); });
    // Magnifier and panner j act on y axis j only, the plot's own pair on x.
    d->m_axes->rebuildAxisTools();
    d->m_plot->replot();
    // Dots are applied again so that the new curve also gets symbols.
    if (d->m_form.showDots->isChecked())
        on_actionShowDots_toggled(true);
}

// Only stores the range; nothing is replotted here.
void PlotView::setXRange(double start, double end)
{
    d->m_xRangeStart = start;
    d->m_xRangeEnd = end;
}

// The positions must be in descending order, so each take leaves the positions still to come
// unchanged. Colours are worked out first, from the count before any removal.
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
            // The axis at position k is hidden together with its curve.
            m_plot->enableAxis(k, false);
        }
    }
}

// The private part keeps ownership; callers get a pointer they must not delete.
CurveDeletion *PlotView::curveDeletion() const
{
    return d->m_deletion.get();
}
