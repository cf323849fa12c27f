/*
 * Tests of the main window's form, run through the MainWindowTest fixture's start(), which returns
 * an owning handle to a new window, and through MainWindowProbe for parts that have no object
 * name. Each test builds its own window. Several tests first write a language file whose value for
 * every key K is "T_K", so a shown text tells which key it came from. The tests then check action
 * texts, shortcuts, tips, icons, checked states, the order of entries in menus and tool bars, the
 * exit path and the German menus. The last tests check that tool-bar icons come from the icon
 * theme and look faded when disabled.
 */
#include "mainwindow_fixture.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

namespace {

// One row per named form action: the language keys for its text and tip, and the shortcut it must
// carry after start-up.
struct ActionRow
{
    // Object name, looked up with findChild; the layout test names the same actions without their
    // "action" prefix.
    const char *object;
    const char *text;     // key name, null: the form's text
    const char *shortcut; // "" none
    const char *tip;      // key name, null: the form's tips
};

// The texts, shortcuts and tips that start-up gives the form.
const ActionRow kActionTable[] = {
    {"actionOpenExplorer", "MENU_FILE_OPEN_EXPLORER", "Ctrl+Alt+E", "MENU_FILE_OPEN_EXPLORER_STATUS_TIP"},
    {"actionRefreshExplorer", "MENU_FILE_REFRESH_EXPLORER", "Ctrl+Alt+R", "MENU_FILE_REFRESH_EXPLORER_STATUS_TIP"},
    {"actionOpenAnalyses", "MENU_FILE_OFFLINE", "Ctrl+Alt+O", "MENU_FILE_OFFLINE_STATUS_TIP"},
    {"actionOpenOnlineAnalyses", "MENU_FILE_ONLINE", "Ctrl+Alt+V", "MENU_FILE_ONLINE_STATUS_TIP"},
    {"actionPrint", "MENU_FILE_PRINT", "Ctrl+Alt+P", "MENU_FILE_PRINT_STATUS_TIP"},
    {"actionE_xit", "MENU_EXIT", "Ctrl+Alt+X", "MENU_FILE_EXIT_STATUS_TIP"},
    {"actionImport", "MENU_IMPORT_IMP_LOG", "Ctrl+Alt+B", "MENU_IMPORT_IMP_LOG_STATUS_TIP"},
    {"actionImportAndPrepare", "MENU_IMPORT_IMP_LOG_PREPARE_SD", "Ctrl+Alt+Y", "MENU_IMPORT_IMP_LOG_PREPARE_SD_STATUS_TIP"},
    {"actionImportCSVFile", "MENU_IMPORT_IMP_CSV", "Ctrl+Alt+F", "MENU_IMPORT_IMP_CSV_STATUS_TIP"},
    {"actionImportASCFile", "MENU_IMPORT_IMP_ASC", "Ctrl+Alt+G", "MENU_IMPORT_IMP_ASC_STATUS_TIP"},
    {"actionExportPNG", "MENU_EXPORT_EXP_PNG", "Ctrl+Alt+J", "MENU_EXPORT_EXP_PNG_STATUS_TIP"},
    {"actionExportPDF", "MENU_EXPORT_EXP_PDF", "Ctrl+Alt+K", "MENU_EXPORT_EXP_PDF_STATUS_TIP"},
    {"actionExportExcel", "MENU_EXPORT_EXP_CSV", "Ctrl+Alt+L", "MENU_EXPORT_EXP_CSV_STATUS_TIP"},
    {"actionExportDIADem", "MENU_EXPORT_EXP_DIADEM", "Ctrl+Alt+I", "MENU_EXPORT_EXP_DIADEM_STATUS_TIP"},
    {"actionExportASC", "MENU_EXPORT_EXP_ASC", "Ctrl+Alt+N", "MENU_EXPORT_EXP_ASC_STATUS_TIP"},
    {"actionShowDots", "MENU_VIS_EN_DOTS", "Ctrl+Alt+M", "MENU_VIS_EN_DOTS_STATUS_TIP"},
    {"actionMouseTracking", "MENU_VIS_EN_MTRACK", "Ctrl+Alt+U", "MENU_VIS_EN_MTRACK_STATUS_TIP"},
    {"actionMouseTrackingAll", "MENU_VIS_EN_MTRACK_ALL", "Ctrl+Alt+T", "MENU_VIS_EN_MTRACK_ALL_STATUS_TIP"},
    {"actionDeleteCurves", "MENU_VIS_DELETE", "Ctrl+Alt+D", "MENU_VIS_DELETE_STATUS_TIP"},
    {"actionHelpInfo", "HELP_INFO", "", "HELP_INFO_TOOLTIP"},
    {"actionCompress", "MENU_COMPRESS", "Ctrl+Alt+C", "MENU_COMPRESS_STATUS_TIP"},
    {"actionOnlineSupport", nullptr, "Ctrl+Alt+S", nullptr},
    {"actionEnglish", "ENGLISH_SUBMENU", "Ctrl+Shift+E", "MENU_OPT_LANGUAGE_EN_STATUS_TIP"},
    {"actionGerman", "GERMAN_SUBMENU", "Ctrl+Shift+D", "MENU_OPT_LANGUAGE_DE_STATUS_TIP"},
    {"actionPortuguese", "PORTUGUESE_SUBMENU", "Ctrl+Shift+P", "MENU_OPT_LANGUAGE_PT_STATUS_TIP"},
    {"actionModuleConfiguration", "MENU_OPT_MOD_CONF", "Ctrl+Alt+0", "MENU_OPT_MOD_CONF_STATUS_TIP"},
    {"actionPrepareSD", "MENU_OPT_PREPARE_SD", "Ctrl+Alt+1", "MENU_OPT_PREPARE_SD_STATUS_TIP"},
    {"actionEvrinMathTool", "MENU_MATHTOOL", "Ctrl+Alt+2", "MATH_TOOL_OPEN_TOOLTIP"},
    {"actionMean", "MENU_OPT_MEAN", "Ctrl+Alt+3", "MENU_OPT_MEAN_STATUS_TIP"},
    {"actionRollingAverage", "MENU_OPT_ROLL_MEAN", "Ctrl+Alt+4", "MENU_OPT_ROLL_MEAN_STATUS_TIP"},
    {"actionOpenCalculate", "MENU_OPT_OPEN_CALC", "Ctrl+Alt+6", "MENU_OPT_OPEN_CALC_STATUS_TIP"},
    {"actionChangeXScale", "MENU_OPT_CHANGE_X", "Ctrl+Alt+7", "MENU_OPT_CHANGE_X_STATUS_TIP"},
    {"actionEnableAllYAxes", "MENU_ALL_Y_AXES", "Ctrl+Alt+8", "MENU_OPT_ENABLE_ALL_Y_AXES_STATUS_TIP"},
    {"actionAbout", "MENU_ABOUT", "Ctrl+Alt+A", "MENU_HELP_ABOUT_STATUS_TIP"},
    {"actionHelp", "MENU_SHOW_HELP", "Ctrl+Alt+H", "MENU_HELP_HELP_STATUS_TIP"},
    {"actionClearPlotAreaOnLine", "MENU_ONLINE_CLEAR_PLOT", "", "MENU_ONLINE_CLEAR_PLOT_STATUS_TIP"},
};

// Pairs of a menu's object name and the key of its title. menuSelect_Language is a submenu of
// menu_Options, not a menu-bar entry.
const char *const kMenuKeys[][2] = {
    {"menu_File", "MENU_FILE"}, {"menu_Import", "MENU_IMPORT"}, {"menu_Export", "MENU_EXPORT"},
    {"menu_Visualization", "MENU_VISUALIZATION"}, {"menu_Options", "MENU_OPTIONS"},
    {"menuSelect_Language", "MENU_OPT_LANGUAGE"}, {"menu_Help", "MENU_HELP"},
};

// Keys that no table row holds. They are written to the marked language file so that the plot's
// context actions and the ASC actions get "T_" texts as well; some keys, such as MENU_DELTA, feed
// composed texts.
const char *const kContextKeys[] = {
    "MENU_VIS_EN_DOTS", "MENU_VIS_EN_MTRACK", "MENU_VIS_EN_MTRACK_ALL", "MENU_VIS_DELETE",
    "MENU_OPT_OPEN_CALC", "MENU_OPT_ADD_CHANNEL", "MENU_OPT_RELOAD_ALL_CHANNEL", "MENU_OPT_CENTRALIZE_Y",
    "MENU_VIS_EN_DOTS_STATUS_TIP", "MENU_VIS_EN_MTRACK_STATUS_TIP", "MENU_VIS_EN_MTRACK_ALL_STATUS_TIP",
    "MENU_VIS_DELETE_STATUS_TIP", "MENU_OPT_OPEN_CALC_STATUS_TIP", "MENU_OPT_ADD_CHANNEL_TIP",
    "MENU_OPT_RELOAD_ALL_CHANNEL_TIP", "MENU_OPT_CENTRALIZE_Y_TIP", "MIN_MAX_Y_TIP", "MENU_X_AXIS_CONF",
    "ONLINE_DELETE_CHANNEL", "ONLINE_SET_CHAN_INTERVAL", "ONLINE_DELETE_CHANNEL_TIP",
    "ONLINE_SET_CHAN_INTERVAL_TIP", "MENU_DELTA", "EVRIN_VIEWER", "IMPORT_ASC_LOAD_DBC_ADD",
    "IMPORT_ASC_LOAD_DBC_RMV", "MENU_ADD", "MENU_REMOVE", "IMPORT_ASC_ASC_RMV_ALL",
};

// Object names of a widget's actions, "-" for a separator.
QStringList layoutOf(QWidget *w)
{
    // Each entry is one token, so a layout compares as a space-separated string.
    QStringList out;
    // Only the widget's own actions are read, in insertion order; entries of a submenu are not
    // expanded here.
    for (QAction *a : w->actions()) {
        // QWidgetAction is tested before menu(), so a widget slot becomes "<widget>" even if it
        // carries a menu.
        if (a->isSeparator())
            out << QStringLiteral("-");
        else if (auto *wa = qobject_cast<QWidgetAction *>(a))
            out << QStringLiteral("<widget>");
        else if (a->menu())
            out << a->menu()->objectName();
        else if (a->objectName().isEmpty())
            out << QStringLiteral("<widget>"); // a widget inserted into a tool bar
        else
            out << a->objectName().mid(6);
    }
    // Named actions lose their first six characters, the "action" prefix, e.g. "actionE_xit"
    // becomes "E_xit". A submenu is listed under its menu's object name, such as "menu_File".
    return out;
}

// Fixture shared by the form tests; every test here uses it, and some never write a language file.
class FormTest : public MainWindowTest
{
protected:
    // A language file that answers every key K with "T_K".
    void writeMarkedLanguage()
    {
        // Each line has the form "Evrin-Viewer:KEY=T_KEY"; a key listed twice only yields a
        // duplicate line with the same value.
        QByteArray lang;
        const auto add = [&lang](const char *k) {
            // Null keys are skipped. These are the text and tip of actionOnlineSupport, which keep
            // the form's own strings.
            if (k)
                lang += QByteArray("Evrin-Viewer:") + k + "=T_" + k + "\n";
        };
        for (const ActionRow &r : kActionTable) {
            add(r.text);
            add(r.tip);
        }
        for (const auto &m : kMenuKeys)
            add(m[1]);
        for (const char *k : kContextKeys)
            add(k);
        // Replaces LANG_ENG.txt in the fixture's language folder, so it must run before start()
        // reads the language.
        ASSERT_TRUE(testutil::writeFile(languageFolder() + QStringLiteral("/LANG_ENG.txt"), lang));
    }
};

TEST_F(FormTest, ActionTextsShortcutsAndTipsComeFromTheLanguageFile)
{
    writeMarkedLanguage();
    auto w = start();
    ASSERT_FALSE(w->startupFailed());

    for (const ActionRow &r : kActionTable) {
        SCOPED_TRACE(r.object);
        auto *a = w->findChild<QAction *>(QLatin1String(r.object));
        ASSERT_NE(a, nullptr);
        const QString object = QLatin1String(r.object);
        // actionMean joins two keys with " / ", so its expected text is built by hand rather than
        // from its row.
        if (object == QLatin1String("actionMean"))
            EXPECT_EQ(a->text(), QStringLiteral("T_MENU_OPT_MEAN / T_MENU_DELTA"));
        else if (r.text)
            EXPECT_EQ(a->text(), QStringLiteral("T_") + QLatin1String(r.text));
        // An empty shortcut string gives an empty QKeySequence, so rows with "" check that the
        // action has no shortcut.
        EXPECT_EQ(a->shortcut(), QKeySequence(QLatin1String(r.shortcut)));
        if (r.tip) {
            // The About tip gets a version suffix after the looked-up text.
            const QString suffix = object == QLatin1String("actionAbout") ? QStringLiteral(" v3.64") : QString();
            EXPECT_EQ(a->statusTip(), QStringLiteral("T_") + QLatin1String(r.tip) + suffix);
        }
        // Every row with a tip key must have a tool tip equal to its status tip. The one row
        // without keys, actionOnlineSupport, must keep the tool tip "Online Support".
        EXPECT_EQ(a->toolTip(), r.tip ? a->statusTip() : QStringLiteral("Online Support"));
    }
    // The form's own text, because the language file gives this action no key.
    EXPECT_EQ(w->findChild<QAction *>(QStringLiteral("actionOnlineSupport"))->text(), QStringLiteral("Online-Support"));
    // This action has no table row, so its text stays the form's English one.
    EXPECT_EQ(w->findChild<QAction *>(QStringLiteral("actionOpenOnlineConfiguration"))->text(),
              QStringLiteral("Open Online Configuration"));
    for (const auto &m : kMenuKeys)
        EXPECT_EQ(w->findChild<QMenu *>(QLatin1String(m[0]))->title(), QStringLiteral("T_") + QLatin1String(m[1]));

    // Every shortcut of the window is unique, and there is no Ctrl+Alt+5.
    QSet<QString> shortcuts;
    // Looks at every QAction in the window, not just the table's, so a shortcut given twice
    // anywhere is caught.
    for (QAction *a : w->findChildren<QAction *>()) {
        if (a->shortcut().isEmpty())
            continue;
        const QString s = a->shortcut().toString();
        EXPECT_FALSE(shortcuts.contains(s)) << s.toStdString();
        shortcuts.insert(s);
    }
    // The numbered shortcuts run 0-4 and 6-8, leaving 5 free.
    EXPECT_FALSE(shortcuts.contains(QStringLiteral("Ctrl+Alt+5")));
    // 36 table rows minus the two with "" (HelpInfo, ClearPlotAreaOnLine) give 34, so no action
    // outside the table may carry a shortcut.
    EXPECT_EQ(shortcuts.size(), 34);

    const QString ascTexts[] = {"T_IMPORT_ASC_LOAD_DBC_ADD", "T_IMPORT_ASC_LOAD_DBC_RMV", "T_MENU_ADD",
                                "T_MENU_REMOVE", "T_IMPORT_ASC_ASC_RMV_ALL"};
    // The five ASC actions are reached by index through the probe; an empty object name shows they
    // are not form actions.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(MainWindowProbe::ascAction(*w, i)->text(), ascTexts[i]);
        EXPECT_TRUE(MainWindowProbe::ascAction(*w, i)->objectName().isEmpty());
    }
}

