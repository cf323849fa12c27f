/*
 * Tests the context help mode: pressing actionHelpInfo sets a What's This override cursor, and
 * while it is set, a guarded action opens the manual at its own bookmark through the recording URL
 * opener instead of running, then removes the cursor. The HelpTest fixture swaps in recorders for
 * the URL opener and process starter and copies the manuals into the program folder. The tests
 * check the bookmark of each action, the choice of manual by language, actions with no page,
 * repeated presses, an awkward folder name, and the errors for a missing manual or a missing
 * viewer. The helpers below build expected URLs and count the dialogs on screen.
 */
#include "help_probe.h"

#include "recording/ui/importui.h"

#include <QAction>
#include <QDialog>
#include <QToolButton>

namespace {

QAction *formAction(MainWindow &w, const char *name)
{
    // Looks the action up by its object name; findChild gives nullptr when no child has that name.
    return w.findChild<QAction *>(QLatin1String(name));
}

QString manualUrl(const QString &appFolder, const char *file, const char *fragment)
{
    QUrl url = QUrl::fromLocalFile(appFolder + QStringLiteral("/help/") + QLatin1String(file));
    // A null fragment stands for the manual's beginning and gives a URL without '#'.
    if (fragment)
        url.setFragment(QLatin1String(fragment));
    return url.toString();
}

// The import command runs outside help mode: its file dialog is cancelled.
struct CancellingImportUi : ImportUi
{
    // Counts file dialog requests: 1 shows the import really ran, 0 shows help mode stopped it.
    int files = 0;
    QString chooseFile(QWidget *, const QString &, const QString &, const QStringList &) override
    {
        ++files;
        // An empty choice acts as a cancelled dialog, so the import goes no further.
        return QString();
    }
    QString chooseFolder(QWidget *, const QString &, const QString &, const QString &, bool) override { return QString(); }
    bool askYesNo(QWidget *, const QString &, const QString &) override { return false; }
    void message(QWidget *, MessageKind, const QString &, const QString &) override {}
};

// Counts the visible top-level dialogs, so a test can show that a help page opened none.
int visibleDialogs()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(w) && w->isVisible())
            ++n;
    return n;
}

} // namespace

