/*
 * Builds the main window's form in a fixed order: setupUi picks the icon theme, creates every
 * action, wraps the central widget in a scroll area, makes the menu bar, menus, two tool bars and
 * the status bar, places the actions in them, and then sets all texts. Each action icon comes from
 * the current theme by freedesktop names, with a picture from the resources as the fallback. Each
 * icon gets a pale grey disabled look made here rather than by the style. Every object is created
 * with the window, the menu bar or a menu as its Qt parent, so they are deleted with the window.
 * The same QAction may sit in a menu and on a tool bar, so its checked and enabled state is shared
 * between both places.
 */
#include "app/mainwindow_form.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPixmap>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

// Installed with the program (Debian breeze-icon-theme).
const char kFallbackIconTheme[] = "breeze";

// Resource path of a badge picture: the ":/img/img/" prefix followed by the file name, with no
// check that the file exists.
QIcon formIcon(const char *file)
{
    return QIcon(QStringLiteral(":/img/img/") + QLatin1String(file));
}

// The disabled look: pale and grey. The styles derive it from the normal
// pixmap, which keeps dark or grey icons (and some badges are grey) looking
// enabled.
QImage disabledLook(const QImage &normal)
{
    // ARGB32 lets each scan line be read as plain QRgb words. It is not premultiplied, so the
    // alpha channel can be changed without rescaling the colour channels.
    QImage image = normal.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Blends the pixel's grey two to one towards 230. Black (grey 0) becomes 460 / 3 = 153
            // and white (255) becomes 715 / 3 = 238, so every pixel lands between 153 and 238.
            const int grey = (qGray(line[x]) + 2 * 230) / 3;
            // Keeps 2/5 of the alpha: an opaque pixel (255) becomes 102, and a transparent one
            // stays 0, so the icon's outline is kept.
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 2 / 5);
        }
    }
    return image;
}

// Copies the icon at five fixed sizes into a new icon, pairing each normal pixmap with its greyed
// twin. Only the Off state is filled in. A source that gives no pixmap at any of these sizes
// yields an empty icon.
QIcon withDisabledLook(const QIcon &icon)
{
    QIcon out;
    for (int extent : {16, 22, 24, 32, 48}) {
        const QPixmap normal = icon.pixmap(extent, QIcon::Normal, QIcon::Off);
        // Skips sizes the source cannot draw; for a null source icon, every size is skipped.
        if (normal.isNull())
            continue;
        out.addPixmap(normal, QIcon::Normal, QIcon::Off);
        out.addPixmap(QPixmap::fromImage(disabledLook(normal.toImage())), QIcon::Disabled, QIcon::Off);
    }
    return out;
}

} // namespace

// The theme names are tried in list order and the first one the current theme has wins, so
// setupIconTheme must have run before this. With no match and a null badge, the result is an empty
// QIcon.
QIcon Ui_MainWindow::actionIcon(std::initializer_list<const char *> themeNames, const char *badge)
{
    for (const char *name : themeNames) {
        if (QIcon::hasThemeIcon(QLatin1String(name)))
            return withDisabledLook(QIcon::fromTheme(QLatin1String(name)));
    }
    return badge ? withDisabledLook(formIcon(badge)) : QIcon();
}

namespace {

// The action is parented to the window. An icon is set only when a badge or theme names are given,
// so an action with neither has no icon unless one is set afterwards. Its text is set later by
// retranslateUi.
QAction *makeAction(QMainWindow *window, const char *name, const char *icon, bool checkable = false,
                    std::initializer_list<const char *> themeNames = {})
{
    auto *a = new QAction(window);
    a->setObjectName(QLatin1String(name));
    if (icon || themeNames.size() > 0)
        a->setIcon(Ui_MainWindow::actionIcon(themeNames, icon));
    a->setCheckable(checkable);
    return a;
}

QMenu *makeMenu(QWidget *parent, const char *name)
{
    auto *m = new QMenu(parent);
    m->setObjectName(QLatin1String(name));
    return m;
}

// A tool bar fixed in the top area.
QToolBar *makeToolBar(QMainWindow *window, const char *name)
{
    // Neither movable nor floatable, so the tool bar stays in the top area where it is added.
    auto *t = new QToolBar(window);
    t->setObjectName(QLatin1String(name));
    t->setMovable(false);
    t->setFloatable(false);
    window->addToolBar(Qt::TopToolBarArea, t);
    return t;
}

} // namespace