TEST_F(FormTest, ContextActionsCarryTextIconCheckStateAndTip)
{
    writeMarkedLanguage();
    auto w = start();
    // Expected state of each probe context action: its text, its status tip and whether it can be
    // checked.
    struct Row { const char *text; const char *tip; bool checkable; };
    // Order follows the probe's indices 0-11. "Min / Max" is a fixed text that no key replaces.
    // The X-axis entry uses its text key as its tip as well.
    const Row rows[] = {
        {"T_MENU_VIS_EN_DOTS", "T_MENU_VIS_EN_DOTS_STATUS_TIP", true},
        {"T_MENU_VIS_EN_MTRACK", "T_MENU_VIS_EN_MTRACK_STATUS_TIP", true},
        {"T_MENU_VIS_EN_MTRACK_ALL", "T_MENU_VIS_EN_MTRACK_ALL_STATUS_TIP", true},
        {"T_MENU_VIS_DELETE", "T_MENU_VIS_DELETE_STATUS_TIP", false},
        {"T_MENU_OPT_OPEN_CALC", "T_MENU_OPT_OPEN_CALC_STATUS_TIP", false},
        {"T_MENU_OPT_ADD_CHANNEL", "T_MENU_OPT_ADD_CHANNEL_TIP", false},
        {"T_MENU_OPT_RELOAD_ALL_CHANNEL", "T_MENU_OPT_RELOAD_ALL_CHANNEL_TIP", false},
        {"T_MENU_OPT_CENTRALIZE_Y", "T_MENU_OPT_CENTRALIZE_Y_TIP", false},
        {"Min / Max", "T_MIN_MAX_Y_TIP", false},
        {"T_MENU_X_AXIS_CONF", "T_MENU_X_AXIS_CONF", false},
        {"T_ONLINE_DELETE_CHANNEL", "T_ONLINE_DELETE_CHANNEL_TIP", false},
        {"T_ONLINE_SET_CHAN_INTERVAL", "T_ONLINE_SET_CHAN_INTERVAL_TIP", false},
    };
    // Only the first three context actions can be checked, and none starts checked; each must have
    // a picture.
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(rows[i].text);
        QAction *a = MainWindowProbe::contextAction(*w, i);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QLatin1String(rows[i].text));
        EXPECT_EQ(a->statusTip(), QLatin1String(rows[i].tip));
        EXPECT_EQ(a->isCheckable(), rows[i].checkable);
        EXPECT_FALSE(a->isChecked());
        EXPECT_FALSE(a->icon().isNull()) << "no picture in the icon theme";
    }
}

