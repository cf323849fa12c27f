/*
 * Tests the language commands of the main window through the HelpTest fixture. Choosing a language
 * other than the one in use writes it to the settings file at once, together with the current
 * folders. The restart question is then asked in the new language, while the running window keeps
 * its texts. Answering Yes only marks a restart as requested; the program is started again only
 * after the window has been destroyed and has saved, by MainWindow::restartProgram or at the end
 * of MainWindow::run. The fixture's starter records each start request instead of launching a
 * process.
 */
#include "help_probe.h"

#include <QAction>
#include <QFileInfo>

namespace {

// Looks the action up by object name; a missing name gives nullptr, and the tests dereference it
// directly.
QAction *formAction(MainWindow &w, const char *name)
{
    return w.findChild<QAction *>(QLatin1String(name));
}

// Called from starter.onStart to tell whether any main window still exists at the moment of the
// restart.
bool aMainWindowIsAlive()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<MainWindow *>(w))
            return true;
    return false;
}

// Expected texts for one language. Non-ASCII letters are written as Latin-1 byte escapes, which is
// why the checks read them with QString::fromLatin1.
struct LanguageCase
{
    const char *action;
    const char *code;
    const char *questionTitle;
    const char *questionText;
    const char *failureTitle;
    const char *failureText;
    const char *answers;
};

// Literals are split after escapes such as \xF6 because the next letter is a hex digit.
// "\xF6chten" would read \xF6c as one escape, while "\xF6" "chten" keeps the c as a letter.
const LanguageCase kLanguages[] = {
    {"actionEnglish", "ENG", "English Language",
     "The software needs to restart to apply the new settings, \n do you want to restart now?", "Error",
     "The file EvrinViewer.ini could not be opened. The operation has failed.", "&Yes/&No"},
    {"actionGerman", "GER", "Deutsche Sprache",
     "Sie m\xFCssen die Software neu starten, um die Einstellung zu aktualisieren. M\xF6"
     "chten Sie jetzt neu starten?",
     "Fehler", "Die EvrinViewer.ini Datei konnte nicht ge\xF6" "ffnet werden. Die Operation war nicht erfolgreich.",
     "&Ja/&Nein"},
    {"actionPortuguese", "PTB", "Portugu\xEAs",
     "O software precisa ser reiniciado para aplicar as novas configura\xE7\xF5"
     "es, voc\xEA deseja reiniciar agora?",
     "Erro", "O arquivo EvrinViewer.ini n\xE3o p\xF4" "de ser aberto. A opera\xE7\xE3o falhou.", "&Sim/&N\xE3o"},
};

} // namespace

TEST_F(HelpTest, ALanguageIsStoredAndTheRestartQuestionAskedInTheNewLanguage)
{
    for (const LanguageCase &c : kLanguages) {
        SCOPED_TRACE(c.code);
        // Started in another language than the one chosen.
        writeIni(withSetting(shippedIni(), "Language", c.code == std::string("GER") ? "ENG" : "GER"));
        auto w = start();
        ASSERT_FALSE(w->startupFailed());
        // Taken before the change, to show later that the running window did not retranslate
        // itself.
        const QString menuText = formAction(*w, "actionGerman")->text();
        // A folder that differs from the file's value, so that the save can be seen to write the
        // window's current folders too.
        MainWindowHelpProbe::setImportCSVPath(*w, QStringLiteral("/data/csv"));
        {
            MessageBoxAnswerer answerer(QMessageBox::No);
            formAction(*w, c.action)->trigger();
            ASSERT_EQ(answerer.seen.size(), 1);
            EXPECT_EQ(answerer.seen[0], QString::fromLatin1(c.questionTitle) + QStringLiteral(" | ")
                                            + QString::fromLatin1(c.questionText));
            EXPECT_EQ(answerer.icons[0], QMessageBox::Question);
            // Its answers in the same language, whatever Qt's own buttons say.
            EXPECT_EQ(answerer.buttonTexts[0], QString::fromLatin1(c.answers));
        }
        // Saved at once, before the window ends, with the current folders.
        EXPECT_EQ(iniValue(QStringLiteral("Language")), QLatin1String(c.code));
        EXPECT_EQ(iniValue(QStringLiteral("ImportCSVPath")), QStringLiteral("/data/csv"));
        // A No answer keeps the new language in the file but neither requests a restart nor starts
        // anything.
        EXPECT_FALSE(w->restartRequested());
        EXPECT_TRUE(starter.calls.isEmpty());
        // The running program keeps its texts.
        EXPECT_EQ(formAction(*w, "actionGerman")->text(), menuText);
    }
}

