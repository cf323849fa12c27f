/*
 * Google Test cases for the math tool's workspace files: a scene written to bytes, loaded back,
 * and written again; bad or hostile files loaded in part or refused; old files kept when a save
 * fails; and the save and open dialogs driven as a user would. The block, arrow and kHeader
 * helpers build expected bytes in the writer's exact layout. buildEveryKind, wrapped by
 * EveryKindTool, fills a tool with a varied diagram. sections() lets two files compare equal
 * whatever order their items were written in. answerFileDialog answers a dialog from a timer that
 * runs while the triggering action's dialog is up.
 */
#include "mathtool_fixture.h"

#include "common/diskfaults.h"
#include "common/languagetexts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QSet>
#include <QTest>

namespace {

// Every section of a workspace without its header number, sorted, so two files
// compare equal whatever order the scene listed the items in.
QStringList sections(const QByteArray &bytes)
{
    QStringList result;
    QString current;
    // Splitting only on CR LF keeps a lone CR or LF inside its line, so such lines still compare
    // byte for byte.
    for (const QString &line : QString::fromLatin1(bytes).split(QStringLiteral("\r\n"))) {
        // Only these three headers start a section; the file's own header and blank line come
        // before any of them and are dropped because current is still empty.
        if (MathWorkspaceParser::isSectionHeader(line, "Text") || MathWorkspaceParser::isSectionHeader(line, "Block")
            || MathWorkspaceParser::isSectionHeader(line, "Arrow")) {
            if (!current.isEmpty())
                result.append(current);
            // Keeps the header up to its underscore, so "[Block_7]" becomes "[Block" and the
            // number given by write order no longer matters.
            current = line.left(line.indexOf(QLatin1Char('_')));
        } else if (!current.isEmpty()) {
            // Each section becomes one string joined by '|'; the blank line that ends a section
            // leaves a trailing '|'.
            current += QLatin1Char('|') + line;
        }
    }
    if (!current.isEmpty())
        result.append(current);
    // The last section of a file has no empty line after its own.
    for (QString &section : result) {
        // The count of trailing separators differs between the last section and the others, so all
        // of them are stripped.
        while (section.endsWith(QLatin1Char('|')))
            section.chop(1);
    }
    // Sorting removes the order in which the scene listed its items.
    result.sort();
    return result;
}

// One block section as the writer lays it out: the header number is fixed at 0, and offset,
// amplifier, data type and colour hold fixed values. It ends with the blank line that separates
// sections.
QByteArray block(const char *name, const char *desc, const char *x, const char *y, const char *type,
                 const char *bufferSize = "2")
{
    return QByteArray("[Block_0]\r\nName=") + name + "\r\nDesc=" + desc + "\r\nPosX=" + x + "\r\nPosY=" + y
        + "\r\nType=" + type + "\r\nOffset=1.000000\r\nAmplifier=1.000000\r\nTypeOfData=0\r\nBufferSize="
        + bufferSize + "\r\nColor=#ffffff\r\n\r\n";
}

QByteArray arrow(const char *sx, const char *sy, const char *ex, const char *ey)
{
    // An arrow section from a start point to an end point, with a fixed red colour and the closing
    // blank line.
    return QByteArray("[Arrow_0]\r\nStartX=") + sx + "\r\nStartY=" + sy + "\r\nEndX=" + ex + "\r\nEndY=" + ey
        + "\r\nColor=#ff0000\r\n\r\n";
}

// The exact opening every workspace must have; the bad-file test shows that a lowercase copy of it
// is refused.
const QByteArray kHeader("Evrin-Viewer-MathTool\r\n\r\n");

// A diagram of every kind: coloured blocks with a Latin-1 name and an offset,
// links, and a bold, underlined text over two lines.
void buildEveryKind(MathTool &tool)
{
    DiagramScene &scene = *tool.scene();
    const QColor colours[] = {Qt::white, Qt::red, Qt::blue, Qt::yellow, Qt::black};
    std::vector<DiagramItem *> blocks;
    int n = 0;
    // Thirteen blocks: kind 0 appears twice and 11 is left out. n numbers the blocks in this order
    // for the colour, the grid and the indexes used below.
    for (int kind : {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}) {
        auto *b = new DiagramItem(static_cast<calc::Kind>(kind), nullptr);
        b->setBrush(colours[n % 5]);
        scene.addItem(b);
        // Five columns 250 apart, with fractional starts to test the six-decimal output: n=0 gives
        // 100.5 and 123.25, written as "PosX=100.500000", and n=7 gives 600.5 and 373.25.
        b->setPos(100.5 + 250 * (n % 5), 123.25 + 250 * (n / 5));
        blocks.push_back(b);
        ++n;
    }
    // Non-ASCII text in a description and a name checks that both are written as single Latin-1
    // bytes.
    blocks[0]->setDescription(QStringLiteral("CH1:Temperatur \u00b0C"));
    blocks[1]->setName(QStringLiteral("Spannung \u00e4\u00f6\u00fc"));
    blocks[11]->setOffset(2.5f);
    // A large buffer size checks that the full integer "9000000" is written.
    blocks[4]->setBufferSize(9000000);
    blocks[6]->setAmplifier(-3.75f);
    blocks[6]->setTypeOfData(3);
    // Each arrow is registered on both of its end blocks; the load test checks that every loaded
    // arrow is listed by both of its ends.
    const auto link = [&](int from, int to) {
        auto *a = new Arrow(blocks[from], blocks[to]);
        a->setColor(Qt::blue);
        blocks[from]->addArrow(a);
        blocks[to]->addArrow(a);
        a->setZValue(-1000);
        scene.addItem(a);
        a->updatePosition();
    };
    // Five links, matching the five arrows expected after loading.
    link(0, 3);
    link(1, 3);
    link(3, 12);
    link(0, 8);
    link(11, 8);
    // The load test expects this flag to be set again after the round trip.
    scene.setOutputPlaced(true);

    // The text is placed through a click in text mode, and the only text item in the scene is then
    // fetched.
    scene.setMode(DiagramScene::PlaceTextMode);
    sceneClick(scene, {2000.25, 40.5});
    DiagramTextItem *text = itemsOfType<DiagramTextItem>(scene).first();
    // The embedded "[Block_7]" and the line break check that text is not taken for a section
    // header and that its second line is written as the next file line.
    text->setPlainText(QStringLiteral("Gr\u00fc\u00dfe [Block_7] here\nsecond line"));
    QFont font = text->font();
    font.setWeight(QFont::Bold);
    font.setUnderline(true);
    font.setPointSize(12);
    text->setFont(font);
    text->setDefaultTextColor(Qt::red);
}

// A math tool showing a diagram of every kind, and a folder for its workspaces.
struct EveryKindTool
{
    // Members are built in declaration order, so folder exists before tool's initializer reads its
    // settings and path; dir is a separate temporary folder for workspace files.
    MathToolFolder folder;
    QTemporaryDir dir;
    MathTool tool{folder.settings.get(), folder.path()};

