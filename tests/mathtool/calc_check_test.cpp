// The diagram check and the evaluation order, over plain diagrams.
#include "calc_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace calc;

namespace {

// Builds the translation key of diagram error number n, for example key(23) ends in "_ERROR_23";
// every expectation below compares checkDiagram's messageKeys, in order, against lists made with
// it.
QString key(int n)
{
    return QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_") + QString::number(n);
}

// The channels the check runs against; their position counts, since the input keys below number
// them from one (CH1 is the first entry), so CH9 names no channel here. "mA" and "A" are both
// currents, "degC" is neither current nor voltage.
const QVector<CalculationChannel> kChannels = {channel("Current", "A"), channel("Voltage", "V"),
                                               channel("Small", "mA"), channel("Other", "A"),
                                               channel("Temp", "degC")};
// Input keys in the "CHn:name" form, n being the one-based position of the matching entry in
// kChannels.
const QString kA = QStringLiteral("CH1:Current"), kV = QStringLiteral("CH2:Voltage"),
              kMilli = QStringLiteral("CH3:Small"), kA2 = QStringLiteral("CH4:Other"),
              kTemp = QStringLiteral("CH5:Temp");

QVector<int> blocksOf(const QVector<CalculationNode> &order)
{
    QVector<int> blocks;
    for (const CalculationNode &n : order)
        blocks << n.block;
    return blocks;
}

} // namespace

TEST(CalcCheck, MessagesOfRefusedDiagrams)
{
    struct Case
    {
        const char *name;
        std::function<DiagramSnapshot()> build;
        QStringList keys;
    };
    // Each case builds a diagram that must be refused with exactly these keys. The empty scene
    // alone yields five; most other cases expect one key, so a single fault in an otherwise sound
    // diagram is expected to produce one message.
    const std::vector<Case> cases = {
        {"empty scene", [] { return DiagramSnapshot(); }, {key(1), key(3), key(4), key(5), key(6)}},
        {"input without a channel comes first", [] {
             DiagramBuilder g;
             g.block(Output);
             g.block(Input, kA);
             g.block(Input, QString());
             return g.d;
         }, {key(2)}},
        {"input and output not linked", [] {
             DiagramBuilder g;
             g.block(Input, kA);
             g.block(Output);
             return g.d;
         }, {key(1), key(5), key(6)}},
        {"input straight to output", [] {
             DiagramBuilder g;
             // chain links each block to the next one in the list, here input to output with
             // nothing computed between.
             g.chain({g.block(Input, kA), g.block(Output)});
             return g.d;
         }, {key(23)}},
        {"mean without an outgoing arrow", [] {
             DiagramBuilder g;
             const int in = g.block(Input, kA), m = g.block(Mean), out = g.block(Output);
             g.link(in, m);
             g.link(in, out);
             return g.d;
         }, {key(12)}},
        {"power with one feeder", [] {
             DiagramBuilder g;
             g.chain({g.block(Input, kA), g.block(Power), g.block(Output)});
             return g.d;
         }, {key(9)}},
        {"sum without a second feeder", [] {
             DiagramBuilder g;
             g.chain({g.block(Input, kA), g.block(Sum), g.block(Output)});
             return g.d;
         }, {key(16)}},
        {"constant going nowhere", [] {
             DiagramBuilder g;
             g.chain({g.block(Input, kA), g.block(Mean), g.block(Output)});
             // The constant is added but never linked, which alone refuses a diagram that is
             // otherwise the sound input, mean, output chain.
             g.constant(2.0f);
             return g.d;
         }, {key(21)}},
        {"power of two currents", [] { return twoInputs(Power, kA, kA2); }, {key(29)}},
        {"power of two currents in different units", [] { return twoInputs(Power, kA, kMilli); }, {key(29)}},
        {"power of a current and a temperature", [] { return twoInputs(Power, kA, kTemp); }, {key(29)}},
        {"energy of two currents", [] { return twoInputs(Energy, kMilli, kA); }, {key(30)}},
        {"power fed by two calculation blocks over currents", [] {
             DiagramBuilder g;
             const int i1 = g.block(Input, kA), i2 = g.block(Input, kA2), s1 = g.block(Sum), s2 = g.block(Product);
             const int p = g.block(Power), out = g.block(Output);
             g.link(i1, s1);
             g.link(g.constant(1), s1);
             g.link(i2, s2);
             g.link(g.constant(2), s2);
             g.link(s1, p);
             g.link(s2, p);
             g.link(p, out);
             return g.d;
         }, {key(29)}},
        {"charge of a voltage", [] {
             DiagramBuilder g;
             g.chain({g.block(Input, kV), g.block(AmpHour), g.block(Output)});
             return g.d;
         }, {key(28)}},
        {"charge of a channel that left the plot names the channel, not its unit", [] {
             DiagramBuilder g;
             g.chain({g.block(Input, QStringLiteral("CH9:Gone")), g.block(AmpHour), g.block(Output)});
             return g.d;
         }, {key(27)}},
        {"charge of a voltage through a mean", [] {
             DiagramBuilder g;
             g.chain({g.block(Input, kV), g.block(Mean), g.block(AmpHour), g.block(Output)});
             return g.d;
         }, {key(28)}},
        {"charge and energy in one diagram", [] {
             // Charge and energy in one diagram are refused together with 24, even though each of
             // them alone has sound units.
             DiagramBuilder g;
             const int ia = g.block(Input, kA), iv = g.block(Input, kV), ah = g.block(AmpHour), e = g.block(Energy);
             const int s = g.block(Sum), out = g.block(Output);
             g.link(ia, ah);
             g.link(ia, e);
             g.link(iv, e);
             g.link(ah, s);
             g.link(e, s);
             g.link(g.constant(1), s);
             g.link(s, out);
             return g.d;
         }, {key(24)}},
        {"a loop of sum and product", [] {
             DiagramBuilder g;
             g.chain({g.block(Input, kA), g.block(Mean), g.block(Output)});
             const int s = g.block(Sum), p = g.block(Product);
             g.link(s, p);
             g.link(p, s);
             g.link(g.constant(1), s);
             g.link(g.constant(2), p);
             return g.d;
         }, {key(31)}},
        {"output fed by two blocks", [] {
             DiagramBuilder g;
             const int in = g.block(Input, kA), m = g.block(Mean), r = g.block(RollingAverage), out = g.block(Output);
             g.link(in, m);
             g.link(in, r);
             g.link(m, out);
             g.link(r, out);
             return g.d;
         }, {key(32)}},
        {"output fed by the input beside a calculation", [] {
             DiagramBuilder g;
             const int in = g.block(Input, kA), m = g.block(Mean), out = g.block(Output);
             g.link(in, m);
             g.link(m, g.block(CurvedShape));
             g.link(in, out);
             return g.d;
         }, {key(32)}},
        {"two outputs from a file", [] {
             DiagramBuilder g;
             const int in = g.block(Input, kA), m = g.block(Mean);
             g.chain({in, m, g.block(Output)});
             g.link(m, g.block(Output));
             return g.d;
         }, {key(22)}},
    };
    // Each case builds its own diagram; a refused diagram must also come with an empty evaluation
    // order.
    for (const Case &c : cases) {
        const DiagramCheck check = checkDiagram(c.build(), kChannels);
        EXPECT_EQ(check.messageKeys, c.keys) << c.name;
        EXPECT_TRUE(check.order.isEmpty()) << c.name;
    }
}

