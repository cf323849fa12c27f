// Translated texts, shortcuts and tips of the menus and actions.
#include "app/mainwindow.h"
#include "app/mainwindow_form.h"
#include "app/translation.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>

namespace {

QString tk(const char *name)
{
    return translateText(QStringLiteral("Tk:Evrin-Viewer:") + QLatin1String(name));
}

struct MenuText
{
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

const ActionText kActionTexts[] = {
    {&Ui_MainWindow::actionOpenExplorer, "MENU_FILE_OPEN_EXPLORER", "Ctrl+Alt+E", "MENU_FILE_OPEN_EXPLORER_STATUS_TIP"},
    {&Ui_MainWindow::actionRefreshExplorer, "MENU_FILE_REFRESH_EXPLORER", "Ctrl+Alt+R", "MENU_FILE_REFRESH_EXPLORER_STATUS_TIP"},
    {&Ui_MainWindow::actionOpenAnalyses, "MENU_FILE_OFFLINE", "Ctrl+Alt+O", "MENU_FILE_OFFLINE_STATUS_TIP"},
    {&Ui_MainWindow::actionOpenOnlineAnalyses, "MENU_FILE_ONLINE", "Ctrl+Alt+V", "MENU_FILE_ONLINE_STATUS_TIP"},
    {&Ui_MainWindow::actionPrint, "MENU_FILE_PRINT", "Ctrl+Alt+P", "MENU_FILE_PRINT_STATUS_TIP"},
    {&Ui_MainWindow::actionE_xit, "MENU_EXIT", "Ctrl+Alt+X", "MENU_FILE_EXIT_STATUS_TIP"},
    {&Ui_MainWindow::actionImport, "MENU_IMPORT_IMP_LOG", "Ctrl+Alt+B", "MENU_IMPORT_IMP_LOG_STATUS_TIP"},
    {&Ui_MainWindow::actionImportAndPrepare, "MENU_IMPORT_IMP_LOG_PREPARE_SD", "Ctrl+Alt+Y", "MENU_IMPORT_IMP_LOG_PREPARE_SD_STATUS_TIP"},
    {&Ui_MainWindow::actionImportCSVFile, "MENU_IMPORT_IMP_CSV", "Ctrl+Alt+F", "MENU_IMPORT_IMP_CSV_STATUS_TIP"},
    {&Ui_MainWindow::actionImportASCFile, "MENU_IMPORT_IMP_ASC", "Ctrl+Alt+G", "MENU_IMPORT_IMP_ASC_STATUS_TIP"},
    {&Ui_MainWindow::actionExportPNG, "MENU_EXPORT_EXP_PNG", "Ctrl+Alt+J", "MENU_EXPORT_EXP_PNG_STATUS_TIP"},
    {&Ui_MainWindow::actionExportPDF, "MENU_EXPORT_EXP_PDF", "Ctrl+Alt+K", "MENU_EXPORT_EXP_PDF_STATUS_TIP"},
    {&Ui_MainWindow::actionExportExcel, "MENU_EXPORT_EXP_CSV", "Ctrl+Alt+L", "MENU_EXPORT_EXP_CSV_STATUS_TIP"},
    {&Ui_MainWindow::actionExportDIADem, "MENU_EXPORT_EXP_DIADEM", "Ctrl+Alt+I", "MENU_EXPORT_EXP_DIADEM_STATUS_TIP"},
    {&Ui_MainWindow::actionExportASC, "MENU_EXPORT_EXP_ASC", "Ctrl+Alt+N", "MENU_EXPORT_EXP_ASC_STATUS_TIP"},
    {&Ui_MainWindow::actionShowDots, "MENU_VIS_EN_DOTS", "Ctrl+Alt+M", "MENU_VIS_EN_DOTS_STATUS_TIP"},
    {&Ui_MainWindow::actionMouseTracking, "MENU_VIS_EN_MTRACK", "Ctrl+Alt+U", "MENU_VIS_EN_MTRACK_STATUS_TIP"},
    {&Ui_MainWindow::actionMouseTrackingAll, "MENU_VIS_EN_MTRACK_ALL", "Ctrl+Alt+T", "MENU_VIS_EN_MTRACK_ALL_STATUS_TIP"},
    {&Ui_MainWindow::actionDeleteCurves, "MENU_VIS_DELETE", "Ctrl+Alt+D", "MENU_VIS_DELETE_STATUS_TIP"},
    {&Ui_MainWindow::actionHelpInfo, "HELP_INFO", nullptr, "HELP_INFO_TOOLTIP"},
    {&Ui_MainWindow::actionCompress, "MENU_COMPRESS", "Ctrl+Alt+C", "MENU_COMPRESS_STATUS_TIP"},
    {&Ui_MainWindow::actionOnlineSupport, nullptr, "Ctrl+Alt+S", nullptr},
    {&Ui_MainWindow::actionEnglish, "ENGLISH_SUBMENU", "Ctrl+Shift+E", "MENU_OPT_LANGUAGE_EN_STATUS_TIP"},
    {&Ui_MainWindow::actionGerman, "GERMAN_SUBMENU", "Ctrl+Shift+D", "MENU_OPT_LANGUAGE_DE_STATUS_TIP"},
    {&Ui_MainWindow::actionPortuguese, "PORTUGUESE_SUBMENU", "Ctrl+Shift+P", "MENU_OPT_LANGUAGE_PT_STATUS_TIP"},
    {&Ui_MainWindow::actionModuleConfiguration, "MENU_OPT_MOD_CONF", "Ctrl+Alt+0", "MENU_OPT_MOD_CONF_STATUS_TIP"},
    {&Ui_MainWindow::actionPrepareSD, "MENU_OPT_PREPARE_SD", "Ctrl+Alt+1", "MENU_OPT_PREPARE_SD_STATUS_TIP"},
    {&Ui_MainWindow::actionEvrinMathTool, "MENU_MATHTOOL", "Ctrl+Alt+2", "MATH_TOOL_OPEN_TOOLTIP"},
    {&Ui_MainWindow::actionMean, "MENU_OPT_MEAN", "Ctrl+Alt+3", "MENU_OPT_MEAN_STATUS_TIP"},
    {&Ui_MainWindow::actionRollingAverage, "MENU_OPT_ROLL_MEAN", "Ctrl+Alt+4", "MENU_OPT_ROLL_MEAN_STATUS_TIP"},
    {&Ui_MainWindow::actionOpenCalculate, "MENU_OPT_OPEN_CALC", "Ctrl+Alt+6", "MENU_OPT_OPEN_CALC_STATUS_TIP"},
    {&Ui_MainWindow::actionChangeXScale, "MENU_OPT_CHANGE_X", "Ctrl+Alt+7", "MENU_OPT_CHANGE_X_STATUS_TIP"},
    {&Ui_MainWindow::actionEnableAllYAxes, "MENU_ALL_Y_AXES", "Ctrl+Alt+8", "MENU_OPT_ENABLE_ALL_Y_AXES_STATUS_TIP"},
    {&Ui_MainWindow::actionAbout, "MENU_ABOUT", "Ctrl+Alt+A", "MENU_HELP_ABOUT_STATUS_TIP"},
    {&Ui_MainWindow::actionHelp, "MENU_SHOW_HELP", "Ctrl+Alt+H", "MENU_HELP_HELP_STATUS_TIP"},
    {&Ui_MainWindow::actionClearPlotAreaOnLine, "MENU_ONLINE_CLEAR_PLOT", nullptr, "MENU_ONLINE_CLEAR_PLOT_STATUS_TIP"},
};

const MenuText kMenuTexts[] = {
    {&Ui_MainWindow::menu_File, "MENU_FILE"},
    {&Ui_MainWindow::menu_Import, "MENU_IMPORT"},
    {&Ui_MainWindow::menu_Export, "MENU_EXPORT"},
    {&Ui_MainWindow::menu_Visualization, "MENU_VISUALIZATION"},
    {&Ui_MainWindow::menu_Options, "MENU_OPTIONS"},
    {&Ui_MainWindow::menuSelect_Language, "MENU_OPT_LANGUAGE"},
    {&Ui_MainWindow::menu_Help, "MENU_HELP"},
};

struct ContextAction
{
    QAction *MainWindow::*member;
    const char *text; // a translation key name, or a fixed text when fixed is set
    bool fixed;
    const char *icon;
    int checkable; // 1 yes, 0 no, -1 left as created
    const char *tip;
};

} // namespace

const char MainWindow::kVersionSuffix[] = " v3.64";

void MainWindow::applyMenuTexts()
{
    for (const MenuText &m : kMenuTexts)
        (ui->*m.menu)->setTitle(tk(m.text));

    for (const ActionText &t : kActionTexts) {
        QAction *a = ui->*t.action;
        if (t.text) {
            if (a == ui->actionMean)
                a->setText(tk("MENU_OPT_MEAN") + QStringLiteral(" / ") + tk("MENU_DELTA"));
            else
                a->setText(tk(t.text));
        }
        if (t.shortcut)
            a->setShortcut(QKeySequence(QLatin1String(t.shortcut)));
        if (t.tip) {
            const QString suffix = a == ui->actionAbout ? QLatin1String(kVersionSuffix) : QString();
            a->setStatusTip(tk(t.tip) + suffix);
            a->setToolTip(tk(t.tip) + suffix);
        }
    }
}

void MainWindow::createAscImportActions()
{
    m_actionAddDBCFile = new QAction(tk("IMPORT_ASC_LOAD_DBC_ADD"), this);
    m_actionRmvDBCFile = new QAction(tk("IMPORT_ASC_LOAD_DBC_RMV"), this);
    m_actionAddASCFile = new QAction(tk("MENU_ADD"), this);
    m_actionRmvASCFile = new QAction(tk("MENU_REMOVE"), this);
    m_actionRmvAllASCFile = new QAction(tk("IMPORT_ASC_ASC_RMV_ALL"), this);
    connect(m_actionAddDBCFile, &QAction::triggered, this, &MainWindow::on_actionAddDBCFile_triggered);
    connect(m_actionRmvDBCFile, &QAction::triggered, this, &MainWindow::on_actionRmvDBCFile_triggered);
    connect(m_actionAddASCFile, &QAction::triggered, this, &MainWindow::on_actionAddASCFile_triggered);
    connect(m_actionRmvASCFile, &QAction::triggered, this, &MainWindow::on_actionRmvASCFile_triggered);
    connect(m_actionRmvAllASCFile, &QAction::triggered, this, &MainWindow::on_actionRmvAllASCFile_triggered);
}

void MainWindow::createContextActions()
{
    static const ContextAction kContextActions[] = {
        {&MainWindow::m_actionPlotShowDots, "MENU_VIS_EN_DOTS", false, "dotLine.png", 1, "MENU_VIS_EN_DOTS_STATUS_TIP"},
        {&MainWindow::m_actionPlotMouseTracking, "MENU_VIS_EN_MTRACK", false, "marker.png", 1, "MENU_VIS_EN_MTRACK_STATUS_TIP"},
        {&MainWindow::m_actionPlotMouseTrackingAll, "MENU_VIS_EN_MTRACK_ALL", false, "markerAll.png", 1, "MENU_VIS_EN_MTRACK_ALL_STATUS_TIP"},
        {&MainWindow::m_actionPlotDeleteCurve, "MENU_VIS_DELETE", false, "erase.png", 0, "MENU_VIS_DELETE_STATUS_TIP"},
        {&MainWindow::m_actionPlotOpenCalc, "MENU_OPT_OPEN_CALC", false, "calc.png", 0, "MENU_OPT_OPEN_CALC_STATUS_TIP"},
        {&MainWindow::m_actionPlotAddChannel, "MENU_OPT_ADD_CHANNEL", false, "addChan.png", 0, "MENU_OPT_ADD_CHANNEL_TIP"},
        {&MainWindow::m_actionPlotReloadAllChannels, "MENU_OPT_RELOAD_ALL_CHANNEL", false, "refresh.png", 0, "MENU_OPT_RELOAD_ALL_CHANNEL_TIP"},
        {&MainWindow::m_actionPlotCentralizeY, "MENU_OPT_CENTRALIZE_Y", false, "centralize.png", 0, "MENU_OPT_CENTRALIZE_Y_TIP"},
        {&MainWindow::m_actionPlotMinMax, "Min / Max", true, "minMax.png", 0, "MIN_MAX_Y_TIP"},
        {&MainWindow::m_actionPlotXAxisConfig, "MENU_X_AXIS_CONF", false, "minMax.png", 0, "MENU_X_AXIS_CONF"},
        {&MainWindow::m_actionOnlineDeleteChannel, "ONLINE_DELETE_CHANNEL", false, "erase.png", -1, "ONLINE_DELETE_CHANNEL_TIP"},
        {&MainWindow::m_actionOnlineSetChannelInterval, "ONLINE_SET_CHAN_INTERVAL", false, "configuration.png", -1, "ONLINE_SET_CHAN_INTERVAL_TIP"},
    };
    for (const ContextAction &c : kContextActions) {
        const QString text = c.fixed ? translateText(QLatin1String(c.text)) : tk(c.text);
        auto *a = new QAction(text, this);
        a->setIcon(QIcon(QStringLiteral(":/img/img/") + QLatin1String(c.icon)));
        if (c.checkable >= 0)
            a->setCheckable(c.checkable == 1);
        a->setStatusTip(tk(c.tip));
        if (c.checkable == 1)
            a->setChecked(false);
        this->*c.member = a;
    }
}