// Off the tool bars (menus, the plot's and the online view's context menus)
// an entry shows a picture of the icon theme or none, never a letter badge
// of the placeholder tiles; the program's own logo is no badge.
TEST_F(FormTest, MenusShowThemePicturesOrNoIconButNoLetterBadges)
{
    auto w = start();
    // Without a theme that holds document-print, none of the comparisons below would mean
    // anything, so the test stops here.
    ASSERT_TRUE(QIcon::hasThemeIcon(QStringLiteral("document-print")));
    QList<QImage> badges;
    // Every PNG and JPEG in the resource folder :/img/img counts as a letter badge, except the two
    // logo files.
    for (const QFileInfo &f : QDir(QStringLiteral(":/img/img")).entryInfoList({"*.png", "*.jpg"}, QDir::Files)) {
        if (f.fileName() == QLatin1String("evrin_ico.png") || f.fileName() == QLatin1String("evrin_logo.png"))
            continue;
        // Converting to ARGB32 lets QImage equality compare pixels alone, whatever the source
        // format.
        badges << QIcon(f.filePath()).pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
    }
    // Guards against an empty or mislocated resource folder, which would make the badge check pass
    // trivially.
    ASSERT_GT(badges.size(), 20);
    QList<QAction *> actions = w->findChildren<QAction *>();
    // The probe's twelve context actions have no window parent here, so they are appended by hand
    // to the window's children.
    for (int i = 0; i < 12; ++i)
        actions << MainWindowProbe::contextAction(*w, i);
    int pictures = 0;
    for (QAction *a : actions) {
        // Null entries and actions without an icon are skipped; showing no icon is allowed.
        if (!a || a->icon().isNull())
            continue;
        SCOPED_TRACE((a->objectName() + QLatin1Char(' ') + a->text()).toStdString());
        const QImage shown = a->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
        for (const QImage &badge : qAsConst(badges))
            EXPECT_NE(shown, badge);
        ++pictures;
    }
    // At least 41 actions with an icon must be checked, so losing most icons fails even though no
    // badge matched.
    EXPECT_GT(pictures, 40);
    Ui_MainWindow *ui = MainWindowProbe::ui(*w);
    // The three language entries and Compress must show no icon at all, while Online Support must
    // have one.
    for (QAction *a : {ui->actionEnglish, ui->actionGerman, ui->actionPortuguese, ui->actionCompress})
        EXPECT_TRUE(a->icon().isNull()) << a->objectName().toStdString();
    EXPECT_FALSE(ui->actionOnlineSupport->icon().isNull());
}

