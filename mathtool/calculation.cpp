/*
 * Checks a diagram snapshot before a calculation and, when it passes, returns the calculation
 * nodes in evaluation order and the block feeding the output. checkDiagram runs the numbered
 * stages in turn: scan, missing facts, arrow counts per block, node building, ordering, the
 * output's feeder, the input channels and the units. It returns at the first stage that fails, so
 * a refusal carries one message: a single key or the several-line structure message. The stages
 * share the snapshot and the block-to-node map built in stage 4. The unit stage writes its units
 * into the ordered nodes that the result hands back.
 */
#include "mathtool/calculation.h"

#include <QHash>
#include <QSet>

namespace {

QString errorKey(int n)
{
    // Every message key is this section prefix plus the error number, so errorKey(31) ends in
    // ERROR_31.
    return QStringLiteral("Tk:Evrin-Viewer:") + QStringLiteral("MATH_TOOL_DIAGRAM_ERROR_") + QString::number(n);
}

DiagramCheck refused(int n)
{
    DiagramCheck check;
    check.messageKeys << errorKey(n);
    return check;
}

bool validBlock(const DiagramSnapshot &d, int b)
{
    return b >= 0 && b < d.blocks.size();
}

bool validLink(const DiagramSnapshot &d, int a)
{
    // Arrows whose index or either end is out of range are ignored in every stage instead of
    // failing the check.
    return a >= 0 && a < d.arrows.size() && validBlock(d, d.arrows[a].start) && validBlock(d, d.arrows[a].end);
}

// The unit of the channel an input block names; empty when it names none.
QString channelUnit(const QVector<CalculationChannel> &channels, const QString &description)
{
    // The description must equal a record's full key "CH<k+1>:<title>"; with no match the unit is
    // empty, which the unit checks for charge, power and energy never accept.
    for (int k = channels.size() - 1; k >= 0; --k) {
        if (channelKey(k, channels[k].title) == description)
            return channels[k].unit;
    }
    return QString();
}

bool namesChannel(const QVector<CalculationChannel> &channels, const QString &description)
{
    for (int k = 0; k < channels.size(); ++k) {
        if (channelKey(k, channels[k].title) == description)
            return true;
    }
    return false;
}

} // namespace

QString channelKey(int index, const QString &title)
{
    // Example: index 0 with title "Current" gives "CH1:Current", and channelNumberOfKey turns that
    // back into 1.
    return QStringLiteral("CH") + QString::number(index + 1) + QLatin1Char(':') + title;
}

int channelNumberOfKey(const QString &key)
{
    if (!key.startsWith(QLatin1String("CH")))
        return 0;
    // The first colon ends the number, so a title with colons of its own still parses; "CH:x" has
    // its colon at 2 and gives 0.
    const int colon = key.indexOf(QLatin1Char(':'));
    if (colon <= 2)
        return 0;
    bool ok = false;
    const QStringRef digits = key.midRef(2, colon - 2);
    // Only ASCII digits pass, so a sign or a space between CH and the colon gives 0, whatever
    // toInt would make of it.
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    const int number = digits.toInt(&ok);
    // A number too large for int fails toInt, and "CH0:" gives 0 as well, so 0 always means the
    // text is no key.
    return ok && number > 0 ? number : 0;
}

bool isCurrentUnit(const QString &unit)
{
    return unit == QLatin1String("A") || unit == QLatin1String("mA") || unit == QLatin1String("uA");
}

bool isVoltageUnit(const QString &unit)
{
    return unit == QLatin1String("V") || unit == QLatin1String("mV") || unit == QLatin1String("uV");
}

double unitScale(const QString &unit)
{
    // Example: "mV" gives 1e-3, so 250 mV becomes 0.25 V; "A", "V", "Ah" and an empty unit all
    // give 1.
    if (unit == QLatin1String("mA") || unit == QLatin1String("mV"))
        return 1e-3;
    if (unit == QLatin1String("uA") || unit == QLatin1String("uV"))
        return 1e-6;
    return 1.0;
}

