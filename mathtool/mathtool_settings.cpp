// The block settings panel: the second page of the tool box shows the
// settings of the block double-clicked last and writes edits straight into it.
#include "mathtool/mathtool.h"

#include "core/numberfield.h"
#include "core/translation.h"
#include "mathtool/calculation.h"
#include "mathtool/diagramscene.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QSpinBox>
#include <QToolBox>
#include <QVBoxLayout>

namespace {

// Texts of the three result-part boxes (positive, negative, total) by kind.
const char *const kResultPartKeys[3][3] = {
    {"Tk:Evrin-Viewer:CHARGE", "Tk:Evrin-Viewer:DISCHARGE", "Tk:Evrin-Viewer:TOTAL"},
    {"Tk:Evrin-Viewer:POWER_POS", "Tk:Evrin-Viewer:POWER_NEG", "Tk:Evrin-Viewer:POWER_TOT"},
    {"Tk:Evrin-Viewer:ENERGY_POS", "Tk:Evrin-Viewer:ENERGY_NEG", "Tk:Evrin-Viewer:ENERGY_TOT"},
};

constexpr int kBufferSizeMinimum = 2;
constexpr int kBufferSizeMaximum = 9000000;
// Offsets, amplifications and constants.
constexpr double kValueMinimum = -100.0;
constexpr double kValueMaximum = 100.0;

} // namespace

// Returns the block the panel edits, or null when none is set or the block has left the scene
// since it was double-clicked. Every change slot below goes through this check, so an edit never
// writes into a removed block.
DiagramItem *MathTool::currentBlock() const
{
    // Only a block still on the scene may be written to.
    if (!m_currentBlock || !m_scene->items().contains(m_currentBlock))
        return nullptr;
    return m_currentBlock;
}

