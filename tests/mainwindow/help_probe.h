#pragma once

#include "import_probe.h"
#include "mainwindow_fixture.h"

#include "platform/processstarter.h"
#include "platform/urlopener.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDockWidget>
#include <QTreeView>

// Reaches the explorer's and the language switch's private state.
struct MainWindowHelpProbe
{
    static QDockWidget *explorerDock(MainWindow &w) { return w.m_explorerDock; }
    static QTreeView *explorerTree(MainWindow &w) { return w.m_explorerTree; }
    static bool explorerOpen(MainWindow &w) { return w.m_explorerState.open; }
    static QString explorerPath(MainWindow &w) { return w.m_explorerPath; }
    static QString explorerSelectedPath(MainWindow &w) { return w.m_explorerState.selectedPath; }
    static void setSdCard(MainWindow &w, const QString &drive, bool prepareAfterImport)
    {
        w.moduleTools()->sdCardDrivePath() = drive;
        w.moduleTools()->prepareAfterImport() = prepareAfterImport;
    }
    static bool prepareAfterImport(MainWindow &w) { return w.moduleTools()->prepareAfterImport(); }
    // A card preparation reports its end.
    static void updateExplorerNow(MainWindow &w) { w.moduleTools()->cardPrepared(); }
    static void setImportCSVPath(MainWindow &w, const QString &p) { MainWindowImportProbe::importCSVPath(w) = p; }
};

// Answers every message box: a question with the chosen button, anything else
// with its default; remembers title and text of each.
class MessageBoxAnswerer : public QObject
{
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::No) : m_answer(answer)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible())
                    continue;
                seen.append(box->windowTitle() + QStringLiteral(" | ") + box->text());
                icons.append(box->icon());
                // A question's Yes and No, standard buttons or buttons of its own.
                const auto roleOf = [](QMessageBox::StandardButton b) {
                    return b == QMessageBox::Yes ? QMessageBox::YesRole
                           : b == QMessageBox::No ? QMessageBox::NoRole
                                                  : QMessageBox::InvalidRole;
                };
                const auto find = [&](QMessageBox::StandardButton b) -> QAbstractButton * {
                    if (QAbstractButton *standard = box->button(b))
                        return standard;
                    for (QAbstractButton *own : box->buttons())
                        if (box->buttonRole(own) == roleOf(b))
                            return own;
                    return nullptr;
                };
                QStringList answers;
                for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No})
                    if (QAbstractButton *button = find(b))
                        answers << button->text();
                buttonTexts.append(answers.join(QLatin1Char('/')));
                QAbstractButton *button = find(m_answer);
                if (button)
                    button->click();
                else
                    box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(10);
    }
    QStringList seen;
    QList<QMessageBox::Icon> icons;
    QStringList buttonTexts; // "Yes/No" of a question, empty otherwise

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};

// The help and process layers replaced by recorders; the help mode that a test
// leaves behind is ended.
class HelpTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        platform::setUrlOpener(&opener);
        platform::setProcessStarter(&starter);
    }
    void TearDown() override
    {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        platform::setUrlOpener(nullptr);
        platform::setProcessStarter(nullptr);
        MainWindowTest::TearDown();
    }
    // The manuals where the program looks for them.
    void installManuals()
    {
        QDir().mkpath(app.path() + QStringLiteral("/help"));
        for (const char *name : {"Evrin-Viewer_User_Manual_ENG.htm", "Evrin-Viewer_Benutzerhandbuch_DE.htm"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(EVRIN_DIST_DIR "/help/") + QLatin1String(name),
                                    app.path() + QStringLiteral("/help/") + QLatin1String(name)));
    }
    static bool inHelpMode()
    {
        return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WhatsThisCursor;
    }
    // A quit asked for outside an event loop would end the next dialog's loop
    // at once; one pass through the application's loop clears it.
    static void clearPendingQuit()
    {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }

    platform::RecordingUrlOpener opener;
    platform::RecordingProcessStarter starter;
};
