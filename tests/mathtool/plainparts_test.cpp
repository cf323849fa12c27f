// The math tool reads only plain part files: a pipe, a link to a file outside
// the recording or a folder in the place of a part ends the reading at once,
// read in place or parsed ahead, and the calculation's message names the
// part and says why.
#include "calc_fixture.h"
#include "mathtool/performcalculation.h"

#include "common/plantedentry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tuple>

namespace {

// (entry, the part it replaces, threads parsing ahead)
using Param = std::tuple<planted::Case, int, int>;

class MathToolPlainParts : public testing::TestWithParam<Param>
{
protected:
    void SetUp() override
    {
        m_parts = writeChannel(m_dir.path(), QStringLiteral("CHANNEL_0"), 30, 10, [](int) { return 3.6; });
        ASSERT_EQ(m_parts.size(), 3);
        m_planted = m_parts.at(std::get<1>(GetParam()));
        ASSERT_TRUE(planted::plant(m_planted, entry().kind, m_outside));
    }
    const planted::Case &entry() const { return std::get<0>(GetParam()); }
    QString pipe() const { return entry().kind == planted::Kind::Pipe ? m_planted : QString(); }

    QTemporaryDir m_dir;
    QTemporaryDir m_outside;
    QStringList m_parts;
    QString m_planted;
};

// The calculation reads as it chooses: one run per entry and part.
class MathToolPlainCalculation : public MathToolPlainParts
{
};

std::string paramName(const testing::TestParamInfo<Param> &info)
{
    return std::string(std::get<0>(info.param).name) + "_part" + std::to_string(std::get<1>(info.param))
           + "_threads" + std::to_string(std::get<2>(info.param));
}

} // namespace

TEST_P(MathToolPlainParts, ChannelLoadStopsNamingThePart)
{
    ChannelLoadHooks hooks;
    hooks.parseThreads = std::get<2>(GetParam());
    QVector<double> times, values;
    const ChannelLoad load =
        planted::promptly([&] { return loadChannel(m_parts, 100, 129, true, times, values, hooks); }, pipe());
    EXPECT_EQ(load.status, ChannelLoad::Missing);
    EXPECT_EQ(load.path, m_planted);
    EXPECT_TRUE(planted::namesFile(load.reason, m_planted, entry()));
    EXPECT_EQ(times.size(), 10 * std::get<1>(GetParam())); // the parts before it
}

TEST_P(MathToolPlainCalculation, MessageNamesThePart)
{
    DiagramBuilder g;
    const QString key = QStringLiteral("CH1:Current");
    const int input = g.block(calc::Input, key);
    const int charge = g.block(calc::AmpHour);
    const int output = g.block(calc::Output);
    g.chain({input, charge, output});
    const DiagramCheck check = checkDiagram(g.d, {channel(QStringLiteral("Current"), QStringLiteral("A"))});
    ASSERT_TRUE(check.ok());
    PerformCalculation calculation(true);
    QSignalSpy finished(&calculation, &PerformCalculation::blockCalculationFinished);
    calculation.addInputChannel(m_parts, 100, 129, QStringLiteral("A"), key);
    calculation.setDiagram(g.d);
    calculation.setNodeList(check.order);
    planted::promptly([&] { calculation.calculate(); }, pipe());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), -1);
    EXPECT_EQ(calculation.errorKey(), QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_PART_FILE_MISSING"));
    EXPECT_TRUE(planted::namesFile(calculation.errorMessage(), m_planted, entry()));
}

INSTANTIATE_TEST_SUITE_P(Entries, MathToolPlainParts,
                         testing::Combine(testing::ValuesIn(planted::kCases), testing::Values(0, 2),
                                          testing::Values(0, 2)),
                         paramName);
INSTANTIATE_TEST_SUITE_P(Entries, MathToolPlainCalculation,
                         testing::Combine(testing::ValuesIn(planted::kCases), testing::Values(0, 2), testing::Values(0)),
                         paramName);
