#pragma once

#include "core/appcontext.h"
#include "core/progressscope.h"
#include "recording/loading/recordingfolder.h"

#include <QDialog>
#include <QObject>
#include <QPoint>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class AverageHandler;
class CurveTable;
class EventFilter;
class FunctionsCalc;
class FunctionsRawData;
class ImportFlow;
class PlotTracking;
class PlotView;
class Marker;
class MarkerAll;
class MarkerAllMean;
class MeanHandler;
class OpenRecording;
class QAction;
class QComboBox;
class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class RollingAverageHandler;
namespace recording {
struct DerivedChannelsResult;
}

// The analysis tools of the offline plot, window side: mouse tracking with its
// markers, dialogs and report points; the mean and delta dialog; derived
// channels from the averaging and functions dialogs, their names, the
// hand-off to the derived-channel job and temporary curves.
class AnalysisTools : public QObject
{
    Q_OBJECT

public:
    // tracking holds the form's tracking actions (checked and unchecked
    // here) and tells the plot view whether they run; the window owns them.
    // They, calculate, mean and rollingAverage are enabled here with the
    // shown recording.
    AnalysisTools(const AppContext &context, PlotView *plotView, OpenRecording *recording, ImportFlow *importFlow,
                  PlotTracking *tracking, QAction *showDotsAction, QAction *calculateAction, QAction *meanAction,
                  QAction *rollingAverageAction, QObject *parent = nullptr);
    ~AnalysisTools() override;

    // The dialog positions in the settings store (read at start-up, written
    // back at shut-down).
    void readSettings();
    void writeSettings() const;
    // The window closes: the positions of the open dialogs are kept and the
    // tracking dialogs closed.
    void closeDialogsAtExit();

    // Reactions to the plot view.
    // The one-curve dialog goes (its position kept); the curve table changed.
    void closeTrackOneDialog();
    // The curve table changed under all-curves tracking: markers anew.
    void rebuildAllCurvesTracking();
    // The curves the mean markers ride on go: the dialog closes now (its
    // markers with it) and comes back for the curves shown next.
    void closeMeanDialogForNewCurves();
    // The mean dialog closed for new curves is made anew for those shown now.
    void reopenMeanDialog();
    void closeMeanDialog();
    // The view's curves were all taken away (another recording, an import, a
    // reload): every marker tool ends, its markers and dialog with it; an
    // open mean dialog comes back with the next curves.
    void endMarkerTools();
    // The curves came, went or moved: a tool whose markers lost their curve
    // is ended or made anew.
    void followCurves();
    // New samples of a curve: its all-curves marker gets their range codes.
    void syncMarkerRangeCodes(int curve);
    // Every event the plot view's filter sees: the tracking read-outs follow
    // the markers.
    void refreshTrackingReadouts(QObject *watched, QEvent *event);

    // ---- Markers, tracking dialogs and report points
public slots:
    void on_actionMouseTracking_toggled(bool on);
    void on_actionMouseTrackingAll_toggled(bool on);
    void receiveUpdateFromMarker(int index, const QString &time, const QString &value);
    void clearReportPointsClicked();
    void dialogMTAClosing();
    void dialogMTClosing();
    void receivedMouseOverGroupBox();

signals:
    // The report button of the all-curves dialog.
    void exportReportRequested();

public:
    // Copies the markers' texts into the open tracking dialogs.
    void showMarkerLabels();
    void updateMarkerPanel();
    void switchOneCurveTrackingOff();
    void switchAllCurvesTrackingOff();

    const QVector<MarkerAll *> &markerAllList() const { return m_markerAllList; }
    // Report points, one entry per curve per click, in the order of arrival;
    // reportPointClicks numbers the click each entry belongs to.
    const QVector<int> &reportPointIndexes() const { return m_reportPointIndexes; }
    const QVector<QString> &reportPointTimes() const { return m_reportPointTimes; }
    const QVector<QString> &reportPointValues() const { return m_reportPointValues; }
    const QVector<int> &reportPointClicks() const { return m_reportPointClicks; }
    // The save dialog of the report; tests replace it (empty = the system dialog).
    using ReportFileChooser = std::function<QString(const QString &startPath)>;
    const ReportFileChooser &reportFileChooser() const { return m_reportFileChooser; }
    void setReportFileChooser(ReportFileChooser chooser) { m_reportFileChooser = std::move(chooser); }

    QDialog *trackOneDialog() const { return m_trackOneDialog; }
    bool trackOneDialogOpen() const { return m_trackOneDialogOpen; }
    QDialog *trackAllDialog() const { return m_trackAllDialog; }
    bool trackAllDialogOpen() const { return m_trackAllDialogOpen; }
    QPoint &trackSingleWinPos() { return m_trackSingleWinPos; }
    QPoint &trackAllWinPos() { return m_trackAllWinPos; }

private:
    friend struct TrackingProbe; // tests
    friend struct MainWindowProbe; // tests: the dialogs' positions at shut-down
    // What the read-outs of curve k can show, for the room their labels
    // keep: the times of its first and last samples, its time span and its
    // lowest and highest value (the widest is that of the larger magnitude
    // with a minus sign).
    struct CurveExtent
    {
        QStringList times;
        QString span;
        double low = 0.0, high = 0.0, widest = 0.0;
    };
    CurveExtent curveExtent(const CurveTable &curves, int k) const;
    void openTrackOneDialog(const CurveTable &curves);
    void openTrackAllDialog(const CurveTable &curves);
    // In help mode the click opens the manual and the check mark goes back
    // to what it was: nothing was switched.
    bool openHelpFileInsteadOfToggle(QAction *action, bool on, const QString &bookmark);