TEST_F(HelpTest, TheLanguageInUseAsksNothingAndStoresNothing)
{
    for (const LanguageCase &c : kLanguages) {
        SCOPED_TRACE(c.code);
        writeIni(withSetting(shippedIni(), "Language", c.code));
        auto w = start();
        ASSERT_FALSE(w->startupFailed());
        // The whole file is compared byte for byte, so even a rewrite with the same values would
        // fail.
        const QByteArray before = testutil::readFile(iniPath());
        MessageBoxAnswerer answerer(QMessageBox::Yes);
        formAction(*w, c.action)->trigger();
        // Lets any queued message box appear before the check that no box came up.
        QApplication::processEvents();
        EXPECT_TRUE(answerer.seen.isEmpty()) << answerer.seen.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(w->restartRequested());
        EXPECT_EQ(testutil::readFile(iniPath()), before);
    }
    // Another chosen, answered No, then back to the one in use: nothing is
    // asked, and the next start keeps the language in use.
    writeIni(withSetting(shippedIni(), "Language", "ENG"));
    auto w = start();
    {
        MessageBoxAnswerer answerer(QMessageBox::No);
        formAction(*w, "actionGerman")->trigger();
        ASSERT_EQ(answerer.seen.size(), 1);
    }
    MessageBoxAnswerer answerer(QMessageBox::Yes);
    formAction(*w, "actionEnglish")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(answerer.seen.isEmpty());
    // German was saved after the No answer. Choosing English again writes English back, without
    // asking.
    EXPECT_EQ(iniValue(QStringLiteral("Language")), QStringLiteral("ENG"));
    EXPECT_TRUE(starter.calls.isEmpty());
}

TEST_F(HelpTest, YesRestartsWithTheSameArgumentsOnceTheWindowHasSavedItsSettings)
{
    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    {
        MessageBoxAnswerer answerer(QMessageBox::Yes);
        formAction(*w, "actionGerman")->trigger();
        ASSERT_EQ(answerer.seen.size(), 1);
    }
    clearPendingQuit();
    EXPECT_TRUE(w->restartRequested());
    EXPECT_TRUE(starter.calls.isEmpty()) << "nothing starts while this window still runs";
    // Destroying the window saves its settings; restartProgram is called only after that, as the
    // test name requires.
    w.reset();

    ASSERT_TRUE(MainWindow::restartProgram(args()));
    ASSERT_EQ(starter.calls.size(), 1);
    EXPECT_EQ(starter.calls[0].program, QCoreApplication::applicationFilePath());
    // The base folder stays the last (and only) further argument.
    EXPECT_EQ(starter.calls[0].arguments, QStringList{base.path()});
    // The German choice survives the window's save on destruction.
    EXPECT_EQ(iniValue(QStringLiteral("Language")), QStringLiteral("GER"));
}

TEST_F(HelpTest, TheProgramRunRestartsAfterItsWindowIsGone)
{
    // Position of the mean dialog: written only by the window's destructor.
    writeIni(withSetting(shippedIni(), "MeanWinX", "77"));
    bool windowGoneAtStart = false;
    QString languageAtStart;
    QString positionAtStart;
    // Runs when the restart is asked for, and captures what a new process would find at that
    // moment.
    starter.onStart = [&] {
        windowGoneAtStart = !aMainWindowIsAlive();
        languageAtStart = iniValue(QStringLiteral("Language"));
        positionAtStart = iniValue(QStringLiteral("MeanWinX"));
    };
    MessageBoxAnswerer answerer(QMessageBox::Yes);
    // Fires once the event loop of run is going, because run blocks until the program quits.
    QTimer::singleShot(50, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<MainWindow *>(w))
                window->findChild<QAction *>(QStringLiteral("actionPortuguese"))->trigger();
    });
    const QStringList arguments{QStringLiteral("evrin-viewer"), base.path()};
    const int result = MainWindow::run(arguments, app.path());
    EXPECT_EQ(result, 0);
    ASSERT_EQ(starter.calls.size(), 1);
    EXPECT_EQ(starter.calls[0].program, QCoreApplication::applicationFilePath());
    // The program name is dropped: only the arguments after it are passed on.
    EXPECT_EQ(starter.calls[0].arguments, arguments.mid(1));
    EXPECT_TRUE(windowGoneAtStart);
    EXPECT_EQ(languageAtStart, QStringLiteral("PTB"));
    EXPECT_EQ(positionAtStart, QStringLiteral("77"));
}

