/*
 * Builds the math tool window: the block tool box with a configuration page, menus, tool bars, and
 * a large DiagramScene shown in a view. Tool-box buttons choose the scene's mode and block kind,
 * and the pointer group switches between selecting and linking. The scene's insertion signals
 * bring the tool back to pointer mode and renumber the block captions. Workspaces are written
 * through workspaceBytes and read by a MathWorkspaceParser, which is kept after a successful load;
 * texts, blocks and then arrows are rebuilt in that order. Window geometry and the last save and
 * open paths are kept in the settings.
 */
#include "mathtool/mathtool.h"

#include "core/inisettings.h"
#include "core/language.h"
#include "core/numberfield.h"
#include "core/translation.h"
#include "mathtool/diagramscene.h"
#include "mathtool/mathworkspace.h"
#include "store/filestore.h"
#include "platform/paths.h"
#include "platform/urlopener.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGraphicsView>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QUrl>

#include <memory>

// Q_INIT_RESOURCE may not be used inside a namespace, so it sits in this file-scope function ahead
// of the anonymous namespace.
static void initMathToolResources()
{
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(mathtool);
}

namespace {

// Bounds for the typed font size: whole numbers from 2 to 64. The same field watches the combo's
// line edit and is read by fontSizeChanged.
numberfield::Field fontSizeField()
{
    numberfield::Field field;
    field.name = tk("Tk:Evrin-Viewer:MATH_TOOL_FONT_SIZE");
    field.min = 2;
    field.max = 64;
    field.whole = true;
    return field;
}

QString img(const char *name)
{
    // Every image name is resolved inside the math tool's folder of the compiled resources.
    return QStringLiteral(":/img/img/mathtool/") + QLatin1String(name);
}

// Block captions after numbering: prefix, running number, suffix (kinds 1 to 10).
struct CaptionParts
{
    const char *prefix;
    const char *suffix;
};
// Indexed by kind - 1 in renumberBlockCaptions, so the entries must follow the calc kinds in order
// from AmpHour to Constant.
const CaptionParts kCaptionParts[] = {
    {"      Ah", "=I*t      "},
    {"      W", "=I*U       "},
    {"     Wh", "=I*U*t     "},
    {"       M", "(x)       "},
    {"       R", "(x)       "},
    {"       E", "(x)       "},
    {"O", "(x)=G(x)+H(x)"},
    {" O", "(x)=G(x)*H(x)  "},
    {" O", "(x)=G(x)/H(x)  "},
    {"      O", "(x)=k      "},
};

// A language code names a folder: nothing that could leave the examples folder.
bool isPlainFolderName(const QString &name)
{
    // Refuses names that are empty, are "." or "..", or hold a separator, a drive colon or a
    // control character, so that the name joined into the examples path stays one folder deep.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

} // namespace

// The order matters: actions come first because the tool box, menus and tool bars use them. Menus
// come before the scene, which takes m_itemMenu. Tool bars come before applyStoredGeometry, which
// measures them.
MathTool::MathTool(IniSettings *settings, const QString &applicationFolder, QWidget *parent)
    : QMainWindow(parent)
    , m_settings(settings)
    , m_applicationPath(applicationFolder)
{
    initMathToolResources();
    m_resultChoice = {true, true, true};

    buildActions();
    buildBlockToolBox();
    buildMenus();

    m_scene = new DiagramScene(m_itemMenu, this);
    // A fixed, large rectangle keeps the scene from resizing with its items; loadWorkspace centres
    // the view on what it loads.
    m_scene->setSceneRect(QRectF(0, 0, 5000, 5000));
    connect(m_scene, &DiagramScene::itemInserted, this, &MathTool::itemInserted);
    connect(m_scene, &DiagramScene::textInserted, this, &MathTool::textInserted);
    connect(m_scene, &DiagramScene::itemSelected, this, &MathTool::itemSelected);
    connect(m_scene, &DiagramScene::outputExists, this, &MathTool::outputExists);
    connect(m_scene, &DiagramScene::itemDoubleClicked, this, &MathTool::itemDoubleClicked);
    connect(m_scene, &QGraphicsScene::selectionChanged, this, &MathTool::sceneSelectionChanged);

    buildToolBars();

    auto *layout = new QHBoxLayout;
    layout->addWidget(m_toolBox);
    m_view = new QGraphicsView(m_scene);
    layout->addWidget(m_view);
    auto *widget = new QWidget;
    widget->setLayout(layout);

    if (m_settings) {
        m_savePath = m_settings->value(QStringLiteral("MathToolSavePath"));
        m_openPath = m_settings->value(QStringLiteral("MathToolOpenPath"));
    }
    applyStoredGeometry();

    setWindowIcon(QIcon(QStringLiteral(":/img/img/evrin_ico.png")));
    setCentralWidget(widget);
    setWindowTitle(QStringLiteral("Evrin-Viewer-MathTool"));
}

MathTool::~MathTool()
{
    // A calculation still running is stopped and waited for.
    deleteCalculation();
    // The scene goes with the window's children, after this body: its
    // selection changes while it empties must not reach this window.
    disconnect(m_scene, nullptr, this, nullptr);
    // The parser is owned by this window from its first successful load onwards; it is null until
    // then.
    delete m_workspaceParser;
}

// All four stored numbers being 0 means no geometry was stored. A value that does not parse as a
// base-10 number also reads as 0.
void MathTool::applyStoredGeometry()
{
    const int frameWidth = frameGeometry().width();
    const int frameHeight = frameGeometry().height();
    const auto number = [this](const char *key) {
        return m_settings ? m_settings->value(QLatin1String(key)).toInt(nullptr, 10) : 0;
    };
    const int x = number("MathToolWinX");
    const int y = number("MathToolWinY");
    const int w = number("MathToolWinW");
    const int h = number("MathToolWinH");
    if (x == 0 && y == 0 && w == 0 && h == 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // Without a primary screen, the window's current frame is used as the area to centre in.
        const QRect s = screen ? screen->availableGeometry() : QRect(0, 0, frameWidth, frameHeight);
        // Wide enough for every tool bar in one row: the arrow tool, the only
        // way to connect blocks, must not hide in a tool bar's overflow.
        ensurePolished(); // the tool bars' sizes with the style's fonts and margins
        // Example: a free area of 1920x1040 at (0,0) with a wanted size of 1200x600 gives x = 960
        // - 600 = 360 and y = 520 - 300 = 220.
        const QSize wanted = initialSize().boundedTo(s.size()).expandedTo(QSize(frameWidth, frameHeight));
        setGeometry(s.x() + s.width() / 2 - wanted.width() / 2, s.y() + s.height() / 2 - wanted.height() / 2,
                    wanted.width(), wanted.height());
    } else {
        // A stored geometry is used exactly as stored.
        setGeometry(x, y, w, h);
    }
    // The width after the geometry is applied, stored or centred, decides the rows.
    wrapToolBars(width());
}

// Example with a width of 800 and bars that need 300, 350, 200 and 150: 300; 300 + 350 = 650 <=
// 780; 650 + 200 = 850 > 780, so a break goes before the third bar and used restarts at 200; 200 +
// 150 = 350 stays on that row.
void MathTool::wrapToolBars(int width)
{
    // On a screen too narrow for one row the tool bars take two: a tool
    // folded into an overflow menu is one the user never finds.
    const int handle = 2 * style()->pixelMetric(QStyle::PM_ToolBarHandleExtent);
    int used = 0;
    for (QToolBar *bar : {m_editToolBar, m_textToolBar, m_colorToolBar, m_pointerToolbar}) {
        if (!bar)
            continue;
        const int needed = bar->sizeHint().width() + handle;
        // used > 0 keeps a bar wider than the window from getting a break on a row that is still
        // empty.
        if (used > 0 && used + needed > width - 20) {
            insertToolBarBreak(bar);
            used = 0;
        }
        used += needed;
    }
}

// Sums the tool bars the way wrapToolBars measures them, adds a 40-pixel margin, and takes at
// least 600 pixels of height.
QSize MathTool::initialSize() const
{
    int toolBarsWidth = 0;
    for (const QToolBar *bar : {m_editToolBar, m_textToolBar, m_colorToolBar, m_pointerToolbar}) {
        if (bar)
            toolBarsWidth += bar->sizeHint().width() + 2 * style()->pixelMetric(QStyle::PM_ToolBarHandleExtent);
    }
    const QSize hint = sizeHint();
    return QSize(qMax(hint.width(), toolBarsWidth + 40), qMax(hint.height(), 600));
}

// Stores the values in the settings, then writes the settings out.
void MathTool::saveWindowSettings()
{
    storeWindowSettings();
    if (m_settings)
        m_settings->save();
}

void MathTool::storeWindowSettings()
{
    if (!m_settings)
        return;
    // The geometry of a window never shown is only the centred default: it
    // would change the user's settings at every exit.
    if (m_wasShown) {
        const QRect g = geometry();
        m_settings->setNumberValue(QStringLiteral("MathToolWinX"), g.x());
        m_settings->setNumberValue(QStringLiteral("MathToolWinY"), g.y());
        m_settings->setNumberValue(QStringLiteral("MathToolWinW"), g.width());
        m_settings->setNumberValue(QStringLiteral("MathToolWinH"), g.height());
    }
    m_settings->setValue(QStringLiteral("MathToolSavePath"), m_savePath);
    m_settings->setValue(QStringLiteral("MathToolOpenPath"), m_openPath);
}

void MathTool::showEvent(QShowEvent *event)
{
    // Set once and never cleared, so a hidden window keeps storing its last geometry.
    m_wasShown = true;
    QMainWindow::showEvent(event);
}

// ---------------------------------------------------------------------------
// Construction

void MathTool::buildActions()
{
    // Text and status tip are translated by key. An empty shortcut or a null tip key leaves that
    // property unset.
    const auto make = [this](const char *textKey, const QString &icon, const QString &shortcut,
                             const char *tipKey) {
        auto *action = new QAction(QIcon(icon), tk(textKey), this);
        if (!shortcut.isEmpty())
            action->setShortcut(QKeySequence(shortcut));
        if (tipKey)
            action->setStatusTip(tk(tipKey));
        return action;
    };

    m_runAction = make("Tk:Evrin-Viewer:MATH_TOOL_START_CALC", img("run.png"), tr("F5"),
                       "Tk:Evrin-Viewer:MATH_TOOL_START_CALC");
    connect(m_runAction, &QAction::triggered, this, &MathTool::runCalculation);

    m_toFrontAction = make("Tk:Evrin-Viewer:MENU_BRING_UP", img("bringtofront.png"), tr("Ctrl+F"),
                           "Tk:Evrin-Viewer:MATH_TOOL_BRING_TO_FRONT_TOOLTIP");
    connect(m_toFrontAction, &QAction::triggered, this, &MathTool::bringToFront);

    // Ctrl+B stays with bold: one sequence on two actions triggers neither.
    m_sendBackAction = make("Tk:Evrin-Viewer:MENU_BRING_DOWN", img("sendtoback.png"), tr("Ctrl+Shift+B"),
                            "Tk:Evrin-Viewer:MATH_TOOL_SEND_TO_BACK_TOOLTIP");
    connect(m_sendBackAction, &QAction::triggered, this, &MathTool::sendToBack);

    m_deleteAction = make("Tk:Evrin-Viewer:MENU_DELETE", img("delete.png"), tr("Delete"),
                          "Tk:Evrin-Viewer:MATH_TOOL_DELETE_TOOLTIP");
    connect(m_deleteAction, &QAction::triggered, this, &MathTool::deleteItem);

    m_openAction = make("Tk:Evrin-Viewer:MENU_OPEN", img("open.png"), tr("Ctrl+O"),
                        "Tk:Evrin-Viewer:MATH_TOOL_OPEN_TOOLTIP");
    connect(m_openAction, &QAction::triggered, this, &MathTool::openWorkspace);

    m_saveAction = make("Tk:Evrin-Viewer:MENU_SAVE", img("save.png"), tr("Ctrl+S"),
                        "Tk:Evrin-Viewer:MATH_TOOL_SAVE_TOOLTIP");
    connect(m_saveAction, &QAction::triggered, this, &MathTool::saveWorkspace);

    m_exitAction = make("Tk:Evrin-Viewer:MENU_EXIT", img("close.png"), QString(),
                        "Tk:Evrin-Viewer:MATH_TOOL_EXIT_TOOLTIP");
    // Quit takes the platform's standard key sequences instead of a single one.
    m_exitAction->setShortcuts(QKeySequence::Quit);
    connect(m_exitAction, &QAction::triggered, this, &QWidget::close);

    m_boldAction = make("Tk:Evrin-Viewer:MATH_TOOL_BOLD", QString(), tr("Ctrl+B"), nullptr);
    m_boldAction->setCheckable(true);
    m_boldAction->setIcon(QIcon(QPixmap(img("bold.png"))));
    connect(m_boldAction, &QAction::triggered, this, &MathTool::handleBoldChange);

    m_italicAction = make("Tk:Evrin-Viewer:MATH_TOOL_ITALIC", img("italic.png"), tr("Ctrl+I"), nullptr);
    m_italicAction->setCheckable(true);
    connect(m_italicAction, &QAction::triggered, this, &MathTool::handleItalicChange);

    m_underlineAction = make("Tk:Evrin-Viewer:MATH_TOOL_UNDERLINE", img("underline.png"), tr("Ctrl+U"), nullptr);
    m_underlineAction->setCheckable(true);
    connect(m_underlineAction, &QAction::triggered, this, &MathTool::handleUnderlineChange);

    // The file name travels with the action, so equal translations cannot mix them up.
    const auto example = [&](const char *textKey, const char *icon, const char *shortcut, const char *file) {
        QAction *action = make(textKey, img(icon), tr(shortcut), nullptr);
        // exampleMenuClicked reads this file name from the action that sent the signal.
        action->setData(QString::fromLatin1(file));
        connect(action, &QAction::triggered, this, &MathTool::exampleMenuClicked);
        return action;
    };
    m_exampleAmpHourAction = example("Tk:Evrin-Viewer:CALC_FUNC_1", "ampereHour.png", "Ctrl+Alt+0", "AmpHour.mathViewer");
    m_examplePowerAction = example("Tk:Evrin-Viewer:CALC_FUNC_2", "power.png", "Ctrl+Alt+1", "Power.mathViewer");
    m_exampleEnergyAction = example("Tk:Evrin-Viewer:CALC_FUNC_3", "energy.png", "Ctrl+Alt+2", "Energy.mathViewer");
    m_exampleMeanAction = example("Tk:Evrin-Viewer:MENU_OPT_MEAN", "mean.png", "Ctrl+Alt+3", "Mean.mathViewer");
    m_exampleRollingMeanAction = example("Tk:Evrin-Viewer:ROLL_MEAN_FUNC_NAME_1", "rollMean.png", "Ctrl+Alt+4",
                                         "RollingAverage.mathViewer");
    m_exampleEffectiveAction = example("Tk:Evrin-Viewer:MENU_OPT_EFF_RES", "effectRes.png", "Ctrl+Alt+5",
                                       "EffectiveResult.mathViewer");
    m_exampleAmplifyAction = example("Tk:Evrin-Viewer:MATH_TOOL_AMPLIFY", "mult.png", "Ctrl+Alt+6", "Amplify.mathViewer");
    m_exampleShiftAction = example("Tk:Evrin-Viewer:MATH_TOOL_SHIFT", "sum.png", "Ctrl+Alt+7", "Shift.mathViewer");
    m_exampleReduceAction = example("Tk:Evrin-Viewer:MATH_TOOL_REDUCE", "div.png", "Ctrl+Alt+8", "Reduce.mathViewer");
    m_exampleInvertAction = example("Tk:Evrin-Viewer:MATH_TOOL_INVERT", "mult.png", "Ctrl+Alt+9", "Invert.mathViewer");

    m_helpAction = make("Tk:Evrin-Viewer:MENU_HELP", QStringLiteral(":/img/img/help.png"), tr("Ctrl+H"), nullptr);
    connect(m_helpAction, &QAction::triggered, this, &MathTool::help);
}

// The button's id is the block kind, or 13 for the text tool, and it is what buttonGroupClicked
// receives.
QWidget *MathTool::createCellWidget(const QString &text, const QString &image, int id)
{
    auto *button = new QToolButton;
    button->setIcon(QIcon(QPixmap(image).scaled(30, 30, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    button->setIconSize(QSize(50, 50));
    button->setCheckable(true);
    m_buttonGroup->addButton(button, id);

    auto *layout = new QGridLayout;
    layout->addWidget(button, 0, 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(text), 1, 0, Qt::AlignCenter);
    auto *widget = new QWidget;
    widget->setLayout(layout);
    return widget;
}

void MathTool::buildBlockToolBox()
{
    m_buttonGroup = new QButtonGroup(this);
    // An exclusive group keeps one button checked at all times, but after a block is placed,
    // itemInserted unchecks every button, so exclusivity is kept by hand in buttonGroupClicked.
    m_buttonGroup->setExclusive(false);
    connect(m_buttonGroup, &QButtonGroup::idClicked, this, &MathTool::buttonGroupClicked);

    struct Cell
    {
        int id;
        const char *image;
        const char *key;
        int row;
        int column;
    };
    const Cell cells[] = {
        {calc::Input, "input.png", "Tk:Evrin-Viewer:MATH_TOOL_INPUT", 0, 0},
        {calc::AmpHour, "ampereHour.png", "Tk:Evrin-Viewer:CALC_FUNC_1", 0, 1},
        {calc::Power, "power.png", "Tk:Evrin-Viewer:CALC_FUNC_2", 1, 0},
        {calc::Energy, "energy.png", "Tk:Evrin-Viewer:CALC_FUNC_3", 1, 1},
        {calc::Mean, "mean.png", "Tk:Evrin-Viewer:MENU_OPT_MEAN", 2, 0},
        {calc::RollingAverage, "rollMean.png", "Tk:Evrin-Viewer:ROLL_MEAN_FUNC_NAME_1", 2, 1},
        {calc::EffectiveResult, "effectRes.png", "Tk:Evrin-Viewer:MENU_OPT_EFF_RES", 3, 0},
        {calc::Sum, "sum.png", "Tk:Evrin-Viewer:MATH_TOOL_SUM", 3, 1},
        {calc::Product, "mult.png", "Tk:Evrin-Viewer:MATH_TOOL_MULT", 4, 0},
        {calc::Quotient, "div.png", "Tk:Evrin-Viewer:MATH_TOOL_DIV", 4, 1},
        {calc::Constant, "const.png", "Tk:Evrin-Viewer:MATH_TOOL_KONST", 5, 0},
        {calc::Output, "output.png", "Tk:Evrin-Viewer:MATH_TOOL_OUTPUT", 5, 1},
        {13, "textpointer.png", "Tk:Evrin-Viewer:MATH_TOOL_TEXT", 6, 0},
    };
    // Row 7 and column 2 take the spare space, keeping the cells packed at the top left.
    auto *functions = new QGridLayout;
    for (const Cell &cell : cells)
        functions->addWidget(createCellWidget(tk(cell.key), img(cell.image), cell.id), cell.row, cell.column);
    functions->setRowStretch(7, 10);
    functions->setColumnStretch(2, 10);
    auto *functionsPage = new QWidget;
    functionsPage->setLayout(functions);

    // The configuration page shows only this label until a block's settings are put in
    // m_configLayout.
    m_configPage = new QWidget;
    m_configLayout = new QGridLayout;
    m_noConfigLabel = new QLabel(tk("Tk:Evrin-Viewer:MATH_TOOL_CONFIG_OPEN"));
    m_configLayout->addWidget(m_noConfigLabel, 0, 0);
    m_configLayout->setRowStretch(1, 10);
    m_configPage->setLayout(m_configLayout);

    m_toolBox = new QToolBox;
    // With a vertical policy of Ignored, the tool box takes the height the layout gives it; its
    // minimum width keeps the function cells from being cut.
    m_toolBox->setSizePolicy(QSizePolicy(QSizePolicy::Maximum, QSizePolicy::Ignored));
    m_toolBox->setMinimumWidth(functionsPage->sizeHint().width());
    m_toolBox->addItem(functionsPage, QIcon(), tk("Tk:Evrin-Viewer:MATH_TOOL_FUNCTIONS"));
    m_toolBox->addItem(m_configPage, QIcon(), tk("Tk:Evrin-Viewer:MATH_TOOL_CONFIGURATION"));
}

void MathTool::buildMenus()
{
    m_fileMenu = menuBar()->addMenu(tk("Tk:Evrin-Viewer:MENU_FILE"));
    m_fileMenu->addAction(m_openAction);
    m_fileMenu->addAction(m_saveAction);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_exitAction);

    // The scene gives this menu to every block, so a block's context menu and the menu bar share
    // the delete and stacking actions.
    m_itemMenu = menuBar()->addMenu(tk("Tk:Evrin-Viewer:MATH_TOOL_ITEM_MENU"));
    m_itemMenu->addAction(m_deleteAction);
    m_itemMenu->addSeparator();
    m_itemMenu->addAction(m_toFrontAction);
    m_itemMenu->addAction(m_sendBackAction);

    m_examplesMenu = menuBar()->addMenu(tk("Tk:Evrin-Viewer:MATH_TOOL_ITEM_EXAMPLES"));
    for (QAction *a : {m_exampleAmpHourAction, m_examplePowerAction, m_exampleEnergyAction, m_exampleMeanAction,
                       m_exampleRollingMeanAction, m_exampleEffectiveAction, m_exampleAmplifyAction,
                       m_exampleReduceAction, m_exampleInvertAction, m_exampleShiftAction})
        m_examplesMenu->addAction(a);

    m_helpMenu = menuBar()->addMenu(tk("Tk:Evrin-Viewer:MENU_HELP"));
    m_helpMenu->addAction(m_helpAction);
}

void MathTool::buildToolBars()
{
    m_editToolBar = addToolBar(tk("Tk:Evrin-Viewer:MENU_EDIT"));
    m_editToolBar->addAction(m_runAction);
    m_editToolBar->addSeparator();
    m_editToolBar->addAction(m_deleteAction);
    m_editToolBar->addAction(m_toFrontAction);
    m_editToolBar->addAction(m_sendBackAction);

    m_fontCombo = new QFontComboBox;
    connect(m_fontCombo, &QFontComboBox::currentFontChanged, this, &MathTool::currentFontChanged);

    m_fontSizeCombo = new QComboBox;
    m_fontSizeCombo->setEditable(true);
    // The list offers 8 to 28 in steps of 2; other sizes are typed in.
    for (int i = 8; i < 30; i += 2)
        m_fontSizeCombo->addItem(QString::number(i));
    // A validator would drop keys ("1e3" became 13): the size typed is read
    // whole on Return, and applied, not added to the list.
    m_fontSizeCombo->setInsertPolicy(QComboBox::NoInsert);
    m_fontSizeCombo->setToolTip(tk("Tk:Evrin-Viewer:MATH_TOOL_FONT_SIZE"));
    numberfield::watch(m_fontSizeCombo->lineEdit(), fontSizeField(), this);
    // Both choosing from the list and pressing Return apply the text through fontSizeChanged.
    connect(m_fontSizeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int) { fontSizeChanged(m_fontSizeCombo->currentText()); });
    connect(m_fontSizeCombo->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { fontSizeChanged(m_fontSizeCombo->currentText()); });

    m_fontColorToolButton = new QToolButton;
    m_fontColorToolButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_fontColorToolButton->setMenu(buildColorMenu(&MathTool::textColorChanged, Qt::black));
    // Each colour menu marks the action whose colour equals the given default, so these actions
    // start as black, white and black.
    m_textAction = m_fontColorToolButton->menu()->defaultAction();
    m_fontColorToolButton->setIcon(createColorToolButtonIcon(img("textpointer.png"), Qt::black));
    m_fontColorToolButton->setAutoFillBackground(true);
    // Clicking the button part applies the colour last picked from its menu again.
    connect(m_fontColorToolButton, &QToolButton::clicked, this, &MathTool::textButtonTriggered);

    m_fillColorToolButton = new QToolButton;
    m_fillColorToolButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_fillColorToolButton->setMenu(buildColorMenu(&MathTool::itemColorChanged, Qt::white));
    m_fillAction = m_fillColorToolButton->menu()->defaultAction();
    m_fillColorToolButton->setIcon(createColorToolButtonIcon(img("floodfill.png"), Qt::white));
    connect(m_fillColorToolButton, &QToolButton::clicked, this, &MathTool::fillButtonTriggered);

    m_lineColorToolButton = new QToolButton;
    m_lineColorToolButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_lineColorToolButton->setMenu(buildColorMenu(&MathTool::lineColorChanged, Qt::black));
    m_lineAction = m_lineColorToolButton->menu()->defaultAction();
    m_lineColorToolButton->setIcon(createColorToolButtonIcon(img("linecolor.png"), Qt::black));
    connect(m_lineColorToolButton, &QToolButton::clicked, this, &MathTool::lineButtonTriggered);

    m_textToolBar = addToolBar(tk("Tk:Evrin-Viewer:MENU_FONT"));
    m_textToolBar->addWidget(m_fontCombo);
    m_textToolBar->addWidget(m_fontSizeCombo);
    m_textToolBar->addAction(m_boldAction);
    m_textToolBar->addAction(m_italicAction);
    m_textToolBar->addAction(m_underlineAction);

    m_colorToolBar = addToolBar(tk("Tk:Evrin-Viewer:MENU_COLOR"));
    m_colorToolBar->addWidget(m_fontColorToolButton);
    m_colorToolBar->addWidget(m_fillColorToolButton);
    m_colorToolBar->addWidget(m_lineColorToolButton);

    auto *gridButton = new QToolButton;
    gridButton->setCheckable(true);
    gridButton->setChecked(false);
    gridButton->setIcon(QIcon(img("gridIcon.png")));
    connect(gridButton, &QToolButton::toggled, this, &MathTool::setBackground);

    auto *pointerButton = new QToolButton;
    pointerButton->setCheckable(true);
    pointerButton->setChecked(true);
    pointerButton->setIcon(QIcon(img("pointer.png")));
    auto *linePointerButton = new QToolButton;
    linePointerButton->setCheckable(true);
    linePointerButton->setIcon(QIcon(img("linepointer.png")));

    // The ids are DiagramScene::Mode values, which pointerGroupClicked passes on as they are. The
    // group is exclusive, so one of the two is always checked.
    m_pointerTypeGroup = new QButtonGroup(this);
    m_pointerTypeGroup->addButton(pointerButton, DiagramScene::PointerMode);
    m_pointerTypeGroup->addButton(linePointerButton, DiagramScene::LinePointerMode);
    connect(m_pointerTypeGroup, &QButtonGroup::idClicked, this, &MathTool::pointerGroupClicked);

    m_sceneScaleCombo = new QComboBox;
    m_sceneScaleCombo->addItems({tr("50%"), tr("75%"), tr("100%"), tr("125%"), tr("150%")});
    // Index 2 is 100%, which matches the view's starting transform.
    m_sceneScaleCombo->setCurrentIndex(2);
    connect(m_sceneScaleCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int) { sceneScaleChanged(m_sceneScaleCombo->currentText()); });

    m_pointerToolbar = addToolBar(tk("Tk:Evrin-Viewer:MENU_POINTER"));
    m_pointerToolbar->addWidget(gridButton);
    m_pointerToolbar->addWidget(pointerButton);
    m_pointerToolbar->addWidget(linePointerButton);
    m_pointerToolbar->addWidget(m_sceneScaleCombo);
}

QMenu *MathTool::buildColorMenu(void (MathTool::*slot)(), const QColor &defaultColor)
{
    struct Entry
    {
        const char *key;
        Qt::GlobalColor color;
    };
    const Entry entries[] = {
        {"Tk:Evrin-Viewer:MATH_TOOL_COLOR_BLACK", Qt::black},
        {"Tk:Evrin-Viewer:MATH_TOOL_COLOR_WHITE", Qt::white},
        {"Tk:Evrin-Viewer:MATH_TOOL_COLOR_RED", Qt::red},
        {"Tk:Evrin-Viewer:MATH_TOOL_COLOR_BLUE", Qt::blue},
        {"Tk:Evrin-Viewer:MATH_TOOL_COLOR_YELLOW", Qt::yellow},
    };
    auto *colorMenu = new QMenu(this);
    for (const Entry &entry : entries) {
        auto *action = new QAction(tk(entry.key), this);
        action->setData(QColor(entry.color));
        action->setIcon(createColorIcon(entry.color));
        // All entries share one slot; that slot tells them apart by sender() and reads the colour
        // from the action's data.
        connect(action, &QAction::triggered, this, slot);
        colorMenu->addAction(action);
        if (QColor(entry.color) == defaultColor)
            colorMenu->setDefaultAction(action);
    }
    return colorMenu;
}

QIcon MathTool::createColorIcon(const QColor &color)
{
    // Every pixel is painted by fillRect, so the pixmap's unset contents never show.
    QPixmap pixmap(20, 20);
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRect(0, 0, 20, 20), color);
    return QIcon(pixmap);
}

