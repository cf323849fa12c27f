#pragma once

#include "core/appcontext.h"
#include "plot/curvetable.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/recordingfolder.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPolygon>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class CurveDeletion;
class CurveSettings;
class OpenRecording;
class PlotAxes;
class PlotTracking;
class QAction;
class QBoxLayout;
class QDockWidget;
class QEvent;
class QKeyEvent;
class QListWidgetItem;
class QToolBar;
class QToolButton;
class QWidget;
struct PlotViewPrivate;
namespace evplot {
class QwtPlot;
class QwtPlotItem;
}

// The offline plot view: its dock, opening a recording, navigation, curves and axes, graphic
// settings, polarity, channel deletion, part-file lookup; others hear of it through the signals.
class PlotView : public QObject
{
    Q_OBJECT

public:
    // Parts of the frame's form the view works with; the frame owns them.
    struct Form
    {
        QBoxLayout *dockLayout = nullptr;            // the offline dock goes in here
        QToolBar *toolBar = nullptr;                 // the predefinition button goes in here,
        QAction *predefinitionButtonBefore = nullptr; // in front of this action
        QIcon predefinitionIcon;
        QAction *showDots = nullptr;
        PlotTracking *tracking = nullptr; // whether mouse tracking runs
        QAction *enableAllYAxes = nullptr;
        QAction *changeXScale = nullptr;
        QAction *deleteCurves = nullptr;
        QAction *graphicConfig = nullptr;
    };

    // What the shown recording lets the commands do.
    enum class RecordingState {
        Closed,       // none is shown
        Shown,        // one is, with its curves
        CurvesCleared // its curves went; another recording may follow
    };

    // The view shows recording, which the frame owns.
    PlotView(AppContext &context, const Form &form, OpenRecording *recording, QObject *parent);
    ~PlotView() override;

    void readSettings(); // channel colours, level-jump decision, screen buffer divisor
    void shutDown(); // the program ends: the graphic configuration is stored
    CurveSettings *curveSettings() const; // the graphic settings dialog and the named sets
    void openRecordInPlot(const QString &recordFilePath); // a recording's "Record.dat"

    int findSampleIndex(double x, int curve) const; // near x, by halving; 0 for an empty curve
    // Reloads every curve for a typed x range; the view left goes on the zoom history.
    void reloadVisiblePoints(double start, double end, double previousStart, double previousEnd);
    QList<QWidget *> legendPixmapSerials() const;                 // in curve order
    bool eventFilter(QObject *watched, QEvent *event) override; // the plot's canvas and axes
    void keyPressEvent(QKeyEvent *event); // F1..F8 toggle the legend entries of curves 1..8

    bool isFileCurve(int curve) const; // loaded from the recording's files, not calculated
    int curveLevel(int curve) const;   // the level its channel is shown at; 0 for a calculated curve
    const std::vector<int> &curveRangeCodes(int curve) const; // of its samples; empty for a calculated curve
    // A curve calculated in memory (an analysis' result) on the next y axis.
    void addCalculatedCurve(const QVector<double> &times, const QVector<double> &values, const QString &unit,
                            const QString &name);
    void setXRange(double start, double end); // the next opened recording widens from it
    void removeFlaggedChannels();             // every calculated curve goes
    QString lookupChannelAttribute(const QString &name) const; // a shown curve's title, else the index' unit line

    // The view's state as the other subsystems see it (the commands change it).
    evplot::QwtPlot *offlinePlot() const; // null until the view is opened
    QDockWidget *plotDock() const;
    // The curves shown, to read or compute from: null once the recording
    // they came from changed (the user is told and it is shown as it is now)
    // and while another one opens. Tools reach the curves only through here.
    const CurveTable *readCurves();
    int curveCount() const; // how many are shown, whatever they came from
    const PlotAxes &axes() const; // the y axes, the legend's choice of them and the tools on them
    bool xAxisInSeconds() const;
    bool offlinePlotOpen() const;
    const QString &graphicName() const;
    QString channelColor(int i) const; // of curve position i (0..9)
    // The open recording's stored view, if there is one and it changed; a
    // failure is reported when the user changed the view since it was opened.
    bool writeGraphicConfig();
    // The owner's commands follow the recording's state: needRecording while
    // one is shown, needCurves while it has its curves too; off until then.
    void enableWithRecording(QObject *owner, const QList<QAction *> &needRecording,
                             const QList<QAction *> &needCurves = {});
    // The online view uses the same commands: while it is open, closing this
    // view leaves them as they are.
    void keepCommandsWhile(std::function<bool()> onlineViewOpen);
    CurveDeletion *curveDeletion() const; // removing curves, with their channels' files when asked

public slots:
    void on_actionOpenAnalyses_triggered();
    void on_actionShowDots_toggled(bool on);
    void on_actionChangeXScale_triggered();
    // An import ended: an open view shows the recording anew, without the old stored view.
    void recordingImported(const RecordingFolder &recording);
    void tableRecordingImported(const RecordingFolder &recording); // another recording's stored view is written first
    void storedViewVoid(const RecordingFolder &recording); // it no longer fits the recording
    void openFromExplorer(const QString &itemPath); // a recording opens, a module configuration's dialog
    void catchDockWasClosed(); // from the offline dock's close watcher
    void dialogProgressBarGraph();
    // A job of the import worker starts: one that adds channels keeps the
    // polarity the curves are shown with through the reopenings.
    void importJobStarted(bool addsChannels);

signals:
    void plotEventSeen(QObject *watched, QEvent *event); // before the view handles it
    void curveSamplesLoaded(int curve);
    void curvesChanged(); // came, went or moved
    void recordingStateChanged(PlotView::RecordingState state);
    void offlineDockCreated(QDockWidget *dock); // it wants a close watcher
    void emptyViewRebuilt();                    // a failed open left an empty view
    void viewReset();                           // before another recording
    void curvesCleared();
    void xScaleChanging();           // between date and seconds
    void openCalculateRequested();   // from the legend menu
    void explorerPathChosen(const QString &path);
    void configurationFileChosen(const QString &path); // a module configuration, in the explorer

private slots:
    void zoomXwithWheel();
    void scrollMouseRelease();
    void updateXAxisCalled();
    void autoRescale(const QPolygon &selection);
    void goBack(const QRectF &rect);

private:
    friend struct PlotViewProbe;        // tests
    friend struct DeletionProbe;        // tests
    friend struct CurveManagementProbe; // tests
    friend struct PlotViewPrivate;
    std::unique_ptr<PlotViewPrivate> d;
};
