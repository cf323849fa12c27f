// Running a diagram from the window over part files written here: the check's
// messages, the progress dialog, the hand-over of the result and the messages
// of a calculation that fails on its files.
#include "mathtool_fixture.h"

#include "common/languagetexts.h"
#include "core/translation.h"

#include <QSignalSpy>

#include <cmath>
#include <functional>

namespace {

using Probe = MathToolProbe;

// Remembers every progress dialog of the math tool that was shown.
class ProgressDialogSpy : public QObject
{
public:
    ProgressDialogSpy() { qApp->installEventFilter(this); }
    ~ProgressDialogSpy() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (event->type() == QEvent::Show && dialog
            && dialog->windowTitle() == QLatin1String("Tk:Evrin-Viewer:MATH_TOOL_PROGRESS_BAR_TITLE"))
            ++shown;
        return false;
    }
};

class MathToolRun : public ::testing::Test
{
protected:
    MathToolRun()
        : tool(folder.settings.get(), folder.path())
    {
    }

    // Part files of one channel: `perFile` samples each, a second apart from
    // t0, all with the same value; returns their paths.
    QStringList writeChannel(const QString &name, int files, int perFile, double value, double t0 = 1.5e9)
    {
        QStringList paths;
        int n = 0;
        for (int f = 0; f < files; ++f) {
            QByteArray bytes;
            for (int i = 0; i < perFile; ++i, ++n) {
                const double t = t0 + n;
                bytes += QByteArray::number(t, 'f', 11) + '\t' + QByteArray::number(t, 'f', 12) + '\t'
                    + QByteArray::number(value, 'f', 6) + "\t0\r\n";
            }
            paths << folder.path() + QStringLiteral("/%1.0_%2").arg(name).arg(f);
            EXPECT_TRUE(testutil::writeFile(paths.last(), bytes));
        }
        return paths;
    }
    void addChannel(const QString &title, const QString &unit, const QStringList &files, double start, double end)
    {
        MathToolChannelInfo info;
        info.title = title;
        info.unit = unit;
        info.partFiles = files;
        info.start = start;
        info.end = end;
        info.timeInFirstColumn = true;
        tool.addChannelInfo(info);
    }
    // Input (naming `key`) -> block of `kind` -> Output.
    DiagramItem *chain(const QString &key, int kind = calc::AmpHour)
    {
        DiagramItem *input = placeBlock(tool, calc::Input, {300, 300});
        DiagramItem *block = placeBlock(tool, kind, {600, 300});
        DiagramItem *output = placeBlock(tool, calc::Output, {900, 300});
        linkBlocks(tool, input, block);
        linkBlocks(tool, block, output);
        input->setDescription(key);
        return input;
    }
    // An empty diagram, its output not placed, for the next one.
    void clearScene()
    {
        tool.scene()->clearDiagram();
        tool.scene()->setOutputPlaced(false);
    }
    // Runs and waits until the finish has been handled (or a check refused).
    void run()
    {
        Probe::run(tool)->trigger();
        waitUntil([&] { return !tool.isCalculating() && !Probe::progressDialog(tool); });
        QApplication::processEvents();
    }

    MathToolFolder folder;
    MathTool tool;
};

} // namespace

