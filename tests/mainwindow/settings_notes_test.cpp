// The notes an installed program gives at the start about the user's copy of
// the settings, what Options > Select Language then does with that copy, and
// whether the note comes back at the next start.
#include "help_probe.h"

#include "common/settingscopies.h"
#include "core/inisettings.h"
#include "core/translation.h"

#include <QAction>
#include <QFileInfo>

#include <functional>
#include <memory>

namespace {

using Guard = std::shared_ptr<void>;

// An installation (bin/ and share/evrin-viewer/ with the shipped settings and
// languages) and a config folder for the user's copy.
class SettingsNotesTest : public HelpTest
{
public:
    void SetUp() override
    {
        HelpTest::SetUp();
        ASSERT_TRUE(install.isValid());
        QDir().mkpath(bin());
        QDir().mkpath(data() + QStringLiteral("/Ini"));
        QDir().mkpath(data() + QStringLiteral("/Lang"));
        ASSERT_TRUE(testutil::writeFile(shippedFile(), shippedIni()));
        for (const char *code : {"ENG", "GER", "PTB"})
            copyLanguage(code, data() + QStringLiteral("/Lang"));
        QDir().mkpath(configFolder());
        m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        m_configHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (install.path() + QStringLiteral("/config")).toLocal8Bit());
    }
    void TearDown() override
    {
        if (m_hadConfigHome)
            qputenv("XDG_CONFIG_HOME", m_configHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
        HelpTest::TearDown();
    }

    QString bin() const { return install.path() + QStringLiteral("/bin"); }
    QString data() const { return install.path() + QStringLiteral("/share/evrin-viewer"); }
    QString shippedFile() const { return data() + QStringLiteral("/Ini/EvrinViewer.ini"); }
    QString configFolder() const { return install.path() + QStringLiteral("/config/Tarvik"); }
    QString copy() const { return configFolder() + QStringLiteral("/EvrinViewer.ini"); }

    std::unique_ptr<MainWindow> startInstalled()
    {
        return std::make_unique<MainWindow>(QStringList{QStringLiteral("evrin-viewer")}, bin());
    }
    // The copy's Language= line as it stands, or what stands instead.
    QString languageLine() const
    {
        const QFileInfo info(copy());
        if (info.isDir())
            return QStringLiteral("<folder>");
        if (!info.exists())
            return QStringLiteral("<no copy>");
        QString found = QStringLiteral("<no line>");
        for (QByteArray line : testutil::readFile(copy()).split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.startsWith("Language="))
                return QString::fromLatin1(line.mid(9));
        }
        return found;
    }

    // Puts the copy in place, and remembers what it holds.
    void put(const QByteArray &bytes)
    {
        m_written = bytes;
        ASSERT_TRUE(testutil::writeFile(copy(), bytes));
    }

    QTemporaryDir install;
    QByteArray m_written;

private:
    bool m_hadConfigHome = false;
    QByteArray m_configHome;
};

enum class Choice { LanguageInUse, Another, Nothing };

struct CopyCase
{
    const char *name;
    std::function<Guard(SettingsNotesTest &)> setUp;
    const char *note;          // the key of the note at the start
    const char *reason;        // in the note and in every failure box; "" where nothing fails
    bool writable;             // a choice reaches the file
    const char *language;      // the copy's language line as set up
    bool noteAgainUnchosen;    // the note returns when nothing was chosen
};

} // namespace