    const AppContext &m_context;
    PlotView *m_plotView;
    OpenRecording *m_recording;
    ImportFlow *m_importFlow;
    PlotTracking *m_tracking = nullptr;
    QAction *m_showDotsAction = nullptr;

    // Guarded: the dialogs are children of the plot's dock, which goes with the view.
    QPointer<QDialog> m_trackOneDialog;
    QPointer<QDialog> m_trackAllDialog;
    bool m_trackOneDialogOpen = false;
    bool m_trackAllDialogOpen = false;
    QPoint m_trackAllWinPos;
    QPoint m_trackSingleWinPos;

    Marker *m_marker = nullptr;
    QVector<MarkerAll *> m_markerAllList;
    QLabel *m_trackOneChannelLabel1 = nullptr, *m_trackOneChannelLabel2 = nullptr, *m_trackOneDeltaLabel = nullptr;
    QLabel *m_trackOneLabel1 = nullptr, *m_trackOneLabel2 = nullptr, *m_trackOneLabel3 = nullptr;
    QLabel *m_trackOneLabel4 = nullptr, *m_trackOneLabel5 = nullptr, *m_trackOneLabel6 = nullptr;
    QVector<QLabel *> m_trackAllColumn1, m_trackAllColumn2, m_trackAllColumn3;
    QVector<QLabel *> m_trackAllColumn4, m_trackAllColumn5, m_trackAllColumn6;
    QGroupBox *m_levelInfoGroupBox = nullptr;
    EventFilter *m_levelEventFilter = nullptr;
    QPushButton *m_exportReportButton = nullptr;
    QPushButton *m_clearReportPointsButton = nullptr;
    QVector<int> m_reportPointIndexes;
    QVector<QString> m_reportPointTimes;
    QVector<QString> m_reportPointValues;
    QVector<int> m_reportPointClicks;
    int m_reportClickSerial = 0;
    bool m_reportClickOpen = false;
    ReportFileChooser m_reportFileChooser;
    // ---- end of markers, tracking dialogs and report points

    // ---- Mean and delta dialog, mean and charge between markers
public slots:
    void on_actionMean_triggered();
    void updateFirstTimeMarkerMean(int channel, const QString &startText);
    void updateSecondTimeMarkerMean(int channel, const QString &startText, const QString &endText,
                                    const QString &durationText);
    void calculateMean();
    void startCalcMean();
    void finishedCalcMeanProcess();

public:
    QDialog *meanDialog() const { return m_meanDialog; }
    bool meanDialogOpen() const { return m_meanDialogOpen; }
    QPoint &meanWinPos() { return m_meanWinPos; }
    MeanHandler *meanHandler() const { return m_meanHandler; }

protected:
    // The close event of the mean dialog.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend struct MeanProbe; // tests
    void meanDialogClosing();
    // The dialog and its markers for the curves shown now.
    void openMeanDialog();
    // The dialog as large as its table asks, within the screen.
    void fitMeanDialogToScreen();

    QPointer<QDialog> m_meanDialog;
    QPointer<QWidget> m_meanTable; // inside the dialog's scroll area
    bool m_meanDialogOpen = false;
    bool m_meanReopen = false; // closed for new curves: back with them
    QPoint m_meanWinPos;
    QVector<MarkerAllMean *> m_meanMarkers;
    QVector<int> m_meanRowChannels;
    QVector<QLabel *> m_meanStartLabels, m_meanEndLabels, m_meanDeltaLabels, m_meanResultLabels;
    int m_meanSecondTimeCount = 0;
    MeanHandler *m_meanHandler = nullptr;
    QVector<int> m_meanCurrentChannels;
    int m_meanFinishPause = 2000; // ms before the worker's finish signal
    int m_meanCalculations = 0;   // calculateMean calls (tests)
    // ---- end of mean and delta

