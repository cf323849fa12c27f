#pragma once

#include "core/appcontext.h"
#include "recording/format/dbcsignal.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <initializer_list>

class CANCommunication;
class CanUi;
class DbcSignalTableModel;
class DockEventFilter;
class ImportFlow;
class OpenRecording;
class PlotView;
class MarkerOnline;
class QAction;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDialog;
class QDockWidget;
class QGroupBox;
class QIcon;
class QLabel;
class QLineEdit;
class QListWidget;
class QPoint;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
namespace evplot {
class QwtPlot;
class QwtPlotCurve;
class QwtPlotMagnifier;
class QwtPlotPanner;
}

// The CAN side of the window: the online dock with the live curves of the
// shared receiver, the set-up dialog of the trace import and the trace export
// of the shown curves (cantools_online.cpp, cantools_ascimport.cpp,
// cantools_ascexport.cpp, cantools_dbc.cpp).
class CanTools : public QObject
{
    Q_OBJECT

public:
    // What of the window's form the CAN commands drive; the frame hands it in.
    struct Form
    {
        QToolBar *onlineToolBar = nullptr;
        QAction *clearPlotAreaOnline = nullptr;     // enabled while no acquisition runs
        QAction *openOnlineConfiguration = nullptr; // checked when the dock opens
        QBoxLayout *dockLayout = nullptr;           // where the online dock goes
        // The online plot's context menu.
        QAction *onlineDeleteChannel = nullptr;
        QAction *onlineSetChannelInterval = nullptr;
        QAction *exportASC = nullptr; // needs a shown recording
        // The form's icon of the first theme name the system has, else its badge.
        QIcon (*actionIcon)(std::initializer_list<const char *> themeNames, const char *badge) = nullptr;
    };

    // Reads the CAN settings and starts the shared receiver.
    CanTools(const AppContext &context, const Form &form, PlotView *plotView, OpenRecording *recording,
             ImportFlow *importFlow, QObject *parent = nullptr);
    // Ends an acquisition and the receiver.
    ~CanTools() override;

    void readSettings();
    // Into the settings store (no save).
    void writeSettings() const;

    // The CAN file choices and messages; nullptr goes back to the system
    // dialogs. The caller keeps ownership.
    void setCanUi(CanUi *canUi);

    // DBC files: one more signal list of an ASC import channel (0 or 1), or
    // the online list refilled; a file that cannot be read is reported and
    // changes no list. `progress` hears of the bytes read (done, total) and
    // stops the reading with false: then nothing is reported or changed.
    void readDbcFile(int channel, const QString &path,
                     const std::function<bool(qint64, qint64)> &progress = std::function<bool(qint64, qint64)>());
    void readOnlineDbcFile(const QString &path);
    const QVector<DbcSignalList> &importAscDbcSignals(int channel) const { return m_importASCDBCSignals[channel & 1]; }
    const DbcSignalList &onLineDbcSignals() const { return m_onLineDBCSignals; }

    bool onlineModeOpen() const { return m_onlineModeOpen; }
    // Trace files last chosen, and the folder the trace import writes into.
    const QString &importASCPath() const { return m_importASCPath; }
    const QString &importASCDestPath() const { return m_importASCDestPath; }

    // Gives the online dock a close watcher of its own; the one it had before goes.
    void watchOnlineDock(QWidget *dock);

public slots:
    // Form actions (the frame connects them).
    void on_actionOpenOnlineAnalyses_triggered();
    void on_actionOpenOnlineConfiguration_toggled(bool on);
    void on_actionClearPlotAreaOnLine_triggered();
    void on_actionImportASCFile_triggered();
    void on_actionExportASC_triggered();

    // The shared receiver's signals.
    void probeIDListHasChanged();
    void updateScreenMeasurements(int count);

    void catchOnlineDockWasClosed();

public:
    // Online dock and trace import dialog: connected by function pointer.
    void loadOnLineDBCFileClicked();
    void canDeviceListChanged(int index);
    int deviceBitrate(int type) const;
    void startCANDeviceClicked();
    void chooseOutputFolderClicked();
    void logOutputSizeDefaultChecked(int state);
    void startAcquisitionClicked();
    void ShowContextMenuOnline(const QPoint &pos);
    void showOnlineIntervalDialog(int channel);
    void removeOnlineChannel(int index);
    void receiveUpdateFromMarkerOnline(int index, const QString &time, const QString &value);
    void onCustomContextMenuRequested(const QPoint &pos);
    void onCustomContextMenuRequestedASCList(const QPoint &pos);
    void doubleClickedOnTreeMenu(QTreeWidgetItem *item, int column);
    void addSignalToListClicked();
    void removeSignalClicked();
    void outputASCImportClicked();
    void startASCImportClicked();
    QWidget *importAscParent() const;

private:
    friend struct MainWindowProbe; // tests
    friend struct OnlineProbe;     // tests
    friend struct AscImportProbe;  // tests

    // Actions of the trace import dialog's context menus.
    void createAscImportActions();
    void on_actionAddDBCFile_triggered();
    void on_actionRmvDBCFile_triggered();
    void on_actionAddASCFile_triggered();
    void on_actionRmvASCFile_triggered();
    void on_actionRmvAllASCFile_triggered();

