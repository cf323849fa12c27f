#pragma once

// Reaches the import flow's state, and the explorer and plot view around it.
#include "app/mainwindow.h"
#include "plot/graphicconfig.h"
#include "plot/plotview.h"
#include "plotview_probe.h"
#include "recording/ui/importflow.h"
#include "module/moduletools.h"
#include "recording/import/clogobj.h"
#include "recording/ui/importprogressdialog.h"

#include <QTreeView>

struct MainWindowImportProbe
{
    static ImportFlow &flow(MainWindow &w) { return *w.importFlow(); }
    static CLogObj *worker(MainWindow &w) { return flow(w).m_logObj; }
    static void setFinishPause(MainWindow &w, int ms) { flow(w).m_importFinishPause = ms; }
    // The import-and-prepare's request, until its import ended.
    static bool &prepareAfterImport(MainWindow &w) { return flow(w).m_prepareAfterImport; }
    // The card side's flag: set while the card of an import is prepared.
    static bool &cardPrepareAfterImport(MainWindow &w) { return w.moduleTools()->prepareAfterImport(); }
    static int &logFileFilter(MainWindow &w) { return flow(w).m_logFileFilter; }
    static QString &importLogFilePath(MainWindow &w) { return flow(w).m_importLogFilePath; }
    static QString &importLogFileDestPath(MainWindow &w) { return flow(w).m_importLogFileDestPath; }
    static QString &importCSVPath(MainWindow &w) { return flow(w).m_importCSVPath; }
    static QString &importCSVDestPath(MainWindow &w) { return flow(w).m_importCSVDestPath; }
    static QString &explorerPath(MainWindow &w) { return w.m_explorerPath; }
    static bool &explorerOpen(MainWindow &w) { return w.m_explorerState.open; }
    static bool &logImportRunning(MainWindow &w) { return flow(w).m_logImportRunning; }
    static bool overlapConfirmAll(MainWindow &w) { return flow(w).m_overlapConfirmAll; }
    static ImportProgressDialog *progressDialog(MainWindow &w) { return flow(w).m_importDialog; }
    // Starts the derived-channel job on folder as a feature of the window does.
    static CLogObj *startDerivedJob(MainWindow &w, const QString &folder,
                                    const std::vector<recording::FunctionChannelRecord> &records)
    {
        CLogObj *worker = flow(w).createImportWorker(folder, folder, CLogObj::DerivedChannelsJob);
        for (const recording::FunctionChannelRecord &r : records)
            worker->addFunctionChannel(r.times, r.values, r.unit, r.name, false);
        flow(w).startImportWorker(worker);
        return worker;
    }
    // The folder the explorer tree shows as current; empty without a tree.
    static QString explorerCurrent(MainWindow &w)
    {
        return w.m_explorerTree ? w.m_explorerTree->currentIndex().data(Qt::UserRole + 1).toString() : QString();
    }
};
