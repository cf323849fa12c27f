// What the view does with an item chosen in the file explorer.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/translation.h"

#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QMessageBox>

void PlotView::openFromExplorer(const QString &itemPath)
{
    // Paths stay QString: a folder name outside Latin-1 must still list.
    const QFileInfo item(itemPath);
    const QFileInfoList entries =
        item.isDir() ? QDir(itemPath).entryInfoList({QStringLiteral("*.reg"), QStringLiteral("*.dat"),
                                                     QStringLiteral("*.cnf")},
                                                    QDir::Files | QDir::Hidden | QDir::System)
                     : QFileInfoList();
    QString examined;
    bool dataFound = false;
    bool regFound = false;
    for (const QFileInfo &entry : entries) {
        examined = entry.absoluteFilePath();
        const QString suffix = entry.suffix();
        if (suffix == QLatin1String("dat") || suffix == QLatin1String("Dat")) {
            d->m_openedFileSuffix = suffix;
            dataFound = true;
            break;
        }
        if (suffix == QLatin1String("cnf"))
            d->m_openedFileSuffix = suffix;
        else if (suffix == QLatin1String("reg") || suffix == QLatin1String("Reg"))
            regFound = true;
    }
    if (regFound && !dataFound) {
        QMessageBox::information(d->window(), tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_REG_INFO"),
                                 QMessageBox::Ok);
        return;
    }
    // Files of a recording without its index: not an empty recording.
    if (!dataFound && item.isDir() && d->reportInterruptedRecording(itemPath))
        return;
    if (entries.isEmpty())
        d->m_openedFileSuffix.clear();
    if (d->m_openedFileSuffix.toLower() == QLatin1String("dat") && !examined.toLower().contains(QLatin1String("record.dat")))
        return;
    if (examined.contains(QLatin1String("Record.")) && d->m_offlinePlotOpen && d->m_plotDock && d->m_plotDock->isVisible()) {
        // The recording shown is the one of the folder opened, whatever
        // was clicked last.
        emit explorerPathChosen(QFileInfo(examined).absolutePath());
        openRecordInPlot(examined);
    } else if (itemPath.contains(QLatin1String("EvRec.cnf"))) {
        emit configurationFileChosen(itemPath);
    } else if (!item.isDir() && !d->m_offlinePlotOpen) {
        auto *box = new QMessageBox(QMessageBox::Information, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:OPEN_PLOT_INFO"),
                                    QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("openPlotInfoBox"));
        d->m_openPlotInfoBox = box;
        box->show();
    }
}