QIcon MathTool::createColorToolButtonIcon(const QString &imageFile, const QColor &color)
{
    // The upper 60 rows show the 42x42 corner of the image stretched to 50x60, and the band below
    // row 60 shows the colour.
    QPixmap pixmap(50, 80);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QPixmap image(imageFile);
    const QRect target(0, 0, 50, 60);
    const QRect source(0, 0, 42, 42);
    painter.fillRect(QRect(0, 60, 50, 80), color);
    painter.drawPixmap(target, image, source);
    return QIcon(pixmap);
}

// ---------------------------------------------------------------------------
// Help

void MathTool::help()
{
    // The shipped manual, at its math-tool section.
    const QString path = m_applicationPath + QStringLiteral("/help/") + ProgramLanguage(m_settings).manualFileName();
    // A missing manual or no viewer for it: nothing is reported.
    if (!QFileInfo(path).isFile())
        return;
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(QStringLiteral("MathTool"));
    platform::urlOpener().open(url);
}

// ---------------------------------------------------------------------------
// Workspace files

void MathTool::showError(const char *key)
{
    // The title and the message are both looked up by key.
    QMessageBox::critical(this, tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk(key), QMessageBox::Ok);
}

bool MathTool::writeWorkspace(const QString &path, QString *error) const
{
    // When the write fails, *error carries the reason, which saveWorkspace shows under its
    // message.
    return store::replaceUsersFile(path, workspaceBytes(*m_scene), error);
}

