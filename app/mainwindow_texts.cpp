// Translated texts, shortcuts and tips of the menus and actions.
#include "app/mainwindow.h"
#include "core/sharedprogress.h"
#include "app/mainwindow_form.h"
#include "core/translation.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>

namespace {

// Fills the main window's menus and actions from constant tables. applyMenuTexts walks kMenuTexts
// and kActionTexts and reaches each form widget through a pointer to a Ui_MainWindow member. It
// translates each key through tk and sets titles, texts, shortcuts and tips, while null entries
// keep what the form set. createContextActions builds the window's own context actions from a
// local table in the same manner and stores each one through a pointer to a MainWindow member.
// applyMenuTexts only assigns values, so calling it again overwrites them and adds nothing.
struct MenuText
{
    // A pointer to a member rather than to a widget: the table is fixed at compile time and
    // applies to whichever form ui points to.
    QMenu *Ui_MainWindow::*menu;
    const char *text;
};

struct ActionText
{
    QAction *Ui_MainWindow::*action;
    const char *text;     // null: the form's text stays
    const char *shortcut; // null: none
    const char *tip;      // null: the form's tips stay
};

// Each row names its own action, so row order only decides the order of assignment. Shortcuts are
// parsed by QKeySequence from portable text such as "Ctrl+Alt+E". The actionOnlineSupport row sets
// only a shortcut and keeps the form's text and tips.
const ActionText kActionTexts[] = {
    {&Ui_MainWindow::actionOpenExplorer, "Tk:Evrin-Viewer:MENU_FILE_OPEN_EXPLORER", "Ctrl+Alt+E", "Tk:Evrin-Viewer:MENU_FILE_OPEN_EXPLORER_STATUS_TIP"},
    {&Ui_MainWindow::actionRefreshExplorer, "Tk:Evrin-Viewer:MENU_FILE_REFRESH_EXPLORER", "Ctrl+Alt+R", "Tk:Evrin-Viewer:MENU_FILE_REFRESH_EXPLORER_STATUS_TIP"},
    {&Ui_MainWindow::actionOpenAnalyses, "Tk:Evrin-Viewer:MENU_FILE_OFFLINE", "Ctrl+Alt+O", "Tk:Evrin-Viewer:MENU_FILE_OFFLINE_STATUS_TIP"},
    {&Ui_MainWindow::actionOpenOnlineAnalyses, "Tk:Evrin-Viewer:MENU_FILE_ONLINE", "Ctrl+Alt+V", "Tk:Evrin-Viewer:MENU_FILE_ONLINE_STATUS_TIP"},
    {&Ui_MainWindow::actionPrint, "Tk:Evrin-Viewer:MENU_FILE_PRINT", "Ctrl+Alt+P", "Tk:Evrin-Viewer:MENU_FILE_PRINT_STATUS_TIP"},
    {&Ui_MainWindow::actionE_xit, "Tk:Evrin-Viewer:MENU_EXIT", "Ctrl+Alt+X", "Tk:Evrin-Viewer:MENU_FILE_EXIT_STATUS_TIP"},
    {&Ui_MainWindow::actionImport, "Tk:Evrin-Viewer:MENU_IMPORT_IMP_LOG", "Ctrl+Alt+B", "Tk:Evrin-Viewer:MENU_IMPORT_IMP_LOG_STATUS_TIP"},
    {&Ui_MainWindow::actionImportAndPrepare, "Tk:Evrin-Viewer:MENU_IMPORT_IMP_LOG_PREPARE_SD", "Ctrl+Alt+Y", "Tk:Evrin-Viewer:MENU_IMPORT_IMP_LOG_PREPARE_SD_STATUS_TIP"},
    {&Ui_MainWindow::actionImportCSVFile, "Tk:Evrin-Viewer:MENU_IMPORT_IMP_CSV", "Ctrl+Alt+F", "Tk:Evrin-Viewer:MENU_IMPORT_IMP_CSV_STATUS_TIP"},
    {&Ui_MainWindow::actionImportASCFile, "Tk:Evrin-Viewer:MENU_IMPORT_IMP_ASC", "Ctrl+Alt+G", "Tk:Evrin-Viewer:MENU_IMPORT_IMP_ASC_STATUS_TIP"},
    {&Ui_MainWindow::actionExportPNG, "Tk:Evrin-Viewer:MENU_EXPORT_EXP_PNG", "Ctrl+Alt+J", "Tk:Evrin-Viewer:MENU_EXPORT_EXP_PNG_STATUS_TIP"},
    {&Ui_MainWindow::actionExportPDF, "Tk:Evrin-Viewer:MENU_EXPORT_EXP_PDF", "Ctrl+Alt+K", "Tk:Evrin-Viewer:MENU_EXPORT_EXP_PDF_STATUS_TIP"},
    {&Ui_MainWindow::actionExportExcel, "Tk:Evrin-Viewer:MENU_EXPORT_EXP_CSV", "Ctrl+Alt+L", "Tk:Evrin-Viewer:MENU_EXPORT_EXP_CSV_STATUS_TIP"},
    {&Ui_MainWindow::actionExportDIADem, "Tk:Evrin-Viewer:MENU_EXPORT_EXP_DIADEM", "Ctrl+Alt+I", "Tk:Evrin-Viewer:MENU_EXPORT_EXP_DIADEM_STATUS_TIP"},
    {&Ui_MainWindow::actionExportASC, "Tk:Evrin-Viewer:MENU_EXPORT_EXP_ASC", "Ctrl+Alt+N", "Tk:Evrin-Viewer:MENU_EXPORT_EXP_ASC_STATUS_TIP"},
    {&Ui_MainWindow::actionShowDots, "Tk:Evrin-Viewer:MENU_VIS_EN_DOTS", "Ctrl+Alt+M", "Tk:Evrin-Viewer:MENU_VIS_EN_DOTS_STATUS_TIP"},
    {&Ui_MainWindow::actionMouseTracking, "Tk:Evrin-Viewer:MENU_VIS_EN_MTRACK", "Ctrl+Alt+U", "Tk:Evrin-Viewer:MENU_VIS_EN_MTRACK_STATUS_TIP"},
    {&Ui_MainWindow::actionMouseTrackingAll, "Tk:Evrin-Viewer:MENU_VIS_EN_MTRACK_ALL", "Ctrl+Alt+T", "Tk:Evrin-Viewer:MENU_VIS_EN_MTRACK_ALL_STATUS_TIP"},
    {&Ui_MainWindow::actionDeleteCurves, "Tk:Evrin-Viewer:MENU_VIS_DELETE", "Ctrl+Alt+D", "Tk:Evrin-Viewer:MENU_VIS_DELETE_STATUS_TIP"},
    {&Ui_MainWindow::actionHelpInfo, "Tk:Evrin-Viewer:HELP_INFO", nullptr, "Tk:Evrin-Viewer:HELP_INFO_TOOLTIP"},
    {&Ui_MainWindow::actionCompress, "Tk:Evrin-Viewer:MENU_COMPRESS", "Ctrl+Alt+C", "Tk:Evrin-Viewer:MENU_COMPRESS_STATUS_TIP"},
    {&Ui_MainWindow::actionOnlineSupport, nullptr, "Ctrl+Alt+S", nullptr},
    {&Ui_MainWindow::actionEnglish, "Tk:Evrin-Viewer:ENGLISH_SUBMENU", "Ctrl+Shift+E", "Tk:Evrin-Viewer:MENU_OPT_LANGUAGE_EN_STATUS_TIP"},
    {&Ui_MainWindow::actionGerman, "Tk:Evrin-Viewer:GERMAN_SUBMENU", "Ctrl+Shift+D", "Tk:Evrin-Viewer:MENU_OPT_LANGUAGE_DE_STATUS_TIP"},
    {&Ui_MainWindow::actionPortuguese, "Tk:Evrin-Viewer:PORTUGUESE_SUBMENU", "Ctrl+Shift+P", "Tk:Evrin-Viewer:MENU_OPT_LANGUAGE_PT_STATUS_TIP"},
    {&Ui_MainWindow::actionModuleConfiguration, "Tk:Evrin-Viewer:MENU_OPT_MOD_CONF", "Ctrl+Alt+0", "Tk:Evrin-Viewer:MENU_OPT_MOD_CONF_STATUS_TIP"},
    {&Ui_MainWindow::actionPrepareSD, "Tk:Evrin-Viewer:MENU_OPT_PREPARE_SD", "Ctrl+Alt+1", "Tk:Evrin-Viewer:MENU_OPT_PREPARE_SD_STATUS_TIP"},
    {&Ui_MainWindow::actionEvrinMathTool, "Tk:Evrin-Viewer:MENU_MATHTOOL", "Ctrl+Alt+2", "Tk:Evrin-Viewer:MATH_TOOL_OPEN_TOOLTIP"},
    {&Ui_MainWindow::actionMean, "Tk:Evrin-Viewer:MENU_OPT_MEAN", "Ctrl+Alt+3", "Tk:Evrin-Viewer:MENU_OPT_MEAN_STATUS_TIP"},
    {&Ui_MainWindow::actionRollingAverage, "Tk:Evrin-Viewer:MENU_OPT_ROLL_MEAN", "Ctrl+Alt+4", "Tk:Evrin-Viewer:MENU_OPT_ROLL_MEAN_STATUS_TIP"},
    {&Ui_MainWindow::actionOpenCalculate, "Tk:Evrin-Viewer:MENU_OPT_OPEN_CALC", "Ctrl+Alt+6", "Tk:Evrin-Viewer:MENU_OPT_OPEN_CALC_STATUS_TIP"},
    {&Ui_MainWindow::actionChangeXScale, "Tk:Evrin-Viewer:MENU_OPT_CHANGE_X", "Ctrl+Alt+7", "Tk:Evrin-Viewer:MENU_OPT_CHANGE_X_STATUS_TIP"},
    {&Ui_MainWindow::actionEnableAllYAxes, "Tk:Evrin-Viewer:MENU_ALL_Y_AXES", "Ctrl+Alt+8", "Tk:Evrin-Viewer:MENU_OPT_ENABLE_ALL_Y_AXES_STATUS_TIP"},
    {&Ui_MainWindow::actionAbout, "Tk:Evrin-Viewer:MENU_ABOUT", "Ctrl+Alt+A", "Tk:Evrin-Viewer:MENU_HELP_ABOUT_STATUS_TIP"},
    {&Ui_MainWindow::actionHelp, "Tk:Evrin-Viewer:MENU_SHOW_HELP", "Ctrl+Alt+H", "Tk:Evrin-Viewer:MENU_HELP_HELP_STATUS_TIP"},
    {&Ui_MainWindow::actionClearPlotAreaOnLine, "Tk:Evrin-Viewer:MENU_ONLINE_CLEAR_PLOT", nullptr, "Tk:Evrin-Viewer:MENU_ONLINE_CLEAR_PLOT_STATUS_TIP"},
};

// Titles of the top-level menus and of the language submenu.
const MenuText kMenuTexts[] = {
    {&Ui_MainWindow::menu_File, "Tk:Evrin-Viewer:MENU_FILE"},
    {&Ui_MainWindow::menu_Import, "Tk:Evrin-Viewer:MENU_IMPORT"},
    {&Ui_MainWindow::menu_Export, "Tk:Evrin-Viewer:MENU_EXPORT"},
    {&Ui_MainWindow::menu_Visualization, "Tk:Evrin-Viewer:MENU_VISUALIZATION"},
    {&Ui_MainWindow::menu_Options, "Tk:Evrin-Viewer:MENU_OPTIONS"},
    {&Ui_MainWindow::menuSelect_Language, "Tk:Evrin-Viewer:MENU_OPT_LANGUAGE"},
    {&Ui_MainWindow::menu_Help, "Tk:Evrin-Viewer:MENU_HELP"},
};

struct ContextAction
{
    // Where the created action is stored in the window, named as a pointer to a MainWindow member.
    QAction *MainWindow::*member;
    const char *text; // a translation key, or a fixed text that passes the lookup unchanged
    const char *icon;
    int checkable; // 1 yes, 0 no, -1 left as created
    const char *tip;
};

} // namespace