TEST_F(FormTest, MenusAndToolBarsHoldTheActionsInOrder)
{
    auto w = start();
    Ui_MainWindow *ui = MainWindowProbe::ui(*w);
    // Count of the form's actions. The layout checks below name a subset of them, and the loop at
    // the end checks all of them.
    EXPECT_EQ(ui->actions().size(), 41);
    EXPECT_EQ(w->objectName(), QStringLiteral("MainWindow"));

    const auto split = [](const char *s) { return QString::fromLatin1(s).split(QLatin1Char(' ')); };
    // The menu bar shows six menus; the language menu appears only inside Options.
    EXPECT_EQ(layoutOf(ui->menuBar),
              split("menu_File menu_Import menu_Export menu_Visualization menu_Options menu_Help"));
    EXPECT_EQ(layoutOf(ui->menu_File),
              split("OpenExplorer RefreshExplorer OpenAnalyses OpenOnlineAnalyses Print Compress - E_xit"));
    EXPECT_EQ(layoutOf(ui->menu_Import), split("Import ImportAndPrepare ImportCSVFile ImportASCFile"));
    EXPECT_EQ(layoutOf(ui->menu_Export), split("ExportPNG ExportPDF ExportExcel ExportDIADem ExportASC"));
    EXPECT_EQ(layoutOf(ui->menu_Visualization), split("ShowDots MouseTracking MouseTrackingAll - DeleteCurves"));
    EXPECT_EQ(layoutOf(ui->menu_Options),
              split("menuSelect_Language ModuleConfiguration PrepareSD - EvrinMathTool Mean RollingAverage "
                    "OpenCalculate EnableAllYAxes ChangeXScale"));
    EXPECT_EQ(layoutOf(ui->menuSelect_Language), split("English German Portuguese"));
    EXPECT_EQ(layoutOf(ui->menu_Help), split("Help OnlineSupport About"));
    // Index 24 of this list is the "<widget>" slot between MouseTrackingAll and DeleteCurves,
    // which is checked below as the predefinition button.
    EXPECT_EQ(layoutOf(ui->mainToolBar),
              split("OpenExplorer RefreshExplorer OpenAnalyses OpenOnlineAnalyses Print PrepareSD "
                    "ModuleConfiguration - ExportPNG ExportPDF ExportExcel ExportDIADem ExportASC - "
                    "ChangeXScale EvrinMathTool OpenCalculate Mean RollingAverage - EnableAllYAxes ShowDots "
                    "MouseTracking MouseTrackingAll <widget> DeleteCurves - Help HelpInfo - E_xit"));
    EXPECT_EQ(layoutOf(ui->onLineToolBar), split("OpenOnlineConfiguration - ClearPlotAreaOnLine"));
    // The online tool bar sits in the top area after a tool-bar break, on its own row below the
    // main tool bar.
    EXPECT_EQ(w->toolBarArea(ui->onLineToolBar), Qt::TopToolBarArea);
    EXPECT_TRUE(w->toolBarBreak(ui->onLineToolBar));
    EXPECT_FALSE(ui->mainToolBar->isMovable());
    EXPECT_FALSE(ui->onLineToolBar->isFloatable());

    QToolButton *button = MainWindowProbe::predefinitionButton(*w);
    // Counting from 0, OpenExplorer to Print are 0-4, PrepareSD and ModuleConfiguration are 5-6,
    // the separator is 7 and so on up to MouseTrackingAll at 23, so 24 is the widget slot.
    EXPECT_EQ(ui->mainToolBar->widgetForAction(ui->mainToolBar->actions().at(24)), button);
    // MenuButtonPopup makes the button both a click target and a drop-down, so it must have a
    // menu.
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    ASSERT_NE(button->menu(), nullptr);

    for (QAction *a : ui->actions()) {
        const QString name = a->objectName();
        // Exactly these six actions may be checkable, and of them only actionEnableAllYAxes starts
        // checked.
        const bool checkable = QStringList{"actionShowDots", "actionMouseTracking", "actionMouseTrackingAll",
                                           "actionOpenOnlineConfiguration", "actionEnableAllYAxes",
                                           "actionCompress"}
                                   .contains(name);
        EXPECT_EQ(a->isCheckable(), checkable) << name.toStdString();
        EXPECT_EQ(a->isChecked(), name == QLatin1String("actionEnableAllYAxes")) << name.toStdString();
        // These four actions are on no menu or tool bar; every other form action must be shown
        // somewhere.
        const bool unplaced = QStringList{"actionGraphicConfig", "actionMixLogFile", "actionTree",
                                          "actionMouseMoving"}
                                  .contains(name);
        EXPECT_EQ(a->associatedWidgets().isEmpty(), unplaced) << name.toStdString();
    }
}

