// The block settings panel: what it shows for each kind, what its edits write
// into the block, and that it lets go of a block that is deleted.
#include "mathtool_fixture.h"

#include <QGroupBox>
#include <QKeyEvent>

namespace {

using Probe = MathToolProbe;

// The panel's widgets in layout order: "L:" label, "d:" double spin box,
// "i:" spin box, "combo:" entry count and current entry, "C:" check box with
// its state, groups in brackets. The language is not loaded here, so labels
// show their keys.
QString describe(QWidget *w);

QString describeLayout(QLayout *layout)
{
    QStringList parts;
    for (int i = 0; layout && i < layout->count(); ++i)
        if (QWidget *w = layout->itemAt(i)->widget())
            parts << describe(w);
    return parts.join(QLatin1Char(' '));
}

QString describe(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return QStringLiteral("L:") + label->text();
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(w))
        return QStringLiteral("d:") + QString::number(spin->value());
    if (auto *spin = qobject_cast<QSpinBox *>(w))
        return QStringLiteral("i:") + QString::number(spin->value());
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return QStringLiteral("combo:%1@%2").arg(combo->count()).arg(combo->currentIndex());
    if (auto *check = qobject_cast<QCheckBox *>(w))
        return QStringLiteral("C:") + check->text() + (check->isChecked() ? QStringLiteral("=1") : QStringLiteral("=0"));
    if (auto *box = qobject_cast<QGroupBox *>(w))
        return QLatin1Char('[') + describeLayout(box->layout()) + QLatin1Char(']');
    return QStringLiteral("?");
}

MathToolChannelInfo channel(const QString &title, const QString &unit)
{
    MathToolChannelInfo info;
    info.title = title;
    info.unit = unit;
    info.colour = Qt::red;
    info.partFiles = QStringList(QStringLiteral("/nowhere/CHANNEL_0.0_0"));
    return info;
}

class MathToolPanel : public ::testing::Test
{
protected:
    MathToolPanel()
        : tool(folder.settings.get(), folder.path())
    {
    }
    DiagramItem *add(int kind)
    {
        auto *block = new DiagramItem(static_cast<calc::Kind>(kind), nullptr);
        tool.scene()->addItem(block);
        block->setPos(200 + 300 * tool.scene()->items().size(), 300);
        return block;
    }
    QString page() { return describeLayout(Probe::configLayout(tool)); }

    MathToolFolder folder;
    MathTool tool;
};

} // namespace

