// The window started without a base folder, from a build folder and from an
// installation (binary in <prefix>/bin, files in <prefix>/share/evrin-viewer).
#include "mainwindow_fixture.h"

#include "core/inisettings.h"
#include "module/moduleconnection.h"
#include "plot/channelpredefinitions.h"

#include <QFileInfo>
#include <QMenu>

namespace {

// Copies the shipped settings and language files below folder.
void shipTo(const QString &folder)
{
    // QFile::copy creates no folders, so both the Ini and Lang folders are made before any file is
    // copied into them.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Ini")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Lang")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(EVRIN_DIST_DIR "/Ini/EvrinViewer.ini"), folder + QStringLiteral("/Ini/EvrinViewer.ini")));
    // One language file per code, for example ENG gives /Lang/LANG_ENG.txt in both the source and
    // the target folder.
    for (const char *code : {"ENG", "GER", "PTB"}) {
        const QString name = QStringLiteral("/Lang/LANG_%1.txt").arg(QLatin1String(code));
        // QFile::copy does not overwrite an existing file, so shipTo works only on a folder that
        // has no copies yet; each test calls it once per folder.
        ASSERT_TRUE(QFile::copy(QStringLiteral(EVRIN_DIST_DIR) + name, folder + name));
    }
}

// Sets an environment variable for its own lifetime, then puts back what was there before. A
// variable that was unset becomes unset again, and one that was set, even to an empty value, gets
// its old value back.
class ScopedEnv
{
public:
    // m_had and m_before are read before qputenv runs; otherwise the destructor would restore the
    // new value. The members are initialised in the order they are declared, which is the order
    // this list uses.
    ScopedEnv(const char *name, const QString &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_before(qgetenv(name))
    {
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_before);
        else
            qunsetenv(m_name);
    }

private:
    // Holds the caller's pointer, not a copy, so the name must live as long as the object does;
    // the string literals used here always do.
    const char *m_name;
    bool m_had;
    QByteArray m_before;
};

// A home of its own (settings and data below a temporary folder) and one monitor.
class InstalledProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The window under test sees the one monitor in monitors. TearDown sets nullptr back, so
        // no later test reaches this fixture's member after it is gone.
        platform::setMonitorInfo(&monitors);
    }
    void TearDown() override { platform::setMonitorInfo(nullptr); }

    // tmp is declared before config and the two ScopedEnv members, so its path exists when they
    // are built. They are destroyed in reverse order, which restores the variables before the
    // folder is deleted.
    QTemporaryDir tmp;
    const QString config = tmp.path() + QStringLiteral("/config");
    // Qt's standard paths follow XDG_CONFIG_HOME and XDG_DATA_HOME, so the per-user settings and
    // data of each window land below tmp.
    ScopedEnv configHome{"XDG_CONFIG_HOME", config};
    ScopedEnv dataHome{"XDG_DATA_HOME", tmp.path() + QStringLiteral("/data")};
    platform::FixedMonitorInfo monitors{1};
};

} // namespace