// Must run before any actionIcon call. Once the search paths, the fallback theme and the theme
// name are set, every later icon lookup goes through them.
void Ui_MainWindow::setupIconTheme()
{
    // Icons come from the desktop's theme by their freedesktop names; a name
    // that theme lacks is looked up in the theme installed with the program.
    // Platforms without a desktop theme (offscreen, minimal) search no system folder.
    QStringList paths = QIcon::themeSearchPaths();
    // The system's "icons" data folders are appended after the paths already known, and only if
    // missing, so existing entries keep their order and priority.
    const QStringList system = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                         QStandardPaths::LocateDirectory);
    for (const QString &dir : system) {
        if (!paths.contains(dir))
            paths.append(dir);
    }
    // The search paths are only set again when a folder was actually added.
    if (paths != QIcon::themeSearchPaths())
        QIcon::setThemeSearchPaths(paths);
    // Names the installed theme as the place to look for an icon the current theme lacks.
    QIcon::setFallbackThemeName(QLatin1String(kFallbackIconTheme));
    // Only a desktop names a theme of its own. The X platform without one
    // names "hicolor", which holds application icons only, and offscreen
    // names none: the installed theme is used whenever the named one lacks
    // the common action icons.
    const QString named = QIcon::themeName();
    // The named theme counts only if it is neither empty nor "hicolor" and has both probe icons.
    // On offscreen the name is empty, so the installed theme is chosen.
    const bool usable = !named.isEmpty() && named != QLatin1String("hicolor")
                        && QIcon::hasThemeIcon(QStringLiteral("application-exit"))
                        && QIcon::hasThemeIcon(QStringLiteral("help-contents"));
    if (!usable)
        QIcon::setThemeName(QLatin1String(kFallbackIconTheme));
}

void Ui_MainWindow::setupUi(QMainWindow *window)
{
    // Comes first because createActions and createBars look up theme icons.
    setupIconTheme();
    // A name the caller already gave the window is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(1061, 897);
    // The picture of the installed menu entry (packaging/icons), in two sizes.
    QIcon windowIcon = formIcon("evrin_ico.png");
    // A second file is added to the same icon, so QIcon can pick the closer of the two sizes when
    // it draws.
    windowIcon.addFile(QStringLiteral(":/img/img/evrin_ico_256.png"));
    window->setWindowIcon(windowIcon);

    // The window icon is passed on, so the About action shows the same picture as the window.
    createActions(window, windowIcon);
    createCentralWidget(window);
    createBars(window);
    // fillMenus and fillToolBars use the action, menu and tool bar pointers, so they must follow
    // createActions and createBars.
    fillMenus();
    fillToolBars();

    // Run after every pointer it uses has been created. Each call replaces the text it sets.
    retranslateUi(window);
    // Exit closes the window through QWidget::close rather than quitting the application directly.
    QObject::connect(actionE_xit, &QAction::triggered, window, &QWidget::close);
}