// Appended only to the About action's status tip and tool tip.
const char MainWindow::kVersionSuffix[] = " v3.64";

void MainWindow::applyMenuTexts()
{
    for (const MenuText &m : kMenuTexts)
        (ui->*m.menu)->setTitle(tk(m.text));

    for (const ActionText &t : kActionTexts) {
        QAction *a = ui->*t.action;
        if (t.text) {
            // actionMean's text joins two keys as "mean / delta" and ignores its own row's key.
            // That key must still be non-null, or this branch is never reached.
            if (a == ui->actionMean)
                a->setText(tk("Tk:Evrin-Viewer:MENU_OPT_MEAN") + QStringLiteral(" / ") + tk("Tk:Evrin-Viewer:MENU_DELTA"));
            else
                a->setText(tk(t.text));
        }
        // A null shortcut leaves whatever shortcut the action already has.
        if (t.shortcut)
            a->setShortcut(QKeySequence(QLatin1String(t.shortcut)));
        if (t.tip) {
            // Only About gets the suffix, so its tips read as the translated tip followed by "
            // v3.64".
            const QString suffix = a == ui->actionAbout ? QLatin1String(kVersionSuffix) : QString();
            a->setStatusTip(tk(t.tip) + suffix);
            // The tool tip carries the same text as the status tip.
            a->setToolTip(tk(t.tip) + suffix);
        }
    }
}