TEST_F(HelpTest, OutsideHelpModeTheGuardLetsTheActionRun)
{
    installManuals();
    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    CancellingImportUi importUi;
    w->importFlow()->setImportUi(&importUi);
    // Without the What's This cursor, openHelpFile declines with false and opens nothing, so the
    // action goes on.
    EXPECT_FALSE(w->openHelpFile(QStringLiteral("#ImportLogFile")));
    formAction(*w, "actionImport")->trigger();
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_EQ(importUi.files, 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Another override cursor (a busy pointer) is no help mode either.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EXPECT_FALSE(w->openHelpFile(QStringLiteral("#ImportLogFile")));
    // The busy pointer stays untouched; the restore below undoes this test's own push.
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
}

TEST_F(HelpTest, InHelpModeImportOpensTheManualAtItsBookmarkAndImportsNothing)
{
    installManuals();
    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    CancellingImportUi importUi;
    w->importFlow()->setImportUi(&importUi);
    w->show();
    formAction(*w, "actionHelpInfo")->trigger();
    // Help mode exists only as the What's This override cursor, which inHelpMode checks.
    ASSERT_TRUE(inHelpMode());

    formAction(*w, "actionImport")->trigger();
    EXPECT_EQ(importUi.files, 0);
    ASSERT_EQ(opener.opened.size(), 1);
    const QString url = opener.opened[0].toString();
    EXPECT_EQ(url, manualUrl(app.path(), "Evrin-Viewer_User_Manual_ENG.htm", "ImportLogFile"));
    // Checks the literal ending as well, so the expectation does not rest on manualUrl alone.
    EXPECT_TRUE(url.endsWith(QLatin1String("/help/Evrin-Viewer_User_Manual_ENG.htm#ImportLogFile"))) << url.toStdString();
    // Opening a page pops the cursor, which ends help mode.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(visibleDialogs(), 0);

    // Help mode is over: the next trigger is the action itself again.
    formAction(*w, "actionImport")->trigger();
    EXPECT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(importUi.files, 1);
}

TEST_F(HelpTest, EveryGuardedActionOpensItsOwnBookmark)
{
    installManuals();
    struct Case { const char *action; const char *bookmark; };
    const Case cases[] = {
        {"actionOpenExplorer", "OpenExplorer"},     {"actionExportPNG", "ExportPNG"},
        {"actionExportExcel", "ExportCSV"},         {"actionShowDots", "AddDots"},
        {"actionEnableAllYAxes", "_Toc"},           {"actionModuleConfiguration", "ModuleConfig"},
        {"actionRollingAverage", "RollingAverage"}, {"actionOpenCalculate", "OpenFunctions"},
        {"actionGraphicConfig", "GraphicSettings"}, {"actionOpenOnlineAnalyses", "OnlineMode"},
        {"actionImportCSVFile", "ImportCSV"},       {"actionImportASCFile", "ImportASC"},
        {"actionExportPDF", "ExportPDF"},           {"actionEvrinMathTool", "_Toc"},
        {"actionImport", "ImportLogFile"},          {"actionImportAndPrepare", "ImportLogFilePrepSD"},
        {"actionExportDIADem", "ExportDIADEM"},     {"actionPrepareSD", "PrepareSD"},
        {"actionMean", "MeanDelta"},                {"actionOpenAnalyses", "OfflineMode"},
        {"actionExportASC", "ExportASC"},           {"actionMouseTracking", "MouseTrackOne"},
        {"actionMouseTrackingAll", "MouseTrackAll"}, {"actionChangeXScale", "ChangeXScale"},
        {"actionRefreshExplorer", "RefreshExplorer"},
    };
    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        QAction *a = formAction(*w, c.action);
        ASSERT_NE(a, nullptr);
        a->setEnabled(true); // several start disabled; help is there all the same
        // Triggering a checkable action flips its state. Recording the state first lets the check
        // below show that a help-only trigger left it as it was.
        const bool checkedBefore = a->isChecked();
        opener.opened.clear();
        // Each page ends help mode, so every case enters it again.
        formAction(*w, "actionHelpInfo")->trigger();
        a->trigger();
        ASSERT_EQ(opener.opened.size(), 1);
        EXPECT_EQ(opener.opened[0].toString(), manualUrl(app.path(), "Evrin-Viewer_User_Manual_ENG.htm", c.bookmark));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // A toggle that only showed help leaves its check mark as it was.
        EXPECT_EQ(a->isChecked(), checkedBefore);
    }
    // The predefinition button runs the graphic settings slot too.
    opener.opened.clear();
    formAction(*w, "actionHelpInfo")->trigger();
    // The button may start disabled, and a disabled button ignores click().
    MainWindowProbe::predefinitionButton(*w)->setEnabled(true);
    MainWindowProbe::predefinitionButton(*w)->click();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0].fragment(), QStringLiteral("GraphicSettings"));
    // Nothing opened the explorer on the way.
    EXPECT_EQ(MainWindowHelpProbe::explorerDock(*w), nullptr);
}

TEST_F(HelpTest, ActionsWithoutAPageWorkInHelpModeAndKeepThePointer)
{
    installManuals();
    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    formAction(*w, "actionHelpInfo")->trigger();
    // These actions have no bookmark. They run as usual and help mode stays on.
    for (const char *name : {"actionPrint", "actionDeleteCurves", "actionClearPlotAreaOnLine"}) {
        formAction(*w, name)->setEnabled(true);
        formAction(*w, name)->trigger();
        EXPECT_TRUE(inHelpMode()) << name;
    }
    formAction(*w, "actionCompress")->trigger(); // still switches automatic log creation
    EXPECT_TRUE(formAction(*w, "actionCompress")->isChecked());
    EXPECT_TRUE(inHelpMode());
    EXPECT_TRUE(opener.opened.isEmpty());

    // The manual command opens the beginning, whatever the mode.
    formAction(*w, "actionHelp")->trigger();
    ASSERT_EQ(opener.opened.size(), 1);
    // actionHelp asks for no bookmark, so the URL carries no fragment.
    EXPECT_EQ(opener.opened[0].toString(), manualUrl(app.path(), "Evrin-Viewer_User_Manual_ENG.htm", nullptr));
    // Opening the whole manual does not pop the help cursor.
    EXPECT_TRUE(inHelpMode());
}