void Ui_MainWindow::createActions(QMainWindow *window, const QIcon &windowIcon)
{
    // Arguments are the object name, the resource badge, whether the action is checkable, and the
    // theme names in order of preference.
    actionPrint = makeAction(window, "actionPrint", "print.png", false, {"document-print"});
    actionExportPDF = makeAction(window, "actionExportPDF", "pdf.png", false, {"application-pdf"});
    actionE_xit = makeAction(window, "actionE_xit", "beenden.png", false, {"application-exit"});
    // Tree, MouseMoving and About get no icon here. About gets the window icon just below.
    actionTree = makeAction(window, "actionTree", nullptr);
    actionMouseMoving = makeAction(window, "actionMouseMoving", nullptr);
    actionAbout = makeAction(window, "actionAbout", nullptr);
    actionAbout->setIcon(windowIcon);
    actionHelp = makeAction(window, "actionHelp", "help.png", false, {"help-contents"});
    actionOpenAnalyses = makeAction(window, "actionOpenAnalyses", "graph.png", false, {"office-chart-line"});
    actionOpenExplorer = makeAction(window, "actionOpenExplorer", "folder_explorer.png", false, {"system-file-manager", "folder-open"});
    actionOpenCalculate = makeAction(window, "actionOpenCalculate", "calc.png", false, {"code-function"});
    actionExportExcel = makeAction(window, "actionExportExcel", "excel.png", false, {"text-csv", "x-office-spreadsheet"});
    actionExportDIADem = makeAction(window, "actionExportDIADem", "diadem.png", false, {"document-export"});
    actionChangeXScale = makeAction(window, "actionChangeXScale", "secAc.png", false, {"chronometer", "clock"});
    actionImport = makeAction(window, "actionImport", "log_icon.png", false, {"document-import", "document-open"});
    actionShowDots = makeAction(window, "actionShowDots", "dotLine.png", true, {"labplot-xy-curve"});
    actionMouseTracking = makeAction(window, "actionMouseTracking", "marker.png", true, {"crosshairs"});
    actionDeleteCurves = makeAction(window, "actionDeleteCurves", "erase.png", false, {"edit-delete"});
    actionMouseTrackingAll = makeAction(window, "actionMouseTrackingAll", "markerAll.png", true, {"measure"});
    actionModuleConfiguration = makeAction(window, "actionModuleConfiguration", "settings.png", false, {"preferences-system"});
    // No picture stands for a language: the menu names them.
    actionEnglish = makeAction(window, "actionEnglish", nullptr);
    actionGerman = makeAction(window, "actionGerman", nullptr);
    actionPortuguese = makeAction(window, "actionPortuguese", nullptr);
    // Prefers the more specific SD card icon and falls back to the general flash media one.
    actionPrepareSD = makeAction(window, "actionPrepareSD", "prepare_sd.png", false, {"media-flash-sd-mmc", "media-flash"});
    actionRefreshExplorer = makeAction(window, "actionRefreshExplorer", "refresh.png", false, {"view-refresh"});
    actionExportASC = makeAction(window, "actionExportASC", "asc.png", false, {"text-x-generic"});
    actionMixLogFile = makeAction(window, "actionMixLogFile", "log_icon.png", false, {"merge"});
    actionRollingAverage = makeAction(window, "actionRollingAverage", "moveMean.png", false, {"labplot-xy-smoothing-curve"});
    actionMean = makeAction(window, "actionMean", "mean.png", false, {"labplot-xy-fit-curve"});
    actionImportCSVFile = makeAction(window, "actionImportCSVFile", "excel.png", false, {"text-csv", "x-office-spreadsheet"});
    actionImportASCFile = makeAction(window, "actionImportASCFile", "asc.png", false, {"text-x-generic"});
    actionExportPNG = makeAction(window, "actionExportPNG", "png_icon.png", false, {"image-png", "image-x-generic"});
    actionImportAndPrepare = makeAction(window, "actionImportAndPrepare", "importAndPrepare.png", false,
                                        {"media-flash-sd-mmc", "document-import"});
    actionOpenOnlineAnalyses = makeAction(window, "actionOpenOnlineAnalyses", "online.png", false, {"network-wired"});
    actionOpenOnlineConfiguration = makeAction(window, "actionOpenOnlineConfiguration", "configuration.png", true, {"configure", "preferences-other"});
    actionClearPlotAreaOnLine = makeAction(window, "actionClearPlotAreaOnLine", "erase.png", false, {"edit-clear"});
    actionEvrinMathTool = makeAction(window, "actionEvrinMathTool", "mathTool.jpg", false, {"accessories-calculator"});
    actionGraphicConfig = makeAction(window, "actionGraphicConfig", "configuration.png", false, {"configure", "preferences-other"});
    actionEnableAllYAxes = makeAction(window, "actionEnableAllYAxes", "multipleAxes.png", true, {"labplot-axis-vertical"});
    // The only action here that starts checked.
    actionEnableAllYAxes->setChecked(true);
    actionHelpInfo = makeAction(window, "actionHelpInfo", "helpPointer.png", false, {"help-contextual", "help-whatsthis"});
    // A switch: its check mark is its picture.
    actionCompress = makeAction(window, "actionCompress", nullptr, true);
    // Has theme names but no badge, so it shows no icon when the theme has neither name.
    actionOnlineSupport = makeAction(window, "actionOnlineSupport", nullptr, false, {"internet-services", "help-browser"});
}

