// What the view does with an item chosen in the file explorer: a double
// click on it, or File > Offline Analysis while it is selected.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/translation.h"
#include "plot/plotnavigation.h"
#include "recording/format/recordingformat.h"
#include "recording/loading/recorddata.h"
#include "recording/output/recordinghold.h"
#include "store/filestore.h"

#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// What an explorer item is to the view. Paths stay QString: a folder name
// outside Latin-1 must still open.
struct ExplorerItem
{
    enum Kind {
        Nothing,             // a folder of no recording: the tree only expands it
        Recording,           // a recording's folder or its index file
        OldRecording,        // a folder of the older format, which cannot be shown
        ModuleConfiguration, // the logger module's configuration file
        OtherFile
    };
    Kind kind = Nothing;
    QString indexFile; // of a recording: the "Record.dat" to open
};

bool isPlainFile(const QString &path)
{
    return store::standingOf(path).plainFile();
}

ExplorerItem explorerItem(const QString &itemPath)
{
    ExplorerItem item;
    const QFileInfo info(itemPath);
    if (itemPath.isEmpty() || !info.exists()) {
        return item;
    }
    if (!info.isDir()) {
        if (info.fileName() == QLatin1String(recording::kRecordFileName)) {
            item.kind = ExplorerItem::Recording;
            item.indexFile = info.absoluteFilePath();
        } else {
            item.kind = info.fileName() == QLatin1String("EvRec.cnf") ? ExplorerItem::ModuleConfiguration
                                                                       : ExplorerItem::OtherFile;
        }
        return item;
    }
    const QString folder = info.absoluteFilePath();
    // The index by its name: a ".dat" of the user's own beside it is none.
    // An index that is there but no plain file still opens, to be named
    // with its reason; so does a folder an import left without its index,
    // to be said so (a replacement stopped half way is settled first).
    const QString index = folder + QLatin1Char('/') + QLatin1String(recording::kRecordFileName);
    if (store::standingOf(index) != store::Standing::Missing) {
        item.kind = ExplorerItem::Recording;
    } else if (!QDir(folder).entryList({QStringLiteral("RECORD.REG")}, QDir::Files | QDir::Hidden | QDir::System)
                    .isEmpty()) {
        item.kind = ExplorerItem::OldRecording;
    } else if (recording::holdsInterruptedRecording(folder)) {
        item.kind = ExplorerItem::Recording;
    }
    if (item.kind == ExplorerItem::Recording)
        item.indexFile = index;
    return item;
}

void showOldRecordingNote(QWidget *window)
{
    QMessageBox::information(window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_REG_INFO"), QMessageBox::Ok);
}

} // namespace

void PlotView::openFromExplorer(const QString &itemPath)
{
    const ExplorerItem item = explorerItem(itemPath);
    switch (item.kind) {
    case ExplorerItem::Recording:
        if (!d->m_offlinePlotOpen) {
            // The view opens with it, as File > Offline Analysis would.
            d->openOfflineView(itemPath);
            return;
        }
        // The recording shown is the one of the folder opened, whatever
        // was clicked last.
        emit explorerPathChosen(QFileInfo(item.indexFile).absolutePath());
        openRecordInPlot(item.indexFile);
        return;
    case ExplorerItem::OldRecording:
        showOldRecordingNote(d->window());
        return;
    case ExplorerItem::ModuleConfiguration:
        emit configurationFileChosen(itemPath);
        return;
    case ExplorerItem::OtherFile:
        if (!d->m_offlinePlotOpen) {
            auto *box = new QMessageBox(QMessageBox::Information, tk("Tk:INFO_TITLE"),
                                        tk("Tk:Evrin-Viewer:OPEN_PLOT_INFO"), QMessageBox::NoButton, nullptr,
                                        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setObjectName(QStringLiteral("openPlotInfoBox"));
            d->m_openPlotInfoBox = box;
            box->show();
        }
        return;
    case ExplorerItem::Nothing:
        return;
    }
}

void PlotViewPrivate::openOfflineView(const QString &itemPath)
{
    const ExplorerItem item = explorerItem(itemPath);
    const bool opens = item.kind == ExplorerItem::Recording;
    // Its curves are parsed while the view is being built.
    if (opens && isPlainFile(item.indexFile))
        plotnav::prefetchOverviewsInBackground(RecordingFolder::ofIndexFile(item.indexFile), RecordData::kSlotCount);

    // Empty until a recording opens in it: not titled with the one shown before.
    m_graphicName = tk("Tk:Evrin-Viewer:MENU_FILE_OFFLINE");
    buildOfflineView();
    if (opens) {
        emit q->explorerPathChosen(QFileInfo(item.indexFile).absolutePath());
        q->openRecordInPlot(item.indexFile);
    } else if (item.kind == ExplorerItem::OldRecording) {
        showOldRecordingNote(window());
    }
}