TEST_F(SettingsNotesTest, ALanguageChosenClearsTheNoteAndAnUnwritableCopyIsSaidWithItsReason)
{
    const QByteArray shipped = shippedIni();
    const CopyCase copies[] = {
        {"no Language= line",
         [&](SettingsNotesTest &t) { t.put(withSetting(shipped, "Language", nullptr)); return Guard(); },
         "LANGUAGE_MISSING_NOTE", "", true, "<no line>", true},
        {"empty Language= line",
         [&](SettingsNotesTest &t) { t.put(withSetting(shipped, "Language", "")); return Guard(); },
         "LANGUAGE_EMPTY_NOTE", "", true, "", true},
        {"empty copy", [](SettingsNotesTest &t) { t.put(""); return Guard(); },
         "SETTINGS_EMPTY_NOTE", "", true, "ENG", false},
        {"unknown language",
         [&](SettingsNotesTest &t) { t.put(withSetting(shipped, "Language", "FRA")); return Guard(); },
         "LANGUAGE_UNKNOWN_NOTE", "", true, "FRA", true},
        {"copy the user may not read",
         [&](SettingsNotesTest &t) {
             t.put(withSetting(shipped, "Language", "GER"));
             return Guard(std::make_shared<testutil::UnreadableFile>(t.copy()));
         },
         "SETTINGS_UNREADABLE_NOTE", "Permission denied", false, "GER", true},
        {"folder in the copy's place", [](SettingsNotesTest &t) { QDir().mkpath(t.copy()); return Guard(); },
         "SETTINGS_UNREADABLE_NOTE", "Is a directory", false, "<folder>", true},
        {"read-only config folder, no copy yet",
         [](SettingsNotesTest &t) { return Guard(std::make_shared<testutil::ReadOnlyFolder>(t.configFolder())); },
         "SETTINGS_NOT_MADE_NOTE", "Permission denied", false, "<no copy>", true},
        {"read-only config folder, empty copy",
         [](SettingsNotesTest &t) {
             t.put("");
             return Guard(std::make_shared<testutil::ReadOnlyFolder>(t.configFolder()));
         },
         "SETTINGS_EMPTY_UNFILLED_NOTE", "Permission denied", false, "<no line>", true},
    };
    struct ChoiceCase { Choice choice; const char *name; const char *action; const char *recorded; };
    const ChoiceCase choices[] = {
        {Choice::LanguageInUse, "the language in use (English)", "actionEnglish", "ENG"},
        {Choice::Another, "another language", "actionGerman", "GER"},
        {Choice::Nothing, "nothing", nullptr, nullptr},
    };
    // The note as the start (English, its fallback) words it.
    const auto noteText = [this](const char *key, const QString &problem) {
        const QString text = tk(QStringLiteral("Tk:Evrin-Viewer:") + QLatin1String(key));
        if (QByteArray(key) == "LANGUAGE_MISSING_NOTE" || QByteArray(key) == "LANGUAGE_EMPTY_NOTE")
            return text.arg(copy());
        if (QByteArray(key) == "LANGUAGE_UNKNOWN_NOTE")
            return text.arg(copy(), QStringLiteral("FRA"));
        if (QByteArray(key) == "SETTINGS_EMPTY_NOTE")
            return text.arg(copy(), shippedFile());
        return text.arg(copy(), problem, shippedFile());
    };

    for (const CopyCase &c : copies) {
        for (const ChoiceCase &choice : choices) {
            SCOPED_TRACE(std::string(c.name) + ", chosen: " + choice.name);
            QFile::setPermissions(configFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QDir(configFolder()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(configFolder()));
            m_written = QByteArray();
            QStringList boxes;
            {
                const Guard condition = c.setUp(*this);
                auto w = startInstalled();
                ASSERT_FALSE(w->startupFailed()) << w->startupFailure().text.toStdString();
                const QString problem = g_iniSettings->copyProblem();
                EXPECT_TRUE(problem.contains(QLatin1String(c.reason))) << problem.toStdString();
                ASSERT_EQ(w->startupNotes(), QStringList{noteText(c.note, problem)});
                if (QByteArray(c.note) == "SETTINGS_EMPTY_NOTE")
                    EXPECT_EQ(testutil::readFile(copy()), shipped) << "not filled from the shipped settings";
                {
                    MessageBoxAnswerer answerer(QMessageBox::No);
                    if (choice.action)
                        w->findChild<QAction *>(QLatin1String(choice.action))->trigger();
                    QApplication::processEvents();
                    EXPECT_FALSE(w->restartRequested());
                    w.reset();
                    boxes = answerer.seen;
                }

                // The next start, the condition still there.
                MessageBoxAnswerer quiet;
                auto next = startInstalled();
                ASSERT_FALSE(next->startupFailed());
                const bool noteAgain = !c.writable || (!choice.action && c.noteAgainUnchosen);
                if (noteAgain)
                    EXPECT_EQ(next->startupNotes(), QStringList{noteText(c.note, g_iniSettings->copyProblem())});
                else
                    EXPECT_EQ(next->startupNotes(), QStringList());
                next.reset();
                EXPECT_TRUE(quiet.seen.isEmpty()) << quiet.seen.join('\n').toStdString();
            }

            if (c.writable) {
                // A question for another language only; never a failure.
                EXPECT_EQ(boxes.size(), choice.choice == Choice::Another ? 1 : 0) << boxes.join('\n').toStdString();
                EXPECT_EQ(languageLine(), choice.recorded ? QLatin1String(choice.recorded) : QLatin1String(c.language));
            } else {
                // The choice fails, and so does the save at exit; each box
                // names the file and the system's reason. Unchosen, nothing
                // is left to save and nothing is said.
                ASSERT_EQ(boxes.size(), choice.action ? 2 : 0) << boxes.join('\n').toStdString();
                for (const QString &box : boxes) {
                    EXPECT_TRUE(box.contains(copy() + QStringLiteral(": "))) << box.toStdString();
                    EXPECT_TRUE(box.contains(QLatin1String(c.reason))) << box.toStdString();
                }
                // The box says what became of the file: none was made, or
                // the one there is as it was.
                const char *saveFailed = QByteArray(c.language) == "<no copy>" ? "Tk:Evrin-Viewer:SETTINGS_SAVE_NOT_MADE"
                                                                               : "Tk:Evrin-Viewer:SETTINGS_SAVE_FAILED";
                if (choice.action)
                    EXPECT_TRUE(boxes.last().startsWith(QStringLiteral("Error | ") + tk(saveFailed)))
                        << boxes.last().toStdString();
                EXPECT_EQ(languageLine(), QLatin1String(c.language));
                if (QFileInfo(copy()).isFile())
                    EXPECT_EQ(testutil::readFile(copy()), m_written);
            }
        }
    }
    EXPECT_EQ(testutil::readFile(shippedFile()), shipped);
    EXPECT_TRUE(starter.calls.isEmpty());
}

// The note names the file and the system's reason in words a user reads.
TEST_F(SettingsNotesTest, TheUnreadableNoteReadsAsAUserSeesIt)
{
    QDir().mkpath(copy());
    auto w = startInstalled();
    ASSERT_FALSE(w->startupFailed());
    EXPECT_EQ(w->startupNotes(),
              QStringList{QStringLiteral("Your settings file %1 cannot be read: Is a directory. The program has started "
                                         "with the shipped settings from %2; what you change is not saved, so that "
                                         "the file is not overwritten.")
                              .arg(copy(), shippedFile())});
}

// Two windows on one copy: the one that still shows English records English
// when it is chosen there, though the other has switched to German meanwhile;
// the other window's further changes stay.
TEST_F(SettingsNotesTest, TheLanguageAWindowShowsIsRecordedAfterAnotherWindowSwitched)
{
    ASSERT_TRUE(testutil::writeFile(copy(), withSetting(shippedIni(), "Language", "ENG")));
    auto w = startInstalled();
    ASSERT_FALSE(w->startupFailed());
    {
        IniSettings other(QString(), bin());
        ASSERT_EQ(other.iniPath(), copy());
        other.recordValue(QStringLiteral("Language"), QStringLiteral("GER"));
        other.setValue(QStringLiteral("MeanWinX"), QStringLiteral("40"));
        ASSERT_TRUE(other.save()) << other.errorString().toStdString();
    }
    ASSERT_EQ(languageLine(), QStringLiteral("GER"));
    {
        MessageBoxAnswerer answerer(QMessageBox::Yes);
        w->findChild<QAction *>(QStringLiteral("actionEnglish"))->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(answerer.seen.isEmpty()) << "the language in use asks for no restart";
    }
    EXPECT_EQ(languageLine(), QStringLiteral("ENG"));
    w.reset();
    EXPECT_EQ(languageLine(), QStringLiteral("ENG"));
    EXPECT_TRUE(testutil::readFile(copy()).contains("MeanWinX=40\r\n"));
    auto next = startInstalled();
    EXPECT_EQ(next->startupNotes(), QStringList());
    EXPECT_EQ(g_iniSettings->value(QStringLiteral("Language")), QStringLiteral("ENG"));
}

// Started unattended, a save that fails at exit is printed, and no box waits
// for a hand that never comes.
TEST_F(SettingsNotesTest, UnattendedTheFailedSaveAtExitIsPrintedAndNothingWaits)
{
    // "5" is on, written back as "1" at exit: a save is due.
    ASSERT_TRUE(testutil::writeFile(copy(), withSetting(shippedIni(), "AutomaticLogCreation", "5")));
    const QByteArray before = testutil::readFile(copy());
    testutil::ReadOnlyFolder readOnly(configFolder());
    qputenv("EVRIN_VIEWER_QUIT_AFTER_START", "1");
    MessageBoxAnswerer answerer;
    ::testing::internal::CaptureStderr();
    {
        auto w = startInstalled();
        ASSERT_FALSE(w->startupFailed());
        EXPECT_TRUE(w->startupNotes().isEmpty());
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    qunsetenv("EVRIN_VIEWER_QUIT_AFTER_START");
    QApplication::processEvents();
    EXPECT_TRUE(answerer.seen.isEmpty()) << answerer.seen.join('\n').toStdString();
    const QString said = QString::fromLocal8Bit(err.c_str());
    EXPECT_TRUE(said.contains(tk("Tk:Evrin-Viewer:SETTINGS_SAVE_FAILED") + QLatin1Char('\n') + copy() + QStringLiteral(": ")))
        << err;
    EXPECT_TRUE(said.contains(QLatin1String("Permission denied"))) << err;
    EXPECT_EQ(testutil::readFile(copy()), before);
}

// Started with a base folder, no shipped file stands behind the settings: one
// that cannot be read ends the start with its reason, not as "not found".
TEST_F(MainWindowTest, AnUnreadableSettingsFileEndsTheStartWithItsReason)
{
    ASSERT_TRUE(QFile::remove(iniPath()));
    ASSERT_TRUE(QDir().mkpath(iniPath()));
    auto w = start();
    ASSERT_TRUE(w->startupFailed());
    EXPECT_EQ(w->startupFailure().text,
              QStringLiteral("The settings file \"%1\" cannot be read: Is a directory. The software will close. Make "
                             "the file readable, or restore it.")
                  .arg(iniPath()));
}
