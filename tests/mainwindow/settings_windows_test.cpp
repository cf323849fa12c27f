// Two windows on one settings file: the shut-down of one that changed
// nothing (its math tool never opened) keeps what the
// other window and a hand edit put into the file meanwhile.
#include "mainwindow_fixture.h"

#include "common/diskfaults.h"

#include "core/inisettings.h"
#include "core/translation.h"
#include "mathtool/mathtool.h"
#include "platform/clock.h"
#include "platform/filelock.h"

#include <QAbstractButton>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <unistd.h>


TEST_F(MainWindowTest, ShutDownOfAWindowKeepsAnotherWindowsChanges)
{
    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    MathTool *tool = w->mathToolLauncher()->mathTool();
    ASSERT_TRUE(tool);
    ASSERT_FALSE(tool->isVisible());
    const auto before = iniEntries();
    // The one setting this window changes.
    MainWindowProbe::explorerPath(*w) = QStringLiteral("/srv/mine");

    // Another window on the same file saves its changes, one of each kind of
    // shut-down writer; then the file is edited by hand.
    struct Change { const char *key; const char *value; };
    const Change other[] = {
        {"ImportCSVPath", "/srv/csv"},     {"ImportCSVDestPath", "/srv/csvdest"}, {"ImportLogFilePath", "/srv/log"},
        {"LogFileFilter", "1"},            {"AutomaticLogCreation", "1"},         {"ExportPDFDestPath", "/srv/pdf"},
        {"ImportASCPath", "/srv/asc"},     {"OnLineExportFileName", "Trace2"},    {"OnLineFileSize", "25"},
        {"EvrinRecSelected", "2"},         {"MeanWinX", "40"},                    {"TrackAllWinY", "50"},
        {"MathToolSavePath", "/srv/math"}, {"MathToolWinW", "900"},
    };
    const Change hand[] = {{"ExportPNGDestPath", "/srv/hand"}, {"MergeLogFilePath", "/srv/merge"}};
    {
        IniSettings second(base.path(), app.path());
        ASSERT_EQ(second.iniPath(), iniPath());
        for (const Change &c : other)
            second.setValue(QLatin1String(c.key), QLatin1String(c.value));
        ASSERT_TRUE(second.save()) << second.errorString().toStdString();
    }
    QByteArray file = testutil::readFile(iniPath());
    for (const Change &c : hand)
        file = withSetting(file, c.key, c.value);
    writeIni(file);

    const auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        for (const Change &c : other)
            EXPECT_EQ(iniValue(QLatin1String(c.key)), QLatin1String(c.value)) << c.key;
        for (const Change &c : hand)
            EXPECT_EQ(iniValue(QLatin1String(c.key)), QLatin1String(c.value)) << c.key;
    };
    // The close event: the math tool, never shown, stores its settings for the window's save.
    w->close();
    EXPECT_EQ(w->mathToolLauncher()->mathTool(), nullptr);
    check("after the math tool closed");
    // The destructor writes every shut-down setting back and saves.
    w.reset();
    check("after the window's shut-down");
    EXPECT_EQ(iniValue(QStringLiteral("ExplorerPath")), QStringLiteral("/srv/mine"));
    const auto after = iniEntries();
    ASSERT_EQ(after.size(), before.size()) << "keys were added or lost";
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].first, before[i].first) << "line order changed at " << i;
}

namespace {

// Answers the one box a failed save at the end shows, by the text of a button,
// and keeps what it said; `before` runs first (another window lets go).
class SaveFailureAnswerer : public QObject
{
public:
    SaveFailureAnswerer(const char *buttonKey, std::function<void()> before)
        : m_button(tk(buttonKey)), m_before(std::move(before))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible())
                    continue;
                seen.append(box->text() + QLatin1Char('\n') + box->informativeText());
                QStringList texts;
                QAbstractButton *chosen = nullptr;
                for (QAbstractButton *b : box->buttons()) {
                    texts << b->text();
                    if (b->text() == m_button)
                        chosen = b;
                }
                buttons.append(texts.join(QLatin1Char('/')));
                if (m_before)
                    m_before();
                if (chosen)
                    chosen->click();
                else
                    box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(10);
    }
    QStringList seen;
    QStringList buttons;

private:
    QString m_button;
    std::function<void()> m_before;
    QTimer m_timer;
};

} // namespace

