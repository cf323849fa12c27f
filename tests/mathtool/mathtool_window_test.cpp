/*
 * Drives the math tool window through its own widgets and checks what the user sees. It covers
 * block placement and per-kind numbering, deleting blocks and links, the modes of the pointer and
 * block button groups, zoom, the text and colour tools, window geometry read from and written to
 * the settings file, help lookup by language, and the actions with their shortcuts. Each test
 * builds a fresh MathToolFolder and a MathTool on its settings and path. MathToolProbe reaches the
 * window's inner widgets and actions. Scene input goes through the placeBlock, sceneDrag and
 * sceneClick helpers.
 */
#include "mathtool_fixture.h"

#include "platform/urlopener.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

namespace {

// Gives the descriptions of all blocks of one diagram kind, in the order they were placed.
QStringList descriptions(MathTool &tool, int kind)
{
    QStringList result;
    // itemsOfType lists the latest placed item first; the text test below relies on the same order
    // when it takes texts[1] as the first text.
    const QList<DiagramItem *> blocks = itemsOfType<DiagramItem>(*tool.scene());
    // Walking backwards therefore yields placement order, which the expected lists at the call
    // sites follow.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        if ((*it)->diagramType() == kind)
            result.append((*it)->description());
    }
    return result;
}

} // namespace

// Each kind keeps its own counter. The three AmpHour blocks read Ah1 to Ah3 and the Products O1
// and O2, while the Constant starts again at O1. An Input carries no formula text.
TEST(MathToolWindow, BlocksAreNumberedPerKindAfterInsertsAndDeletes)
{
    MathToolFolder folder;
    MathTool tool(folder.settings.get(), folder.path());
    DiagramItem *first = placeBlock(tool, calc::AmpHour, {300, 300});
    DiagramItem *second = placeBlock(tool, calc::AmpHour, {600, 300});
    placeBlock(tool, calc::AmpHour, {900, 300});
    DiagramItem *product = placeBlock(tool, calc::Product, {300, 700});
    placeBlock(tool, calc::Product, {600, 700});
    DiagramItem *constant = placeBlock(tool, calc::Constant, {900, 700});
    DiagramItem *input = placeBlock(tool, calc::Input, {300, 1100});
    // placeBlock gives null when the window refuses a block, as the single-output test shows, so
    // this guards the dereferences below.
    ASSERT_TRUE(first && second && product && constant && input);

    EXPECT_EQ(descriptions(tool, calc::AmpHour),
              (QStringList{"      Ah1=I*t      ", "      Ah2=I*t      ", "      Ah3=I*t      "}));
    EXPECT_EQ(descriptions(tool, calc::Product), (QStringList{" O1(x)=G(x)*H(x)  ", " O2(x)=G(x)*H(x)  "}));
    EXPECT_EQ(constant->description(), QStringLiteral("      O1(x)=k      "));
    EXPECT_EQ(input->description(), QString());
    // Placing a block leaves the scene in PointerMode with no block button still checked.
    EXPECT_EQ(tool.scene()->mode(), DiagramScene::PointerMode);
    for (QAbstractButton *b : MathToolProbe::blockButtons(tool)->buttons())
        EXPECT_FALSE(b->isChecked());

    // A link between two blocks is deleted alone; the numbers stay.
    tool.scene()->setMode(DiagramScene::LinePointerMode);
    // In LinePointerMode, a drag from one block's grip to another's makes exactly one Arrow.
    sceneDrag(*tool.scene(), blockGrip(input), blockGrip(first));
    ASSERT_EQ(itemsOfType<Arrow>(*tool.scene()).size(), 1);
    // Clearing the selection first makes the arrow the only selected item, so the delete action
    // cannot take a block with it.
    tool.scene()->clearSelection();
    itemsOfType<Arrow>(*tool.scene()).first()->setSelected(true);
    MathToolProbe::deleteAction(tool)->trigger();
    EXPECT_TRUE(itemsOfType<Arrow>(*tool.scene()).isEmpty());
    // The deleted arrow is also gone from the arrow lists of both blocks it joined.
    EXPECT_TRUE(first->arrows().isEmpty());
    EXPECT_TRUE(input->arrows().isEmpty());
    EXPECT_EQ(descriptions(tool, calc::AmpHour).size(), 3);

    // The new link ends on the block about to be deleted, so the link check after the delete means
    // something.
    sceneDrag(*tool.scene(), blockGrip(input), blockGrip(second));
    tool.scene()->clearSelection();
    second->setSelected(true);
    MathToolProbe::deleteAction(tool)->trigger();
    // The former Ah3 now reads Ah2, so deleting a block renumbers the rest of its kind, unlike
    // deleting a link.
    EXPECT_EQ(descriptions(tool, calc::AmpHour),
              (QStringList{"      Ah1=I*t      ", "      Ah2=I*t      "}));
    EXPECT_TRUE(input->arrows().isEmpty()) << "deleting a block deletes its links";
    EXPECT_TRUE(itemsOfType<Arrow>(*tool.scene()).isEmpty());

    tool.scene()->clearSelection();
    MathToolProbe::deleteAction(tool)->trigger();
    // Seven blocks were placed and one was deleted, so six remain.
    EXPECT_EQ(itemsOfType<DiagramItem>(*tool.scene()).size(), 6) << "nothing selected deletes nothing";
}

