// The exports' object: its settings. The commands are in exports_*.cpp.
#include "export/exports.h"

#include "core/inisettings.h"
#include "plot/plotview.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

Exports::Exports(const AppContext &context, PlotView *plotView, OpenRecording *recording, AnalysisTools *analysisTools,
                 const Commands &commands, const QString &versionSuffix, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_plotView(plotView)
    , m_recording(recording)
    , m_analysisTools(analysisTools)
    , m_versionSuffix(versionSuffix)
{
    plotView->enableWithRecording(this, {commands.print, commands.exportPNG, commands.exportPDF,
                                         commands.exportExcel, commands.exportDIADem});
    // A menu closes just before its command runs, in the same event: where it
    // was is known to that command only.
    if (commands.exportPNG) {
        for (QWidget *shown : commands.exportPNG->associatedWidgets()) {
            auto *menu = qobject_cast<QMenu *>(shown);
            if (!menu)
                continue;
            connect(menu, &QMenu::aboutToHide, this, [this, menu] {
                m_closedMenuArea = QRegion(menu->geometry());
                QTimer::singleShot(0, this, [this] { m_closedMenuArea = QRegion(); });
            });
        }
    }
}

Exports::~Exports()
{
    dropChannelExport();
}

void Exports::readSettings()
{
    // Folders and files: paths of this machine, whatever the file stores.
    const auto path = [this](const char *key) { return m_context.settings->nativePathValue(QLatin1String(key)); };
    m_exportPDFDestPath = path("ExportPDFDestPath");
    m_exportPNGDestPath = path("ExportPNGDestPath");
    m_exportReportDestPath = path("ExportReportDestPath");
    m_exportCSVDestPath = path("ExportCSVDestPath");
    m_exportDIADemDestPath = path("ExportDIADemDestPath");
}

void Exports::writeSettings() const
{
    IniSettings *s = m_context.settings;
    const auto path = [s](const char *key, const QString &value) { s->setPathValue(QLatin1String(key), value); };
    path("ExportPDFDestPath", m_exportPDFDestPath);
    path("ExportPNGDestPath", m_exportPNGDestPath);
    path("ExportReportDestPath", m_exportReportDestPath);
    path("ExportCSVDestPath", m_exportCSVDestPath);
    path("ExportDIADemDestPath", m_exportDIADemDestPath);
}