void Ui_MainWindow::createCentralWidget(QMainWindow *window)
{
    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    verticalLayout_2 = new QVBoxLayout(centralWidget);
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(11, 11, 11, 11);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    // The scroll area, not the widget, becomes the central widget. With widgetResizable set, the
    // inner widget follows the area's size and scrolls only when its minimum size is larger than
    // the area.
    centralScrollArea = new QScrollArea(window);
    centralScrollArea->setObjectName(QStringLiteral("centralScrollArea"));
    centralScrollArea->setFrameShape(QFrame::NoFrame);
    centralScrollArea->setWidgetResizable(true);
    centralScrollArea->setWidget(centralWidget);
    window->setCentralWidget(centralScrollArea);
}

// The menu bar with its menus, the two tool bars and the status bar.
void Ui_MainWindow::createBars(QMainWindow *window)
{
    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    // A starting geometry as wide as the initial window width; setMenuBar below places the bar in
    // the window.
    menuBar->setGeometry(QRect(0, 0, 1061, 21));
    menu_File = makeMenu(menuBar, "menu_File");
    menu_Import = makeMenu(menuBar, "menu_Import");
    menu_Export = makeMenu(menuBar, "menu_Export");
    menu_Visualization = makeMenu(menuBar, "menu_Visualization");
    menu_Options = makeMenu(menuBar, "menu_Options");
    // Parented to the Options menu; fillMenus adds it there as a submenu through its menu action.
    menuSelect_Language = makeMenu(menu_Options, "menuSelect_Language");
    // A menu has no makeAction, so its icon is looked up the same way here directly.
    menuSelect_Language->setIcon(Ui_MainWindow::actionIcon({"preferences-desktop-locale"}, "translation.png"));
    menu_Help = makeMenu(menuBar, "menu_Help");
    window->setMenuBar(menuBar);

    mainToolBar = makeToolBar(window, "mainToolBar");
    // The break puts the online tool bar on its own row below the main one.
    window->addToolBarBreak(Qt::TopToolBarArea);
    onLineToolBar = makeToolBar(window, "onLineToolBar");

    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    window->setStatusBar(statusBar);
}

void Ui_MainWindow::fillMenus()
{
    // Menus appear on the bar in the order they are added here.
    menuBar->addAction(menu_File->menuAction());
    menuBar->addAction(menu_Import->menuAction());
    menuBar->addAction(menu_Export->menuAction());
    menuBar->addAction(menu_Visualization->menuAction());
    menuBar->addAction(menu_Options->menuAction());
    menuBar->addAction(menu_Help->menuAction());

    menu_File->addAction(actionOpenExplorer);
    menu_File->addAction(actionRefreshExplorer);
    menu_File->addAction(actionOpenAnalyses);
    menu_File->addAction(actionOpenOnlineAnalyses);
    menu_File->addAction(actionPrint);
    menu_File->addAction(actionCompress);
    menu_File->addSeparator();
    menu_File->addAction(actionE_xit);

    menu_Import->addAction(actionImport);
    menu_Import->addAction(actionImportAndPrepare);
    menu_Import->addAction(actionImportCSVFile);
    menu_Import->addAction(actionImportASCFile);

    menu_Export->addAction(actionExportPNG);
    menu_Export->addAction(actionExportPDF);
    menu_Export->addAction(actionExportExcel);
    menu_Export->addAction(actionExportDIADem);
    menu_Export->addAction(actionExportASC);

    menu_Visualization->addAction(actionShowDots);
    menu_Visualization->addAction(actionMouseTracking);
    menu_Visualization->addAction(actionMouseTrackingAll);
    menu_Visualization->addSeparator();
    menu_Visualization->addAction(actionDeleteCurves);

    // A submenu is inserted through its menuAction; the language actions are added to it further
    // down.
    menu_Options->addAction(menuSelect_Language->menuAction());
    menu_Options->addAction(actionModuleConfiguration);
    menu_Options->addAction(actionPrepareSD);
    menu_Options->addSeparator();
    menu_Options->addAction(actionEvrinMathTool);
    menu_Options->addAction(actionMean);
    menu_Options->addAction(actionRollingAverage);
    menu_Options->addAction(actionOpenCalculate);
    menu_Options->addAction(actionEnableAllYAxes);
    menu_Options->addAction(actionChangeXScale);
    menuSelect_Language->addAction(actionEnglish);
    menuSelect_Language->addAction(actionGerman);
    menuSelect_Language->addAction(actionPortuguese);

    menu_Help->addAction(actionHelp);
    menu_Help->addAction(actionOnlineSupport);
    menu_Help->addAction(actionAbout);
}