void MainWindow::createContextActions()
{
    // Built once on first use. Both rows hold -1, so their checkability stays as QAction creates
    // it.
    static const ContextAction kContextActions[] = {
        {&MainWindow::m_actionOnlineDeleteChannel, "Tk:Evrin-Viewer:ONLINE_DELETE_CHANNEL", "edit-delete", -1, "Tk:Evrin-Viewer:ONLINE_DELETE_CHANNEL_TIP"},
        {&MainWindow::m_actionOnlineSetChannelInterval, "Tk:Evrin-Viewer:ONLINE_SET_CHAN_INTERVAL", "configure", -1, "Tk:Evrin-Viewer:ONLINE_SET_CHAN_INTERVAL_TIP"},
    };
    for (const ContextAction &c : kContextActions) {
        // Parented to the window, so Qt deletes each action together with it.
        auto *a = new QAction(tk(c.text), this);
        // The icon is looked up by name in the current icon theme. A name the theme lacks yields
        // an empty icon.
        a->setIcon(QIcon::fromTheme(QLatin1String(c.icon)));
        // Runs only for 0 or 1; -1 skips it.
        if (c.checkable >= 0)
            a->setCheckable(c.checkable == 1);
        a->setStatusTip(tk(c.tip));
        // Only actions made checkable here are set to unchecked explicitly.
        if (c.checkable == 1)
            a->setChecked(false);
        // Assigns through the member pointer, for example to m_actionOnlineDeleteChannel. A
        // repeated call replaces the stored pointer, while the earlier action stays a child of the
        // window.
        this->*c.member = a;
    }
}