// The diagram allows one Output block at a time.
TEST(MathToolWindow, SecondOutputIsRefusedUntilTheFirstIsDeleted)
{
    MathToolFolder folder;
    MathTool tool(folder.settings.get(), folder.path());
    // MessageBoxCloser collects the text of each message box shown, so the refusal can be checked
    // by its key.
    MessageBoxCloser boxes;
    DiagramItem *output = placeBlock(tool, calc::Output, {400, 400});
    ASSERT_TRUE(output);
    // A refused placement gives null, shows error 22 once, returns to PointerMode and unchecks the
    // Output button.
    EXPECT_FALSE(placeBlock(tool, calc::Output, {800, 400}));
    EXPECT_EQ(boxes.seen, QStringList{QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_22")});
    EXPECT_EQ(tool.scene()->mode(), DiagramScene::PointerMode);
    EXPECT_FALSE(MathToolProbe::blockButtons(tool)->button(calc::Output)->isChecked());

    output->setSelected(true);
    MathToolProbe::deleteAction(tool)->trigger();
    EXPECT_TRUE(placeBlock(tool, calc::Output, {800, 400}));
    // The accepted placement adds no further box.
    EXPECT_EQ(boxes.seen.size(), 1);
}

// Placing a text returns to whichever pointer-group mode was checked before. Placing a block
// always returns to PointerMode.
TEST(MathToolWindow, TextPlacementReturnsToThePointerGroupsMode)
{
    MathToolFolder folder;
    MathTool tool(folder.settings.get(), folder.path());
    QButtonGroup *pointers = MathToolProbe::pointerButtons(tool);
    pointers->button(DiagramScene::LinePointerMode)->click();
    EXPECT_EQ(tool.scene()->mode(), DiagramScene::LinePointerMode);

    // The block group's button with id 13 enters PlaceTextMode, as the next check shows.
    MathToolProbe::blockButtons(tool)->button(13)->click();
    EXPECT_EQ(tool.scene()->mode(), DiagramScene::PlaceTextMode);
    sceneClick(*tool.scene(), {200, 200});
    EXPECT_EQ(tool.scene()->mode(), DiagramScene::LinePointerMode);
    EXPECT_TRUE(pointers->button(DiagramScene::LinePointerMode)->isChecked());
    EXPECT_FALSE(MathToolProbe::blockButtons(tool)->button(13)->isChecked());

    placeBlock(tool, calc::Mean, {600, 600});
    EXPECT_EQ(tool.scene()->mode(), DiagramScene::PointerMode);
    EXPECT_TRUE(pointers->button(DiagramScene::PointerMode)->isChecked());
}

// Each zoom choice sets the scale directly rather than multiplying the current one. After 1.5,
// choosing the next entry gives 0.75, not 1.5 × 0.75 = 1.125, in both axes.
TEST(MathToolWindow, ZoomIsAbsolute)
{
    MathToolFolder folder;
    MathTool tool(folder.settings.get(), folder.path());
    QComboBox *zoom = MathToolProbe::zoomBox(tool);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("100%"));
    zoom->setCurrentIndex(4);
    EXPECT_DOUBLE_EQ(tool.view()->transform().m11(), 1.5);
    zoom->setCurrentIndex(1);
    EXPECT_DOUBLE_EQ(tool.view()->transform().m11(), 0.75);
    EXPECT_DOUBLE_EQ(tool.view()->transform().m22(), 0.75);
}

TEST(MathToolWindow, TextToolsShowAndChangeTheSelectedTexts)
{
    MathToolFolder folder;
    MathTool tool(folder.settings.get(), folder.path());
    DiagramScene &scene = *tool.scene();
    scene.setMode(DiagramScene::PlaceTextMode);
    sceneClick(scene, {100, 100});
    // Placing a text leaves PlaceTextMode, so the mode is set again for the second text.
    scene.setMode(DiagramScene::PlaceTextMode);
    sceneClick(scene, {100, 400});
    QList<DiagramTextItem *> texts = itemsOfType<DiagramTextItem>(scene);
    ASSERT_EQ(texts.size(), 2);
    // Newest first, so texts[1] is the text placed first.
    DiagramTextItem *one = texts[1];
    DiagramTextItem *two = texts[0];
    one->setPlainText(QStringLiteral("one"));
    two->setPlainText(QStringLiteral("two"));

    QFont boldFont = one->font();
    boldFont.setPointSize(12);
    boldFont.setWeight(QFont::Bold);
    one->setFont(boldFont);
    scene.clearSelection();
    one->setSelected(true);
    // Selecting a text loads its font into the tools: size box "12" and bold checked.
    EXPECT_EQ(MathToolProbe::fontSizeBox(tool)->currentText(), QStringLiteral("12"));
    EXPECT_TRUE(MathToolProbe::bold(tool)->isChecked());
    EXPECT_FALSE(MathToolProbe::italic(tool)->isChecked());

    // Each action toggles its style on the selected text. Bold, on before, becomes Normal.
    MathToolProbe::italic(tool)->trigger();
    EXPECT_EQ(one->font().style(), QFont::StyleItalic);
    MathToolProbe::underline(tool)->trigger();
    EXPECT_TRUE(one->font().underline());
    MathToolProbe::bold(tool)->trigger();
    EXPECT_EQ(one->font().weight(), QFont::Normal);
    MathToolProbe::fontSizeBox(tool)->setCurrentIndex(MathToolProbe::fontSizeBox(tool)->findText("20"));
    EXPECT_EQ(one->font().pointSize(), 20);
    // The second text is not selected and keeps its size.
    EXPECT_NE(two->font().pointSize(), 20) << "only selected texts change";

    // A second text of another family joins the selection: both take its family.
    const QStringList families = QFontDatabase().families();
    ASSERT_GE(families.size(), 2);
    QString otherFamily;
    for (const QString &f : families) {
        // Only a family that the font system resolves to itself, and that differs from the first
        // text's resolved family, makes a change that can be seen.
        if (QFontInfo(QFont(f)).family() == f && f != QFontInfo(one->font()).family()) {
            otherFamily = f;
            break;
        }
    }
    if (otherFamily.isEmpty())
        GTEST_SKIP() << "only one font family installed";
    QFont other = two->font();
    other.setFamily(otherFamily);
    two->setFont(other);
    // The first text stays selected, so the selection now holds both texts. The font box shows
    // their common family.
    two->setSelected(true);
    EXPECT_EQ(one->font().family(), two->font().family());
    EXPECT_EQ(MathToolProbe::fontBox(tool)->currentFont().family(), one->font().family());
}

TEST(MathToolWindow, FocusedEmptyTextIsDeletedOnce)
{
    MathToolFolder folder;
    MathTool tool(folder.settings.get(), folder.path());
    // The window is shown and made active so that the text can really take focus.
    tool.show();
    QApplication::setActiveWindow(&tool);
    DiagramScene &scene = *tool.scene();
    scene.setMode(DiagramScene::PlaceTextMode);
    sceneClick(scene, {100, 100});
    ASSERT_EQ(itemsOfType<DiagramTextItem>(scene).size(), 1);
    DiagramTextItem *text = itemsOfType<DiagramTextItem>(scene).first();
    // The delete action then hits a text that is being edited and is still empty.
    scene.setFocusItem(text);
    text->setSelected(true);
    EXPECT_TRUE(text->hasFocus());
    MathToolProbe::deleteAction(tool)->trigger();
    // Deletion is deferred, so posted DeferredDelete events are run before counting the items.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(itemsOfType<DiagramTextItem>(scene).isEmpty());

    // The same through a load that clears the diagram.
    scene.setMode(DiagramScene::PlaceTextMode);
    sceneClick(scene, {100, 100});
    scene.setFocusItem(itemsOfType<DiagramTextItem>(scene).first());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.mathViewer"));
    // A workspace of the header line and one blank line loads as an empty diagram. Loading must
    // also remove the focused text.
    testutil::writeFile(path, "Evrin-Viewer-MathTool\r\n\r\n");
    EXPECT_TRUE(tool.loadWorkspace(path));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(scene.items().isEmpty());
    tool.hide();
}

// The fill menu recolours the selected block. The line menu changes only the scene's line colour
// and leaves the block's fill as it was.
TEST(MathToolWindow, ColourMenusRecolourTheSelection)
{
    MathToolFolder folder;
    MathTool tool(folder.settings.get(), folder.path());
    DiagramItem *block = placeBlock(tool, calc::Mean, {300, 300});
    ASSERT_TRUE(block);
    EXPECT_EQ(block->brush().color(), QColor(Qt::white));
    block->setSelected(true);
    const QList<QAction *> fill = MathToolProbe::fillButton(tool)->menu()->actions();
    ASSERT_EQ(fill.size(), 5);
    // Of the five fill actions, the second is the menu's default; the third gives red.
    EXPECT_EQ(MathToolProbe::fillButton(tool)->menu()->defaultAction(), fill[1]);
    fill[2]->trigger();
    EXPECT_EQ(block->brush().color(), QColor(Qt::red));
    MathToolProbe::lineButton(tool)->menu()->actions()[3]->trigger();
    EXPECT_EQ(tool.scene()->lineColor(), QColor(Qt::blue));
    EXPECT_EQ(block->brush().color(), QColor(Qt::red));
}

// A stored geometry is applied as it stands. A missing, zero or unreadable one centres the window
// on the primary screen's available area.
TEST(MathToolWindow, GeometryComesFromTheSettingsOrIsCentred)
{
    {
        MathToolFolder folder("MathToolWinX=0\nMathToolWinY=0\nMathToolWinW=800\nMathToolWinH=600\n");
        MathTool tool(folder.settings.get(), folder.path());
        EXPECT_EQ(tool.geometry(), QRect(0, 0, 800, 600));
    }
    {
        MathToolFolder folder("MathToolWinX=-5000\nMathToolWinY=9000\nMathToolWinW=640\nMathToolWinH=480\n");
        MathTool tool(folder.settings.get(), folder.path());
        EXPECT_EQ(tool.geometry(), QRect(-5000, 9000, 640, 480)) << "applied unchanged, even off the screen";
    }
    for (const char *ini : {"", "MathToolWinX=0\nMathToolWinY=0\nMathToolWinW=0\nMathToolWinH=0\n",
                            "MathToolWinX=a\nMathToolWinY=\nMathToolWinW=x1\nMathToolWinH=0\n"}) {
        SCOPED_TRACE(ini);
        MathToolFolder folder(ini);
        // A window without settings shows the default size that the centring uses.
        MathTool probeSize(nullptr, QString());
        const QSize size = probeSize.geometry().size();
        MathTool tool(folder.settings.get(), folder.path());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Half the window is taken from the screen's centre. For instance, a 1920×1040 area at 0,0
        // and a 1000×700 window give a top-left of (460, 170).
        EXPECT_EQ(tool.geometry().topLeft(), QPoint(screen.x() + screen.width() / 2 - size.width() / 2,
                                                     screen.y() + screen.height() / 2 - size.height() / 2));
    }
}

TEST(MathToolWindow, FirstOpeningShowsEveryTool)
{
    MathToolFolder folder;
    MathTool tool(folder.settings.get(), folder.path());
    tool.show();
    // Waits up to 60 seconds for the window to be exposed, so that sizes and visibility are final.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool, 60000));
    // As wide as the screen lets it be; where one row of tools does not fit, two.
    EXPECT_GT(tool.width(), 640);
    // A tool folded into a tool bar's overflow is hidden in the bar.
    int tools = 0;
    for (QToolBar *bar : tool.findChildren<QToolBar *>()) {
        for (QAction *action : bar->actions()) {
            QWidget *widget = bar->widgetForAction(action);
            // Separators and actions without a widget are not tools and are skipped.
            if (!widget || action->isSeparator())
                continue;
            ++tools;
            // A widget folded into the bar's overflow is not visible, so this finds a tool the
            // user cannot reach.
            EXPECT_TRUE(widget->isVisible()) << bar->windowTitle().toStdString() << " "
                                             << action->text().toStdString();
        }
    }
    // At least 15 tools are counted, so an empty or missing bar cannot pass.
    EXPECT_GE(tools, 15);
    // The arrow tool: the only way to connect blocks.
    QAbstractButton *arrow = MathToolProbe::pointerButtons(tool)->button(DiagramScene::LinePointerMode);
    ASSERT_TRUE(arrow);
    EXPECT_TRUE(arrow->isVisible());
}

TEST(MathToolWindow, WindowSettingsAreWrittenAlsoWhereTheFileLacksTheKeys)
{
    MathToolFolder folder("Language=ENG\nMathToolWinX=0\nMathToolWinY=0\nMathToolWinW=0\nMathToolWinH=0\n"
                          "MathToolSavePath=C:\\\nMathToolOpenPath=C:\\\n");
    {
        MathTool tool(folder.settings.get(), folder.path());
        // The save path is read from the file as given, trailing backslash included.
        EXPECT_EQ(tool.savePath(), QStringLiteral("C:\\"));
        tool.show();
        tool.setGeometry(10, 20, 1000, 700); // not below the tool bars' minimum width
        // saveWindowSettings writes the current geometry into the settings file under
        // Ini/EvrinViewer.ini.
        tool.saveWindowSettings();
    }
    const QByteArray ini = testutil::readFile(folder.path() + QStringLiteral("/Ini/EvrinViewer.ini"));
    for (const char *line : {"MathToolWinX=10", "MathToolWinY=20", "MathToolWinW=1000", "MathToolWinH=700"})
        EXPECT_TRUE(ini.contains(line)) << line << "\n" << ini.constData();

    // A file without the keys gets them: a changed setting is never lost.
    MathToolFolder bare("Language=ENG\n");
    // The file here has only the Language key, so all four window keys must be added.
    MathTool tool(bare.settings.get(), bare.path());
    tool.show();
    tool.setGeometry(10, 20, 1000, 700);
    tool.saveWindowSettings();
    const QByteArray added = testutil::readFile(bare.path() + QStringLiteral("/Ini/EvrinViewer.ini"));
    for (const char *line : {"MathToolWinX=10", "MathToolWinY=20", "MathToolWinW=1000", "MathToolWinH=700"})
        EXPECT_TRUE(added.contains(line)) << line << "\n" << added.constData();
}

// A window the user never opened keeps the stored geometry: the exit must
// not write the centred default into the user's settings.
TEST(MathToolWindow, AWindowNeverShownLeavesTheStoredGeometry)
{
    MathToolFolder folder("Language=ENG\r\nMathToolWinX=0\r\nMathToolWinY=0\r\nMathToolWinW=0\r\nMathToolWinH=0\r\n"
                          "MathToolSavePath=C:\\\r\nMathToolOpenPath=C:\\\r\n");
    const QString ini = folder.path() + QStringLiteral("/Ini/EvrinViewer.ini");
    {
        MathTool tool(folder.settings.get(), folder.path());
        // The window centres itself, so writing its geometry back would replace the zeros and be
        // caught below.
        ASSERT_NE(tool.geometry().width(), 0) << "the centred default differs from the stored zeros";
        tool.saveWindowSettings();
    }
    const QByteArray kept = testutil::readFile(ini);
    // The "\r" pins each stored line with its CRLF ending, so a value such as 0 cannot be matched
    // by a longer one.
    for (const char *line : {"MathToolWinX=0\r", "MathToolWinY=0\r", "MathToolWinW=0\r", "MathToolWinH=0\r"})
        EXPECT_TRUE(kept.contains(line)) << line << "\n" << kept.constData();

    // Shown once, then hidden: the user's last geometry is kept.
    MathTool tool(folder.settings.get(), folder.path());
    tool.show();
    tool.setGeometry(30, 40, 1020, 710);
    // Saving after hide still writes the geometry the window had while shown.
    tool.hide();
    tool.saveWindowSettings();
    const QByteArray written = testutil::readFile(ini);
    for (const char *line : {"MathToolWinX=30", "MathToolWinY=40", "MathToolWinW=1020", "MathToolWinH=710"})
        EXPECT_TRUE(written.contains(line)) << line << "\n" << written.constData();
}

TEST(MathToolWindow, HelpOpensTheLanguagesFileWhenItExists)
{
    struct Case
    {
        const char *language;
        const char *file;
    };
    // Only the exact code GER selects the German manual; lower case, a trailing space or another
    // language all fall back to the English one.
    const Case cases[] = {{"GER", "Evrin-Viewer_Benutzerhandbuch_DE.htm"}, {"ger", "Evrin-Viewer_User_Manual_ENG.htm"},
                          {"GER ", "Evrin-Viewer_User_Manual_ENG.htm"}, {"PTB", "Evrin-Viewer_User_Manual_ENG.htm"}};
    // The manuals the build ships, with the section the window's help opens.
    const QString shipped = QStringLiteral(EVRIN_SOURCE_DIR "/dist/help/");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        MathToolFolder folder(QByteArray("Language=") + c.language + "\n");
        QDir(folder.path()).mkpath(QStringLiteral("help"));
        for (const char *f : {"Evrin-Viewer_Benutzerhandbuch_DE.htm", "Evrin-Viewer_User_Manual_ENG.htm"}) {
            const QByteArray manual = testutil::readFile(shipped + QLatin1String(f));
            EXPECT_TRUE(manual.contains("id=\"MathTool\"")) << f;
            testutil::writeFile(folder.path() + QStringLiteral("/help/") + QLatin1String(f), manual);
        }
        MathTool tool(folder.settings.get(), folder.path());
        platform::RecordingUrlOpener opener;
        // The recording opener stores URLs instead of opening them.
        platform::setUrlOpener(&opener);
        EXPECT_EQ(MathToolProbe::help(tool)->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
        MathToolProbe::help(tool)->trigger();
        // The opener lives only in this loop pass, so it is unset before it goes out of scope.
        platform::setUrlOpener(nullptr);
        ASSERT_EQ(opener.opened.size(), 1);
        QUrl expected = QUrl::fromLocalFile(folder.path() + QStringLiteral("/help/") + QLatin1String(c.file));
        expected.setFragment(QStringLiteral("MathTool"));
        EXPECT_EQ(opener.opened.first(), expected);
    }
    // No help directory exists here, so triggering help must open nothing.
    MathToolFolder empty("Language=GER\n");
    MathTool tool(empty.settings.get(), empty.path());
    platform::RecordingUrlOpener opener;
    platform::setUrlOpener(&opener);
    MathToolProbe::help(tool)->trigger();
    platform::setUrlOpener(nullptr);
    EXPECT_TRUE(opener.opened.isEmpty()) << "a missing help file opens nothing";
}

TEST(MathToolWindow, ActionsMenusAndShortcuts)
{
    MathToolFolder folder;
    MathTool tool(folder.settings.get(), folder.path());
    QStringList files;
    // Each example action holds its file name in its data.
    for (QAction *a : MathToolProbe::examplesMenu(tool)->actions())
        files.append(a->data().toString());
    EXPECT_EQ(files, (QStringList{"AmpHour.mathViewer", "Power.mathViewer", "Energy.mathViewer", "Mean.mathViewer",
                                  "RollingAverage.mathViewer", "EffectiveResult.mathViewer", "Amplify.mathViewer",
                                  "Reduce.mathViewer", "Invert.mathViewer", "Shift.mathViewer"}));
    EXPECT_EQ(MathToolProbe::examplesMenu(tool)->actions().last()->shortcut(), QKeySequence("Ctrl+Alt+7"));

    // Every shortcut of the window is unique, so none of them is ambiguous.
    QHash<QKeySequence, QString> seen;
    // Every key sequence of every action in the window may appear only once across all of them.
    for (QAction *a : tool.findChildren<QAction *>()) {
        for (const QKeySequence &k : a->shortcuts()) {
            EXPECT_FALSE(seen.contains(k)) << k.toString().toStdString() << ": " << a->text().toStdString()
                                           << " and " << seen.value(k).toStdString();
            seen.insert(k, a->text());
        }
    }
    EXPECT_EQ(MathToolProbe::bold(tool)->shortcut(), QKeySequence("Ctrl+B"));
    EXPECT_EQ(MathToolProbe::sendBack(tool)->shortcut(), QKeySequence("Ctrl+Shift+B"));
    // The grid icon must load from the resources, and every block button must have an icon.
    EXPECT_FALSE(QIcon(QStringLiteral(":/img/img/mathtool/grid.png")).isNull());
    for (QAbstractButton *b : MathToolProbe::blockButtons(tool)->buttons())
        EXPECT_FALSE(b->icon().isNull()) << MathToolProbe::blockButtons(tool)->id(b);
    EXPECT_EQ(tool.windowTitle(), QStringLiteral("Evrin-Viewer-MathTool"));
    // Building the window does not show it.
    EXPECT_FALSE(tool.isVisible());
}