namespace {

// What the first scan of a diagram found.
struct DiagramFacts
{
    bool hasInput = false, hasOutput = false, arrowFromInput = false, arrowToOutput = false;
    bool inputWithoutChannel = false;
    QVector<int> calculationBlocks;

    bool complete() const { return hasInput && hasOutput && arrowFromInput && arrowToOutput; }
};

// 1. Scan: an input block without a channel stops at once; note the four facts.
DiagramFacts scanDiagram(const DiagramSnapshot &d)
{
    using namespace calc;
    DiagramFacts facts;
    for (int a = 0; a < d.arrows.size(); ++a) {
        if (!validLink(d, a))
            continue;
        if (d.blocks[d.arrows[a].start].kind == Input)
            facts.arrowFromInput = true;
        if (d.blocks[d.arrows[a].end].kind == Output)
            facts.arrowToOutput = true;
    }
    for (int b = 0; b < d.blocks.size(); ++b) {
        const DiagramSnapshot::Block &block = d.blocks[b];
        if (block.kind == Input) {
            // A blank or whitespace-only description returns at once, with the other facts perhaps
            // only partly set; checkDiagram then reads only inputWithoutChannel.
            if (block.description.trimmed().isEmpty()) {
                facts.inputWithoutChannel = true;
                return facts;
            }
            facts.hasInput = true;
        } else if (block.kind == Output) {
            facts.hasOutput = true;
        } else {
            // Every block that is neither input nor output lands here, constants and curved shapes
            // included; arrowRuleBroken skips kinds without a rule.
            facts.calculationBlocks << b;
        }
    }
    return facts;
}

// 2. Missing facts: one message of several lines.
DiagramCheck missingFacts(const DiagramFacts &facts)
{
    DiagramCheck check;
    // ERROR_1 heads the message, and the keys follow in the order output, input, arrow from input,
    // arrow to output. A diagram without an output block also has no arrow to one, so it gets 1, 3
    // and 6.
    check.messageKeys << errorKey(1);
    if (!facts.hasOutput)
        check.messageKeys << errorKey(3);
    if (!facts.hasInput)
        check.messageKeys << errorKey(4);
    if (!facts.arrowFromInput)
        check.messageKeys << errorKey(5);
    if (!facts.arrowToOutput)
        check.messageKeys << errorKey(6);
    return check;
}

// 3. Arrows of each calculation block: the message number, 0 when all are fine.
int arrowRuleBroken(const DiagramSnapshot &d, const QVector<int> &calculationBlocks)
{
    using namespace calc;
    struct ArrowRule
    {
        int noOutgoing;
        int minIncoming;
        int fewIncoming;
    };
    // Each entry is {message when no arrow leaves, fewest incoming arrows, message when fewer
    // arrive}. A constant needs none incoming, so only its outgoing arrow is checked.
    static const QHash<int, ArrowRule> rules = {
        {AmpHour, {7, 1, 7}},   {Power, {8, 2, 9}},     {Energy, {10, 2, 11}}, {Mean, {12, 1, 12}},
        {RollingAverage, {13, 1, 13}}, {EffectiveResult, {14, 1, 14}}, {Sum, {15, 2, 16}}, {Product, {17, 2, 18}},
        {Quotient, {19, 2, 20}}, {Constant, {21, 0, 21}}};
    for (int b : calculationBlocks) {
        const auto rule = rules.constFind(d.blocks[b].kind);
        if (rule == rules.constEnd())
            continue;
        int outgoing = 0, incoming = 0;
        // Only the arrows in the block's own list count; an arrow from the block to itself counts
        // both as outgoing and as incoming.
        for (int a : d.blocks[b].arrows) {
            if (!validLink(d, a))
                continue;
            if (d.arrows[a].start == b)
                ++outgoing;
            if (d.arrows[a].end == b)
                ++incoming;
        }
        // The first failing block in scene order decides, and no outgoing arrow is reported before
        // too few incoming: a power block with one arrow in and none out gives 8, one in and one
        // out gives 9.
        if (outgoing == 0)
            return rule->noOutgoing;
        if (incoming < rule->minIncoming)
            return rule->fewIncoming;
    }
    return 0;
}

// 4. One node per calculation block, in scene order.
QVector<CalculationNode> calculationNodes(const DiagramSnapshot &d, QHash<int, int> *nodeOfBlock)
{
    using namespace calc;
    QVector<CalculationNode> nodes;
    for (int b = 0; b < d.blocks.size(); ++b) {
        const int kind = d.blocks[b].kind;
        // Inputs, constants and outputs get no node, but a curved shape does.
        if (kind == Input || kind == Constant || kind == Output)
            continue;
        CalculationNode node;
        node.block = b;
        node.unit = kind == AmpHour ? QStringLiteral("Ah")
                  : kind == Power   ? QStringLiteral("W")
                  : kind == Energy  ? QStringLiteral("Wh")
                                    : QString();
        // Feeders keep the block's arrow-list order, and unitsBroken reads operands by that
        // position (feeders 0 and 1).
        for (int a : d.blocks[b].arrows) {
            if (!validLink(d, a))
                continue;
            if (d.arrows[a].start != b)
                node.feeders << d.arrows[a].start;
            if (d.arrows[a].end != b)
                node.consumers << d.arrows[a].end;
        }
        // Maps a block index to its node's index in this scene-ordered list; evaluationOrder uses
        // it to tell node feeders from inputs and constants.
        nodeOfBlock->insert(b, nodes.size());
        nodes << node;
    }
    return nodes;
}

// 5. Evaluation order: every node after the nodes feeding it; among the
// nodes ready at a time the first in scene order goes first. False when the
// remaining nodes feed each other in a loop.
bool evaluationOrder(const QVector<CalculationNode> &nodes, const QHash<int, int> &nodeOfBlock,
                     QVector<CalculationNode> *order)
{
    order->reserve(nodes.size());
    QVector<bool> placed(nodes.size(), false);
    QSet<int> placedBlocks;
    while (order->size() < nodes.size()) {
        int next = -1;
        for (int i = 0; i < nodes.size() && next < 0; ++i) {
            if (placed[i])
                continue;
            bool ready = true;
            for (int f : nodes[i].feeders) {
                // A feeder that has no node, such as an input or a constant, never holds a node
                // back.
                if (nodeOfBlock.contains(f) && !placedBlocks.contains(f)) {
                    ready = false;
                    break;
                }
            }
            if (ready)
                next = i;
        }
        // Every unplaced node waits on another unplaced node, which is a loop. With scene order A,
        // B and A fed by B, round one places B and round two places A.
        if (next < 0)
            return false;
        placed[next] = true;
        placedBlocks.insert(nodes[next].block);
        *order << nodes[next];
    }
    return true;
}

// The output: one block, fed by exactly one calculation block. The message
// number, 0 when fine and *feeder is that block.
int outputFeeder(const DiagramSnapshot &d, const QHash<int, int> &nodeOfBlock, int *feeder)
{
    // Needs at least one output block, which checkDiagram has ensured through complete() before
    // calling.
    int output = -1;
    for (int b = 0; b < d.blocks.size(); ++b) {
        if (d.blocks[b].kind != calc::Output)
            continue;
        if (output >= 0)
            return 22;
        output = b;
    }
    QSet<int> outputFeeders;
    for (int a : d.blocks[output].arrows) {
        if (validLink(d, a) && d.arrows[a].end == output && d.arrows[a].start != output)
            outputFeeders.insert(d.arrows[a].start);
    }
    // Feeders are a set, so two arrows from one block count once; two distinct feeders, or an
    // input or constant feeding the output, give 32.
    if (outputFeeders.size() != 1 || !nodeOfBlock.contains(*outputFeeders.cbegin()))
        return 32;
    *feeder = *outputFeeders.cbegin();
    return 0;
}

// 7. Units, feeders first: a channel's own unit, Ah, W and Wh from their
// blocks, and the operand's unit through every other block. The message
// number, 0 when fine; the nodes take their units.
int unitsBroken(const DiagramSnapshot &d, const QVector<CalculationChannel> &channels,
                QVector<CalculationNode> &order)
{
    using namespace calc;
    // Inputs take their channel's unit first; nodes follow in evaluation order, so a feeder node's
    // unit is known before its consumers read it.
    QHash<int, QString> unitOfBlock;
    for (int b = 0; b < d.blocks.size(); ++b) {
        if (d.blocks[b].kind == Input)
            unitOfBlock.insert(b, channelUnit(channels, d.blocks[b].description));
    }
    int energyBlocks = 0;
    for (CalculationNode &node : order) {
        const int kind = d.blocks[node.block].kind;
        // A missing feeder position, or a block with no entry such as a constant, reads as an
        // empty unit.
        auto feederUnit = [&](int k) { return k < node.feeders.size() ? unitOfBlock.value(node.feeders[k]) : QString(); };
        if (kind == AmpHour) {
            if (!isCurrentUnit(feederUnit(0)))
                return 28;
            ++energyBlocks;
        } else if (kind == Power || kind == Energy) {
            const QString u0 = feederUnit(0), u1 = feederUnit(1);
            // Either arrow may bring the current: feeders (mA, V) and (V, A) both pass.
            const bool currentAndVoltage =
                (isCurrentUnit(u0) && isVoltageUnit(u1)) || (isVoltageUnit(u0) && isCurrentUnit(u1));
            if (!currentAndVoltage)
                return kind == Power ? 29 : 30;
            ++energyBlocks;
        } else if (kind >= Mean && kind <= Quotient) {
            // The operand is the first feeder that is no constant.
            for (int f : qAsConst(node.feeders)) {
                // Kinds from mean to quotient, effective value included, take the operand's unit;
                // with only constant feeders the node's unit stays empty.
                if (d.blocks[f].kind != Constant) {
                    node.unit = unitOfBlock.value(f);
                    break;
                }
            }
        }
        // The unit is written back into the node itself, so check.order carries the derived units.
        unitOfBlock.insert(node.block, node.unit);
    }
    // Counted over every node and judged last, so a unit error earlier in the order wins; a charge
    // block next to a power block gives 24.
    return energyBlocks > 1 ? 24 : 0;
}

} // namespace