void Ui_MainWindow::fillToolBars()
{
    // These are the same action objects as in the menus, so a checkable action shows the same
    // check mark in both places.
    mainToolBar->addAction(actionOpenExplorer);
    mainToolBar->addAction(actionRefreshExplorer);
    mainToolBar->addAction(actionOpenAnalyses);
    mainToolBar->addAction(actionOpenOnlineAnalyses);
    mainToolBar->addAction(actionPrint);
    mainToolBar->addAction(actionPrepareSD);
    mainToolBar->addAction(actionModuleConfiguration);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actionExportPNG);
    mainToolBar->addAction(actionExportPDF);
    mainToolBar->addAction(actionExportExcel);
    mainToolBar->addAction(actionExportDIADem);
    mainToolBar->addAction(actionExportASC);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actionChangeXScale);
    mainToolBar->addAction(actionEvrinMathTool);
    mainToolBar->addAction(actionOpenCalculate);
    mainToolBar->addAction(actionMean);
    mainToolBar->addAction(actionRollingAverage);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actionEnableAllYAxes);
    mainToolBar->addAction(actionShowDots);
    mainToolBar->addAction(actionMouseTracking);
    mainToolBar->addAction(actionMouseTrackingAll);
    mainToolBar->addAction(actionDeleteCurves);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actionHelp);
    mainToolBar->addAction(actionHelpInfo);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actionE_xit);

    // The online tool bar holds only the configuration switch and the clear action.
    onLineToolBar->addAction(actionOpenOnlineConfiguration);
    onLineToolBar->addSeparator();
    onLineToolBar->addAction(actionClearPlotAreaOnLine);
}