// Current with voltage is accepted in either order, and mA counts as a current. The order then
// holds just the power or energy block, with unit W or Wh, and block 2 is the one whose result
// reaches the output.
TEST(CalcCheck, AcceptedUnitPairs)
{
    for (const auto &pair : {std::make_pair(kA, kV), std::make_pair(kV, kA), std::make_pair(kMilli, kV)}) {
        for (int kind : {Power, Energy}) {
            const DiagramCheck check = checkDiagram(twoInputs(kind, pair.first, pair.second), kChannels);
            EXPECT_TRUE(check.ok()) << pair.first.toStdString() << " " << pair.second.toStdString() << " "
                                    << check.messageKeys.join(' ').toStdString();
            ASSERT_EQ(check.order.size(), 1);
            EXPECT_EQ(check.order[0].unit, kind == Power ? "W" : "Wh");
            EXPECT_EQ(check.resultBlock, 2);
        }
    }
}

// The run-time check resolves the key's number against the channels given: with none it gives 25;
// with only two channels CH3 is missing, 27, and inputDescription names the key; with Foo third it
// passes.
TEST(CalcCheck, InputChannelsAtTheRun)
{
    DiagramBuilder g;
    g.chain({g.block(Input, QStringLiteral("CH3:Foo")), g.block(Mean), g.block(Output)});
    EXPECT_EQ(checkInputChannels(g.d, {}).messageKeys, QStringList{key(25)});
    const DiagramCheck gone = checkInputChannels(g.d, {channel("Foo", "A"), channel("Bar", "V")});
    EXPECT_EQ(gone.messageKeys, QStringList{key(27)});
    EXPECT_EQ(gone.inputDescription, "CH3:Foo");
    EXPECT_TRUE(
        checkInputChannels(g.d, {channel("A", "A"), channel("B", "V"), channel("Foo", "A")}).ok());

    // The number is read between "CH" and the first colon, so "CH12:X:Y" gives 12; no digits or a
    // non-digit gives 0.
    EXPECT_EQ(channelNumberOfKey("CH12:X:Y"), 12);
    EXPECT_EQ(channelNumberOfKey("CH:X"), 0);
    EXPECT_EQ(channelNumberOfKey("CHx1:X"), 0);
    // channelKey takes a zero-based position: 11 becomes "CH12".
    EXPECT_EQ(channelKey(11, "X"), "CH12:X");
}