// Example: "a.MATHVIEWER" becomes "a.mathViewer", "a" becomes "a.mathViewer", and an empty name
// stays empty.
QString workspaceFileName(const QString &chosen)
{
    if (chosen.isEmpty())
        return chosen;
    // Open lists "*.mathViewer" only, and on this system in that case.
    const QString suffix = QStringLiteral(".mathViewer");
    if (chosen.endsWith(suffix, Qt::CaseInsensitive))
        return chosen.left(chosen.size() - suffix.size()) + suffix;
    return chosen + suffix;
}

void MathTool::saveWorkspace()
{
    const QString filter = tk("Tk:Evrin-Viewer:MATH_TOOL_MATH_PROJECT");
    QFileDialog dialog(this, tk("Tk:Evrin-Viewer:MENU_SAVE") + QLatin1Char(' ') + filter,
                       platform::nativePath(m_savePath), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without it gets it, so that Open lists the file.
    dialog.setDefaultSuffix(QStringLiteral("mathViewer"));
    // A cancelled dialog, or one with no selection, changes nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = dialog.selectedFiles().constFirst();
    const QString path = workspaceFileName(chosen);
    if (path.isEmpty())
        return;
    // The dialog asked about the name it returned; one that got its suffix
    // here names another file, asked about the same way.
    if (path != chosen && QFileInfo::exists(path)
        && QMessageBox::warning(this, tk("Tk:Evrin-Viewer:MENU_SAVE"),
                                QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                                    .arg(QDir::toNativeSeparators(path)),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;
    QString why;
    if (!writeWorkspace(path, &why)) {
        QMessageBox::critical(this, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                              tk("Tk:Evrin-Viewer:MATH_TOOL_ERROR_CREATE_PROJECT") + QLatin1Char('\n') + why,
                              QMessageBox::Ok);
        return;
    }
    // m_savePath is set only after a successful write, and the next save dialog opens there.
    m_savePath = path;
}

void MathTool::openWorkspace()
{
    const QString filter = tk("Tk:Evrin-Viewer:MATH_TOOL_MATH_PROJECT");
    const QString path = QFileDialog::getOpenFileName(this, tk("Tk:Evrin-Viewer:MENU_OPEN") + QLatin1Char(' ') + filter,
                                                      platform::nativePath(m_openPath), filter);
    if (path.isEmpty())
        return;
    // The open path is kept even if the file then fails to load.
    m_openPath = path;
    loadWorkspace(path);
}

bool MathTool::loadWorkspace(const QString &path)
{
    // Checked before anything is cleared: a wrong file must not cost the diagram.
    auto parser = std::make_unique<MathWorkspaceParser>(path);
    if (!parser->checkHeader()) {
        showError("Tk:Evrin-Viewer:MATH_TOOL_ERROR_CREATE_PROJECT");
        return false;
    }
    // From here the load always goes ahead; records that cannot make an item are skipped one by
    // one.
    parser->parseSections();

    // The settings panel is emptied before the blocks it might show are deleted with the diagram.
    resetSettingsPanel();
    m_scene->clearDiagram();
    // clearDiagram leaves the output flag alone, so it is reset here; otherwise the file's output
    // block would be refused.
    m_scene->setOutputPlaced(false);
    delete m_workspaceParser;
    // The previous parser is replaced only once the new file has passed its header check.
    m_workspaceParser = parser.release();

    for (int i = 0; i < m_workspaceParser->textCount(); ++i)
        m_scene->createTextFromRecord(m_workspaceParser->text(i));
    for (int i = 0; i < m_workspaceParser->blockCount(); ++i)
        m_scene->createBlockFromRecord(m_workspaceParser->block(i));
    // Arrows come last because they find their blocks by position among the blocks already
    // created.
    for (int i = 0; i < m_workspaceParser->arrowCount(); ++i)
        m_scene->createArrowFromRecord(m_workspaceParser->arrow(i));
    // A loaded diagram may lie anywhere on the large scene: show it.
    if (!m_scene->items().isEmpty())
        m_view->centerOn(m_scene->itemsBoundingRect().center());
    return true;
}

// Example: with base folder B and language xx, the result is B/Examples/xx/Power.mathViewer.
QString MathTool::examplePath(const QString &fileName) const
{
    const QString base = m_settings ? m_settings->baseFolder() : m_applicationPath;
    QString language = m_settings ? m_settings->value(QStringLiteral("Language")) : QString();
    // A language that is no plain folder name finds no example, like a missing file.
    if (!isPlainFolderName(language))
        language = QStringLiteral("-");
    return platform::joinPath(base, QStringLiteral("Examples/") + language + QLatin1Char('/') + fileName);
}

void MathTool::exampleMenuClicked()
{
    const auto *action = qobject_cast<QAction *>(sender());
    const QString file = action ? action->data().toString() : QString();
    // Without an action as sender, or without a file name in its data, the Amplify example is
    // loaded.
    loadWorkspace(examplePath(file.isEmpty() ? QStringLiteral("Amplify.mathViewer") : file));
}

// ---------------------------------------------------------------------------
// Editing

void MathTool::bringToFront()
{
    m_scene->bringToFront();
}

void MathTool::sendToBack()
{
    m_scene->sendToBack();
}

void MathTool::buttonGroupClicked(int id)
{
    // Unchecking every other button makes the group act as exclusive, while the clicked button can
    // still be unchecked.
    for (QAbstractButton *button : m_buttonGroup->buttons()) {
        if (m_buttonGroup->id(button) != id)
            button->setChecked(false);
    }
    // Id 13 is the text cell; every other id is a block kind, which setItemType checks.
    if (id == 13) {
        m_scene->setMode(DiagramScene::PlaceTextMode);
    } else {
        m_scene->setItemType(static_cast<calc::Kind>(id));
        m_scene->setMode(DiagramScene::PlaceBlockMode);
    }
}

void MathTool::pointerGroupClicked(int)
{
    // The checked id is used rather than the clicked one; both are Mode values.
    m_scene->setMode(static_cast<DiagramScene::Mode>(m_pointerTypeGroup->checkedId()));
}

void MathTool::itemInserted(DiagramItem *item)
{
    // After each placement the tool goes back to pointer mode and the kind's button is unchecked,
    // so one press makes one block.
    m_pointerTypeGroup->button(DiagramScene::PointerMode)->setChecked(true);
    m_scene->setMode(static_cast<DiagramScene::Mode>(m_pointerTypeGroup->checkedId()));
    if (QAbstractButton *button = m_buttonGroup->button(item->diagramType()))
        button->setChecked(false);
    // Every placement renumbers all blocks, not only the new one.
    renumberBlockCaptions();
}

void MathTool::textInserted(QGraphicsTextItem *)
{
    m_buttonGroup->button(13)->setChecked(false);
    m_scene->setMode(static_cast<DiagramScene::Mode>(m_pointerTypeGroup->checkedId()));
}

// Reached when a second output is pressed: the tool leaves block mode so the next press does not
// try again.
void MathTool::outputExists()
{
    showError("Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_22");
    m_pointerTypeGroup->button(DiagramScene::PointerMode)->setChecked(true);
    m_scene->setMode(static_cast<DiagramScene::Mode>(m_pointerTypeGroup->checkedId()));
    m_buttonGroup->button(calc::Output)->setChecked(false);
}

void MathTool::deleteItem()
{
    // Selected arrows go first. A selected block deleted before them would free them through
    // removeArrows, and this loop would then use freed arrows. The second selectedItems() no
    // longer lists them.
    for (QGraphicsItem *item : m_scene->selectedItems()) {
        if (item->type() == Arrow::Type) {
            auto *arrow = static_cast<Arrow *>(item);
            m_scene->removeItem(arrow);
            arrow->startItem()->removeArrow(arrow);
            arrow->endItem()->removeArrow(arrow);
            delete arrow;
        }
    }
    for (QGraphicsItem *item : m_scene->selectedItems()) {
        if (item->type() == DiagramTextItem::Type) {
            m_scene->deleteTextItem(static_cast<DiagramTextItem *>(item));
            continue;
        }
        if (item->type() == DiagramItem::Type) {
            auto *block = static_cast<DiagramItem *>(item);
            // Also frees the block's unselected arrows, taking each one out of its other block.
            block->removeArrows();
            if (block->diagramType() == calc::Output)
                m_scene->setOutputPlaced(false);
            if (block == m_currentBlock)
                resetSettingsPanel();
        }
        // Items of any other type are removed and deleted directly.
        m_scene->removeItem(item);
        delete item;
    }
    renumberBlockCaptions();
}

// items() lists the topmost item first, so walking backwards numbers blocks from the bottom of the
// stack up. A block brought to the front therefore takes its kind's last number. Example: two Sum
// blocks get 1 and 2. Kinds outside AmpHour to Constant keep their captions.
void MathTool::renumberBlockCaptions()
{
    // One counter per captioned kind, each starting at 1.
    int counters[10];
    std::fill(std::begin(counters), std::end(counters), 1);
    const QList<QGraphicsItem *> all = m_scene->items();
    for (int i = all.size() - 1; i >= 0; --i) {
        if (all.at(i)->type() != DiagramItem::Type)
            continue;
        auto *block = static_cast<DiagramItem *>(all.at(i));
        const int kind = block->diagramType();
        if (kind < calc::AmpHour || kind > calc::Constant)
            continue;
        const CaptionParts &parts = kCaptionParts[kind - 1];
        block->setDescription(QLatin1String(parts.prefix) + QString::number(counters[kind - 1]++)
                              + QLatin1String(parts.suffix));
    }
}

void MathTool::setBackground(bool grid)
{
    // Either image is used as a tiled background brush.
    m_scene->setBackgroundBrush(QBrush(QPixmap(grid ? img("grid.png") : img("null.png"))));
    m_scene->update();
    m_view->update();
}

void MathTool::sceneScaleChanged(const QString &scale)
{
    // Example: "125%" gives the text left of the sign, 125, so the factor is 1.25. Without the
    // sign, left(-1) keeps the whole text; a text that does not parse gives 0 and is refused.
    const double factor = scale.left(scale.indexOf(tr("%"))).toDouble() / 100.0;
    if (!(factor > 0))
        return;
    // The old translation is kept and the scale replaces the old one instead of multiplying it.
    const QTransform old = m_view->transform();
    m_view->resetTransform();
    m_view->translate(old.dx(), old.dy());
    m_view->scale(factor, factor);
}

void MathTool::itemSelected(QGraphicsItem *item)
{
    if (!item || item->type() != DiagramTextItem::Type)
        return;
    // Fills the font controls from the selected text. setCurrentFont can emit currentFontChanged,
    // which applies that family to every selected text. setEditText and setChecked do not apply
    // anything, since they emit neither currentIndexChanged nor triggered.
    const QFont font = static_cast<DiagramTextItem *>(item)->font();
    m_fontCombo->setCurrentFont(font);
    m_fontSizeCombo->setEditText(QString::number(font.pointSize()));
    m_boldAction->setChecked(font.weight() == QFont::Bold);
    // Any style other than normal, oblique included, shows as italic.
    m_italicAction->setChecked(font.style() != QFont::StyleNormal);
    m_underlineAction->setChecked(font.underline());
}

template <typename Change> void MathTool::changeSelectedTextFonts(Change change)
{
    // Only free texts are changed; other selected items are skipped.
    for (QGraphicsItem *item : m_scene->selectedItems()) {
        if (item->type() != DiagramTextItem::Type)
            continue;
        auto *text = static_cast<DiagramTextItem *>(item);
        QFont font = text->font();
        change(font);
        text->setFont(font);
    }
}

void MathTool::currentFontChanged(const QFont &)
{
    const QString family = m_fontCombo->currentFont().family();
    changeSelectedTextFonts([&](QFont &font) { font.setFamily(family); });
}

void MathTool::fontSizeChanged(const QString &)
{
    double typed = 0.0;
    // When take refuses the typed text, no font changes.
    if (!numberfield::take(m_fontSizeCombo->lineEdit(), fontSizeField(), &typed, this))
        return;
    // The field allows whole numbers only, so this conversion drops nothing.
    const int size = int(typed);
    changeSelectedTextFonts([&](QFont &font) { font.setPointSize(size); });
}

void MathTool::handleBoldChange()
{
    const bool bold = m_boldAction->isChecked();
    changeSelectedTextFonts([&](QFont &font) { font.setWeight(bold ? QFont::Bold : QFont::Normal); });
}

void MathTool::handleItalicChange()
{
    const bool italic = m_italicAction->isChecked();
    changeSelectedTextFonts([&](QFont &font) { font.setStyle(italic ? QFont::StyleItalic : QFont::StyleNormal); });
}

void MathTool::handleUnderlineChange()
{
    const bool underline = m_underlineAction->isChecked();
    changeSelectedTextFonts([&](QFont &font) { font.setUnderline(underline); });
}

void MathTool::textColorChanged()
{
    // sender() is one of the colour actions; its colour becomes the button's colour and is applied
    // to the selection at once.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    m_textAction = action;
    m_fontColorToolButton->setIcon(
        createColorToolButtonIcon(img("textpointer.png"), qvariant_cast<QColor>(m_textAction->data())));
    textButtonTriggered();
}

void MathTool::itemColorChanged()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    m_fillAction = action;
    m_fillColorToolButton->setIcon(
        createColorToolButtonIcon(img("floodfill.png"), qvariant_cast<QColor>(m_fillAction->data())));
    fillButtonTriggered();
}

void MathTool::lineColorChanged()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    m_lineAction = action;
    m_lineColorToolButton->setIcon(
        createColorToolButtonIcon(img("linecolor.png"), qvariant_cast<QColor>(m_lineAction->data())));
    lineButtonTriggered();
}

void MathTool::textButtonTriggered()
{
    // Sets the colour for new texts and recolours the texts that are selected.
    m_scene->setTextColor(qvariant_cast<QColor>(m_textAction->data()));
}

void MathTool::fillButtonTriggered()
{
    // Sets the fill for new blocks and refills the blocks that are selected.
    m_scene->setItemColor(qvariant_cast<QColor>(m_fillAction->data()));
}

void MathTool::lineButtonTriggered()
{
    // Sets the colour for new arrows and recolours the arrows that are selected.
    m_scene->setLineColor(qvariant_cast<QColor>(m_lineAction->data()));
}