    // ---- Derived channels: averaging and functions dialogs, channel names,
    // the hand-off to the derived-channel job and temporary curves.
public slots:
    void on_actionRollingAverage_triggered();
    void on_actionOpenCalculate_triggered();
    void calculateMeanValue();
    void calculateRollingAverage();
    void startAverageDialog();
    void radioButtonFuncClicked();
    void startCalcFuncClicked();
    void startCalcFuncDialog();
    void finishedCalcFuncProcess(int code);
    void confirmChannelNameClicked();
    void confirmChannelFunctionNameClicked();

public:
    struct DerivedPart
    {
        QVector<double> times; // seconds since 1970
        QVector<double> values;
        double minimum = 0.0;
        double maximum = 0.0;
        QString name;
    };
    // The name dialogs; true when the user confirmed the names, false when
    // the dialog was closed through its frame (a cancel: nothing is written).
    // Of several names not from the functions dialog, those resultChosen
    // answers true for can be edited (none without it).
    bool showNewChannelNameDialog(const QString &defaultName);
    bool askNewChannelName(const QVector<QString> &names, int fromFunctionsDialog,
                           const std::function<bool(int)> &resultChosen = {});
    // True, after telling the user, when no channel can be added to the shown
    // recording now: another job holds it, nothing can be written into its
    // folder, or a file the job rewrites is a link. Asked before any name or
    // computation, so that neither is spent for nothing.
    bool refuseUnchangeableRecording();
    // Hands the parts to a new derived-channel job and adds their records to
    // the graphic configuration; false (after a message) when nothing started.
    bool writeDerivedChannels(const QVector<DerivedPart> &parts, const QString &unit);
    // After channels were streamed into the shown recording: their records
    // go into the graphic configuration (with the writer's numbers and line
    // counts), the user is told, and the recording opens again.
    // `skippedLines`: lines of the source files that were no sample; `droppedValues`:
    // computed values that were no number, left out before writing. The report says so.
    void addWrittenChannels(const recording::DerivedChannelsResult &written, long long skippedLines = 0,
                            long long droppedValues = 0);

    AverageHandler *averageHandler() const { return m_averageHandler; }
    RollingAverageHandler *rollingAverageHandler() const { return m_rollingAverageHandler; }
    FunctionsRawData *functionsWorker() const { return m_functionsRawData; }
    // The names the last name dialog confirmed, one per field (those left
    // disabled too); empty after a cancel.
    const QStringList &chosenNames() const { return m_chosenNames; }

private:
    friend struct DerivedProbe; // tests
    bool refuseDerivedWhileBusy();
    // The folder of the recording shown and whether its part files carry
    // their unit; false when no recording is shown.
    bool derivedDestination(QString *folder, bool *named) const;
    // Curve indexes of the channel-list entries (curves that are not temporary).
    QList<int> derivedSourceCurves(const CurveTable &curves) const;
    void fillDerivedChannelCombo(const CurveTable &curves, QComboBox *combo) const;
    // Column 1 minus column 0 of the curve's channel (seconds mode), from its
    // first part file; 0 in date mode.
    double absoluteOffsetOfCurve(const CurveTable &curves, int curve);
    void startAveraging(bool rolling);
    void finishAveraging(bool rolling, int error);
    // Refusal of a name: empty, control characters, or the title of a curve.
    enum class NameProblem { None, Empty, ControlCharacters, OutsideLatin1, Clash };
    NameProblem checkChannelName(const QString &name) const;
    void runCalculationFromCurves(const CurveTable &curves, int mode, int first, int second, double currentScale,
                                  double voltageScale);

    QDialog *m_rollingAverageDialog = nullptr;
    QSpinBox *m_averageDepthSpinBox = nullptr;
    QRadioButton *m_averageFromFilesButton = nullptr;
    QRadioButton *m_averageFromCurveButton = nullptr;
    QComboBox *m_averageChannelCombo = nullptr;
    AverageHandler *m_averageHandler = nullptr;
    RollingAverageHandler *m_rollingAverageHandler = nullptr;
    int m_averagePauseBefore = 4000;     // ms, curve source; tests set 0
    int m_averagePauseAfter = 2000;
    // The shared progress of the running average or function.
    std::optional<ProgressScope> m_progressRun;

    QDialog *m_functionsDialog = nullptr;
    QRadioButton *m_funcChargeRadio = nullptr;
    QRadioButton *m_funcPowerRadio = nullptr;
    QRadioButton *m_funcEnergyRadio = nullptr;
    QListWidget *m_funcResultList = nullptr;
    QComboBox *m_funcChannelCombo1 = nullptr;
    QComboBox *m_funcChannelCombo2 = nullptr;
    QLineEdit *m_funcScaleEdit1 = nullptr;
    QLineEdit *m_funcScaleEdit2 = nullptr;
    QRadioButton *m_funcFromFilesRadio = nullptr;
    QRadioButton *m_funcFromCurveRadio = nullptr;
    QVector<QString> m_funcResultNames;
    FunctionsRawData *m_functionsRawData = nullptr;
    FunctionsCalc *m_functionsCalc = nullptr;
    QVector<bool> m_funcCheckedParts; // checked result items at the start

    // Guarded: each name dialog is deleted after it closes, and a later
    // dialog may be made at its address.
    QPointer<QDialog> m_newChannelNameDialog;
    QPointer<QLineEdit> m_newChannelNameEdit;
    QPointer<QDialog> m_functionNamesDialog;
    QVector<QLineEdit *> m_functionNameEdits; // while the dialog is open
    QStringList m_chosenNames;
    bool m_channelNamesConfirmed = false;
    // ---- end of derived channels
};