TEST_F(FormTest, ExitClosesTheWindowThroughTheCloseHandler)
{
    auto w = start();
    // The window is shown first, so that the visibility change proves Exit closed it.
    w->show();
    ASSERT_TRUE(w->isVisible());
    w->findChild<QAction *>(QStringLiteral("actionE_xit"))->trigger();
    EXPECT_FALSE(w->isVisible());
    // The math tool was never opened: its stored geometry stays as it was.
    EXPECT_EQ(iniValue(QStringLiteral("MathToolWinW")), QStringLiteral("0"));

    // Opened once, the close handler lets it store its window settings,
    // which the window's save at its end writes.
    w.reset();
    auto second = start();
    second->show();
    second->findChild<QAction *>(QStringLiteral("actionEvrinMathTool"))->trigger();
    second->findChild<QAction *>(QStringLiteral("actionE_xit"))->trigger();
    // The second window is destroyed before reading the ini, because its save runs only at its
    // end.
    second.reset();
    EXPECT_NE(iniValue(QStringLiteral("MathToolWinW")), QStringLiteral("0"));
}

TEST_F(FormTest, GermanSettingShowsGermanMenus)
{
    // Only the Language setting of the shipped ini changes, so the texts come from the shipped
    // German language file and not from a marked one.
    writeIni(withSetting(shippedIni(), "Language", "GER"));
    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    Ui_MainWindow *ui = MainWindowProbe::ui(*w);
    EXPECT_EQ(ui->menu_File->title(), QStringLiteral("&Datei"));
    // The same two-part Mean text as in English, made from the German keys.
    EXPECT_EQ(ui->actionMean->text(), QStringLiteral("Mittelwert / Delta"));

    // Screenshots are taken only when this environment variable names a folder; otherwise the test
    // just checks texts.
    const QByteArray shots = qgetenv("EVRIN_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        w->resize(1280, 800);
        w->show();
        // Events are processed so the shown window is laid out and painted before grab().
        QApplication::processEvents();
        w->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/mainwindow_ger.png"));
        // The menu is popped up and its events processed, so the grab shows it open with its
        // German entries.
        ui->menu_Options->popup(QPoint(0, 0));
        QApplication::processEvents();
        ui->menu_Options->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/menu_options_ger.png"));
    }
}

} // namespace