TEST_F(MathToolRun, ChecksThatFailShowOneMessageAndStartNothing)
{
    const QStringList files = writeChannel(QStringLiteral("CHANNEL_0"), 1, 5, 1.0);
    const QString e = QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_");
    struct Case
    {
        const char *what;
        std::function<void()> build;
        QString expected;
    };
    const Case cases[] = {
        {"empty scene", [] {},
         e + "1\n" + e + "3\n" + e + "4\n" + e + "5\n" + e + "6\n"},
        {"input without channel", [this] { chain(QString()); }, e + "2"},
        {"charge of a voltage", [&] {
             addChannel(QStringLiteral("Volt"), QStringLiteral("V"), files, 1.5e9, 1.5e9 + 4);
             chain(QStringLiteral("CH1:Volt"));
         }, e + "28"},
        // The title is the user's text: shown, never taken as markup.
        {"channel gone", [&] {
             addChannel(QStringLiteral("Amp"), QStringLiteral("A"), files, 1.5e9, 1.5e9 + 4);
             chain(QStringLiteral("CH2:<i>Gone</i>"), calc::Mean);
         }, QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_INPUT <b>CH2:&lt;i&gt;Gone&lt;/i&gt;</b> ") + e + "27"},
        {"no channels at all", [this] { chain(QStringLiteral("CH1:Amp"), calc::Mean); }, e + "25"},
    };
    QSignalSpy done(&tool, &MathTool::calcResultDone);
    ProgressDialogSpy progress;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearScene();
        tool.clearChannelList();
        c.build();
        MessageBoxCloser boxes;
        run();
        waitUntil([&] { return !boxes.seen.isEmpty(); });
        EXPECT_EQ(boxes.seen.join('|').toStdString(), c.expected.toStdString());
        EXPECT_FALSE(tool.isCalculating());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(progress.shown, 0);
}

TEST_F(MathToolRun, ChargeOfAChannelOverThreePartFilesIsHandedOver)
{
    // 3.6 A for 10 s in three files: 0.01 Ah.
    const QStringList a = writeChannel(QStringLiteral("CHANNEL_1"), 3, 4, 3.6);
    const QStringList v = writeChannel(QStringLiteral("CHANNEL_2"), 1, 12, 12.0);
    addChannel(QStringLiteral("Voltage"), QStringLiteral("V"), v, 1.5e9, 1.5e9 + 11);
    addChannel(QStringLiteral("Current"), QStringLiteral("A"), a, 1.5e9, 1.5e9 + 10);
    DiagramItem *input = chain(QString());
    // The channel is chosen in the block's settings.
    sceneDoubleClick(*tool.scene(), input);
    Probe::channelCombo(tool)->setCurrentIndex(2);
    ASSERT_EQ(input->description(), QStringLiteral("CH2:Current"));

    QSignalSpy done(&tool, &MathTool::calcResultDone);
    ProgressDialogSpy progress;
    MessageBoxCloser boxes;
    run();
    ASSERT_EQ(done.count(), 1) << boxes.seen.join('|').toStdString();
    EXPECT_EQ(done.first().first().toInt(), 2);
    EXPECT_TRUE(boxes.seen.isEmpty());
    EXPECT_EQ(progress.shown, 1);
    EXPECT_EQ(Probe::progressDialog(tool), nullptr) << "closed";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const QVector<double> total = tool.totalResultValues();
    ASSERT_EQ(total.size(), tool.totalResultTimes().size());
    ASSERT_FALSE(total.isEmpty());
    EXPECT_NEAR(total.last(), 0.01, 1e-12);
    EXPECT_EQ(tool.totalResultTimes().last(), 1.5e9 + 10) << "the loading ends at the channel's end";
    EXPECT_EQ(tool.positiveResultValues(), total);
    EXPECT_TRUE(tool.negativeResultValues().isEmpty());
    EXPECT_NEAR(tool.totalResultMax(), 0.01, 1e-12);

    // The same run with the positive and the negative part unchosen: each is
    // left out, the total stays.
    tool.setResultChosen(0, false);
    tool.setResultChosen(1, false);
    run();
    ASSERT_EQ(done.count(), 2);
    EXPECT_TRUE(tool.positiveResultTimes().isEmpty());
    EXPECT_TRUE(tool.negativeResultTimes().isEmpty());
    EXPECT_EQ(tool.totalResultValues(), total);
}

TEST_F(MathToolRun, DamagedOrMissingPartFilesGiveAMessageAndKeepTheLastResult)
{
    const QStringList good = writeChannel(QStringLiteral("CHANNEL_1"), 2, 5, 2.0);
    addChannel(QStringLiteral("Current"), QStringLiteral("A"), good, 1.5e9, 1.5e9 + 9);
    chain(QStringLiteral("CH1:Current"), calc::Mean);
    QSignalSpy done(&tool, &MathTool::calcResultDone);
    {
        MessageBoxCloser boxes;
        run();
        ASSERT_EQ(done.count(), 1) << boxes.seen.join('|').toStdString();
    }
    const QVector<double> before = tool.totalResultValues();
    const QString second = good.at(1);
    const QByteArray line = "1500000005.00000000000\t1500000005.000000000000\t";
    struct Case
    {
        const char *what;
        QByteArray bytes; // of the second part file; empty: the file is gone
        const char *key;
    };
    const Case cases[] = {
        {"missing", QByteArray(), "MATH_TOOL_PART_FILE_MISSING"},
        {"long line", line + "1." + QByteArray(70000, '0') + "\t0\r\n", "MATH_TOOL_PART_FILE_DAMAGED"},
    };
    ProgressDialogSpy progress;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(second);
        if (!c.bytes.isEmpty())
            ASSERT_TRUE(testutil::writeFile(second, c.bytes));
        MessageBoxCloser boxes;
        run();
        waitUntil([&] { return !boxes.seen.isEmpty(); });
        ASSERT_EQ(boxes.seen.size(), 1);
        EXPECT_TRUE(boxes.seen.first().startsWith(QStringLiteral("Tk:Evrin-Viewer:") + QLatin1String(c.key)))
            << boxes.seen.first().toStdString();
        EXPECT_TRUE(boxes.seen.first().contains(second)) << "names the file";
        EXPECT_FALSE(tool.isCalculating());
        EXPECT_EQ(Probe::progressDialog(tool), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // A failure at once still closes the dialog that its start opened.
    EXPECT_EQ(progress.shown, int(std::size(cases)));
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(tool.totalResultValues(), before);
}

TEST_F(MathToolRun, TheUnitsAreCheckedAgainstTheChannelsOfTheRunNotOfTheOpening)
{
    const QStringList files = writeChannel(QStringLiteral("CHANNEL_0"), 1, 5, 1.0);
    // Opened with a voltage as channel 1; by the run the plot shows a current there.
    addChannel(QStringLiteral("Probe"), QStringLiteral("V"), files, 1.5e9, 1.5e9 + 4);
    QObject::connect(&tool, &MathTool::requestCurvesInfo, &tool, [&] {
        tool.clearChannelList();
        addChannel(QStringLiteral("Probe"), QStringLiteral("A"), files, 1.5e9, 1.5e9 + 4);
    });
    chain(QStringLiteral("CH1:Probe"));
    QSignalSpy done(&tool, &MathTool::calcResultDone);
    MessageBoxCloser boxes;
    run();
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('|').toStdString();
    EXPECT_EQ(done.count(), 1);
}

TEST_F(MathToolRun, ClosingTheProgramDuringACalculationStopsAndWaitsForIt)
{
    // A quarter of a million samples: the thread has just started when the window goes.
    QByteArray bytes;
    bytes.reserve(60 * 65536);
    for (int i = 0; i < 65536; ++i)
        bytes += QByteArray::number(1.5e9 + i, 'f', 11) + "\t0.0\t1.000000\t0\r\n";
    QStringList files;
    for (int f = 0; f < 4; ++f) {
        files << folder.path() + QStringLiteral("/big.0_%1").arg(f);
        ASSERT_TRUE(testutil::writeFile(files.last(), bytes));
    }
    auto window = std::make_unique<MathTool>(folder.settings.get(), folder.path());
    MathToolChannelInfo info;
    info.title = QStringLiteral("Big");
    info.unit = QStringLiteral("A");
    info.partFiles = files;
    info.start = 1.5e9;
    info.end = 1.6e9;
    window->addChannelInfo(info);
    DiagramItem *input = placeBlock(*window, calc::Input, {300, 300});
    DiagramItem *mean = placeBlock(*window, calc::Mean, {600, 300});
    DiagramItem *output = placeBlock(*window, calc::Output, {900, 300});
    linkBlocks(*window, input, mean);
    linkBlocks(*window, mean, output);
    input->setDescription(QStringLiteral("CH1:Big"));
    QSignalSpy done(window.get(), &MathTool::calcResultDone);
    Probe::run(*window)->trigger();
    ASSERT_TRUE(window->isCalculating());
    window.reset();
    // Signals the thread sent before it stopped find no window.
    QApplication::processEvents();
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// With a recording to write into, the names are asked for first, then the
// result goes into the recording as it is computed: nothing is held or
// handed over with calcResultDone; the window hears derivedChannelsWritten.
TEST_F(MathToolRun, WithARecordingTheChannelsAreWrittenAsTheyAreComputed)
{
    const QStringList a = writeChannel(QStringLiteral("CHANNEL_1"), 3, 4, 3.6);
    ASSERT_TRUE(testutil::writeFile(folder.path() + "/Record.dat",
                                    "[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\nCH1=CHANNEL_1\r\n\r\n"));
    ASSERT_TRUE(testutil::writeFile(folder.path() + "/Dict.lib",
                                    "CHANNEL_1.0_0\t1500000000.000000000000\t1500000000.00000000\r\n"));
    addChannel(QStringLiteral("Current"), QStringLiteral("A"), a, 1.5e9, 1.5e9 + 10);
    chain(QStringLiteral("CH1:Current"));
    tool.setRecordingTarget(folder.path(), false);
    const auto index = [this] {
        QFile f(folder.path() + "/Record.dat");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    int asked = 0;
    bool accept = false;
    QStringList proposed;
    tool.setNameRequest([&](int kind, const QString &, QStringList *names) {
        ++asked;
        proposed = *names;
        EXPECT_EQ(*names, MathTool::defaultResultNames(kind));
        if (kind == 2)
            (*names)[2] = QStringLiteral("Balance");
        return accept;
    });
    QSignalSpy done(&tool, &MathTool::calcResultDone);
    QSignalSpy written(&tool, &MathTool::derivedChannelsWritten);
    ProgressDialogSpy progress;
    const QByteArray before = index();

    // Names dialog cancelled: nothing runs.
    run();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(proposed.size(), 3) << "positive, negative, total";
    EXPECT_EQ(progress.shown, 0);
    EXPECT_EQ(index(), before);

    // The negative part not chosen: positive (there is no negative) and total.
    accept = true;
    tool.setResultChosen(1, false);
    MessageBoxCloser boxes;
    run();
    ASSERT_EQ(written.count(), 1) << boxes.seen.join('|').toStdString();
    EXPECT_EQ(written.first().first().toInt(), 2);
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(tool.totalResultTimes().isEmpty()) << "nothing held";
    const recording::DerivedChannelsResult &w = tool.writtenChannels();
    ASSERT_EQ(w.channels.size(), 2u);
    EXPECT_EQ(w.numbers, std::vector<int>({2, 3}));
    EXPECT_EQ(w.channels[1].name, QStringLiteral("Balance"));
    EXPECT_EQ(w.channels[1].written, 10);
    EXPECT_NEAR(w.channels[1].maximum, 0.01, 1e-12);
    const QByteArray now = index();
    EXPECT_TRUE(now.contains("CH3=CHANNEL_3\r\n")) << now.toStdString();
    EXPECT_TRUE(now.contains("Name=Balance\r\nUnit=Balance [Ah]\r\n"));
    EXPECT_TRUE(QFile::exists(folder.path() + "/CHANNEL_3.0_0"));
    EXPECT_EQ(progress.shown, 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A result without a value: said so, nothing written.
    clearScene();
    DiagramItem *input = placeBlock(tool, calc::Input, {300, 300});
    DiagramItem *mean = placeBlock(tool, calc::Mean, {600, 300});
    linkBlocks(tool, input, mean);
    linkBlocks(tool, mean, placeBlock(tool, calc::Output, {900, 300}));
    input->setDescription(QStringLiteral("CH1:Current"));
    mean->setBufferSize(1000);
    const QByteArray full = index();
    boxes.seen.clear(); // one closer: two would race for the box
    run();
    waitUntil([&] { return !boxes.seen.isEmpty(); });
    EXPECT_EQ(boxes.seen, QStringList({QStringLiteral("Tk:Evrin-Viewer:DERIVED_EMPTY_RESULT")}));
    EXPECT_EQ(proposed, QStringList({QStringLiteral("Tk:Evrin-Viewer:ROLL_MEAN_FUNC_NAME_2")}));
    EXPECT_EQ(written.count(), 1);
    EXPECT_EQ(index(), full);
}

// Input -> blocks of `kinds` one after the other -> Output; the blocks in
// that order (without input and output).
static QList<DiagramItem *> blockLine(MathTool &tool, const QString &key, const QVector<int> &kinds)
{
    DiagramItem *previous = placeBlock(tool, calc::Input, {100, 300});
    previous->setDescription(key);
    QList<DiagramItem *> blocks;
    for (int k = 0; k < kinds.size(); ++k) {
        DiagramItem *block = placeBlock(tool, kinds[k], {350.0 + 250.0 * k, 300});
        linkBlocks(tool, previous, block);
        blocks << block;
        previous = block;
    }
    linkBlocks(tool, previous, placeBlock(tool, calc::Output, {350.0 + 250.0 * kinds.size(), 300}));
    return blocks;
}

// A rolling average deeper than the samples its operand has is asked about
// first, with the averaging dialog's question; No computes nothing. The
// operand's samples are counted through the blocks before it.
TEST_F(MathToolRun, ARollingAverageDeeperThanItsOperandAsksFirst)
{
    testutil::LanguageTexts texts;
    ASSERT_TRUE(texts.loaded());
    struct Case
    {
        const char *what;
        QVector<int> before; // blocks between the input and the rolling average
        int blockSize;       // of those blocks
        int depth;
        QMessageBox::StandardButton answer;
        int held;            // the operand's samples the question names; -1: no question
        int results;         // samples handed over; -1: nothing computed
    };
    const Case cases[] = {
        {"deeper than the channel, No", {}, 0, 7, QMessageBox::No, 6, -1},
        {"deeper than the channel, Yes", {}, 0, 7, QMessageBox::Yes, 6, 6},
        {"as deep as the channel", {}, 0, 6, QMessageBox::No, -1, 6},
        {"far deeper than the channel", {}, 0, 100000, QMessageBox::No, 6, -1},
        // (6 - 1) / 2 means of two samples, the last block never.
        {"after a mean", {calc::Mean}, 2, 3, QMessageBox::No, 2, -1},
        {"as deep as the means", {calc::Mean}, 2, 2, QMessageBox::No, -1, 2},
        // One increment per interval.
        {"after a charge", {calc::AmpHour}, 0, 6, QMessageBox::No, 5, -1},
        {"a rolling average after one", {calc::RollingAverage}, 4, 9, QMessageBox::No, 6, -1},
    };
    // Six samples over two part files, 1.5e9 .. 1.5e9 + 5.
    addChannel(QStringLiteral("Current"), QStringLiteral("A"), writeChannel(QStringLiteral("CHANNEL_1"), 2, 3, 2.0),
               1.5e9, 1.5e9 + 5);
    QSignalSpy done(&tool, &MathTool::calcResultDone);
    ProgressDialogSpy progress;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearScene();
        QVector<int> kinds = c.before;
        kinds << calc::RollingAverage;
        const QList<DiagramItem *> blocks = blockLine(tool, QStringLiteral("CH1:Current"), kinds);
        for (DiagramItem *block : blocks)
            block->setBufferSize(c.blockSize);
        blocks.last()->setBufferSize(c.depth);
        const int doneBefore = done.count();
        const int shownBefore = progress.shown;
        MessageBoxCloser boxes(c.answer);
        run();
        const QString question = tk("Tk:Evrin-Viewer:ROLL_MEAN_DEEPER_THAN_CHANNEL").arg(c.depth).arg(c.held);
        EXPECT_EQ(boxes.seen, c.held < 0 ? QStringList() : QStringList{question});
        EXPECT_FALSE(tool.isCalculating());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        if (c.results < 0) {
            EXPECT_EQ(done.count(), doneBefore) << "nothing computed";
            EXPECT_EQ(progress.shown, shownBefore);
        } else {
            ASSERT_EQ(done.count(), doneBefore + 1);
            EXPECT_EQ(tool.totalResultValues().size(), c.results);
        }
    }
}

// Every result kind is proposed without its unit and written with it once:
// the channel's title in Record.dat is "<name> [<unit>]", as its axis shows it.
TEST_F(MathToolRun, ResultsAreWrittenWithTheirUnitOnce)
{
    testutil::LanguageTexts texts;
    ASSERT_TRUE(texts.loaded());
    ASSERT_TRUE(testutil::writeFile(folder.path() + "/Record.dat",
                                    "[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\nCH1=CHANNEL_1\r\n\r\n"));
    ASSERT_TRUE(testutil::writeFile(folder.path() + "/Dict.lib",
                                    "CHANNEL_1.0_0\t1500000000.000000000000\t1500000000.00000000\r\n"));
    addChannel(QStringLiteral("Current"), QStringLiteral("mA"), writeChannel(QStringLiteral("CHANNEL_1"), 1, 12, 5.0),
               1.5e9, 1.5e9 + 11);
    tool.setRecordingTarget(folder.path(), false);
    QStringList proposed;
    tool.setNameRequest([&](int, const QString &, QStringList *names) {
        proposed = *names;
        return true;
    });
    struct Case
    {
        int kind;
        const char *name; // key of the name proposed for the total
        const char *unit;
    };
    const Case cases[] = {
        {calc::RollingAverage, "Tk:Evrin-Viewer:ROLL_MEAN_FUNC_NAME_1", "mA"},
        {calc::Mean, "Tk:Evrin-Viewer:ROLL_MEAN_FUNC_NAME_2", "mA"},
        {calc::EffectiveResult, "Tk:Evrin-Viewer:MENU_OPT_EFF_RES", "mA"},
        {calc::AmpHour, "Tk:Evrin-Viewer:TOTAL", "Ah"},
    };
    QSignalSpy written(&tool, &MathTool::derivedChannelsWritten);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearScene();
        blockLine(tool, QStringLiteral("CH1:Current"), {c.kind}).first()->setBufferSize(2);
        const int before = written.count();
        MessageBoxCloser boxes;
        run();
        const QString name = tk(c.name);
        EXPECT_TRUE(proposed.contains(name)) << proposed.join('|').toStdString();
        for (const QString &p : qAsConst(proposed))
            EXPECT_FALSE(p.contains(QLatin1Char('['))) << p.toStdString();
        if (c.kind == calc::EffectiveResult) {
            // A constant signal has no periods: said so, nothing written.
            EXPECT_EQ(boxes.seen, QStringList{tk("Tk:Evrin-Viewer:DERIVED_EMPTY_RESULT")});
            continue;
        }
        ASSERT_EQ(written.count(), before + 1) << boxes.seen.join('|').toStdString();
        const QByteArray record = testutil::readFile(folder.path() + "/Record.dat");
        const QByteArray title = (name + QStringLiteral(" [") + QLatin1String(c.unit) + QLatin1Char(']')).toLatin1();
        EXPECT_TRUE(record.contains("Name=" + name.toLatin1() + "\r\nUnit=" + title + "\r\n")) << record.toStdString();
        EXPECT_FALSE(record.contains("] [")) << record.toStdString();
    }
}

TEST(MathToolResults, RangesLeaveOutValuesThatAreNotFinite)
{
    MathToolFolder folder;
    MathTool tool(folder.settings.get(), folder.path());
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    using V = QVector<double>;
    struct Case
    {
        V values;
        double minimum, maximum;
    };
    const Case cases[] = {
        {V({nan, 1.0, inf, -2.0, -inf}), -2.0, 1.0},
        {V({3.0, nan}), 3.0, 3.0},
        {V({nan, inf}), 0.0, 0.0},
        {V(), 0.0, 0.0},
    };
    for (const Case &c : cases) {
        const V times(c.values.size(), 1.0);
        tool.storeResults(5, QStringLiteral("A"), times, c.values, times, c.values, times, c.values);
        EXPECT_EQ(tool.totalResultMin(), c.minimum);
        EXPECT_EQ(tool.totalResultMax(), c.maximum);
        EXPECT_EQ(tool.negativeResultMin(), c.minimum);
        EXPECT_EQ(tool.positiveResultMax(), c.maximum);
    }
}

TEST(MathToolTexts, EveryMessageTheCalculationCanGiveHasATextInEachLanguage)
{
    // The check and the thread build these keys at run time, where no search
    // of the sources finds them.
    QStringList keys;
    for (int n = 1; n <= 32; ++n)
        keys << QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_%1").arg(n);
    for (const char *k : {"MATH_TOOL_PART_FILE_MISSING", "MATH_TOOL_PART_FILE_DAMAGED", "MATH_TOOL_CALCULATION_STOPPED",
                          "EXPORT_ERROR_FUNC_MSG", "DERIVED_EMPTY_RESULT"})
        keys << QStringLiteral("Tk:Evrin-Viewer:") + QLatin1String(k);
    for (const char *code : {"ENG", "GER", "PTB"}) {
        TranslationTable dict;
        ASSERT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(code), dict), 0);
        for (const QString &key : keys)
            EXPECT_NE(translateText(key, dict), key) << code << " " << key.toStdString();
    }
}
