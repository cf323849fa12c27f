// The part-file index of the recording shown in the plot.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/translation.h"
#include "platform/latin1file.h"

#include <QApplication>
#include <QMessageBox>

bool PlotViewPrivate::loadPartFileIndex(const std::string &folder)
{
    // Without a dictionary every part file is opened, which takes a while.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PartFileIndex::BuildResult result = m_partFileIndex.build(folder);
    QApplication::restoreOverrideCursor();
    if (result == PartFileIndex::BuildResult::DictionaryRefused) {
        // The index came from the part files: the view works, the user is told.
        auto *box = new QMessageBox(QMessageBox::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                                    m_partFileIndex.error(), QMessageBox::Ok, window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->setObjectName(QStringLiteral("dictionaryRefusedBox"));
        box->show();
        return false;
    }
    if (result != PartFileIndex::BuildResult::PartUnreadable)
        return false;
    const QString reason = m_partFileIndex.error();
    QMessageBox::critical(window(), tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                          tk("Tk:Evrin-Viewer:MENU_FILE") + QLatin1Char(' ')
                              + platform::fromLatin1Name(m_partFileIndex.failedPath()) + QLatin1Char(' ')
                              + tk("Tk:Evrin-Viewer:SOFT_CRITICAL_ERROR")
                              + (reason.isEmpty() ? QString() : QLatin1Char('\n') + reason),
                          QMessageBox::Ok);
    return true;
}