// Feeders come first whatever the scene order; ties keep the scene order.
TEST(CalcCheck, EvaluationOrderPutsFeedersFirst)
{
    // input -> 1 -> 2 -> 3 -> 4 -> output, blocks made in scene order 4, 3, 2, 1.
    DiagramBuilder g;
    // The blocks are made in reverse of the data flow, so the order can only come out right by
    // following the links, not the scene order.
    const int out = g.block(Output), b4 = g.block(Mean), b3 = g.block(RollingAverage), b2 = g.block(Mean),
              b1 = g.block(EffectiveResult), in = g.block(Input, kA);
    g.chain({in, b1, b2, b3, b4, out});
    DiagramCheck check = checkDiagram(g.d, kChannels);
    ASSERT_TRUE(check.ok());
    EXPECT_EQ(blocksOf(check.order), (QVector<int>{b1, b2, b3, b4}));
    EXPECT_EQ(check.resultBlock, b4);
    // Each node lists its feeders and consumers; the input feeds b1 but is not itself in the
    // order.
    EXPECT_EQ(check.order[0].feeders, QVector<int>{in});
    EXPECT_EQ(check.order[0].consumers, QVector<int>{b2});

    // Two independent branches joined by a power block: ties in scene order.
    DiagramBuilder h;
    // mv is made before ma and both are ready at once, so the tie keeps that scene order; p waits
    // for both.
    const int p = h.block(Power), mv = h.block(Mean), ma = h.block(Mean), ia = h.block(Input, kA),
              iv = h.block(Input, kV), o = h.block(Output);
    h.link(ia, ma);
    h.link(iv, mv);
    h.link(ma, p);
    h.link(mv, p);
    h.link(p, o);
    check = checkDiagram(h.d, kChannels);
    ASSERT_TRUE(check.ok()) << check.messageKeys.join(' ').toStdString();
    EXPECT_EQ(blocksOf(check.order), (QVector<int>{mv, ma, p}));
    // Each node carries the unit of its result: the mean of the voltage keeps V, that of the
    // current keeps A.
    EXPECT_EQ(check.order[0].unit, "V");
    EXPECT_EQ(check.order[1].unit, "A");
}

// The result of each block keeps the number that the finish signal, the
// progress label and the proposed names go by; blocks that compute nothing
// give none.
TEST(CalcCheck, ResultOfEachBlock)
{
    // The numbers are fixed because other code goes by them; kinds without a result give -1.
    const struct
    {
        int block;
        ResultKind result;
        int number;
        bool threeParts;
    } cases[] = {{Input, NoResult, -1, false},
                 {AmpHour, ChargeResult, 2, true},
                 {Power, PowerResult, 3, true},
                 {Energy, EnergyResult, 4, true},
                 {Mean, MeanResult, 5, false},
                 {RollingAverage, RollingAverageResult, 6, false},
                 {EffectiveResult, EffectiveValueResult, 7, false},
                 {Sum, SumResult, 8, false},
                 {Product, ProductResult, 9, false},
                 {Quotient, QuotientResult, 10, false},
                 {Constant, NoResult, -1, false},
                 {CurvedShape, NoResult, -1, false},
                 {Output, NoResult, -1, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(resultOf(c.block), c.result) << c.block;
        EXPECT_EQ(int(c.result), c.number) << c.block;
        EXPECT_EQ(hasThreeParts(c.result), c.threeParts) << c.block;
        // Every kind with a result has either one part or three, never both.
        EXPECT_EQ(hasOnePart(c.result), c.result != NoResult && !c.threeParts) << c.block;
    }
}
