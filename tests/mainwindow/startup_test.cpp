/*
 * Tests how a MainWindow starts. Fatal failures (no settings file, or a missing language file)
 * stop before any action or user-action log exists, reportStartupFailure shows them, and
 * MainWindow::run ends the program with code 1. Only arguments after the program path name the
 * base folder. A good start leaves job actions disabled, sets the toolbars, policies and titles,
 * and shows a key with no text as the key itself. A last test captures Qt messages to show that a
 * start prints nothing of its own.
 */
#include "mainwindow_fixture.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>

namespace {

// The start-ups that end: no settings at all, or the language file of a
// shipped language missing. Each message names the file at fault and the way
// out; with a base folder that is the folder the program looks in, not a reinstall.
TEST_F(MainWindowTest, FatalExitsStopBeforeAnythingElseExists)
{
    struct Case { const char *name; bool removeIni; const char *language; QString expected; };
    const QString ini = iniPath();
    // Builds the path of a language file, LANG_<code>.txt, in the fixture's language folder.
    const auto file = [this](const char *code) {
        return languageFolder() + QStringLiteral("/LANG_%1.txt").arg(QLatin1String(code));
    };
    const Case cases[] = {
        {"no settings file", true, "ENG",
         QStringLiteral("Error | The settings file \"%1\" was not found or holds no settings. The software will "
                        "close. The file comes with the program: restore it or reinstall the program.").arg(ini)},
        {"English file missing", false, "ENG",
         QStringLiteral("Error | The language file \"%1\" was not found. The software will close. Started with a "
                        "base folder, the program looks for its language files in the folder \"%3\": put the "
                        "language files there, or choose another language with the line Language= in your "
                        "settings file \"%2\".").arg(file("ENG"), ini, languageFolder())},
        {"German file missing", false, "GER",
         QString::fromLatin1("Fehler | Die Sprachdatei \"%1\" wurde nicht gefunden. Die Software wird beendet. "
                             "Mit einem Basisordner gestartet, sucht das Programm seine Sprachdateien im Ordner "
                             "\"%3\": Legen Sie die Sprachdateien dort ab oder w\xE4hlen Sie mit der Zeile "
                             "Language= in Ihrer Einstellungsdatei \"%2\" eine andere Sprache.")
             .arg(file("GER"), ini, languageFolder())},
        {"Portuguese file missing", false, "PTB",
         QString::fromLatin1("Erro | O arquivo de idioma \"%1\" n\xE3o foi encontrado. O software ser\xE1 "
                             "fechado. Iniciado com uma pasta base, o programa procura seus arquivos de idioma na "
                             "pasta \"%3\": coloque os arquivos de idioma l\xE1 ou escolha outro idioma com a "
                             "linha Language= no seu arquivo de configura\xE7\xF5" "es \"%2\".")
             .arg(file("PTB"), ini, languageFolder())},
        // An unknown language falls back to English: only its file missing ends the start.
        {"unknown language code, English file missing", false, "FRA",
         QStringLiteral("Error | The language file \"%1\" was not found. The software will close. Started with a "
                        "base folder, the program looks for its language files in the folder \"%3\": put the "
                        "language files there, or choose another language with the line Language= in your "
                        "settings file \"%2\".").arg(file("ENG"), ini, languageFolder())},
    };
    // Each case writes an ini with the chosen Language, removes the files it names, starts a
    // window and checks the failure, then puts the three language files back for the next case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeIni(withSetting(shippedIni(), "Language", c.language));
        if (c.removeIni)
            QFile::remove(iniPath());
        QFile::remove(file(c.language));
        // FRA has no file of its own, so only removing the English file makes its fallback fail.
        if (QLatin1String(c.language) == QLatin1String("FRA"))
            QFile::remove(file("ENG"));

        auto w = start();
        ASSERT_TRUE(w->startupFailed());
        // Compared as "title | text", the same form MessageBoxCloser records, so the stored
        // failure and the shown box can be checked against one string.
        EXPECT_EQ(w->startupFailure().title + QStringLiteral(" | ") + w->startupFailure().text, c.expected);
        EXPECT_TRUE(w->findChildren<QAction *>().isEmpty()) << "the form was built";
        EXPECT_FALSE(QDir(logFolder()).exists()) << "a user-action log was opened";

        MessageBoxCloser closer;
        // Returns 1 after showing the box: the exit code that MainWindow::run passes on when the
        // settings file is missing.
        EXPECT_EQ(MainWindow::reportStartupFailure(w.get(), w->startupFailure()), 1);
        EXPECT_EQ(closer.seen, QStringList{c.expected});

        // Destroying a window whose start failed must leave the settings file byte for byte as it
        // was.
        const QByteArray iniBefore = testutil::readFile(iniPath());
        w.reset();
        EXPECT_EQ(testutil::readFile(iniPath()), iniBefore) << "settings written after a failed start";
        copyLanguage("ENG", languageFolder());
        copyLanguage("GER", languageFolder());
        copyLanguage("PTB", languageFolder());
    }
}

TEST_F(MainWindowTest, ProgramEndsWithCodeOneWhenTheSettingsFileIsMissing)
{
    // The threadsafe style starts the child as a fresh run of the test program rather than a plain
    // fork, which keeps a child that starts threads working.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QFile::remove(iniPath());
    const QStringList arguments = args();
    const QString appFolder = app.path();
    // The regex is matched against the child's error output, so run must also print the failure
    // text there, and exit code 1 comes from the failure report.
    EXPECT_EXIT(
        {
            MessageBoxCloser closer;
            const int code = MainWindow::run(arguments, appFolder);
            // std::exit skips the fixture's destructors: leave no folders behind.
            base.remove();
            docs.remove();
            app.remove();
            std::exit(code);
        },
        ::testing::ExitedWithCode(1), "The settings file \".*/Ini/EvrinViewer.ini\" was not found");
}