    CanUi &canUi();
    void buildOnlineLoggingGroup(QWidget *tab);
    void buildOnlineTraceTab(QWidget *tab);
    void resetOnlinePlotXAxis();
    void setUpOnlineCurves(const QString &signalName);
    void installOnlinePlotContextMenu();
    void rebuildOnlineAxisTools();
    void createOnlineMarkers();
    void stopCanDevice();
    void dropOnlineChannels();
    // Every online curve with its axis, row, labels and probe.
    void removeOnlineCurves();
    // The curve of a signal (as the probe list names it); -1 when none.
    int onlineCurveIndex(const QString &signalName) const;
    void stopOnlineViewAtExit();
    bool refuseAscImportStart(QStringList *toDelete);
    // Chosen signals of a channel that none of its DBC files has any more go.
    void dropChosenSignalsWithoutFile(int channel);
    void showDbcTreeMenu(QTreeWidgetItem *item, const QPoint &globalPos);
    void showAscListMenu(const QPoint &globalPos);

    const AppContext &m_context;
    Form m_form;
    PlotView *m_plotView;     // the ASC export's curves, the online view's colours
    OpenRecording *m_recording; // the ASC export's files
    ImportFlow *m_importFlow; // runs the trace import
    CanUi *m_canUi = nullptr;
    CANCommunication *m_canCommunication = nullptr;
    bool m_onlineModeOpen = false;
    // One filter for the online dock, so closing it never drops the offline dock's.
    DockEventFilter *m_onlineDockEventFilter = nullptr;

    // Settings.
    QString m_importASCPath;
    QString m_importASCDestPath;
    QString m_importDBCPath;
    QString m_exportASCDestPath;
    QString m_onLineDBCPath;
    QString m_onLineExportPath;
    QString m_onLineExportFileName;
    int m_onLineFileSize = 0;

    QVector<DbcSignalList> m_importASCDBCSignals[2];
    DbcSignalList m_onLineDBCSignals;

    QAction *m_actionAddDBCFile = nullptr;
    QAction *m_actionRmvDBCFile = nullptr;
    QAction *m_actionAddASCFile = nullptr;
    QAction *m_actionRmvASCFile = nullptr;
    QAction *m_actionRmvAllASCFile = nullptr;

    QDockWidget *m_onlineDock = nullptr;
    QTabWidget *m_onlineTabs = nullptr;
    QGroupBox *m_onlineBaudGroup = nullptr;
    QRadioButton *m_onlineRates[4] = {};
    QComboBox *m_onlineDeviceList = nullptr;
    QComboBox *m_onlineChannelList = nullptr;
    QPushButton *m_onlineDbcButton = nullptr;
    QLineEdit *m_onlineDbcName = nullptr;
    QPushButton *m_onlineCanButton = nullptr;
    QListWidget *m_onlineProbeList = nullptr;
    QPushButton *m_onlineAcqButton = nullptr;
    QGroupBox *m_onlineLoggingGroup = nullptr;
    QLineEdit *m_onlineFolderEdit = nullptr;
    QLineEdit *m_onlineFileEdit = nullptr;
    QCheckBox *m_onlineDefaultSize = nullptr;
    QLineEdit *m_onlineSizeEdit = nullptr;
    QTableWidget *m_onlineTable = nullptr;
    QGroupBox *m_onlineLabelGroups[3] = {};
    evplot::QwtPlot *m_onlinePlot = nullptr;
    QVector<evplot::QwtPlotCurve *> m_onlineCurves;
    QVector<MarkerOnline *> m_onlineMarkers;
    QVector<evplot::QwtPlotMagnifier *> m_onlineMagnifiers;
    QVector<evplot::QwtPlotPanner *> m_onlinePanners;
    evplot::QwtPlotMagnifier *m_onlineTimeMagnifier = nullptr;
    evplot::QwtPlotPanner *m_onlineTimePanner = nullptr;
    QVector<QLabel *> m_onlineNameLabels;
    QVector<QLabel *> m_onlineTimeLabels;
    QVector<QLabel *> m_onlineValueLabels;
    QPointer<QDialog> m_onlineIntervalDialog;
    bool m_onlineIntervalAccepted = false;

    QPointer<QDialog> m_importASCDialog;
    QLineEdit *m_importASCDestEdit = nullptr;
    QTreeWidget *m_importASCDBCTree = nullptr;
    QTreeWidgetItem *m_importASCChannelItems[2] = {};
    QTableView *m_importASCSignalTable = nullptr;
    DbcSignalTableModel *m_importASCSignalModel = nullptr;
    QPointer<QProgressDialog> m_importASCDbcProgress; // of the DBC files being read
    QListWidget *m_importASCSelectedList = nullptr;
    QListWidget *m_importASCFileList = nullptr;
    QPushButton *m_importASCAddButton = nullptr;
    QPushButton *m_importASCRemoveButton = nullptr;
    QPushButton *m_importASCStartButton = nullptr;
    int m_importASCChannel = 0;
    QTreeWidgetItem *m_importASCDBCItemToRemove = nullptr;
};