void Ui_MainWindow::retranslateUi(QMainWindow *window)
{
    // All texts here are literal strings. The ampersand in a title or text marks its keyboard
    // mnemonic, such as Alt+F for File.
    window->setWindowTitle(QStringLiteral("Evrin-Viewer v3.45"));
    actionPrint->setText(QStringLiteral("Print"));
    actionExportPDF->setText(QStringLiteral("Export PDF"));
    actionE_xit->setText(QStringLiteral("E&xit"));
    actionTree->setText(QStringLiteral("Tree"));
    actionMouseMoving->setText(QStringLiteral("MouseMoving"));
    actionAbout->setText(QStringLiteral("About"));
    actionHelp->setText(QStringLiteral("Help"));
    actionOpenAnalyses->setText(QStringLiteral("Offline Analysis"));
    actionOpenExplorer->setText(QStringLiteral("Open Explorer"));
    actionOpenCalculate->setText(QStringLiteral("Calculate"));
    actionExportExcel->setText(QStringLiteral("Export CSV"));
    actionExportDIADem->setText(QStringLiteral("Export DIAdem"));
    actionChangeXScale->setText(QStringLiteral("Change X Scale"));
    actionImport->setText(QStringLiteral("Import Log-File"));
    actionShowDots->setText(QStringLiteral("Show Dots"));
    actionMouseTracking->setText(QStringLiteral("Mouse Tracking"));
    actionDeleteCurves->setText(QStringLiteral("Delete Curves"));
    actionMouseTrackingAll->setText(QStringLiteral("Mouse Tracking All"));
    actionModuleConfiguration->setText(QStringLiteral("Module Configuration"));
    actionEnglish->setText(QStringLiteral("English"));
    actionGerman->setText(QStringLiteral("German"));
    actionPortuguese->setText(QStringLiteral("Portuguese"));
    actionPrepareSD->setText(QStringLiteral("Prepare SD-Card"));
    actionRefreshExplorer->setText(QStringLiteral("Refresh Explorer"));
    actionExportASC->setText(QStringLiteral("Export ASC"));
    actionMixLogFile->setText(QStringLiteral("Merge Log-File"));
    actionRollingAverage->setText(QStringLiteral("Rolling Average"));
    actionMean->setText(QStringLiteral("Mean"));
    actionImportCSVFile->setText(QStringLiteral("Import CSV-File"));
    actionImportASCFile->setText(QStringLiteral("Import ASC-File"));
    actionExportPNG->setText(QStringLiteral("Export PNG"));
    actionImportAndPrepare->setText(QStringLiteral("Import and Prepare SD-Card"));
    actionOpenOnlineAnalyses->setText(QStringLiteral("Online Analysis"));
    actionOpenOnlineConfiguration->setText(QStringLiteral("Open Online Configuration"));
    // The tool tip repeats the text.
    actionOpenOnlineConfiguration->setToolTip(QStringLiteral("Open Online Configuration"));
    actionClearPlotAreaOnLine->setText(QStringLiteral("Clear Plot Area"));
    actionEvrinMathTool->setText(QStringLiteral("Math Tool"));
    actionGraphicConfig->setText(QStringLiteral("Graphic Configuration"));
    actionEnableAllYAxes->setText(QStringLiteral("Enable All Y-Axes"));
    actionHelpInfo->setText(QStringLiteral("Context Help"));
    actionCompress->setText(QStringLiteral("Automatic Log Creation"));
    actionOnlineSupport->setText(QStringLiteral("Online-Support"));
    // The tool tip differs from the menu text, which is written with a hyphen.
    actionOnlineSupport->setToolTip(QStringLiteral("Online Support"));
    menu_File->setTitle(QStringLiteral("&File"));
    menu_Import->setTitle(QStringLiteral("&Import"));
    menu_Export->setTitle(QStringLiteral("&Export"));
    menu_Visualization->setTitle(QStringLiteral("&Visualization"));
    menu_Options->setTitle(QStringLiteral("&Options"));
    menuSelect_Language->setTitle(QStringLiteral("Select Language"));
    menu_Help->setTitle(QStringLiteral("&Help"));
    // Tool bar window titles are the names Qt shows for the bars, for example in the window's
    // context menu.
    mainToolBar->setWindowTitle(QStringLiteral("Toolbar"));
    onLineToolBar->setWindowTitle(QStringLiteral("OnlineToolBar"));
}

QList<QAction *> Ui_MainWindow::actions() const
{
    // Same order as createActions, including actions not placed in any menu or tool bar. Before
    // setupUi, every entry is null.
    return {actionPrint, actionExportPDF, actionE_xit, actionTree, actionMouseMoving, actionAbout,
            actionHelp, actionOpenAnalyses, actionOpenExplorer, actionOpenCalculate, actionExportExcel,
            actionExportDIADem, actionChangeXScale, actionImport, actionShowDots, actionMouseTracking,
            actionDeleteCurves, actionMouseTrackingAll, actionModuleConfiguration, actionEnglish,
            actionGerman, actionPortuguese, actionPrepareSD, actionRefreshExplorer, actionExportASC,
            actionMixLogFile, actionRollingAverage, actionMean, actionImportCSVFile, actionImportASCFile,
            actionExportPNG, actionImportAndPrepare, actionOpenOnlineAnalyses,
            actionOpenOnlineConfiguration, actionClearPlotAreaOnLine, actionEvrinMathTool,
            actionGraphicConfig, actionEnableAllYAxes, actionHelpInfo, actionCompress,
            actionOnlineSupport};
}