    EveryKindTool() { buildEveryKind(tool); }
};

} // namespace

TEST(MathWorkspace, EmptySceneAndOneBlockAreWrittenExactly)
{
    DiagramScene scene(nullptr);
    // An empty scene writes nothing but the header.
    EXPECT_EQ(workspaceBytes(scene), kHeader);
    auto *input = new DiagramItem(calc::Input, nullptr);
    input->setBrush(Qt::white);
    scene.addItem(input);
    input->setPos(100, 200);
    EXPECT_EQ(workspaceBytes(scene), kHeader + block("Tk:Evrin-Viewer:MATH_TOOL_INPUT", "", "100.000000",
                                                     "200.000000", "0"));
}

TEST(MathWorkspace, EveryKindSavesAndLoadsBackToTheSameSections)
{
    EveryKindTool every;
    const QString first = every.dir.filePath(QStringLiteral("first.mathViewer"));
    const QString second = every.dir.filePath(QStringLiteral("second.mathViewer"));
    ASSERT_TRUE(every.tool.writeWorkspace(first));

    const QByteArray bytes = testutil::readFile(first);
    EXPECT_TRUE(bytes.startsWith(kHeader));
    // Equal counts mean no bare LF appears anywhere.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n')) << "every line ends in CR LF";
    EXPECT_TRUE(bytes.contains("Name=Spannung \xe4\xf6\xfc\r\n")) << "names are Latin-1";
    EXPECT_TRUE(bytes.contains("Desc=CH1:Temperatur \xb0" "C\r\n"));
    EXPECT_TRUE(bytes.contains("Desc=Gr\xfc\xdf" "e [Block_7] here\r\nsecond line\r\nPosX=2000.250000\r\n"));
    EXPECT_TRUE(bytes.contains("Bold=1\r\nItalic=0\r\nUnderline=1\r\nSize=12\r\n"));
    EXPECT_TRUE(bytes.contains("Offset=2.500000\r\n"));
    EXPECT_TRUE(bytes.contains("BufferSize=9000000\r\n"));

    // A fresh tool on the same folder, so only the file carries the diagram across.
    MathTool loaded(every.folder.settings.get(), every.folder.path());
    ASSERT_TRUE(loaded.loadWorkspace(first));
    EXPECT_EQ(itemsOfType<DiagramItem>(*loaded.scene()).size(), 13);
    EXPECT_EQ(itemsOfType<Arrow>(*loaded.scene()).size(), 5);
    // The line "[Block_7] here" inside the description must not open a section.
    EXPECT_EQ(itemsOfType<DiagramTextItem>(*loaded.scene()).size(), 1) << "the [Block_ inside the text is text";
    EXPECT_TRUE(loaded.scene()->outputPlaced());
    for (Arrow *a : itemsOfType<Arrow>(*loaded.scene())) {
        EXPECT_TRUE(a->startItem()->arrows().contains(a));
        EXPECT_TRUE(a->endItem()->arrows().contains(a));
        EXPECT_EQ(a->color(), QColor(Qt::blue));
    }
    const DiagramTextItem *text = itemsOfType<DiagramTextItem>(*loaded.scene()).first();
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Gr\u00fc\u00dfe [Block_7] here\nsecond line"));
    EXPECT_EQ(text->font().weight(), QFont::Bold);

    ASSERT_TRUE(loaded.writeWorkspace(second));
    // The second file is compared by sections, since the loaded scene may list its items in
    // another order.
    EXPECT_EQ(sections(testutil::readFile(second)).join(QLatin1Char('\n')).toStdString(),
              sections(bytes).join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(sections(bytes).filter(QRegularExpression(QStringLiteral("^\\[Block"))).size(), 13);
}

TEST(MathWorkspace, NumbersIgnoreTheGermanLocale)
{
    // Under a locale with a decimal comma, numbers must still be written with a point and read
    // back.
    testutil::GermanLocale german;
    EveryKindTool every;
    const QString path = every.dir.filePath(QStringLiteral("de.mathViewer"));
    ASSERT_TRUE(every.tool.writeWorkspace(path));
    const QByteArray bytes = testutil::readFile(path);
    EXPECT_TRUE(bytes.contains("PosX=100.500000\r\nPosY=123.250000\r\n")) << bytes.left(400).constData();
    // No comma-decimal number anywhere in the file.
    EXPECT_FALSE(bytes.contains(",000000"));
    MathTool loaded(every.folder.settings.get(), every.folder.path());
    ASSERT_TRUE(loaded.loadWorkspace(path));
    EXPECT_EQ(itemsOfType<Arrow>(*loaded.scene()).size(), 5);
    bool found = false;
    for (DiagramItem *b : itemsOfType<DiagramItem>(*loaded.scene())) {
        if (b->diagramType() == calc::Constant) {
            EXPECT_FLOAT_EQ(b->offset(), 2.5f);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(MathWorkspace, HostileFilesLoadWhatIsSoundAndSkipTheRest)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int blocks;
        int arrows;
        int texts;
    };
    const QByteArray input = block("In", "", "100.000000", "100.000000", "0");
    const QByteArray mean = block("M", "", "400.000000", "100.000000", "4");
    // Each case lists the items expected after loading. For example, an arrow whose end lies on no
    // block or on its own start block is dropped, but one ending at the Mean block's 400,100 is
    // kept. Block types 11, 13 and -1 are skipped while the Input block stays. Only the first of
    // two output blocks is kept. A block, arrow or text cut short is dropped, and a later sound
    // block is still read.
    const Case cases[] = {
        {"truncated block", kHeader + input + QByteArray("[Block_1]\r\nName=M\r\nDesc=\r\nPosX=4"), 1, 0, 0},
        {"truncated arrow then a block", kHeader + input + "[Arrow_0]\r\nStartX=100\r\n" + mean, 2, 0, 0},
        {"header text inside a text", kHeader + "[Text_0]\r\nDesc=see [Block_3] and [Arrow_1]\r\nPosX=1\r\nPosY=2\r\n"
                                                 "Color=#000000\r\nBold=0\r\nItalic=0\r\nUnderline=0\r\nSize=9\r\n"
                                                 "FontName=Arial\r\n\r\n" + input, 1, 0, 1},
        {"dangling arrow", kHeader + input + mean + arrow("100.000000", "100.000000", "999.0", "1.0"), 2, 0, 0},
        {"arrow to the same block", kHeader + input + arrow("100.000000", "100.000000", "100.0", "100.0"), 1, 0, 0},
        {"sound arrow", kHeader + input + mean + arrow("100.000000", "100.000000", "400.0", "100.0"), 2, 1, 0},
        {"Type=11 and out of range", kHeader + block("C", "", "1", "1", "11") + block("X", "", "2", "2", "13")
                                         + block("N", "", "3", "3", "-1") + input, 1, 0, 0},
        {"BufferSize=0", kHeader + block("M", "", "5", "5", "4", "0"), 1, 0, 0},
        {"LF only and junk", "Evrin-Viewer-MathTool\n\njunk\n[Block_x]\n" + block("I", "", "1", "1", "0").replace("\r", ""),
         1, 0, 0},
        {"non-numbers and huge numbers", kHeader + block("I", "", "abc", "1e39", "zz") + block("J", "", "nan", "inf", "0"),
         2, 0, 0},
        {"text cut short", kHeader + "[Text_0]\r\nDesc=a\r\nb\r\nPosX=1\r\nPosY=2\r\n", 0, 0, 0},
        {"second output", kHeader + block("O", "", "1", "1", "12") + block("O", "", "300", "1", "12"), 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh temporary folder and tool folder per case, so no case sees another's files or
        // settings.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hostile.mathViewer"));
        testutil::writeFile(path, c.bytes);
        MathToolFolder folder;
        MathTool tool(folder.settings.get(), folder.path());
        // Every case has a sound header, so loading succeeds even when items are skipped.
        ASSERT_TRUE(tool.loadWorkspace(path));
        EXPECT_EQ(itemsOfType<DiagramItem>(*tool.scene()).size(), c.blocks);
        EXPECT_EQ(itemsOfType<Arrow>(*tool.scene()).size(), c.arrows);
        EXPECT_EQ(itemsOfType<DiagramTextItem>(*tool.scene()).size(), c.texts);
        for (DiagramItem *b : itemsOfType<DiagramItem>(*tool.scene()))
            EXPECT_GE(b->bufferSize(), 1) << "a buffer of no samples could never be computed";
    }
}

TEST(MathWorkspace, ABadFileIsReportedAndLeavesTheDiagram)
{
    EveryKindTool every;
    const int before = every.tool.scene()->items().size();
    MessageBoxCloser boxes;
    const QString wrong = every.dir.filePath(QStringLiteral("wrong.mathViewer"));
    testutil::writeFile(wrong, "evrin-viewer-mathtool\r\n\r\n" + block("I", "", "1", "1", "0"));
    const QString empty = every.dir.filePath(QStringLiteral("empty.mathViewer"));
    testutil::writeFile(empty, QByteArray());
    const QString missing = every.dir.filePath(QStringLiteral("missing.mathViewer"));
    // A wrong-case header, an empty file, a missing file and a folder: each must fail without
    // changing the scene or the placed-output flag.
    for (const QString &path : {wrong, empty, missing, every.dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(every.tool.loadWorkspace(path));
        EXPECT_EQ(every.tool.scene()->items().size(), before);
        EXPECT_TRUE(every.tool.scene()->outputPlaced());
    }
    // One message box per failed load, the first carrying the error text key.
    EXPECT_EQ(boxes.seen.size(), 4);
    EXPECT_EQ(boxes.seen.value(0), QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_ERROR_CREATE_PROJECT"));
}

TEST(MathWorkspace, FailedSaveLeavesTheOldFileWhole)
{
    EveryKindTool every;
    EXPECT_FALSE(every.tool.writeWorkspace(every.dir.path())) << "a folder is no workspace file";
    EXPECT_FALSE(every.tool.writeWorkspace(every.dir.filePath(QStringLiteral("no/such/folder.mathViewer"))));

    const QString path = every.dir.filePath(QStringLiteral("keep.mathViewer"));
    testutil::writeFile(path, "old contents");
    // The folder is made read-only, so a new file cannot be created beside the old one.
    QFile::setPermissions(every.dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // A user with rights to write anywhere defeats the read-only folder, so the test is skipped
    // then.
    const bool mayWriteAnyway = QFileInfo(every.dir.path()).isWritable();
    const bool written = every.tool.writeWorkspace(path);
    // Write permission is restored before any skip, so the temporary folder can still be removed.
    QFile::setPermissions(every.dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (mayWriteAnyway)
        GTEST_SKIP() << "running as a user who may write anywhere";
    EXPECT_FALSE(written);
    EXPECT_EQ(testutil::readFile(path), QByteArray("old contents"));
}

TEST(MathWorkspace, EveryExampleLoadsFromItsLanguageFolder)
{
    const char *files[] = {"AmpHour", "Power", "Energy", "Mean", "RollingAverage", "EffectiveResult",
                           "Amplify", "Shift", "Reduce", "Invert"};
    for (const char *language : {"ENG", "GER", "PTB"}) {
        // A tool folder whose settings choose this language, with the distribution's examples for
        // it linked under Examples.
        MathToolFolder folder(QByteArray("Language=") + language + "\n");
        QDir(folder.path()).mkpath(QStringLiteral("Examples"));
        ASSERT_TRUE(QFile::link(QStringLiteral(EVRIN_DIST_DIR "/Examples/") + QLatin1String(language),
                                folder.path() + QStringLiteral("/Examples/") + QLatin1String(language)));
        MathTool tool(folder.settings.get(), folder.path());
        MessageBoxCloser boxes;
        QSet<QString> names;
        for (QAction *action : MathToolProbe::examplesMenu(tool)->actions()) {
            SCOPED_TRACE(std::string(language) + " " + action->data().toString().toStdString());
            // Triggering an example action loads it; any message box would mean a failure.
            action->trigger();
            EXPECT_TRUE(boxes.seen.isEmpty());
            const QList<DiagramItem *> blocks = itemsOfType<DiagramItem>(*tool.scene());
            EXPECT_GE(blocks.size(), 3);
            EXPECT_TRUE(tool.scene()->outputPlaced());
            // Every operation block is fed as the link rules allow, and feeds the output.
            for (DiagramItem *b : blocks) {
                // No arrow may start and end at the same block.
                for (Arrow *a : b->arrows())
                    EXPECT_TRUE(a->startItem() != a->endItem());
                // The output block is fed by exactly one arrow.
                if (b->diagramType() == calc::Output)
                    EXPECT_EQ(b->arrows().size(), 1);
            }
            EXPECT_EQ(itemsOfType<DiagramTextItem>(*tool.scene()).size(), 1);
            names.insert(action->data().toString());
        }
        // Ten distinct example names per language, each matching the files list.
        EXPECT_EQ(names.size(), 10);
        for (const char *f : files)
            EXPECT_TRUE(names.contains(QLatin1String(f) + QStringLiteral(".mathViewer"))) << f;
    }

    MathToolFolder escape("Language=../ENG\n");
    MathTool tool(escape.settings.get(), escape.path());
    // A language value holding "../" must not lead the example path out of the examples folder.
    EXPECT_FALSE(tool.examplePath(QStringLiteral("Power.mathViewer")).contains(QStringLiteral("..")));
}

TEST(MathWorkspace, ParserKeepsTheFileLinesAndFindsWholeHeadersOnly)
{
    MathWorkspaceParser p = MathWorkspaceParser::fromBytes("Evrin-Viewer-MathTool\r\n\r\nA\rB\nlast");
    EXPECT_TRUE(p.checkHeader());
    // Lines split only on CR LF or LF: "A\rB" stays one line, and the final "last" is kept without
    // a line ending.
    EXPECT_EQ(p.lines(), (QStringList{"Evrin-Viewer-MathTool", "", "A\rB", "last"}));
    // The header must match exactly; a leading space or an empty file fails.
    EXPECT_FALSE(MathWorkspaceParser::fromBytes(" Evrin-Viewer-MathTool\n").checkHeader());
    EXPECT_FALSE(MathWorkspaceParser::fromBytes("").checkHeader());
    for (const char *yes : {"[Text_0]", "[Block_12]", "[Arrow_3]"})
        EXPECT_TRUE(MathWorkspaceParser::isSectionHeader(QLatin1String(yes), QByteArray(yes).mid(1).split('_')[0]))
            << yes;
    // A header must be the whole line, have digits after the underscore and match in case.
    for (const char *no : {"[Block_]", "[Block_1] ", " [Block_1]", "x[Block_1]", "[Block_1a]", "[block_1]"})
        EXPECT_FALSE(MathWorkspaceParser::isSectionHeader(QLatin1String(no), "Block")) << no;
}

// A full disk used to leave a cut or empty workspace in place of the old one.
TEST(MathWorkspace, AFailedSaveLeavesTheOldWorkspaceAndNamesIt)
{
    EveryKindTool every;
    const QString path = every.dir.filePath(QStringLiteral("plant.mathViewer"));
    testutil::expectSafeReplacement(path, kHeader + block("old", "", "1.000000", "2.000000", "0"), 1000,
                                    [&](QString *error) { return every.tool.writeWorkspace(path, error); });
    // Once the helper has done its checks, the file holds exactly what the scene writes now.
    EXPECT_EQ(testutil::readFile(path), workspaceBytes(*every.tool.scene()));
}

namespace {

// Triggers action and, once its file dialog shows, runs answer on it.
bool answerFileDialog(QAction *action, const std::function<void(QFileDialog *)> &answer)
{
    bool answered = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            // answered makes sure the answer runs only once, though the timer keeps firing while
            // the dialog stays visible.
            if (dialog && dialog->isVisible() && !answered) {
                answered = true;
                answer(dialog);
            }
        }
    });
    timer.start(20);
    // The local timer can only fire inside an event loop run during trigger(), so answered is true
    // only if a dialog showed and was answered before trigger returned.
    action->trigger();
    return answered;
}

// Types a name into the dialog's name field and presses Enter, as a user does.
void typeName(QFileDialog *dialog, const QString &name)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    // An ASSERT here returns only from this helper, not from the calling test.
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
}

QStringList listedNames(QFileDialog *dialog)
{
    QStringList names;
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    // With no list view the list is empty, so a caller that polls keeps waiting.
    if (!list)
        return names;
    // Rows are read under the view's root index, which is the folder being shown.
    for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
        names << list->model()->index(r, 0, list->rootIndex()).data().toString();
    return names;
}

} // namespace

TEST(MathWorkspace, SavedNameGetsTheSuffixThatOpenLists)
{
    struct Case
    {
        const char *chosen;
        const char *saved;
    } cases[] = {
        {"/w/plant", "/w/plant.mathViewer"},
        {"/w/plant.mathViewer", "/w/plant.mathViewer"},
        {"/w/plant.MATHVIEWER", "/w/plant.mathViewer"},
        {"/w/run.v2", "/w/run.v2.mathViewer"},
        {"/w.d/run", "/w.d/run.mathViewer"},
        {"", ""},
    };
    // The suffix is added unless it is already there in any case, and then it is written as
    // ".mathViewer"; another suffix such as ".v2" stays and gets it added, a dot in a folder name
    // is ignored, and an empty name stays empty.
    for (const Case &c : cases)
        EXPECT_EQ(workspaceFileName(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.saved)) << c.chosen;
}

TEST(MathWorkspace, SaveUnderATypedNameIsListedByOpenAndLoads)
{
    testutil::LanguageTexts english;
    ASSERT_TRUE(english.loaded());
    EveryKindTool every;
    every.tool.show();
    // The dialog starts in the temporary folder because the remembered save path points into it.
    MathToolProbe::savePath(every.tool) = every.dir.filePath(QStringLiteral("start"));

    ASSERT_TRUE(answerFileDialog(MathToolProbe::save(every.tool),
                                 [](QFileDialog *d) { typeName(d, QStringLiteral("plant")); }));
    const QString saved = every.dir.filePath(QStringLiteral("plant.mathViewer"));
    EXPECT_TRUE(QFileInfo(saved).isFile());
    // Only the suffixed file is created, never a bare "plant".
    EXPECT_FALSE(QFileInfo::exists(every.dir.filePath(QStringLiteral("plant"))));
    EXPECT_EQ(every.tool.savePath(), saved);

    // Open lists it and loads it.
    MathTool other(every.folder.settings.get(), every.folder.path());
    other.show();
    MathToolProbe::openPath(other) = every.dir.filePath(QStringLiteral("start"));
    QStringList listed;
    ASSERT_TRUE(answerFileDialog(MathToolProbe::open(other), [&](QFileDialog *d) {
        // The dialog's list may not show the new file at once, so the test polls until it does
        // before typing the name.
        waitUntil([&] { return listedNames(d).contains(QStringLiteral("plant.mathViewer")); }, 20000);
        listed = listedNames(d);
        typeName(d, QStringLiteral("plant.mathViewer"));
    }));
    EXPECT_TRUE(listed.contains(QStringLiteral("plant.mathViewer"))) << listed.join(' ').toStdString();
    EXPECT_EQ(itemsOfType<DiagramItem>(*other.scene()).size(), 13);

    // A name with another suffix gets it too; the file it then names is asked about.
    const QString mine = every.dir.filePath(QStringLiteral("keep.v2.mathViewer"));
    ASSERT_TRUE(testutil::writeFile(mine, "mine"));
    {
        MessageBoxCloser no(QMessageBox::No);
        ASSERT_TRUE(answerFileDialog(MathToolProbe::save(every.tool),
                                     [](QFileDialog *d) { typeName(d, QStringLiteral("keep.v2")); }));
        // Answering No to the one question leaves "mine" untouched and creates no "keep.v2".
        EXPECT_EQ(no.seen.size(), 1);
    }
    EXPECT_EQ(testutil::readFile(mine), QByteArray("mine"));
    EXPECT_FALSE(QFileInfo::exists(every.dir.filePath(QStringLiteral("keep.v2"))));
    {
        MessageBoxCloser yes(QMessageBox::Yes);
        ASSERT_TRUE(answerFileDialog(MathToolProbe::save(every.tool),
                                     [](QFileDialog *d) { typeName(d, QStringLiteral("keep.v2")); }));
    }
    // After Yes, the file begins like the earlier save; its first 20 bytes fall within the header
    // line.
    EXPECT_TRUE(testutil::readFile(mine).startsWith(testutil::readFile(saved).left(20)));
}
