// The CAN object's life: settings, the shared receiver, the trace import
// dialog's actions and the online dock's close watcher.
#include "can/cantools.h"

#include "can/cancommunication.h"
#include "can/canui.h"
#include "core/eventfilters.h"
#include "core/inisettings.h"
#include "core/translation.h"
#include "plot/plotview.h"

#include <QAction>

// Settings are read before the receiver is made, because the receiver takes the online export
// folder and file name that readSettings fills in.
CanTools::CanTools(const AppContext &context, const Form &form, PlotView *plotView, OpenRecording *recording,
                   ImportFlow *importFlow, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_form(form)
    , m_plotView(plotView)
    , m_recording(recording)
    , m_importFlow(importFlow)
{
    plotView->enableWithRecording(this, {form.exportASC});
    // The guarded pointer makes the check answer false once this object is gone, so the plot view
    // never reads a deleted object's online flag.
    plotView->keepCommandsWhile([tools = QPointer<CanTools>(this)] { return tools && tools->m_onlineModeOpen; });
    readSettings();
    m_canCommunication = new CANCommunication(m_onLineExportPath, m_onLineExportFileName);
    connect(m_canCommunication, &CANCommunication::probeIdListChanged, this, &CanTools::probeIDListHasChanged);
    connect(m_canCommunication, &CANCommunication::updateMeasurements, this, &CanTools::updateScreenMeasurements);
    // The receiver's thread starts its own event loop here; from then on it must be ended with
    // quit and wait before it is deleted.
    m_canCommunication->start(QThread::InheritPriority);
    createAscImportActions();
}

// An open online view is stopped first, while the receiver still runs, so the acquisition can
// still be ended through it.
CanTools::~CanTools()
{
    if (m_onlineModeOpen)
        stopOnlineViewAtExit();
    if (m_canCommunication) {
        // Ends the thread's event loop; waiting before the delete keeps the QThread from being
        // destroyed while its thread still runs.
        m_canCommunication->quit();
        m_canCommunication->wait();
        delete m_canCommunication;
        m_canCommunication = nullptr;
    }
}

void CanTools::readSettings()
{
    const IniSettings *s = m_context.settings;
    // Folders and files: paths of this machine, whatever the file stores.
    const auto path = [s](const char *key) { return s->nativePathValue(QLatin1String(key)); };
    // Each of these keys is read as a path of this machine, so separators suit the running system
    // whatever the file holds.
    m_importASCPath = path("ImportASCPath");
    m_importASCDestPath = path("ImportASCDestPath");
    m_importDBCPath = path("ImportDBCPath");
    m_exportASCDestPath = path("ExportASCDestPath");
    m_onLineDBCPath = path("OnLineDBCPath");
    m_onLineExportPath = path("OnLineExportPath");
    m_onLineExportFileName = s->pathValue(QStringLiteral("OnLineExportFileName"));
    // The decimal value of its text, 0 for anything else.
    m_onLineFileSize = s->pathValue(QStringLiteral("OnLineFileSize")).toInt(nullptr, 10);
}

void CanTools::writeSettings() const
{
    IniSettings *s = m_context.settings;
    // Writes every path back through the same path setter that reading uses, so a round trip keeps
    // each value's form.
    const auto path = [s](const char *key, const QString &value) { s->setPathValue(QLatin1String(key), value); };
    path("ImportASCPath", m_importASCPath);
    path("ImportASCDestPath", m_importASCDestPath);
    path("ImportDBCPath", m_importDBCPath);
    path("ExportASCDestPath", m_exportASCDestPath);
    path("OnLineDBCPath", m_onLineDBCPath);
    path("OnLineExportPath", m_onLineExportPath);
    // Read through pathValue: an empty name reads as "C:\" and stays empty.
    s->setPathValue(QStringLiteral("OnLineExportFileName"), m_onLineExportFileName);
    s->setNumberValue(QStringLiteral("OnLineFileSize"), m_onLineFileSize);
}

CanUi &CanTools::canUi()
{
    // One set of system dialogs shared by every caller; it is used whenever no CanUi has been set.
    static DialogCanUi dialogs;
    return m_canUi ? *m_canUi : dialogs;
}

void CanTools::setCanUi(CanUi *canUi)
{
    m_canUi = canUi;
}

void CanTools::createAscImportActions()
{
    // The actions are children of this object, so Qt deletes them with it and nothing frees them
    // by hand.
    m_actionAddDBCFile = new QAction(tk("Tk:Evrin-Viewer:IMPORT_ASC_LOAD_DBC_ADD"), this);
    m_actionRmvDBCFile = new QAction(tk("Tk:Evrin-Viewer:IMPORT_ASC_LOAD_DBC_RMV"), this);
    m_actionAddASCFile = new QAction(tk("Tk:Evrin-Viewer:MENU_ADD"), this);
    m_actionRmvASCFile = new QAction(tk("Tk:Evrin-Viewer:MENU_REMOVE"), this);
    m_actionRmvAllASCFile = new QAction(tk("Tk:Evrin-Viewer:IMPORT_ASC_ASC_RMV_ALL"), this);
    connect(m_actionAddDBCFile, &QAction::triggered, this, &CanTools::on_actionAddDBCFile_triggered);
    connect(m_actionRmvDBCFile, &QAction::triggered, this, &CanTools::on_actionRmvDBCFile_triggered);
    connect(m_actionAddASCFile, &QAction::triggered, this, &CanTools::on_actionAddASCFile_triggered);
    connect(m_actionRmvASCFile, &QAction::triggered, this, &CanTools::on_actionRmvASCFile_triggered);
    connect(m_actionRmvAllASCFile, &QAction::triggered, this, &CanTools::on_actionRmvAllASCFile_triggered);
}

void CanTools::watchOnlineDock(QWidget *dock)
{
    // The filter returned here takes the place of the old one, so the close signal is connected
    // anew each time the dock is watched.
    m_onlineDockEventFilter = DockEventFilter::replace(m_onlineDockEventFilter, dock, this);
    m_onlineDockEventFilter->setOnlineDock(dock);
    connect(m_onlineDockEventFilter, &DockEventFilter::dockOnlineWasClosed, this, &CanTools::catchOnlineDockWasClosed);
}