TEST_F(MainWindowTest, OnlyArgumentsAfterTheProgramPathNameTheBaseFolder)
{
    // The program folder carries its own files, found when there is no base folder.
    QDir().mkpath(app.path() + QStringLiteral("/Ini"));
    QDir().mkpath(app.path() + QStringLiteral("/Lang"));
    ASSERT_TRUE(testutil::writeFile(app.path() + QStringLiteral("/Ini/EvrinViewer.ini"), shippedIni()));
    copyLanguage("ENG", app.path() + QStringLiteral("/Lang"));

    // A single program path gives no base folder. With "/elsewhere" and base.path() after the
    // name, base.path() is taken. A lone argument that is an .exe path gives none. A lone existing
    // folder is taken.
    struct Case { QStringList arguments; QString baseFolder; };
    const Case cases[] = {
        {{QStringLiteral("/opt/evrin/evrin-viewer")}, QString()},
        {{QStringLiteral("evrin-viewer"), QStringLiteral("/elsewhere"), base.path()}, base.path()},
        {{QStringLiteral("evrin-viewer"), QStringLiteral("C:\\Programs\\Evrin-Viewer.exe")}, QString()},
        {{QStringLiteral("evrin-viewer"), base.path()}, base.path()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // Built directly instead of through start() so each case can pass its own argument list.
        MainWindow w(c.arguments, app.path());
        ASSERT_FALSE(w.startupFailed()) << w.startupFailure().text.toStdString();
        EXPECT_EQ(w.baseFolderArgument(), c.baseFolder);
    }
}

TEST_F(MainWindowTest, StartsIdleWithJobActionsDisabled)
{
    // A stored value of 5 must leave the compress action checked.
    writeIni(withSetting(shippedIni(), "AutomaticLogCreation", "5"));
    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    Ui_MainWindow *ui = MainWindowProbe::ui(*w);

    // The job actions that need an open recording; every other action of the form must start
    // enabled.
    const QList<QAction *> disabled = {
        ui->actionExportPDF, ui->actionExportPNG, ui->actionPrint, ui->actionOpenCalculate,
        ui->actionExportExcel, ui->actionExportASC, ui->actionExportDIADem, ui->actionChangeXScale,
        ui->actionShowDots, ui->actionMouseTracking, ui->actionMouseTrackingAll, ui->actionDeleteCurves,
        ui->actionPrepareSD, ui->actionRefreshExplorer, ui->actionRollingAverage, ui->actionMean,
        ui->actionEvrinMathTool, ui->actionEnableAllYAxes};
    for (QAction *a : ui->actions())
        EXPECT_EQ(a->isEnabled(), !disabled.contains(a)) << a->objectName().toStdString();
    EXPECT_FALSE(MainWindowProbe::predefinitionButton(*w)->isEnabled());

    EXPECT_TRUE(ui->onLineToolBar->isHidden());
    EXPECT_FALSE(ui->mainToolBar->isHidden());
    EXPECT_EQ(ui->mainToolBar->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_EQ(ui->onLineToolBar->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_EQ(w->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(w->acceptDrops());
    EXPECT_TRUE(w->isAnimated());
    EXPECT_TRUE(ui->actionCompress->isChecked()) << "AutomaticLogCreation=5 counts as on";
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Evrin-Viewer v3.64"));
    EXPECT_EQ(MainWindowProbe::graphicName(*w), QStringLiteral("Offline Analysis"));
    EXPECT_TRUE(QDir(logFolder()).exists()) << "the user-action log was not started";
}

TEST_F(MainWindowTest, MissingTitleKeyShowsTheKeyItself)
{
    // A language file holding only a comment line, so every key lookup misses.
    ASSERT_TRUE(testutil::writeFile(languageFolder() + QStringLiteral("/LANG_ENG.txt"), "; empty\n"));
    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    // A missing key shows as the key itself, and the version is still added to the title.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tk:Evrin-Viewer:EVRIN_VIEWER v3.64"));
    EXPECT_EQ(MainWindowProbe::ui(*w)->menu_File->title(), QStringLiteral("Tk:Evrin-Viewer:MENU_FILE"));
    // This context label keeps its text when the language file has no entries.
    EXPECT_EQ(MainWindowProbe::contextAction(*w, 8)->text(), QStringLiteral("Min / Max"));
}

} // namespace

namespace {
// Filled by the message handler below; a global because a Qt message handler is a plain function
// with no state of its own.
QStringList g_startMessages;
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_startMessages.append(text);
}
} // namespace

// A start prints nothing of its own (the offscreen platform's notices aside):
// no slot waits for a signal that the by-name binding cannot find.
TEST_F(MainWindowTest, AStartPrintsNothing)
{
    g_startMessages.clear();
    // The previous handler is kept and put back once the window is gone.
    const QtMessageHandler before = qInstallMessageHandler(keepMessage);
    {
        // The inner scope destroys the window before the handler is restored, so messages printed
        // while it is destroyed are caught too.
        auto w = start();
        w->show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(w->startupFailed());
    }
    qInstallMessageHandler(before);
    QStringList own;
    // Drops the offscreen platform's notices and QStandardPaths warnings; everything else counts
    // as printed by the start.
    for (const QString &m : g_startMessages)
        if (!m.contains(QLatin1String("This plugin does not support")) && !m.startsWith(QLatin1String("QStandardPaths:")))
            own.append(m);
    EXPECT_EQ(own, QStringList()) << own.join(QLatin1Char('\n')).toStdString();
}
