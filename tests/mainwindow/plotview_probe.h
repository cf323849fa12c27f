/*
 * PlotViewProbe gathers static accessors that let the tests read and set the plot view's private
 * state. Every call goes from the main window through v() to the view's private part d, or through
 * openRecording() to the open recording, so it sees the same objects the view itself uses. Most
 * readers look at the curve table m_curves. The column template turns one field of each curve
 * record into a list in table order, so tests can compare lists such as channels {0, 2} directly.
 * The setters write fields in place and do not start a redraw or reload.
 */
#pragma once

#include "app/mainwindow.h"
#include "plot/addchannel.h"
#include "plot/automaticxaxisupdate.h"
#include "plot/graphicconfig.h"
#include "plot/plottracking.h"
#include "plot/polaritychange.h"
#include "plot/plotview_p.h"
#include "plot/updatescreenzoomwheel.h"
#include "plot/xaxisdialog.h"
#include "plot/xaxissettings.h"

#include <QAction>
#include <QList>
#include <QStringList>
#include <QVector>

// Reaches the plot view's state for the checks.
struct PlotViewProbe
{
    // Every other accessor starts here, so each one sees whichever view the window holds at the
    // time of the call.
    static PlotView &v(MainWindow &w) { return *w.plotView(); }
    static evplot::QwtPlot *plot(MainWindow &w) { return v(w).d->m_plot; }
    static QDockWidget *dock(MainWindow &w) { return v(w).d->m_plotDock; }
    static int curveCount(MainWindow &w) { return v(w).d->m_curves.count(); }
    static const CurveTable &table(MainWindow &w) { return v(w).d->m_curves; }
    static void reloadAllChannels(MainWindow &w) { v(w).d->reloadAllChannels(); }
    static QList<evplot::QwtPlotCurve *> curves(MainWindow &w) { return v(w).d->m_curves.curves(); }
    template <typename List, typename Field>
    static List column(MainWindow &w, Field field)
    {
        List list;
        // Walks the records by index from 0 to count(). Entry k of the result therefore belongs to
        // curve k, and an empty table gives an empty list.
        for (int k = 0; k < v(w).d->m_curves.count(); ++k)
            list.append(field(v(w).d->m_curves.at(k)));
        return list;
    }
    static QList<int> levels(MainWindow &w)
    {
        QList<int> list;
        // The level comes from the view's public curveLevel(k), not from a record field. Level 1
        // is the coarser level shown for a whole long recording, and level 0 appears after a zoom.
        for (int k = 0; k < curveCount(w); ++k)
            list.append(v(w).curveLevel(k));
        return list;
    }
    static QList<int> channels(MainWindow &w)
    {
        return column<QList<int>>(w, [](const CurveRecord &r) { return r.channel; });
    }
    static QList<char> inverted(MainWindow &w)
    {
        // Each flag becomes the char 1 or 0, so a test can compare the list against a literal list
        // of chars.
        return column<QList<char>>(w, [](const CurveRecord &r) { return char(r.inverted ? 1 : 0); });
    }
    static QStringList titles(MainWindow &w)
    {
        return column<QStringList>(w, [](const CurveRecord &r) { return r.title; });
    }
    static QList<int> temporary(MainWindow &w)
    {
        // Gives 1 or 0 per curve, in table order like channels().
        return column<QList<int>>(w, [](const CurveRecord &r) { return r.temporary ? 1 : 0; });
    }
    // Marks curve k as calculated in memory (or not).
    static void setTemporary(MainWindow &w, int k, bool on) { v(w).d->m_curves.m_records[k].temporary = on; }
    static QList<int> checkedAxes(MainWindow &w) { return v(w).d->m_axes->checkedYAxes(); }
    static void setCheckedAxes(MainWindow &w, const QList<int> &axes) { v(w).d->m_axes->setCheckedYAxes(axes); }
    static void setInSeconds(MainWindow &w, bool on) { v(w).d->m_xAxisInSeconds = on; }
    // The polarity boxes of the legend's menu applied, one per curve.
    static void applyPolarity(MainWindow &w, const QVector<bool> &boxes) { v(w).d->m_polarity->applyBoxes(boxes); }
    static void setOfflineOpen(MainWindow &w, bool on) { v(w).d->m_offlinePlotOpen = on; }
    // Hands the view a graphic configuration (null: the view forgets its
    // own without deleting it).
    // c stays the caller's until it is set again.
    static void setConfig(MainWindow &w, GraphicConfig *c)
    {
        // release() comes before reset() so the stored view is given up without being deleted. A
        // plain reset(c) would delete it, and it may be a configuration an earlier call handed in.
        w.openRecording()->m_storedView.release();
        w.openRecording()->m_storedView.reset(c);
    }
    static QVector<double> historyStarts(MainWindow &w) { return v(w).d->m_zoomHistory.starts(); }
    static QVector<double> historyEnds(MainWindow &w) { return v(w).d->m_zoomHistory.ends(); }
    static const GraphicConfig *config(MainWindow &w) { return w.openRecording()->storedView(); }
    static bool inSeconds(MainWindow &w) { return v(w).d->m_xAxisInSeconds; }
    static bool offlineOpen(MainWindow &w) { return v(w).d->m_offlinePlotOpen; }
    static bool showDots(MainWindow &w) { return v(w).d->m_showDots; }
    // Returns the address of the index the open recording holds, not a copy.
    static const RecordData *record(MainWindow &w) { return &w.openRecording()->index(); }
    static evplot::QwtPlotZoomer *zoomer(MainWindow &w) { return v(w).d->m_axes->zoomer(); }
    static QMessageBox *notFoundBox(MainWindow &w) { return v(w).d->m_notFoundBox; }
    static QMessageBox *missingPartsBox(MainWindow &w) { return v(w).d->m_missingPartsBox; }
    static QMessageBox *openPlotInfoBox(MainWindow &w) { return v(w).d->m_openPlotInfoBox; }
    static void setDeferral(MainWindow &w, int ms)
    {
        // When the view has no screen-zoom timer, the call does nothing.
        if (v(w).d->m_screenZoomTimer)
            v(w).d->m_screenZoomTimer->setInterval(ms);
    }
    static UpdateScreenZoomWheel *zoomTimer(MainWindow &w) { return v(w).d->m_screenZoomTimer; }
    static AutomaticXAxisUpdate *axisFollow(MainWindow &w) { return v(w).d->m_xAxisTimer; }
    static void setXDivision(MainWindow &w, double d) { v(w).d->m_xDivision = d; }
    static void symmetric(MainWindow &w, int axis) { v(w).d->m_axes->makeYAxisSymmetric(axis); }
    static void fit(MainWindow &w, int axis) { v(w).d->m_axes->rescaleYAxisToVisibleData(axis); }
    // The context actions in the order of the legend menu's table.
    static QAction *contextAction(MainWindow &w, int i)
    {
        const PlotContextMenu &p = *v(w).d->m_contextMenu;
        const PlotTracking &t = *v(w).d->m_form.tracking;
        // The array order must follow the legend menu's table, and i must lie in 0..9. For
        // example, 3 gives the delete-curve action and 9 gives the x-axis configuration.
        QAction *all[] = {p.m_actionPlotShowDots,    t.menuOne(),               t.menuAll(),
                          p.m_actionPlotDeleteCurve, p.m_actionPlotOpenCalc,      p.m_actionPlotAddChannel,
                          p.m_actionPlotReloadAllChannels, p.m_actionPlotCentralizeY, p.m_actionPlotMinMax,
                          p.m_actionPlotXAxisConfig};
        return all[i];
    }
    static PlotTracking *tracking(MainWindow &w) { return v(w).d->m_form.tracking; }
    static void showAddChannel(MainWindow &w) { v(w).d->m_addChannel->showDialog(); }
    static void showXAxisDialog(MainWindow &w) { v(w).d->m_xAxisSettings->showDialog(); }
    static XAxisConfigDialog *xAxisDialog(MainWindow &w) { return v(w).d->m_xAxisSettings->dialog(); }
    static void reloadTyped(MainWindow &w, double a, double b, double p, double q)
    {
        // Takes the same public path a zoom takes: x from a to b, then the y bounds p and q.
        v(w).reloadVisiblePoints(a, b, p, q);
    }
};

