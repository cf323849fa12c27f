// The manual and context help.
#include "app/mainwindow.h"
#include "core/sharedprogress.h"

#include "core/runtimepaths.h"
#include "core/translation.h"
#include "platform/urlopener.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QUrl>

namespace {

bool inHelpMode()
{
    const QCursor *cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WhatsThisCursor;
}

// Opens the manual (with the bookmark as fragment) and says why when it cannot.
void openManual(QWidget *parent, const QString &manual, const QString &bookmark)
{
    if (!QFileInfo(manual).isFile()) {
        QMessageBox::warning(parent, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                             tk("Tk:Evrin-Viewer:HELP_MANUAL_MISSING") + QLatin1Char('\n') + manual);
        return;
    }
    // A URL, not a command line: blanks and "#" in the folder stay harmless.
    QUrl url = QUrl::fromLocalFile(manual);
    if (bookmark.startsWith(QLatin1Char('#')))
        url.setFragment(bookmark.mid(1));
    if (!platform::urlOpener().open(url))
        QMessageBox::warning(parent, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                             tk("Tk:Evrin-Viewer:HELP_OPEN_FAILED") + QLatin1Char('\n') + manual);
}

} // namespace

QString MainWindow::manualPath() const
{
    return resolveRuntimePaths(m_applicationFolder).dataFolder + QStringLiteral("/help/")
        + m_context.language().manualFileName();
}

bool MainWindow::openHelpFile(const QString &bookmark)
{
    if (!inHelpMode())
        return false;
    // Help mode ends before any box below, so it never waits under the pointer.
    QApplication::restoreOverrideCursor();
    openManual(this, manualPath(), bookmark);
    return true;
}

void MainWindow::on_actionHelp_triggered()
{
    openManual(this, manualPath(), QString());
}

void MainWindow::on_actionHelpInfo_triggered()
{
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
}
