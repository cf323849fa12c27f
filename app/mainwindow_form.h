#pragma once

#include <QIcon>
#include <QList>

#include <initializer_list>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QScrollArea;
class QStatusBar;
class QToolBar;
class QVBoxLayout;
class QWidget;

// The main window's form: actions, menus, tool bars, status bar and the
// central widget. It holds no logic: the main window and its subsystem
// objects connect the actions to their own handlers.
class Ui_MainWindow
{
public:
    QAction *actionPrint = nullptr;
    QAction *actionExportPDF = nullptr;
    QAction *actionE_xit = nullptr;
    QAction *actionTree = nullptr;
    QAction *actionMouseMoving = nullptr;
    QAction *actionAbout = nullptr;
    QAction *actionHelp = nullptr;
    QAction *actionOpenAnalyses = nullptr;
    QAction *actionOpenExplorer = nullptr;
    QAction *actionOpenCalculate = nullptr;
    QAction *actionExportExcel = nullptr;
    QAction *actionExportDIADem = nullptr;
    QAction *actionChangeXScale = nullptr;
    QAction *actionImport = nullptr;
    QAction *actionShowDots = nullptr;
    QAction *actionMouseTracking = nullptr;
    QAction *actionDeleteCurves = nullptr;
    QAction *actionMouseTrackingAll = nullptr;
    QAction *actionModuleConfiguration = nullptr;
    QAction *actionEnglish = nullptr;
    QAction *actionGerman = nullptr;
    QAction *actionPortuguese = nullptr;
    QAction *actionPrepareSD = nullptr;
    QAction *actionRefreshExplorer = nullptr;
    QAction *actionExportASC = nullptr;
    QAction *actionMixLogFile = nullptr;
    QAction *actionRollingAverage = nullptr;
    QAction *actionMean = nullptr;
    QAction *actionImportCSVFile = nullptr;
    QAction *actionImportASCFile = nullptr;
    QAction *actionExportPNG = nullptr;
    QAction *actionImportAndPrepare = nullptr;
    QAction *actionOpenOnlineAnalyses = nullptr;
    QAction *actionOpenOnlineConfiguration = nullptr;
    QAction *actionClearPlotAreaOnLine = nullptr;
    QAction *actionEvrinMathTool = nullptr;
    QAction *actionGraphicConfig = nullptr;
    QAction *actionEnableAllYAxes = nullptr;
    QAction *actionHelpInfo = nullptr;
    QAction *actionCompress = nullptr;
    QAction *actionOnlineSupport = nullptr;

    QWidget *centralWidget = nullptr;
    // Holds centralWidget: views that need more room than the screen has
    // scroll instead of making the window taller or wider than the screen.
    QScrollArea *centralScrollArea = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QMenuBar *menuBar = nullptr;
    QMenu *menu_File = nullptr;
    QMenu *menu_Import = nullptr;
    QMenu *menu_Export = nullptr;
    QMenu *menu_Visualization = nullptr;
    QMenu *menu_Options = nullptr;
    QMenu *menuSelect_Language = nullptr;
    QMenu *menu_Help = nullptr;
    QToolBar *mainToolBar = nullptr;
    QToolBar *onLineToolBar = nullptr;
    QStatusBar *statusBar = nullptr;

    // The desktop's icon theme, with the one installed with the program as
    // the fallback; setupUi calls it.
    static void setupIconTheme();
    // The first of the freedesktop icon names the theme has, else the badge
    // of that file in the resources; both with a pale, grey disabled look.
    static QIcon actionIcon(std::initializer_list<const char *> themeNames, const char *badge);
    void setupUi(QMainWindow *window);
    void retranslateUi(QMainWindow *window);

    // Every action of the form in the order of creation.
    QList<QAction *> actions() const;

private:
    void createActions(QMainWindow *window, const QIcon &windowIcon);
    void createCentralWidget(QMainWindow *window);
    void createBars(QMainWindow *window);
    void fillMenus();
    void fillToolBars();
};
