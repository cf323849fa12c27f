// A window of the program, run as the program runs it, that changes its
// settings once it is shown, as a user would, says "ready" on stdout and then
// waits for its session to end. Arguments:
//   <base folder> <explorer path, or -> [<key>=<value>]... [--box]
// --box: it then waits in a message box, as a window does while it asks.
#include "app/mainwindow.h"
#include "core/inisettings.h"
#include "../common/qtthreads.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

// The window's own copy of the explorer's folder, which its close writes back.
struct MainWindowProbe
{
    static QString &explorerPath(MainWindow &w) { return w.m_explorerPath; }
};

namespace {

// Runs the window to the end of its session; the program's exit code.
int runWindow()
{
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: settingswindow BASE EXPLORER|- [KEY=VALUE]... [--box]\n");
        return 2;
    }
    const QString explorer = args.at(2);
    QStringList settings = args.mid(3);
    const bool box = settings.removeAll(QStringLiteral("--box")) > 0;
    return MainWindow::run({args.at(0), args.at(1)}, QCoreApplication::applicationDirPath(), [&](MainWindow &w) {
        if (explorer != QLatin1String("-"))
            MainWindowProbe::explorerPath(w) = explorer;
        for (const QString &setting : qAsConst(settings)) {
            const int eq = setting.indexOf(QLatin1Char('='));
            g_iniSettings->setValue(setting.left(eq), setting.mid(eq + 1));
        }
        if (box)
            QTimer::singleShot(0, &w, [&w] {
                QMessageBox::information(&w, QStringLiteral("Waiting"), QStringLiteral("A box the user has not answered"));
            });
        std::printf("ready\n");
        std::fflush(stdout);
    });
}

} // namespace

int main(int argc, char *argv[])
{
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = runWindow();
    }
    testutil::waitForQtThreadsToEnd();
    return rc;
}