TEST_F(HelpTest, AFailedRestartIsReported)
{
    // As in a run: the window that asked has gone, its language texts stay.
    start().reset();
    // Makes the recorded start report failure.
    starter.result = false;
    MessageBoxAnswerer answerer;
    EXPECT_FALSE(MainWindow::restartProgram({QStringLiteral("evrin-viewer")}));
    ASSERT_EQ(starter.calls.size(), 1);
    // A list holding only the program name leaves no further arguments, since mid(1) of one
    // element is empty.
    EXPECT_TRUE(starter.calls[0].arguments.isEmpty());
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_TRUE(answerer.seen[0].contains(QStringLiteral("could not be started again")))
        << answerer.seen[0].toStdString();
}

TEST_F(HelpTest, AFailedSaveIsReportedInTheNewLanguageAndAsksNothing)
{
    for (const LanguageCase &c : kLanguages) {
        SCOPED_TRACE(c.code);
        writeIni(withSetting(shippedIni(), "Language", c.code == std::string("GER") ? "ENG" : "GER"));
        auto w = start();
        ASSERT_FALSE(w->startupFailed());
        // A folder where the file was: no replacement can succeed, even for root.
        ASSERT_TRUE(QFile::remove(iniPath()));
        ASSERT_TRUE(QDir().mkdir(iniPath()));
        {
            MessageBoxAnswerer answerer(QMessageBox::Yes);
            formAction(*w, c.action)->trigger();
            ASSERT_EQ(answerer.seen.size(), 1);
            // The file and the system's reason follow the fixed text.
            EXPECT_EQ(answerer.seen[0], QString::fromLatin1(c.failureTitle) + QStringLiteral(" | ")
                                            + QString::fromLatin1(c.failureText) + QLatin1Char('\n') + iniPath()
                                            + QStringLiteral(": Is a directory"));
            EXPECT_EQ(answerer.icons[0], QMessageBox::Critical);
        }
        // The failed save cancels the question, so no restart can be requested.
        EXPECT_FALSE(w->restartRequested());
        EXPECT_TRUE(QFileInfo(iniPath()).isDir());
        {
            // The save at exit fails the same way and says so, naming the file.
            MessageBoxAnswerer atExit;
            w.reset();
            ASSERT_EQ(atExit.seen.size(), 1);
            EXPECT_TRUE(atExit.seen[0].contains(QStringLiteral("EvrinViewer.ini"))) << atExit.seen[0].toStdString();
            EXPECT_EQ(atExit.icons[0], QMessageBox::Critical);
        }
        // Removes the folder so that the next case's writeIni can create the file again.
        ASSERT_TRUE(QDir().rmdir(iniPath()));
    }
    EXPECT_TRUE(starter.calls.isEmpty());
}

TEST_F(HelpTest, ALanguageChosenIsWrittenWhereTheFileLacksTheKey)
{
    // A null value removes the Language= line instead of replacing it.
    writeIni(withSetting(shippedIni(), "Language", nullptr));
    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    EXPECT_EQ(w->startupNotes().size(), 1);   // started in English, and said so
    MessageBoxAnswerer answerer(QMessageBox::No);
    formAction(*w, "actionGerman")->trigger();
    EXPECT_EQ(answerer.seen.size(), 1);
    // The key is added even though the file did not have it before.
    EXPECT_EQ(iniValue(QStringLiteral("Language")), QStringLiteral("GER"));
}