// Another window holds the settings file's lock through the close: the close
// waits for it once (the math tool's settings go with the window's save),
// and a save that timed out keeps the changes until the user chooses: tried
// again they are written, closed without saving the file stays as it was.
TEST_F(MainWindowTest, AClosePastAHeldSettingsLockWaitsOnceAndLosesNothingUnasked)
{
    struct Case { const char *name; const char *button; bool written; };
    const Case cases[] = {
        {"tried again once the other window let go", "Tk:Evrin-Viewer:SETTINGS_SAVE_TRY_AGAIN", true},
        {"closed without saving", "Tk:Evrin-Viewer:SETTINGS_SAVE_CLOSE_WITHOUT", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeIni(shippedIni());
        auto w = start();
        ASSERT_FALSE(w->startupFailed());
        MathTool *tool = w->mathToolLauncher()->mathTool();
        ASSERT_TRUE(tool);
        tool->show();
        tool->setGeometry(10, 20, 1000, 700);
        MainWindowProbe::explorerPath(*w) = QStringLiteral("/srv/mine");
        const QByteArray before = testutil::readFile(iniPath());

        int holder = ::open(QFile::encodeName(platform::FileLock::lockPathFor(iniPath())).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        const auto letGo = [&holder] {
            if (holder >= 0)
                ::close(holder);
            holder = -1;
        };
        SaveFailureAnswerer answerer(c.button, c.written ? std::function<void()>(letGo) : nullptr);
        // Waits are counted, not slept.
        platform::SteppingClock clock(0);
        platform::setMonotonicClock(&clock);
        w->close();
        w.reset();
        platform::setMonotonicClock(nullptr);
        letGo();

        // One wait of the lock's limit, not one per save.
        EXPECT_GE(clock.milliseconds(), platform::FileLock::kDefaultWaitMs);
        EXPECT_LT(clock.milliseconds(), 2 * platform::FileLock::kDefaultWaitMs);
        ASSERT_EQ(answerer.seen.size(), 1) << answerer.seen.join("\n---\n").toStdString();
        EXPECT_TRUE(answerer.seen[0].startsWith(tk("Tk:Evrin-Viewer:SETTINGS_SAVE_FAILED") + QLatin1Char('\n') + iniPath()
                                                + QStringLiteral(": locked by another window of the program")))
            << answerer.seen[0].toStdString();
        EXPECT_TRUE(answerer.seen[0].endsWith(tk("Tk:Evrin-Viewer:SETTINGS_SAVE_AGAIN_QUESTION")));
        EXPECT_EQ(answerer.buttons[0], tk("Tk:Evrin-Viewer:SETTINGS_SAVE_TRY_AGAIN") + QLatin1Char('/')
                                           + tk("Tk:Evrin-Viewer:SETTINGS_SAVE_CLOSE_WITHOUT"));
        if (c.written) {
            EXPECT_EQ(iniValue(QStringLiteral("ExplorerPath")), QStringLiteral("/srv/mine"));
            EXPECT_EQ(iniValue(QStringLiteral("MathToolWinX")), QStringLiteral("10"));
            EXPECT_EQ(iniValue(QStringLiteral("MathToolWinW")), QStringLiteral("1000"));
        } else {
            EXPECT_EQ(testutil::readFile(iniPath()), before);
        }
    }
}

// A close whose save fails on the disk at each folder sync in turn: where the
// new file already stood in place, the box says the settings were written
// and the disk reported an error, never that the file kept its earlier
// contents.
TEST_F(MainWindowTest, ASaveInPlaceButNotOnTheDiskIsToldAsWritten)
{
    int inPlace = 0;
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        writeIni(shippedIni());
        // The same calls each time: the lock file is made anew.
        QFile::remove(platform::FileLock::lockPathFor(iniPath()));
        auto w = start();
        ASSERT_FALSE(w->startupFailed());
        MainWindowProbe::explorerPath(*w) = QStringLiteral("/srv/mine");
        SaveFailureAnswerer answerer("Tk:Evrin-Viewer:SETTINGS_SAVE_CLOSE_WITHOUT", nullptr);
        bool hit = false;
        {
            testutil::FailingCall failing(testutil::DiskCall::FolderSync, k);
            w->close();
            w.reset();
            hit = failing.hit();
        }
        const bool written = iniValue(QStringLiteral("ExplorerPath")) == QStringLiteral("/srv/mine");
        // A sync that failed elsewhere in the close (the log) leaves the
        // settings saved and says nothing of them.
        if (answerer.seen.isEmpty()) {
            EXPECT_TRUE(written);
            if (!hit)
                break;
            continue;
        }
        ASSERT_EQ(answerer.seen.size(), 1) << answerer.seen.join("\n---\n").toStdString();
        const char *told = written ? "Tk:Evrin-Viewer:SETTINGS_SAVE_NOT_DURABLE" : "Tk:Evrin-Viewer:SETTINGS_SAVE_FAILED";
        EXPECT_TRUE(answerer.seen[0].startsWith(tk(told) + QLatin1Char('\n') + iniPath())) << answerer.seen[0].toStdString();
        inPlace += written ? 1 : 0;
    }
    EXPECT_GT(inPlace, 0);
}
