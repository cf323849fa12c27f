#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The calculation side of the math tool, without any window: a plain copy of
// the diagram, the check that runs before a calculation, and the evaluation
// order. The calculation thread only ever sees these plain types, never a
// scene item.
//
// Message keys used here (all in the section Evrin-Viewer):
//   MATH_TOOL_DIAGRAM_ERROR_1 .. _21, _23, _24, _25, _27 .. _30 as before,
//   MATH_TOOL_DIAGRAM_ERROR_22  also when a diagram (from a file) has two outputs,
//   MATH_TOOL_DIAGRAM_ERROR_31  the diagram has a loop (a block feeds itself
//                               through other blocks); nothing is calculated
//   MATH_TOOL_DIAGRAM_ERROR_32  the output block is not fed by exactly one
//                               calculation block
//   MATH_TOOL_INPUT             (first part of the ERROR_27 text)
//
// Contract with the window (additions are marked "added"):
//   - DiagramCheck::resultBlock (added): the block whose node is handed over,
//     the one feeding the output block.
//   - channelKey / channelNumberOfKey / unitScale / isCurrentUnit /
//     isVoltageUnit (added): helpers shared with the window.

// Block kinds, as the diagram items and the workspace files number them. A
// fixed int, so any number read from a file converts without undefined behaviour.
namespace calc {
enum Kind : int {
    Input = 0,
    AmpHour = 1,
    Power = 2,
    Energy = 3,
    Mean = 4,
    RollingAverage = 5,
    EffectiveResult = 6,
    Sum = 7,
    Product = 8,
    Quotient = 9,
    Constant = 10,
    CurvedShape = 11,
    Output = 12
};

// What a calculation gives, as its finish signal, the progress label, the
// state trace and the names of the result number it.
enum ResultKind : int {
    NoResult = -1,
    ChargeResult = 2,
    PowerResult = 3,
    EnergyResult = 4,
    MeanResult = 5,
    RollingAverageResult = 6,
    EffectiveValueResult = 7,
    SumResult = 8,
    ProductResult = 9,
    QuotientResult = 10
};

// The result of a block of the kind; NoResult for one that computes nothing.
constexpr ResultKind resultOf(int blockKind)
{
    switch (blockKind) {
    case AmpHour: return ChargeResult;
    case Power: return PowerResult;
    case Energy: return EnergyResult;
    case Mean: return MeanResult;
    case RollingAverage: return RollingAverageResult;
    case EffectiveResult: return EffectiveValueResult;
    case Sum: return SumResult;
    case Product: return ProductResult;
    case Quotient: return QuotientResult;
    default: return NoResult;
    }
}

// Charge, power and energy come in three parts (positive, negative, total).
constexpr bool hasThreeParts(int result)
{
    return result >= ChargeResult && result <= EnergyResult;
}
// The others in one.
constexpr bool hasOnePart(int result)
{
    return result >= MeanResult && result <= QuotientResult;
}
} // namespace calc

// A plain copy of the scene, taken in the GUI thread.
struct DiagramSnapshot
{
    struct Block
    {
        int kind = 0;
        QString description;
        float offset = 1.0f;
        float amplifier = 1.0f;
        int bufferSize = 2;
        QVector<int> arrows; // indexes into `arrows`, in the block's own arrow-list order
    };
    struct Link
    {
        int start = -1; // block indexes
        int end = -1;
    };
    QVector<Block> blocks; // QGraphicsScene::items order (topmost first)
    QVector<Link> arrows;
};

// One channel offered to input blocks. Record k (from 0) has the key
// "CH" + (k + 1) + ":" + title.
struct CalculationChannel
{
    QString title;
    QString unit;
    QStringList partFiles;
    double start = 0;
    double end = 0;
    bool timeInFirstColumn = true;
};

// One calculation block and its results. Blocks are indexes into the snapshot.
struct CalculationNode
{
    int block = -1;
    QVector<int> feeders;   // start blocks of the arrows ending here, in arrow-list order
    QVector<int> consumers; // end blocks of the arrows starting here, same order
    QVector<double> totalTimes, totalValues;
    QVector<double> positiveTimes, positiveValues;
    QVector<double> negativeTimes, negativeValues; // values not greater than 0
    // Seconds since 1970 beside each time, when the times are the relative
    // seconds of the x axis (empty otherwise): the derived channels need them.
    QVector<double> totalStamps, positiveStamps, negativeStamps;
    QString unit;
};

struct DiagramCheck
{
    // Empty when the diagram is fine. Otherwise the keys of one message: the
    // lines of the structure message (ERROR_1 followed by one key per missing
    // fact), or a single key.
    QStringList messageKeys;
    // For ERROR_27: the description of the input block whose channel is gone.
    QString inputDescription;
    // The evaluation order when fine: every node after the nodes feeding it,
    // ties in scene order.
    QVector<CalculationNode> order;
    // (added) The block whose node is handed over: the one feeding the output.
    int resultBlock = -1;

    bool ok() const { return messageKeys.isEmpty(); }
};

// Structure, per-block arrows, nodes, evaluation order (a loop gives
// ERROR_31), the output's feeder (ERROR_32) and the unit checks against the
// channel list: charge needs a current (A, mA, uA), power and energy one
// current and one voltage (V, mV, uV), whether a channel brings it directly or
// through mean, rolling mean, effective value, sum, product or quotient blocks.
DiagramCheck checkDiagram(const DiagramSnapshot &diagram, const QVector<CalculationChannel> &channelsBefore);

// Every input block names a channel of the list (ERROR_27); an empty list
// gives ERROR_25.
DiagramCheck checkInputChannels(const DiagramSnapshot &diagram, const QVector<CalculationChannel> &channelsNow);

// (added) "CH" + (index + 1) + ":" + title.
QString channelKey(int index, const QString &title);
// (added) The channel number (from 1) of a key "CH<n>:..."; 0 when the text is no key.
int channelNumberOfKey(const QString &key);
// (added) Current units A, mA, uA and voltage units V, mV, uV; the factor that
// turns a value in the unit into the base unit (1 for any other unit).
bool isCurrentUnit(const QString &unit);
bool isVoltageUnit(const QString &unit);
double unitScale(const QString &unit);