TEST_F(InstalledProgram, SettingsAndCurveSetsLiveWithTheUserOrBesideAWritableBuild)
{
    // A build keeps its Ini and Lang folders inside the folder of its binary.
    const QString build = tmp.path() + QStringLiteral("/build/bin");
    const QString prefix = tmp.path() + QStringLiteral("/prefix");
    shipTo(build);
    // An installation keeps its files in share/evrin-viewer; its bin folder is made empty and must
    // stay empty, as the check at the end requires.
    shipTo(prefix + QStringLiteral("/share/evrin-viewer"));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));

    struct Case {
        const char *name;
        QString app;
        QString settings;
        QString predefinitions;
        QString data;
        QString shipped;
    };
    // In the build case the settings and curve sets are the shipped files beside the binary. In
    // the installation case they are per-user files below config/Tarvik, and only the data comes
    // from share.
    const Case cases[] = {
        {"build folder", build, build + QStringLiteral("/Ini/EvrinViewer.ini"),
         build + QStringLiteral("/Ini/Predefinitions.ini"), build, build + QStringLiteral("/Ini/EvrinViewer.ini")},
        {"installation", prefix + QStringLiteral("/bin"), config + QStringLiteral("/Tarvik/EvrinViewer.ini"),
         config + QStringLiteral("/Tarvik/Predefinitions.ini"), prefix + QStringLiteral("/share/evrin-viewer"),
         prefix + QStringLiteral("/share/evrin-viewer/Ini/EvrinViewer.ini")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the window starts, so the check after it can tell whether the shipped file
        // was written to.
        const QByteArray shippedBefore = testutil::readFile(c.shipped);
        {
            // The inner block destroys the window before the files are read, so anything it writes
            // on shutdown is already on disk.
            MainWindow w({QStringLiteral("evrin-viewer")}, c.app);
            ASSERT_FALSE(w.startupFailed()) << w.startupFailure().text.toStdString();
            IniSettings *settings = w.context().settings;
            ASSERT_NE(settings, nullptr);
            EXPECT_EQ(settings->iniPath(), c.settings);
            EXPECT_EQ(w.plotView()->curveSettings()->store()->path(), c.predefinitions);
            EXPECT_TRUE(w.manualPath().startsWith(c.data + QStringLiteral("/help/"))) << w.manualPath().toStdString();
            EXPECT_EQ(w.windowTitle(), QStringLiteral("Evrin-Viewer") + QLatin1String(MainWindow::kVersionSuffix));
            // Any key and value would do; they only show which file the save went to.
            settings->setValue(QStringLiteral("ChannelColor_9"), QStringLiteral("#123456"));
            ASSERT_TRUE(settings->save()) << settings->errorString().toStdString();
        }
        EXPECT_TRUE(testutil::readFile(c.settings).contains("ChannelColor_9=#123456"));
        // In the build case the shipped file is the settings file itself and changes by design, so
        // the check runs only for the installation.
        if (c.shipped != c.settings)
            EXPECT_EQ(testutil::readFile(c.shipped), shippedBefore) << "the shipped settings were changed";
    }
    // NoDotAndDotDot leaves out . and .., so any entry at all means something was written next to
    // the installed binary.
    EXPECT_EQ(QDir(prefix + QStringLiteral("/bin")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
        << "files were put beside the installed binary";
}

// A user's copy damaged by hand or by a crash: the program starts, from the
// shipped settings or in English, and says so naming the user's file.
TEST_F(InstalledProgram, DamagedUserSettingsStartWithANoteNamingTheFile)
{
    const QString prefix = tmp.path() + QStringLiteral("/prefix");
    const QString shipped = prefix + QStringLiteral("/share/evrin-viewer/Ini/EvrinViewer.ini");
    shipTo(prefix + QStringLiteral("/share/evrin-viewer"));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
    const QString copy = config + QStringLiteral("/Tarvik/EvrinViewer.ini");
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/Tarvik")));
    // The good text, reused both to build the damaged copies and to check that the shipped file
    // stays unchanged.
    const QByteArray shippedText = testutil::readFile(shipped);
    QByteArray noLanguage;
    // Keeps every line except those that start with Language=, which gives a copy with no language
    // key at all.
    for (const QByteArray &line : shippedText.split('\n'))
        if (!line.startsWith("Language="))
            noLanguage += line + '\n';

    struct Case { const char *name; QByteArray copy; QString note; const char *fileMenu; };
    // The two cases that edit Language= depend on the shipped file holding the exact line
    // Language=ENG; otherwise replace() leaves the text unchanged.
    const Case cases[] = {
        {"empty copy", QByteArray(),
         QStringLiteral("Your settings file %1 held no settings (it was empty or damaged). It has been filled with "
                        "the shipped settings from %2.").arg(copy, shipped),
         "&File"},
        {"no Language=", noLanguage,
         QStringLiteral("Your settings file %1 names no language (no line Language=). The program uses English. "
                        "Choose a language in Options > Select Language.").arg(copy),
         "&File"},
        {"empty Language=", QByteArray(shippedText).replace("Language=ENG", "Language="),
         QStringLiteral("Your settings file %1 names no language (the line Language= is empty). The program uses "
                        "English. Choose a language in Options > Select Language.").arg(copy),
         "&File"},
        {"unknown Language=", QByteArray(shippedText).replace("Language=ENG", "Language=FRA"),
         QStringLiteral("Your settings file %1 names the language \"FRA\", which the program does not have. The "
                        "program uses English. Choose a language in Options > Select Language.").arg(copy),
         "&File"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes over the copy left by the case before, so the cases do not depend on
        // each other.
        ASSERT_TRUE(testutil::writeFile(copy, c.copy));
        {
            MainWindow w({QStringLiteral("evrin-viewer")}, prefix + QStringLiteral("/bin"));
            ASSERT_FALSE(w.startupFailed()) << w.startupFailure().text.toStdString();
            // Exactly one note per start; a second note or a reworded one fails the test.
            EXPECT_EQ(w.startupNotes(), QStringList{c.note});
            // The File menu keeps its English title even when the copy names no language or an
            // unknown one.
            EXPECT_EQ(MainWindowProbe::ui(w)->menu_File->title(), QLatin1String(c.fileMenu));
            MessageBoxCloser closer;
            // The closer records each box as "title | text", so the expected value also fixes the
            // box's title as Settings.
            MainWindow::reportStartupNotes(&w, w.startupNotes());
            EXPECT_EQ(closer.seen, QStringList{QStringLiteral("Settings | ") + c.note});
        }
        // This holds even for the empty copy, which is filled from the shipped file; the shipped
        // file is only read.
        EXPECT_EQ(testutil::readFile(shipped), shippedText) << "the shipped settings were changed";
    }
    // A start with a good copy says nothing.
    ASSERT_TRUE(testutil::writeFile(copy, shippedText));
    {
        MainWindow w({QStringLiteral("evrin-viewer")}, prefix + QStringLiteral("/bin"));
        ASSERT_FALSE(w.startupFailed());
        // A start from a good copy yields an empty list, so reportStartupNotes would have nothing
        // to show.
        EXPECT_EQ(w.startupNotes(), QStringList());
    }
}

// Without a base folder the language files come with the installation: a
// missing one is mended by a reinstall, and the message says so.
TEST_F(InstalledProgram, AMissingLanguageFileOfTheInstallationAsksForAReinstall)
{
    const QString build = tmp.path() + QStringLiteral("/build/bin");
    shipTo(build);
    const QString file = build + QStringLiteral("/Lang/LANG_ENG.txt");
    // QFile::remove returns false if the file was not there, so this also confirms that shipTo
    // copied it.
    ASSERT_TRUE(QFile::remove(file));
    {
        MainWindow w({QStringLiteral("evrin-viewer")}, build);
        ASSERT_TRUE(w.startupFailed());
        // The message names the removed file and points to the build's own ini as the file to
        // edit.
        EXPECT_EQ(w.startupFailure().text,
                  QStringLiteral("The language file \"%1\" was not found. The software will close. It is installed "
                                 "with the program: reinstall the program, or choose another language with the line "
                                 "Language= in your settings file \"%2\".")
                      .arg(file, build + QStringLiteral("/Ini/EvrinViewer.ini")));
    }
}

// The description folder chosen in the module window is searched first and
// kept in the user's settings for the next start.
TEST_F(InstalledProgram, AChosenDescriptionFolderIsSearchedFirstAndKept)
{
    const QString prefix = tmp.path() + QStringLiteral("/prefix");
    shipTo(prefix + QStringLiteral("/share/evrin-viewer"));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
    // Ends with a slash, as the entries of descriptionFolders() do, so the lists compare equal.
    const QString chosen = tmp.path() + QStringLiteral("/modules/");
    // Below the data home set by the fixture, which is the per-user description folder of an
    // installation.
    const QString user = tmp.path() + QStringLiteral("/data/Tarvik/Evrin-Viewer/Description/");
    setChosenDescriptionFolder(nullptr, QString());   // a window with a base folder named one before
    {
        MainWindow w({QStringLiteral("evrin-viewer")}, prefix + QStringLiteral("/bin"));
        ASSERT_FALSE(w.startupFailed());
        EXPECT_EQ(descriptionFolders().first(), user);
        MainWindowProbe::configDialog(w)->setDescriptionFolder(chosen);
        // The chosen folder is placed ahead of the user folder, and the user folder is not
        // dropped.
        EXPECT_EQ(descriptionFolders().mid(0, 2), (QStringList{chosen, user}));
    }
    // The chosen folder is saved on its own line, which ends with CR LF.
    EXPECT_TRUE(testutil::readFile(config + QStringLiteral("/Tarvik/EvrinViewer.ini"))
                    .contains("DescriptionPath=" + chosen.toLocal8Bit() + "\r\n"));
    setChosenDescriptionFolder(nullptr, QString());   // as a fresh process starts
    {
        MainWindow w({QStringLiteral("evrin-viewer")}, prefix + QStringLiteral("/bin"));
        ASSERT_FALSE(w.startupFailed());
        // Read back from the saved settings on start, because the process-wide choice was cleared
        // just before.
        EXPECT_EQ(descriptionFolders().first(), chosen);
        // An empty choice clears the folder, and the user folder moves back to first place.
        MainWindowProbe::configDialog(w)->setDescriptionFolder(QString());
        EXPECT_EQ(descriptionFolders().first(), user);
    }
}
