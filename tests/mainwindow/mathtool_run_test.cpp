// The math tool from the main window: a recording opened in the plot, a
// diagram Input -> charge -> Output built and run in the tool, the names
// answered, and the new channels written into the recording.
#include "derived_fixture.h"

#include "core/translation.h"
#include "mathtool/diagramscene.h"
#include "recording/format/rawlog.h"
#include "recording/format/rawlogwriter.h"

#include <QAction>
#include <QButtonGroup>
#include <QGraphicsSceneMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <limits>

// Reaches the tool's private state for the checks.
struct MathToolProbe
{
    static QButtonGroup *blockButtons(MathTool &w) { return w.m_buttonGroup; }
    static QComboBox *channelCombo(MathTool &w) { return w.m_channelCombo; }
    static QAction *run(MathTool &w) { return w.m_runAction; }
};

namespace {

using P = PlotViewProbe;
using D = DerivedProbe;

// Sends the event synchronously with the left button. The button counts as held for a press or a
// move and as released for a release.
void sceneMouse(QGraphicsScene &scene, QEvent::Type type, const QPointF &pos)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(pos);
    event.setButtonDownScenePos(Qt::LeftButton, pos);
    event.setButton(Qt::LeftButton);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton));
    QApplication::sendEvent(&scene, &event);
}

// A point inside a block that no caption covers.
QPointF grip(const DiagramItem *block)
{
    return block->pos() + QPointF(0, -35);
}

// Helpers that drive the math tool scene with synthetic mouse events, in the order a user would
// click.
class MathToolRunWindow : public PlotViewTest
{
protected:
    // CH1: 3.6 A, CH2: 12 V; 11 samples a second apart.
    QString importRecording()
    {
        // Sample i is placed at i seconds in ticks, so 11 samples span 0 to 10 s.
        return importCurrentAndVoltage(
            QStringLiteral("calc"), QDateTime(QDate(2014, 3, 1), QTime(12, 0)), 11,
            [](long long i) { return std::uint32_t(i) * recording::kTicksPerSecond; },
            [](int channel, long long) { return channel == 0 ? 3600 : 12000; });
    }

    // The block button whose id equals kind selects the block type, and a click on the scene drops
    // a block there. The function returns the DiagramItem found at pos, or nullptr if none was
    // placed.
    DiagramItem *place(MathTool &tool, int kind, const QPointF &pos)
    {
        MathToolProbe::blockButtons(tool)->button(kind)->click();
        sceneMouse(*tool.scene(), QEvent::GraphicsSceneMousePress, pos);
        sceneMouse(*tool.scene(), QEvent::GraphicsSceneMouseRelease, pos);
        for (QGraphicsItem *item : tool.scene()->items(pos))
            if (item->type() == DiagramItem::Type)
                return static_cast<DiagramItem *>(item);
        return nullptr;
    }
    // Drags from one block's grip point to the other's while in line mode. It then goes back to
    // pointer mode, so that later clicks select blocks instead of drawing lines.
    void link(MathTool &tool, const DiagramItem *from, const DiagramItem *to)
    {
        tool.scene()->setMode(DiagramScene::LinePointerMode);
        sceneMouse(*tool.scene(), QEvent::GraphicsSceneMousePress, grip(from));
        sceneMouse(*tool.scene(), QEvent::GraphicsSceneMouseMove, grip(to));
        sceneMouse(*tool.scene(), QEvent::GraphicsSceneMouseRelease, grip(to));
        tool.scene()->setMode(DiagramScene::PointerMode);
    }
    // A double-click arrives as press, release, double-click, release, the order in which Qt
    // delivers it.
    void doubleClick(MathTool &tool, const DiagramItem *block)
    {
        for (QEvent::Type type : {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseRelease,
                                  QEvent::GraphicsSceneMouseDoubleClick, QEvent::GraphicsSceneMouseRelease})
            sceneMouse(*tool.scene(), type, grip(block));
    }