namespace {

// Mean alpha and colour spread (max - min channel) of a pixmap's pixels.
struct Look
{
    // Mean alpha on the 0-255 scale.
    double alpha = 0;
    // Mean of max minus min channel per pixel: a pixel (200, 100, 50) adds 150, a grey one adds 0.
    double colour = 0;
};

Look lookOf(const QPixmap &pixmap)
{
    // ARGB32 gives every pixel a real alpha value, whatever format the pixmap had.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    Look look;
    // Each pixel adds its share divided by the pixel count, so the sums are means directly. An
    // empty pixmap runs no loop and returns zeros.
    const double n = double(image.width()) * image.height();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            look.alpha += qAlpha(p) / n;
            // The spread measures how coloured a pixel is, regardless of its brightness.
            look.colour += (std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)})) / n;
        }
    }
    return look;
}

} // namespace

// Tool bar icons come from the icon theme by their freedesktop names; a
// disabled one is paler and greyer than the same one enabled.
TEST_F(FormTest, ToolBarIconsComeFromTheThemeAndLookDisabledWhenDisabled)
{
    auto w = start();
    Ui_MainWindow *ui = MainWindowProbe::ui(*w);
    // Stops early when no icon theme with freedesktop names is installed, naming the packages that
    // provide one.
    ASSERT_TRUE(QIcon::hasThemeIcon(QStringLiteral("document-print")))
        << "no icon theme with the freedesktop names (Debian breeze-icon-theme and libqt5svg5)";

    struct Case { QAction *action; const char *themeName; };
    // Action icons and the theme names they must render as at 22 pixels.
    const Case themed[] = {{ui->actionPrint, "document-print"},       {ui->actionRefreshExplorer, "view-refresh"},
                           {ui->actionDeleteCurves, "edit-delete"},   {ui->actionE_xit, "application-exit"},
                           {ui->actionHelp, "help-contents"},         {ui->actionExportPDF, "application-pdf"},
                           {ui->actionImport, "document-import"},     {ui->actionClearPlotAreaOnLine, "edit-clear"}};
    for (const Case &c : themed) {
        const QImage shown = c.action->icon().pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage theme =
            QIcon::fromTheme(QLatin1String(c.themeName)).pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32);
        // Pixel equality with QIcon::fromTheme shows the action uses that theme icon and not a
        // picture of its own.
        EXPECT_EQ(shown, theme) << c.themeName;
    }

    for (QToolBar *bar : {ui->mainToolBar, ui->onLineToolBar}) {
        for (QAction *a : bar->actions()) {
            // Separators and widget slots have no icon of their own and are skipped.
            if (a->isSeparator() || qobject_cast<QWidgetAction *>(a))
                continue;
            SCOPED_TRACE(a->objectName().toStdString());
            const QIcon icon = a->icon();
            ASSERT_FALSE(icon.isNull());
            const Look normal = lookOf(icon.pixmap(22, QIcon::Normal));
            const Look disabled = lookOf(icon.pixmap(22, QIcon::Disabled));
            // Disabled must keep under 60% of the normal mean alpha: a normal alpha of 120 allows
            // at most 71.9.
            EXPECT_LT(disabled.alpha, normal.alpha * 0.6);
            // The +1 lets icons with almost no colour pass, e.g. normal spread 0 allows disabled
            // spread up to 1.
            EXPECT_LE(disabled.colour, normal.colour * 0.5 + 1);
        }
    }
}

