// The ASC/DBC export reads only plain part files: a pipe, a link to a file
// outside the recording or a folder in the place of a part ends the export at
// once (a pipe used to block its reader for good), names the part and says
// why, and leaves no output behind.
#include "can/ascexport.h"
#include "common/plantedentry.h"
#include "recording/loading/partfilelookup.h"
#include "recording/output/channelwriter.h"
#include "recording/output/outputfile.h"
#include "recording/format/recordingformat.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr double kBase = 1372928700.0;

class AscExportPlainParts : public testing::TestWithParam<planted::Case>
{
protected:
    // A fresh recording: channel 2 with 70,000 samples, its level 0 in two
    // part files.
    void makeRecording()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QString folder = m_dir->path();
        recording::OutputFile dict;
        ASSERT_TRUE(dict.open(recording::joinFolder(folder, recording::kDictFileName), true));
        recording::ChannelWriter writer(2, folder, "A", &dict, false);
        for (int i = 0; i < 70000; ++i)
            ASSERT_EQ(writer.addSample(i * 0.001, kBase + i * 0.001, (i % 7) * 0.125, -1, false), 0);
        ASSERT_TRUE(writer.close());
        ASSERT_TRUE(dict.close());
        const auto entries = loadPartFileDictionary(m_dir->filePath("Dict.lib"));
        ASSERT_TRUE(entries);
        m_files = selectChannelPartFiles(*entries, m_dir->path(), 2, "A", false, -1e9, 1e9, true);
        ASSERT_EQ(m_files.size(), 2);
    }

    can::AscExportResult run(int plantedPart, can::AscExportProblem *problem)
    {
        const QString part = m_files.at(plantedPart);
        EXPECT_TRUE(planted::plant(part, GetParam().kind, m_outside));
        can::AscExportJob job;
        job.dbcPath = out("dbc");
        job.ascPath = out("asc");
        job.useTime1 = true;
        job.windowStart = -1e9;
        job.windowEnd = 1e9;
        job.dateSeconds = kBase;
        can::AscExportChannel channel;
        channel.name = QStringLiteral("Current");
        channel.unit = QStringLiteral("A");
        channel.files = m_files;
        job.channels.push_back(channel);
        const QString pipe = GetParam().kind == planted::Kind::Pipe ? part : QString();
        return planted::promptly([&] { return can::runAscExport(job, {}, nullptr, nullptr, problem); }, pipe);
    }
    QString out(const char *suffix) const { return m_dir->filePath(QStringLiteral("out.") + QLatin1String(suffix)); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QTemporaryDir m_outside;
    QStringList m_files;
};

} // namespace

TEST_P(AscExportPlainParts, FirstOrLaterPartThatIsNoFileEndsTheExportNamingIt)
{
    for (int part : {0, 1}) {
        SCOPED_TRACE(part);
        makeRecording();
        can::AscExportProblem problem;
        EXPECT_EQ(run(part, &problem), can::AscExportResult::PartUnreadable);
        EXPECT_EQ(problem.path, m_files.at(part));
        EXPECT_TRUE(planted::namesFile(problem.reason, m_files.at(part), GetParam()));
        EXPECT_FALSE(QFile::exists(out("asc")));
        EXPECT_FALSE(QFile::exists(out("dbc")));
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, AscExportPlainParts, testing::ValuesIn(planted::kCases), planted::caseName);

// A part that is missing is named by its path alone, as before.
TEST(AscExportPlainPartsMissing, MissingPartHasNoReason)
{
    QTemporaryDir dir;
    can::AscExportJob job;
    job.dbcPath = dir.filePath(QStringLiteral("out.dbc"));
    job.ascPath = dir.filePath(QStringLiteral("out.asc"));
    job.windowStart = -1e9;
    job.windowEnd = 1e9;
    can::AscExportChannel channel;
    channel.name = QStringLiteral("Current");
    channel.files = QStringList{dir.filePath(QStringLiteral("CHANNEL_2.0_0"))};
    job.channels.push_back(channel);
    can::AscExportProblem problem;
    EXPECT_EQ(can::runAscExport(job, {}, nullptr, nullptr, &problem), can::AscExportResult::PartUnreadable);
    EXPECT_EQ(problem.path, channel.files.first());
    EXPECT_TRUE(problem.reason.isEmpty());
}