    // Opens the recording, builds Input(CH1) -> Ah -> Output in the math tool
    // opened by its command, runs it and answers the dialogs.
    void runChargeOfTheFirstChannel()
    {
        auto w = startWithView();
        recordPath = importRecording();
        w->plotView()->openRecordInPlot(recordPath);
        settle();
        ASSERT_EQ(P::curveCount(*w), 2);
        // With no pause, the job that writes the channels finishes without waiting.
        D::setPauses(*w, 0);
        const QString firstTitle = P::curves(*w).at(0)->title().text();
        // Kept to show afterwards that the old channels are untouched and that the dictionary only
        // grows.
        const QByteArray recordBefore = testutil::readFile(recordPath);
        const QByteArray dictBefore = testutil::readFile(dictPath());

        QAction *open = MainWindowProbe::ui(*w)->actionEvrinMathTool;
        ASSERT_TRUE(open->isEnabled());
        open->trigger();
        MathTool *tool = D::mathTool(*w);
        ASSERT_TRUE(tool && tool->isVisible());
        ASSERT_EQ(tool->channelList().size(), 2);

        DiagramItem *input = place(*tool, calc::Input, {300, 300});
        DiagramItem *charge = place(*tool, calc::AmpHour, {600, 300});
        // The blocks are placed 300 apart so that the point searched for each one finds only that
        // block.
        DiagramItem *output = place(*tool, calc::Output, {900, 300});
        ASSERT_TRUE(input && charge && output);
        link(*tool, input, charge);
        link(*tool, charge, output);
        // The charge block has one arrow coming in and one going out.
        ASSERT_EQ(charge->arrows().size(), 2);
        doubleClick(*tool, input);
        QComboBox *channels = MathToolProbe::channelCombo(*tool);
        ASSERT_TRUE(channels);
        // Three entries are expected for the two channels; index 1 selects CH1, as the description
        // check that follows shows.
        ASSERT_EQ(channels->count(), 3);
        channels->setCurrentIndex(1);
        ASSERT_EQ(input->description(), QStringLiteral("CH1:") + firstTitle);

        ModalDriver driver;
        QVector<bool> enabled;
        QStringList offered;
        // Handles only the names dialog: it records each name field's state and text, then clicks
        // the button that accepts the names. The driver collects every other dialog, which take()
        // returns later.
        driver.onDialog = [&](QDialog *d) {
            if (d != D::namesDialog(*w))
                return;
            for (QLineEdit *e : D::nameEdits(*w)) {
                enabled << e->isEnabled();
                offered << e->text();
            }
            for (QPushButton *b : d->findChildren<QPushButton *>())
                if (b->text() == tk("Tk:Evrin-Viewer:CHOOSE_NAME"))
                    b->click();
        };
        MathToolProbe::run(*tool)->trigger();
        // Waits until the tool has finished, the job is gone and the two new curves are in the
        // plot.
        waitUntil([&] {
            return !tool->isCalculating() && !D::job(*w) && P::curveCount(*w) == 4;
        });
        settle();
        EXPECT_EQ(offered, QStringList({tk("Tk:Evrin-Viewer:CHARGE"), tk("Tk:Evrin-Viewer:DISCHARGE"),
                                        tk("Tk:Evrin-Viewer:TOTAL")}));
        EXPECT_EQ(enabled, QVector<bool>({true, true, true}));
        EXPECT_EQ(driver.take(), QStringList({tk("Tk:Evrin-Viewer:EXPORT_INFO_FUNC_MSG")}));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        // Two channels in Ah: the charge and the total; the discharge is empty.
        QStringList titles;
        for (auto *c : P::curves(*w))
            titles << c->title().text();
        // Three names are offered, but the discharge is empty, so only two curves are added after
        // the original two.
        EXPECT_EQ(titles.mid(2), QStringList({tk("Tk:Evrin-Viewer:CHARGE"), tk("Tk:Evrin-Viewer:TOTAL")}));
        const QByteArray record = testutil::readFile(recordPath);
        // Everything from the first channel's section to the end of the old file must still
        // appear, unchanged, in the new file.
        const QByteArray oldChannels = recordBefore.mid(recordBefore.indexOf("[CHANNEL_0]")).trimmed();
        EXPECT_TRUE(record.contains(oldChannels)) << "the channels before stay as they were";
        const int second = record.indexOf("[CHANNEL_2]");
        const int third = record.indexOf("[CHANNEL_3]");
        ASSERT_TRUE(second > 0 && third > second) << record.toStdString();
        EXPECT_TRUE(record.mid(second, third - second).contains("Unit=" + tk("Tk:Evrin-Viewer:CHARGE").toLatin1() + " [Ah]"));
        EXPECT_TRUE(record.mid(third).contains("Unit=" + tk("Tk:Evrin-Viewer:TOTAL").toLatin1() + " [Ah]"));
        EXPECT_FALSE(record.contains("[CHANNEL_4]"));
        const QByteArray dict = testutil::readFile(dictPath());
        // The dictionary is only appended to; its old lines stay in place.
        ASSERT_TRUE(dict.startsWith(dictBefore));
        QList<QByteArray> added;
        for (const QByteArray &line : dict.mid(dictBefore.size()).split('\n'))
            if (!line.trimmed().isEmpty())
                added << line.left(line.indexOf('\t'));
        ASSERT_FALSE(added.isEmpty());
        // The total's finest part file: a sample per interval, ending at 3.6 A x 10 s.
        QByteArray totalPart;
        for (const QByteArray &name : added)
            if (name.startsWith("CHANNEL_3") && name.endsWith(".0_0"))
                totalPart = name;
        ASSERT_FALSE(totalPart.isEmpty()) << dict.toStdString();
        const QList<QByteArray> lines = testutil::readFile(QFileInfo(recordPath).path() + '/' + totalPart)
                                            .trimmed()
                                            .split('\n');
        // 11 samples a second apart give 10 intervals, and one line is written for each.
        ASSERT_EQ(lines.size(), 10);
        // 3.6 A over 10 s is 36 As, and 36 / 3600 gives 0.01 Ah, written with six decimals.
        EXPECT_EQ(lines.last().split('\t').value(2), QByteArray("0.010000"));
        EXPECT_TRUE(lines.first().endsWith('\r')) << "CR LF";
    }