DiagramCheck checkDiagram(const DiagramSnapshot &d, const QVector<CalculationChannel> &channels)
{
    // Later stages rely on what earlier ones proved, so this order of checks must be kept.
    const DiagramFacts facts = scanDiagram(d);
    if (facts.inputWithoutChannel)
        return refused(2);
    if (!facts.complete())
        return missingFacts(facts);
    if (const int broken = arrowRuleBroken(d, facts.calculationBlocks))
        return refused(broken);
    QHash<int, int> nodeOfBlock;
    const QVector<CalculationNode> nodes = calculationNodes(d, &nodeOfBlock);
    // 6. Nothing to calculate.
    if (nodes.isEmpty())
        return refused(23);
    QVector<CalculationNode> order;
    if (!evaluationOrder(nodes, nodeOfBlock, &order))
        return refused(31);
    int resultBlock = -1;
    if (const int broken = outputFeeder(d, nodeOfBlock, &resultBlock))
        return refused(broken);
    // An input whose channel has left the plot would otherwise be blamed on
    // its unit below; say what is really wrong first.
    DiagramCheck inputs = checkInputChannels(d, channels);
    if (!inputs.messageKeys.isEmpty())
        return inputs;
    // Units come last: they need a valid order and inputs that name existing channels.
    if (const int broken = unitsBroken(d, channels, order))
        return refused(broken);

    DiagramCheck check;
    check.order = order;
    check.resultBlock = resultBlock;
    return check;
}

DiagramCheck checkInputChannels(const DiagramSnapshot &d, const QVector<CalculationChannel> &channels)
{
    // An empty list gives 25 before any block is looked at.
    if (channels.isEmpty())
        return refused(25);
    for (const DiagramSnapshot::Block &block : d.blocks) {
        // The first input block in scene order whose description, compared exactly and untrimmed,
        // is no key of the list is reported along with that description.
        if (block.kind == calc::Input && !namesChannel(channels, block.description)) {
            DiagramCheck check = refused(27);
            check.inputDescription = block.description;
            return check;
        }
    }
    return DiagramCheck();
}