TEST_F(HelpTest, TheManualFollowsTheLanguage)
{
    installManuals();
    struct Case { const char *language; const char *file; };
    // Only the English and German manuals are installed, and "PTB" is expected to get the English
    // one.
    const Case cases[] = {
        {"ENG", "Evrin-Viewer_User_Manual_ENG.htm"},
        {"GER", "Evrin-Viewer_Benutzerhandbuch_DE.htm"},
        {"PTB", "Evrin-Viewer_User_Manual_ENG.htm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // The settings are written before start(), so the new window reads the language as it
        // comes up.
        writeIni(withSetting(shippedIni(), "Language", c.language));
        opener.opened.clear();
        auto w = start();
        ASSERT_FALSE(w->startupFailed());
        formAction(*w, "actionHelpInfo")->trigger();
        formAction(*w, "actionImport")->trigger();
        formAction(*w, "actionHelp")->trigger();
        // The first URL comes from the guarded import and the second from actionHelp, both in the
        // language's file.
        ASSERT_EQ(opener.opened.size(), 2);
        EXPECT_EQ(opener.opened[0].toString(), manualUrl(app.path(), c.file, "ImportLogFile"));
        EXPECT_EQ(opener.opened[1].toString(), manualUrl(app.path(), c.file, nullptr));
    }
}

TEST_F(HelpTest, EachPressOfContextHelpNeedsOnePage)
{
    installManuals();
    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    formAction(*w, "actionHelpInfo")->trigger();
    // Two presses need two pages: after MeanDelta help mode is still on, and only ExportPNG's page
    // clears the cursor.
    formAction(*w, "actionHelpInfo")->trigger();
    formAction(*w, "actionMean")->trigger();
    EXPECT_TRUE(inHelpMode());
    formAction(*w, "actionExportPNG")->trigger();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[0].fragment(), QStringLiteral("MeanDelta"));
    EXPECT_EQ(opener.opened[1].fragment(), QStringLiteral("ExportPNG"));
}

TEST_F(HelpTest, AProgramFolderWithBlanksAndHashStaysOneFileUrl)
{
    QTemporaryDir parent;
    // A blank and a '#' in the folder would split a URL built from plain text. toLocalFile
    // recovering the whole path shows they were encoded.
    const QString folder = parent.path() + QStringLiteral("/Evrin Viewer #2");
    QDir().mkpath(folder + QStringLiteral("/help"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(EVRIN_DIST_DIR "/help/Evrin-Viewer_User_Manual_ENG.htm"),
                            folder + QStringLiteral("/help/Evrin-Viewer_User_Manual_ENG.htm")));
    // The window is built on this folder directly instead of the fixture's program folder.
    MainWindow w(args(), folder);
    ASSERT_FALSE(w.startupFailed());
    // Setting the What's This cursor by hand has the same effect as pressing actionHelpInfo;
    // TearDown pops it.
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    EXPECT_TRUE(w.openHelpFile(QStringLiteral("#ExportASC")));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0].toLocalFile(), folder + QStringLiteral("/help/Evrin-Viewer_User_Manual_ENG.htm"));
    EXPECT_EQ(opener.opened[0].fragment(), QStringLiteral("ExportASC"));
}

TEST_F(HelpTest, AMissingManualOrViewerIsReportedAndTheActionStillDoesNotRun)
{
    auto w = start(); // no manuals installed
    ASSERT_FALSE(w->startupFailed());
    {
        MessageBoxAnswerer answerer;
        formAction(*w, "actionHelpInfo")->trigger();
        // Even with no manual, openHelpFile returns true, so the guarded action still does not
        // run.
        EXPECT_TRUE(w->openHelpFile(QStringLiteral("#ImportLogFile")));
        ASSERT_EQ(answerer.seen.size(), 1);
        EXPECT_TRUE(answerer.seen[0].startsWith(QStringLiteral("Error | The user manual was not found.")))
            << answerer.seen[0].toStdString();
        // The error text ends with the path where the manual was looked for.
        EXPECT_TRUE(answerer.seen[0].endsWith(w->manualPath()));
        EXPECT_TRUE(opener.opened.isEmpty());
        // The cursor is cleared on the error path too, so help mode does not linger.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    installManuals();
    // With result false, the recorder reports that it could not open the URL, as when no viewer is
    // installed.
    opener.result = false;
    {
        MessageBoxAnswerer answerer;
        formAction(*w, "actionHelp")->trigger();
        ASSERT_EQ(answerer.seen.size(), 1);
        EXPECT_TRUE(answerer.seen[0].startsWith(QStringLiteral("Error | No program could be found")))
            << answerer.seen[0].toStdString();
        // The opening attempt is still recorded before the failure is reported.
        EXPECT_EQ(opener.opened.size(), 1);
    }
}