// Empties the panel and forgets the block. The widget members are nulled because the slots test
// them and checkBoxStateHasChanged compares its sender against them.
void MathTool::clearSettingsPanel()
{
    // Taking index 0 until the layout gives null empties it whatever its count. A spacer item has
    // a null widget, and deleting null does nothing.
    while (QLayoutItem *item = m_configLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // rowCount keeps its size after the items go. The stretch that each block kind sets on row 1,
    // 2 or 3 is reset here, otherwise it would spread the rows of the next block.
    for (int row = 0; row < m_configLayout->rowCount(); ++row)
        m_configLayout->setRowStretch(row, 0);
    m_currentBlock = nullptr;
    m_channelCombo = nullptr;
    m_offsetSpin = nullptr;
    m_valueSpin = nullptr;
    m_bufferSizeSpin = nullptr;
    m_positivePartCheck = nullptr;
    m_negativePartCheck = nullptr;
    m_totalPartCheck = nullptr;
    m_noConfigLabel = nullptr;
}

// Leaves the panel with only the prompt to open a block.
void MathTool::resetSettingsPanel()
{
    clearSettingsPanel();
    showNoSettingsText("Tk:Evrin-Viewer:MATH_TOOL_CONFIG_OPEN");
}

// The text goes in row 0 and the stretch in row 1 keeps it at the top.
void MathTool::showNoSettingsText(const char *key)
{
    m_noConfigLabel = new QLabel(tk(key));
    m_configLayout->addWidget(m_noConfigLabel, 0, 0);
    m_configLayout->setRowStretch(1, 10);
}

// The range is set before the value because a QDoubleSpinBox starts at 0 to 99.99, and an earlier
// setValue(-5.0) would be clamped to 0. The box shows the default two decimals, in steps of 0.1.
QDoubleSpinBox *MathTool::newValueSpin(double value)
{
    auto *spin = new QDoubleSpinBox;
    spin->setRange(kValueMinimum, kValueMaximum);
    spin->setSingleStep(0.1);
    spin->setValue(value);
    return spin;
}

void MathTool::addResultPartBoxes(int kind, int row)
{
    // The row is kind minus calc::AmpHour, so AmpHour takes the charge texts in row 0. The only
    // caller passes AmpHour, Power or Energy.
    const char *const *keys = kResultPartKeys[kind - calc::AmpHour];
    auto *box = new QGroupBox;
    auto *layout = new QVBoxLayout(box);
    // Member addresses let the loop fill each member. Index k is 0 positive, 1 negative, 2 total,
    // the same order as the text row and isResultChosen.
    QCheckBox **checks[3] = {&m_positivePartCheck, &m_negativePartCheck, &m_totalPartCheck};
    for (int k = 0; k < 3; ++k) {
        auto *check = new QCheckBox(tk(keys[k]));
        // The box is checked before it is connected, so building the panel never calls
        // setResultChosen.
        check->setChecked(isResultChosen(k));
        connect(check, &QCheckBox::stateChanged, this, &MathTool::checkBoxStateHasChanged);
        layout->addWidget(check);
        *checks[k] = check;
    }
    layout->setAlignment(Qt::AlignTop);
    m_configLayout->addWidget(box, row, 0);
}

// Rebuilds the panel for the block. A null block leaves the panel empty, with no text, and the
// page unchanged.
void MathTool::itemDoubleClicked(DiagramItem *block)
{
    clearSettingsPanel();
    if (!block)
        return;
    m_currentBlock = block;
    const auto label = [](const char *key) { return new QLabel(tk(key)); };
    // Values are taken as they change; what the box cannot take is said.
    const auto watch = [this](QAbstractSpinBox *box, const char *key, double min, double max, bool whole) {
        numberfield::Field field;
        field.name = numberfield::nameOfLabel(tk(key));
        field.min = min;
        field.max = max;
        field.whole = whole;
        numberfield::watch(box, field, this);
    };
    // The buffer size always takes row 0. EffectiveResult then adds its rows at 1 and 2.
    const auto addBufferSizeRow = [&] {
        m_bufferSizeSpin = new QSpinBox;
        m_bufferSizeSpin->setRange(kBufferSizeMinimum, kBufferSizeMaximum);
        m_bufferSizeSpin->setGroupSeparatorShown(true);
        watch(m_bufferSizeSpin, "Tk:Evrin-Viewer:MATH_TOOL_BUFFER_SIZE", kBufferSizeMinimum, kBufferSizeMaximum, true);
        // The range is already set, so a stored value outside 2 to 9000000 is clamped in the box
        // only. The block keeps its value until the user edits it, because the box is not yet
        // connected.
        m_bufferSizeSpin->setValue(block->bufferSize());
        connect(m_bufferSizeSpin, qOverload<int>(&QSpinBox::valueChanged), this, &MathTool::bufferSizeChanged);
        m_configLayout->addWidget(label("Tk:Evrin-Viewer:MATH_TOOL_BUFFER_SIZE"), 0, 0);
        m_configLayout->addWidget(m_bufferSizeSpin, 0, 1);
    };

    // Widgets take the block's values before they are connected: opening
    // the panel changes nothing. A stretch under the rows keeps them at the top.
    switch (block->diagramType()) {
    case calc::Input: {
        m_channelCombo = new QComboBox;
        // Entry 0 is the "select channel" prompt, so channel k sits at combo index k + 1.
        m_channelCombo->addItem(tk("Tk:Evrin-Viewer:MATH_TOOL_SELECT_CHANNEL"));
        int current = 0;
        for (int k = 0; k < m_channelList.size(); ++k) {
            const MathToolChannelInfo &channel = m_channelList.at(k);
            QPixmap swatch(50, 50);
            swatch.fill(channel.colour);
            m_channelCombo->addItem(QIcon(swatch), channel.title);
            // Only the first channel whose key equals the block's description is chosen. With a
            // match at k = 1, current becomes 2. No match leaves the prompt shown.
            if (current == 0 && channelKey(k, channel.title) == block->description())
                current = k + 1;
        }
        m_channelCombo->setCurrentIndex(current);
        connect(m_channelCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &MathTool::comboBoxChannelChanged);
        m_configLayout->addWidget(m_channelCombo, 0, 0);
        m_configLayout->setRowStretch(1, 10);
        break;
    }
    // Offset box in row 0, the three result-part boxes in row 1, stretch in row 2.
    case calc::AmpHour:
    case calc::Power:
    case calc::Energy: {
        auto *offsetBox = new QGroupBox;
        auto *grid = new QGridLayout(offsetBox);
        m_offsetSpin = newValueSpin(block->offset());
        watch(m_offsetSpin, "Tk:Tokens:OFFSET", kValueMinimum, kValueMaximum, false);
        connect(m_offsetSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &MathTool::offsetChanged);
        grid->addWidget(label("Tk:Tokens:OFFSET"), 0, 0);
        grid->addWidget(m_offsetSpin, 0, 1);
        m_configLayout->addWidget(offsetBox, 0, 0);
        addResultPartBoxes(block->diagramType(), 1);
        m_configLayout->setRowStretch(2, 10);
        break;
    }
    case calc::Mean:
    case calc::RollingAverage:
        addBufferSizeRow();
        m_configLayout->setRowStretch(1, 10);
        break;
    case calc::EffectiveResult:
        addBufferSizeRow();
        // The amplifier spin shares constValueChanged with Constant. That slot picks setAmplifier
        // by the block's type.
        m_valueSpin = newValueSpin(block->amplifier());
        watch(m_valueSpin, "Tk:Evrin-Viewer:MATH_TOOL_AMPLIFY", kValueMinimum, kValueMaximum, false);
        connect(m_valueSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &MathTool::constValueChanged);
        m_configLayout->addWidget(label("Tk:Evrin-Viewer:MATH_TOOL_AMPLIFY"), 1, 0);
        m_configLayout->addWidget(m_valueSpin, 1, 1);
        m_offsetSpin = newValueSpin(block->offset());
        watch(m_offsetSpin, "Tk:Tokens:OFFSET", kValueMinimum, kValueMaximum, false);
        connect(m_offsetSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &MathTool::offsetChanged);
        m_configLayout->addWidget(label("Tk:Tokens:OFFSET"), 2, 0);
        m_configLayout->addWidget(m_offsetSpin, 2, 1);
        m_configLayout->setRowStretch(3, 10);
        break;
    case calc::Sum:
    case calc::Product:
    case calc::Quotient:
    case calc::Output:
        showNoSettingsText("Tk:Evrin-Viewer:MATH_TOOL_NO_CONFIG");
        break;
    case calc::Constant:
        // A Constant keeps its value in the block's offset, and constValueChanged writes it back
        // with setOffset.
        m_valueSpin = newValueSpin(block->offset());
        watch(m_valueSpin, "Tk:Evrin-Viewer:MATH_TOOL_VALUE", kValueMinimum, kValueMaximum, false);
        connect(m_valueSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &MathTool::constValueChanged);
        m_configLayout->addWidget(label("Tk:Evrin-Viewer:MATH_TOOL_VALUE"), 0, 0);
        m_configLayout->addWidget(m_valueSpin, 0, 1);
        m_configLayout->setRowStretch(1, 10);
        break;
    // No widgets are added, but the settings page is still shown.
    case calc::CurvedShape:
        break;
    }
    // Page 1 is the settings page. sceneSelectionChanged returns to page 0.
    m_toolBox->setCurrentIndex(1);
}

void MathTool::sceneSelectionChanged()
{
    m_toolBox->setCurrentIndex(0);
}

void MathTool::comboBoxChannelChanged(int index)
{
    DiagramItem *block = currentBlock();
    if (!block || !m_channelCombo)
        return;
    // Index 0, the prompt, or -1 from an emptied combo clears the description. Otherwise index 2
    // with the text "Voltage" gives "CH2:Voltage".
    block->setDescription(index <= 0 ? QString()
                                     : QStringLiteral("CH") + QString::number(index) + QLatin1Char(':')
                                           + m_channelCombo->currentText());
}

void MathTool::offsetChanged(double value)
{
    // The spin's double is narrowed to the block's float. The value is within ±100.
    if (DiagramItem *block = currentBlock())
        block->setOffset(float(value));
}

void MathTool::constValueChanged(double value)
{
    DiagramItem *block = currentBlock();
    if (!block)
        return;
    // One spin slot serves two kinds. For any other kind the value is dropped.
    if (block->diagramType() == calc::EffectiveResult)
        block->setAmplifier(float(value));
    else if (block->diagramType() == calc::Constant)
        block->setOffset(float(value));
}

void MathTool::bufferSizeChanged(int value)
{
    if (DiagramItem *block = currentBlock())
        block->setBufferSize(value);
}

void MathTool::checkBoxStateHasChanged(int state)
{
    // By the box itself, not by its text: two parts may share a translation.
    const QObject *box = sender();
    // A sender that is neither the positive nor the negative box counts as the total, part 2. This
    // includes a null sender.
    const int k = box && box == m_positivePartCheck ? 0 : box && box == m_negativePartCheck ? 1 : 2;
    // A partly checked state counts as chosen too.
    setResultChosen(k, state != Qt::Unchecked);
}