// Under X without a desktop the platform names "hicolor", which holds no
// action icons: the installed theme is used all the same, and every tool-bar
// button shows a theme icon instead of its letter badge.
TEST_F(FormTest, ToolBarShowsThemeIconsWhenThePlatformNamesHicolor)
{
    // The current theme name is saved so that it can be restored for later tests.
    const QString before = QIcon::themeName();
    // Set before start(), imitating a platform that names "hicolor", which holds no action icons.
    QIcon::setThemeName(QStringLiteral("hicolor"));
    auto w = start();
    // Start-up must have switched the theme to breeze.
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("breeze"));
    Ui_MainWindow *ui = MainWindowProbe::ui(*w);
    ASSERT_TRUE(QIcon::hasThemeIcon(QStringLiteral("application-exit")));
    struct Badge { QAction *action; const char *file; };
    // Every counted tool-bar action with the resource file of its letter badge; erase.png appears
    // twice.
    const Badge badges[] = {
        {ui->actionOpenExplorer, "folder_explorer.png"}, {ui->actionRefreshExplorer, "refresh.png"},
        {ui->actionOpenAnalyses, "graph.png"},           {ui->actionOpenOnlineAnalyses, "online.png"},
        {ui->actionPrint, "print.png"},                  {ui->actionPrepareSD, "prepare_sd.png"},
        {ui->actionModuleConfiguration, "settings.png"}, {ui->actionExportPNG, "png_icon.png"},
        {ui->actionExportPDF, "pdf.png"},                {ui->actionExportExcel, "excel.png"},
        {ui->actionExportDIADem, "diadem.png"},          {ui->actionExportASC, "asc.png"},
        {ui->actionChangeXScale, "secAc.png"},           {ui->actionEvrinMathTool, "mathTool.jpg"},
        {ui->actionOpenCalculate, "calc.png"},           {ui->actionMean, "mean.png"},
        {ui->actionRollingAverage, "moveMean.png"},      {ui->actionEnableAllYAxes, "multipleAxes.png"},
        {ui->actionShowDots, "dotLine.png"},             {ui->actionMouseTracking, "marker.png"},
        {ui->actionMouseTrackingAll, "markerAll.png"},   {ui->actionDeleteCurves, "erase.png"},
        {ui->actionHelp, "help.png"},                    {ui->actionHelpInfo, "helpPointer.png"},
        {ui->actionE_xit, "beenden.png"},                {ui->actionOpenOnlineConfiguration, "configuration.png"},
        {ui->actionClearPlotAreaOnLine, "erase.png"},
    };
    // Counts tool-bar actions that are neither separators nor widget actions: 25 on the main bar
    // and 2 on the online bar.
    int onBars = 0;
    for (QToolBar *bar : {ui->mainToolBar, ui->onLineToolBar})
        for (QAction *a : bar->actions())
            onBars += !a->isSeparator() && !qobject_cast<QWidgetAction *>(a);
    // The count must equal the 27 rows, so a button added to a bar without a badge row fails here.
    EXPECT_EQ(onBars, int(sizeof(badges) / sizeof(badges[0])));
    for (const Badge &b : badges) {
        SCOPED_TRACE(b.file);
        const QImage shown = b.action->icon().pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage badge = QIcon(QStringLiteral(":/img/img/") + QLatin1String(b.file))
                                 .pixmap(22)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(shown.isNull());
        // A non-null icon that differs from its badge shows the theme icon won over the resource
        // picture.
        EXPECT_NE(shown, badge);
    }
    // Restores the saved theme name so later tests see it unchanged.
    QIcon::setThemeName(before);
}
