/*
 * Gives tests read and write access to the analysis tools' private state: the single and all-curve
 * tracking dialogs and their labels, the report points, and the mean dialog with its markers and
 * result labels. Each accessor goes through w.analysisTools() on every call, so it reflects the
 * tools' state at that moment. Vectors and lists are returned by value, as snapshots of the time
 * of the call. The window-position accessors and setPause write to the tools, so a test can set
 * saved positions or the mean pause before opening a dialog.
 */
#pragma once

// The analysis tools' private state that the tests of tracking, of the mean
// dialog and of the number texts read.
#include "mainwindow_fixture.h"
#include "plotview_probe.h"

#include "analysis/markerallmean.h"
#include "analysis/markers.h"
#include "analysis/meanhandler.h"

#include <QLabel>
#include <QPushButton>

struct TrackingProbe
{
    static AnalysisTools &tools(MainWindow &w) { return *w.analysisTools(); }
    static void setCheckedAxes(MainWindow &w, const QList<int> &axes) { PlotViewProbe::setCheckedAxes(w, axes); }
    static Marker *marker(MainWindow &w) { return tools(w).m_marker; }
    static QVector<MarkerAll *> markers(MainWindow &w) { return tools(w).m_markerAllList; }
    static QDialog *oneDialog(MainWindow &w) { return tools(w).m_trackOneDialog; }
    static QDialog *allDialog(MainWindow &w) { return tools(w).m_trackAllDialog; }
    static QStringList oneLabels(MainWindow &w)
    {
        const AnalysisTools &t = tools(w);
        QStringList out;
        for (QLabel *l : {t.m_trackOneLabel1, t.m_trackOneLabel2, t.m_trackOneLabel3, t.m_trackOneLabel4,
                          t.m_trackOneLabel5, t.m_trackOneLabel6})
            out << (l ? l->text() : QStringLiteral("<none>"));
        return out;
    }
    // c is 1-based and must be 1 to 6; e.g. c = 3 reads the third column's labels, at index 2.
    static QVector<QLabel *> column(MainWindow &w, int c)
    {
        const AnalysisTools &t = tools(w);
        const QVector<QLabel *> *all[] = {&t.m_trackAllColumn1, &t.m_trackAllColumn2, &t.m_trackAllColumn3,
                                          &t.m_trackAllColumn4, &t.m_trackAllColumn5, &t.m_trackAllColumn6};
        return *all[c - 1];
    }
    static QPushButton *exportButton(MainWindow &w) { return tools(w).m_exportReportButton; }
    static QPushButton *clearButton(MainWindow &w) { return tools(w).m_clearReportPointsButton; }
    // Index, time and value vectors of the report points are read separately and line up entry by
    // entry.
    static QVector<int> pointIndexes(MainWindow &w) { return tools(w).m_reportPointIndexes; }
    static QVector<QString> pointTimes(MainWindow &w) { return tools(w).m_reportPointTimes; }
    static QVector<QString> pointValues(MainWindow &w) { return tools(w).m_reportPointValues; }
    static QAction *plotAllAction(MainWindow &w) { return PlotViewProbe::tracking(w)->menuAll(); }
    static void deleteCurves(MainWindow &w) { w.plotView()->curveDeletion()->deleteCheckedCurves(); }
    // Returned by reference so a test can read or overwrite the position the tracking-all dialog
    // is reopened at.
    static QPoint &allWinPos(MainWindow &w) { return tools(w).m_trackAllWinPos; }
    static QPoint &oneWinPos(MainWindow &w) { return tools(w).m_trackSingleWinPos; }
};

struct MeanProbe
{
    static QDialog *dialog(MainWindow &w) { return w.analysisTools()->m_meanDialog; }
    static bool open(MainWindow &w) { return w.analysisTools()->m_meanDialogOpen; }
    static QVector<MarkerAllMean *> markers(MainWindow &w) { return w.analysisTools()->m_meanMarkers; }
    static QVector<int> rows(MainWindow &w) { return w.analysisTools()->m_meanRowChannels; }
    // Keeps label order, and every label must be non-null, since unlike oneLabels there is no
    // check.
    static QStringList texts(const QVector<QLabel *> &labels)
    {
        QStringList out;
        for (QLabel *l : labels)
            out << l->text();
        return out;
    }
    static QStringList starts(MainWindow &w) { return texts(w.analysisTools()->m_meanStartLabels); }
    static QStringList ends(MainWindow &w) { return texts(w.analysisTools()->m_meanEndLabels); }
    static QStringList deltas(MainWindow &w) { return texts(w.analysisTools()->m_meanDeltaLabels); }
    static QStringList results(MainWindow &w) { return texts(w.analysisTools()->m_meanResultLabels); }
    static int calculations(MainWindow &w) { return w.analysisTools()->m_meanCalculations; }
    static MeanHandler *handler(MainWindow &w) { return w.analysisTools()->m_meanHandler; }
    // In milliseconds; a test can set 0 to skip the pause after a mean calculation finishes.
    static void setPause(MainWindow &w, int ms) { w.analysisTools()->m_meanFinishPause = ms; }
    static QPoint &savedPos(MainWindow &w) { return w.analysisTools()->m_meanWinPos; }
};