TEST_F(MathToolPanel, EachKindShowsItsSettingsFromTheBlockAndOpeningChangesNothing)
{
    tool.addChannelInfo(channel(QStringLiteral("Voltage"), QStringLiteral("V")));
    tool.addChannelInfo(channel(QStringLiteral("Current"), QStringLiteral("A")));
    const QString noConfig = QStringLiteral("L:Tk:Evrin-Viewer:MATH_TOOL_NO_CONFIG");
    const QString buffer = QStringLiteral("L:Tk:Evrin-Viewer:MATH_TOOL_BUFFER_SIZE");
    struct Case
    {
        int kind;
        float offset;
        float amplifier;
        int bufferSize;
        QString expected;
    };
    const Case cases[] = {
        {calc::Input, 1, 1, 2, QStringLiteral("combo:3@0")},
        {calc::AmpHour, 2.5f, 1, 2,
         QStringLiteral("[L:Tk:Tokens:OFFSET d:2.5] [C:Tk:Evrin-Viewer:CHARGE=1 C:Tk:Evrin-Viewer:DISCHARGE=1 "
                        "C:Tk:Evrin-Viewer:TOTAL=1]")},
        {calc::Power, -3, 1, 2,
         QStringLiteral("[L:Tk:Tokens:OFFSET d:-3] [C:Tk:Evrin-Viewer:POWER_POS=1 C:Tk:Evrin-Viewer:POWER_NEG=1 "
                        "C:Tk:Evrin-Viewer:POWER_TOT=1]")},
        {calc::Energy, 0, 1, 2,
         QStringLiteral("[L:Tk:Tokens:OFFSET d:0] [C:Tk:Evrin-Viewer:ENERGY_POS=1 C:Tk:Evrin-Viewer:ENERGY_NEG=1 "
                        "C:Tk:Evrin-Viewer:ENERGY_TOT=1]")},
        {calc::Mean, 1, 1, 1000, buffer + QStringLiteral(" i:1000")},
        // Below the spin box's least value (from a file): shown as 2, kept as 1.
        {calc::RollingAverage, 1, 1, 1, buffer + QStringLiteral(" i:2")},
        {calc::EffectiveResult, 0.5f, 2.25f, 7,
         buffer + QStringLiteral(" i:7 L:Tk:Evrin-Viewer:MATH_TOOL_AMPLIFY d:2.25 L:Tk:Tokens:OFFSET d:0.5")},
        {calc::Sum, 1, 1, 2, noConfig},
        {calc::Product, 1, 1, 2, noConfig},
        {calc::Quotient, 1, 1, 2, noConfig},
        {calc::Output, 1, 1, 2, noConfig},
        // A constant keeps its value in the offset; the box stops at 100.
        {calc::Constant, 250, 1, 2, QStringLiteral("L:Tk:Evrin-Viewer:MATH_TOOL_VALUE d:100")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        DiagramItem *block = add(c.kind);
        block->setOffset(c.offset);
        block->setAmplifier(c.amplifier);
        block->setBufferSize(c.bufferSize);
        const QString description = block->description();
        Probe::toolBox(tool)->setCurrentIndex(0);
        sceneDoubleClick(*tool.scene(), block);
        EXPECT_EQ(page(), c.expected);
        EXPECT_EQ(Probe::toolBox(tool)->currentIndex(), 1);
        EXPECT_EQ(Probe::currentBlock(tool), block);
        EXPECT_EQ(block->offset(), c.offset);
        EXPECT_EQ(block->amplifier(), c.amplifier);
        EXPECT_EQ(block->bufferSize(), c.bufferSize);
        EXPECT_EQ(block->description(), description);
    }
    // Selecting anything brings the block buttons back; the page stays filled.
    tool.scene()->clearSelection();
    EXPECT_EQ(Probe::toolBox(tool)->currentIndex(), 0);
    EXPECT_FALSE(page().isEmpty());
}

TEST_F(MathToolPanel, TheChannelBoxWritesTheChannelKeyIntoTheInputBlock)
{
    for (const char *title : {"Voltage", "Temperature", "Current"})
        tool.addChannelInfo(channel(QLatin1String(title), QStringLiteral("A")));
    DiagramItem *input = add(calc::Input);
    sceneDoubleClick(*tool.scene(), input);
    QComboBox *combo = Probe::channelCombo(tool);
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_SELECT_CHANNEL"));
    EXPECT_TRUE(combo->itemIcon(0).isNull());
    EXPECT_EQ(combo->itemIcon(3).pixmap(50, 50).toImage().pixelColor(25, 25), QColor(Qt::red));
    combo->setCurrentIndex(3);
    EXPECT_EQ(input->description(), QStringLiteral("CH3:Current"));

    // Opened again it shows the channel; the prompt entry clears the key.
    sceneDoubleClick(*tool.scene(), input);
    EXPECT_EQ(Probe::channelCombo(tool)->currentIndex(), 3);
    Probe::channelCombo(tool)->setCurrentIndex(0);
    EXPECT_EQ(input->description(), QString());

    // A channel that has left the plot: the prompt, and the key is kept
    // until the user chooses.
    input->setDescription(QStringLiteral("CH4:Gone"));
    sceneDoubleClick(*tool.scene(), input);
    EXPECT_EQ(Probe::channelCombo(tool)->currentIndex(), 0);
    EXPECT_EQ(input->description(), QStringLiteral("CH4:Gone"));
    // A title that is a prefix of another does not match it.
    input->setDescription(QStringLiteral("CH3:Current2"));
    sceneDoubleClick(*tool.scene(), input);
    EXPECT_EQ(Probe::channelCombo(tool)->currentIndex(), 0);
}

TEST_F(MathToolPanel, EditsGoToTheShownBlockAndTheResultChoiceBelongsToTheWindow)
{
    DiagramItem *effective = add(calc::EffectiveResult);
    sceneDoubleClick(*tool.scene(), effective);
    Probe::bufferSizeSpin(tool)->setValue(500);
    Probe::valueSpin(tool)->setValue(-12.3);
    Probe::offsetSpin(tool)->setValue(4.4);
    EXPECT_EQ(effective->bufferSize(), 500);
    EXPECT_EQ(effective->amplifier(), float(-12.3));
    EXPECT_EQ(effective->offset(), float(4.4));

    DiagramItem *mean = add(calc::Mean);
    sceneDoubleClick(*tool.scene(), mean);
    Probe::constValueChanged(tool, 5.5); // a mean has no value: ignored
    EXPECT_EQ(mean->offset(), 1.0f);
    EXPECT_EQ(mean->amplifier(), 1.0f);
    EXPECT_EQ(effective->bufferSize(), 500) << "the block shown before is left alone";

    DiagramItem *constant = add(calc::Constant);
    sceneDoubleClick(*tool.scene(), constant);
    Probe::valueSpin(tool)->setValue(-0.5);
    EXPECT_EQ(constant->offset(), -0.5f);
    EXPECT_EQ(constant->amplifier(), 1.0f);

    // The three parts: by the box, not by its text (the language may give
    // two parts one text).
    DiagramItem *charge = add(calc::AmpHour);
    sceneDoubleClick(*tool.scene(), charge);
    Probe::partCheck(tool, 1)->setChecked(false);
    EXPECT_EQ(QVector<bool>({tool.isResultChosen(0), tool.isResultChosen(1), tool.isResultChosen(2)}),
              QVector<bool>({true, false, true}));
    Probe::partCheck(tool, 1)->setText(Probe::partCheck(tool, 0)->text());
    Probe::partCheck(tool, 1)->setChecked(true);
    Probe::partCheck(tool, 2)->setChecked(false);
    EXPECT_EQ(QVector<bool>({tool.isResultChosen(0), tool.isResultChosen(1), tool.isResultChosen(2)}),
              QVector<bool>({true, true, false}));
    // One choice for the whole window: the energy block shows it.
    sceneDoubleClick(*tool.scene(), add(calc::Energy));
    EXPECT_FALSE(Probe::partCheck(tool, 2)->isChecked());
    EXPECT_TRUE(Probe::partCheck(tool, 1)->isChecked());
}

TEST_F(MathToolPanel, DeletingOrReplacingTheShownBlockEmptiesThePanel)
{
    DiagramItem *mean = add(calc::Mean);
    DiagramItem *other = add(calc::Mean);
    sceneDoubleClick(*tool.scene(), mean);
    ASSERT_EQ(Probe::currentBlock(tool), mean);
    tool.scene()->clearSelection();
    mean->setSelected(true);
    Probe::deleteAction(tool)->trigger();
    EXPECT_EQ(Probe::currentBlock(tool), nullptr);
    EXPECT_EQ(Probe::bufferSizeSpin(tool), nullptr);
    EXPECT_EQ(page(), QStringLiteral("L:Tk:Evrin-Viewer:MATH_TOOL_CONFIG_OPEN"));
    // Edits that still arrive write nowhere.
    Probe::bufferSizeChanged(tool, 77);
    Probe::offsetChanged(tool, 3.0);
    EXPECT_EQ(other->bufferSize(), 2);

    // Deleting another block keeps the panel of the shown one.
    DiagramItem *input = add(calc::Input);
    sceneDoubleClick(*tool.scene(), input);
    tool.scene()->clearSelection();
    other->setSelected(true);
    Probe::deleteAction(tool)->trigger();
    EXPECT_EQ(Probe::currentBlock(tool), input);
    EXPECT_NE(Probe::channelCombo(tool), nullptr);

    // A workspace that replaces the diagram takes the panel's block with it.
    const QString path = folder.path() + QStringLiteral("/one.mathViewer");
    ASSERT_TRUE(tool.writeWorkspace(path));
    ASSERT_TRUE(tool.loadWorkspace(path));
    EXPECT_EQ(Probe::currentBlock(tool), nullptr);
    EXPECT_EQ(page(), QStringLiteral("L:Tk:Evrin-Viewer:MATH_TOOL_CONFIG_OPEN"));
    Probe::comboBoxChannelChanged(tool, 1);
    for (DiagramItem *b : itemsOfType<DiagramItem>(*tool.scene()))
        EXPECT_EQ(b->description(), QString());
}

TEST(MathToolProgress, TheLabelFollowsTheStepsItKnows)
{
    MathToolFolder folder;
    MathTool tool(folder.settings.get(), folder.path());
    Probe::startProgress(tool);
    QLabel *label = Probe::progressLabel(tool);
    ASSERT_TRUE(label);
    EXPECT_TRUE(Probe::progressDialog(tool)->isVisible());
    EXPECT_TRUE(Probe::progressDialog(tool)->isModal());
    EXPECT_EQ(Probe::progressDialog(tool)->windowTitle(), QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_PROGRESS_BAR_TITLE"));
    EXPECT_EQ(label->text(), QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_PROGRESS_BAR_READ_FILE"));
    const std::pair<int, const char *> steps[] = {
        {2, "AMP_HOUR"}, {3, "POWER"}, {4, "ENERGY"}, {5, "MEAN"}, {6, "ROLLMEAN"},
        {7, "EFFECTRES"}, {8, "SUM"}, {9, "MULT"}, {10, "DIV"},
        {1, "DIV"}, {11, "DIV"}, {0, "DIV"}, {-1, "DIV"}, // unknown steps keep the text
    };
    for (const auto &[step, key] : steps) {
        Probe::progressStep(tool, step);
        EXPECT_EQ(label->text(), QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_PROGRESS_BAR_") + QLatin1String(key))
            << step;
    }
    // Escape does not close it under a running calculation.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Probe::progressDialog(tool), &escape);
    EXPECT_TRUE(Probe::progressDialog(tool)->isVisible());
}
