// The readers of the derived-channel calculations read only plain part
// files: a pipe, a link to a file outside the recording or a folder in the
// place of a part fails the reading at once, read in place or parsed ahead on
// threads, and the failure names the part and says why.
#include "analysis/chargeengines.h"
#include "analysis/windowreader.h"

#include "common/plantedentry.h"
#include "common/testutil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tuple>

using namespace analysis;

namespace {

// (entry, the part it replaces, threads parsing ahead)
using Param = std::tuple<planted::Case, int, int>;

class AnalysisPlainParts : public testing::TestWithParam<Param>
{
protected:
    void SetUp() override
    {
        for (int k = 0; k < 3; ++k) {
            const QString path = m_dir.filePath(QStringLiteral("CHANNEL_0.0_%1").arg(k));
            ASSERT_TRUE(testutil::writeFile(path, testutil::channelLines(k * 100, k * 100 + 100)));
            m_files << path;
        }
        m_planted = m_files.at(std::get<1>(GetParam()));
        ASSERT_TRUE(planted::plant(m_planted, entry().kind, m_outside));
    }
    const planted::Case &entry() const { return std::get<0>(GetParam()); }
    int threads() const { return std::get<2>(GetParam()); }
    QString pipe() const { return entry().kind == planted::Kind::Pipe ? m_planted : QString(); }

    QTemporaryDir m_dir;
    QTemporaryDir m_outside;
    QStringList m_files;
    QString m_planted;
};

std::string paramName(const testing::TestParamInfo<Param> &info)
{
    return std::string(std::get<0>(info.param).name) + "_part" + std::to_string(std::get<1>(info.param))
           + "_threads" + std::to_string(std::get<2>(info.param));
}

} // namespace

TEST_P(AnalysisPlainParts, WindowReaderFailsNamingThePart)
{
    WindowReader reader(m_files, kEveryStart, kEveryEnd, true, false);
    reader.setParseThreads(threads());
    const long long samples = planted::promptly(
        [&] {
            long long n = 0;
            WindowSample s;
            while (reader.next(s))
                ++n;
            return n;
        },
        pipe());
    // The parts before the planted one are read, none after it.
    EXPECT_EQ(samples, 100LL * std::get<1>(GetParam()));
    EXPECT_EQ(reader.status(), ReadStatus::OpenFailed);
    EXPECT_EQ(reader.failedPath(), m_planted);
    EXPECT_TRUE(planted::namesFile(reader.failure(), m_planted, entry()));
    EXPECT_EQ(reader.failureText(), reader.failure());
}

TEST_P(AnalysisPlainParts, ThreadedReaderAndTheEnginesPassTheReasonOn)
{
    WindowReader inner(m_files, kEveryStart, kEveryEnd, true, false);
    inner.setParseThreads(threads());
    const QString threaded = planted::promptly(
        [&] {
            ThreadedWindowReader reader(inner);
            WindowSample s;
            while (reader.next(s)) {
            }
            return reader.status() == ReadStatus::OpenFailed ? reader.failureText() : QString();
        },
        pipe());
    EXPECT_TRUE(planted::namesFile(threaded, m_planted, entry()));

    const IntervalChargeResult charge =
        planted::promptly([&] { return computeIntervalCharge(m_files, kEveryStart, kEveryEnd, true); }, pipe());
    EXPECT_EQ(charge.status, ReadStatus::OpenFailed);
    EXPECT_TRUE(planted::namesFile(charge.failure, m_planted, entry()));

    FunctionInput current{m_files, kEveryStart, kEveryEnd, false, 1.0};
    const FunctionsResult functions = planted::promptly(
        [&] { return computeFunctionsFromFiles(FunctionMode::Charge, current, FunctionInput{}, true); }, pipe());
    EXPECT_EQ(functions.code, FunctionsResult::Code::OpenFailed);
    EXPECT_TRUE(planted::namesFile(functions.failure, m_planted, entry()));
}

INSTANTIATE_TEST_SUITE_P(Entries, AnalysisPlainParts,
                         testing::Combine(testing::ValuesIn(planted::kCases), testing::Values(0, 2),
                                          testing::Values(0, 2)),
                         paramName);

// A missing part is named by its path alone, as before.
TEST(AnalysisPlainPartsMissing, MissingPartHasNoReason)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("CHANNEL_0.0_0"));
    for (int threads : {0, 2}) {
        WindowReader reader(QStringList{missing}, kEveryStart, kEveryEnd, true, false);
        reader.setParseThreads(threads);
        WindowSample s;
        EXPECT_FALSE(reader.next(s));
        EXPECT_EQ(reader.status(), ReadStatus::OpenFailed);
        EXPECT_TRUE(reader.failure().isEmpty());
        EXPECT_EQ(reader.failureText(), missing);
    }
}