    // The dictionary lies in the recording's folder.
    QString dictPath() const { return QFileInfo(recordPath).path() + QStringLiteral("/Dict.lib"); }

    QString recordPath;
};

} // namespace

TEST_F(MathToolRunWindow, TheToolIsOfferedTheChannelsWithFilesInPlotOrder)
{
    auto w = startWithView();
    recordPath = importRecording();
    w->plotView()->openRecordInPlot(recordPath);
    settle();
    ASSERT_EQ(P::curveCount(*w), 2);
    // A curve held only in memory has no files to read.
    w->plotView()->addCalculatedCurve({1.0, 2.0}, {3.0, 4.0}, QStringLiteral("W"), QStringLiteral("InMemory"));
    ASSERT_EQ(P::curveCount(*w), 3);
    MainWindowProbe::ui(*w)->actionEvrinMathTool->trigger();
    MathTool *tool = D::mathTool(*w);
    const QVector<MathToolChannelInfo> &list = tool->channelList();
    ASSERT_EQ(list.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto *curve = P::curves(*w).at(i);
        EXPECT_EQ(list.at(i).title, curve->title().text());
        EXPECT_EQ(list.at(i).colour, curve->pen().color());
        // Every sample of the files, whatever range the curve holds.
        EXPECT_EQ(list.at(i).start, -std::numeric_limits<double>::infinity());
        EXPECT_EQ(list.at(i).end, std::numeric_limits<double>::infinity());
        EXPECT_EQ(list.at(i).timeInFirstColumn, P::inSeconds(*w));
        ASSERT_EQ(list.at(i).partFiles.size(), 1);
        EXPECT_TRUE(QFileInfo::exists(list.at(i).partFiles.first()));
        // Each channel's one part file is named after its channel number, for example
        // CHANNEL_0.0_0 for i = 0.
        EXPECT_TRUE(list.at(i).partFiles.first().endsWith(QStringLiteral("/CHANNEL_%1.0_0").arg(i)));
    }
    EXPECT_EQ(list.at(0).unit, QStringLiteral("A"));
    EXPECT_EQ(list.at(1).unit, QStringLiteral("V"));

    // A channel whose files are gone from the dictionary is not offered.
    QByteArray dict = testutil::readFile(dictPath());
    QList<QByteArray> lines = dict.split('\n');
    // Drops every dictionary line of the first channel, which leaves it without files.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const QByteArray &l) { return l.startsWith("CHANNEL_0"); }),
                lines.end());
    ASSERT_TRUE(testutil::writeFile(dictPath(), lines.join('\n')));
    // As a job of this window that changed the recording: its dictionary is read again.
    w->openRecording()->acceptChange();
    MainWindowProbe::ui(*w)->actionEvrinMathTool->trigger();
    // Only the second channel remains, because the first no longer has files in the dictionary.
    ASSERT_EQ(tool->channelList().size(), 1);
    EXPECT_EQ(tool->channelList().first().title, P::curves(*w).at(1)->title().text());
}

TEST_F(MathToolRunWindow, ChargeOfTheFirstChannelBecomesChargeAndTotalChannels)
{
    runChargeOfTheFirstChannel();
}

TEST_F(MathToolRunWindow, ChargeOfTheFirstChannelUnderAGermanLocaleAndLanguage)
{
    testutil::GermanLocale german;
    EVRIN_REQUIRE_GERMAN_LOCALE(german);
    // The language setting makes the offered names, and so the new channels' names, German.
    writeIni(withSetting(shippedIni(), "Language", "GER"));
    runChargeOfTheFirstChannel();
    // The same run gives the same sample values under a German locale, in which the decimal
    // separator is a comma.
    EXPECT_EQ(tk("Tk:Evrin-Viewer:CHARGE"), QStringLiteral("Ladung")) << "the channels took German names";
}
