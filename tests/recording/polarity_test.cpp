#include "lodtestutil.h"

#include "recording/loading/partfileindex.h"
#include "recording/output/polarityinversion.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace lodtest;

namespace {

std::string invert(const std::string &text)
{
    std::string out;
    polarity::invertValueColumn(text.data(), text.size(), out);
    return out;
}

std::vector<std::string> baseNames(const std::vector<std::string> &paths)
{
    std::vector<std::string> out;
    for (const std::string &p : paths)
        out.push_back(p.substr(p.rfind('/') + 1));
    return out;
}

} // namespace

TEST(Polarity, TheSignIsToggledInTheTextAndNothingElseChanges)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"0.5\t1330000000.5\t-3.250000\t2\r\n", "0.5\t1330000000.5\t3.250000\t2\r\n"},
        {"0.5\t1330000000.5\t12.345678\t2\n", "0.5\t1330000000.5\t-12.345678\t2\n"},
        {"1\t2\t1500000.000000\t-1", "1\t2\t-1500000.000000\t-1"},
        {"1\t2\t0.000000\t0\n", "1\t2\t-0.000000\t0\n"},
        {"1\t2\t-4", "1\t2\t4"},                  // three fields, no line end
        {"\n\r\n1.0\t2.0\n", "\n\r\n1.0\t2.0\n"}, // empty lines, two fields
        {"1\t2\tabc\t1\n1\t2\t\t1\n1\t2\t--3\t1\n1\t2\t1e5x\t1\n", "1\t2\tabc\t1\n1\t2\t\t1\n1\t2\t--3\t1\n1\t2\t1e5x\t1\n"},
        {"1\t2\t1e-7\t1\t extra\n", "1\t2\t-1e-7\t1\t extra\n"},
    };
    // A "+" the program never writes goes; the value stays exact.
    EXPECT_EQ(invert("1\t2\t+7\n"), "1\t2\t-7\n");
    for (const auto &c : cases) {
        EXPECT_EQ(invert(c.in), c.out) << c.in;
        EXPECT_EQ(invert(invert(c.in)), c.in) << c.in;
    }
}

TEST(Polarity, ChannelThreeIsInvertedAndChannelThirtyIsNot)
{
    Recording r(Channels{{3, 150000}, {30, 2000}, {13, 100}});
    const auto before = r.snapshot();
    const std::vector<std::string> files = polarity::selectFiles(r.folder, {"CHANNEL_3"});
    EXPECT_EQ(baseNames(files), (std::vector<std::string>{"CHANNEL_3.0_0", "CHANNEL_3.0_1", "CHANNEL_3.0_2",
                                                           "CHANNEL_3.1_0"}));

    std::vector<std::vector<int>> updates;
    const polarity::Outcome first = polarity::invertChannel(
        r.folder, {"CHANNEL_3"}, [&updates](int n, int i, int k) { updates.push_back({n, i, k}); });
    ASSERT_EQ(first.result, polarity::Result::Inverted);
    EXPECT_EQ(first.fileCount, 4);
    EXPECT_EQ(updates, (std::vector<std::vector<int>>{{4, 0, 1}, {4, 1, 2}, {4, 2, 3}, {4, 3, 4}}));
    const auto after = r.snapshot();
    ASSERT_EQ(after.keys(), before.keys()); // no file left behind or lost
    for (const QString &name : before.keys()) {
        if (!name.startsWith(QLatin1String("CHANNEL_3."))) {
            EXPECT_EQ(after[name], before[name]) << name.toStdString();
            continue;
        }
        const ParsedPart a = parsePartBytes(before[name].constData(), size_t(before[name].size()));
        const ParsedPart b = parsePartBytes(after[name].constData(), size_t(after[name].size()));
        ASSERT_EQ(a.size(), b.size());
        ASSERT_GT(a.size(), 0u);
        EXPECT_EQ(a.time1, b.time1);
        EXPECT_EQ(a.time2, b.time2);
        EXPECT_EQ(a.rangeCode, b.rangeCode);
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(b.value[i], -a.value[i]) << name.toStdString() << " " << i;
    }

    ASSERT_EQ(polarity::invertChannel(r.folder, {"CHANNEL_3"}).result, polarity::Result::Inverted);
    EXPECT_EQ(r.snapshot(), before);
}

TEST(Polarity, OnlyEqualStemsAreSelected)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    for (const char *name : {"CHANNEL_2_V.0_0", "CHANNEL_2_V.1_0", "CHANNEL_2.0_0", "CHANNEL_2_VA.0_0", "CHANNEL_22_V.0_0",
                             "xCHANNEL_2_V.0_0", "CHANNEL_2_V.0_0.bak", "CHANNEL_2_V", "Record.dat"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1\t2\t3\t4\n");
    }
    EXPECT_EQ(baseNames(polarity::selectFiles(folder, {"CHANNEL_2_V"})),
              (std::vector<std::string>{"CHANNEL_2_V.0_0", "CHANNEL_2_V.1_0"}));
    EXPECT_EQ(baseNames(polarity::selectFiles(folder, {"CHANNEL_2", "CHANNEL_2_V", "CHANNEL_2"})),
              (std::vector<std::string>{"CHANNEL_2.0_0", "CHANNEL_2_V.0_0", "CHANNEL_2_V.1_0"}));
    const polarity::Outcome none = polarity::invertChannel(folder, {"CHANNEL_7"});
    EXPECT_EQ(none.result, polarity::Result::NothingToDo);
    EXPECT_EQ(none.fileCount, 0);
}

// A failure in either phase leaves every file as it was and no temporary behind.
TEST(Polarity, AFailedWriteLeavesEveryFileAsItWas)
{
    Recording r(Channels{{3, 150000}});
    const auto before = r.snapshot();
    QDir dir(r.dir.path());

    // The rewrite of the third file cannot be written.
    ASSERT_TRUE(dir.mkpath("CHANNEL_3.0_2.polarity-new/x"));
    polarity::Outcome o = polarity::invertChannel(r.folder, {"CHANNEL_3"});
    EXPECT_EQ(o.result, polarity::Result::WriteFailed);
    EXPECT_EQ(o.failedPath, r.folder + "CHANNEL_3.0_2");
    EXPECT_EQ(r.snapshot(), before);
    ASSERT_TRUE(QDir(r.path("CHANNEL_3.0_2.polarity-new")).removeRecursively());
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), before.size());

    // The last file cannot be put in place: the ones already replaced go back.
    ASSERT_TRUE(dir.mkpath("CHANNEL_3.1_0.polarity-old/x"));
    o = polarity::invertChannel(r.folder, {"CHANNEL_3"});
    EXPECT_EQ(o.result, polarity::Result::WriteFailed);
    EXPECT_EQ(r.snapshot(), before);
    ASSERT_TRUE(QDir(r.path("CHANNEL_3.1_0.polarity-old")).removeRecursively());
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), before.size());

    // A selected file that cannot be read.
    const std::vector<std::string> files = {r.folder + "CHANNEL_3.0_0", r.folder + "CHANNEL_3.0_9"};
    o = polarity::invertFiles(files);
    EXPECT_EQ(o.result, polarity::Result::ReadFailed);
    EXPECT_EQ(o.failedPath, files[1]);
    EXPECT_EQ(r.snapshot(), before);
}
