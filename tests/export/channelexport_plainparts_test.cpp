// The text and DIAdem exports read only plain part files and a plain
// dictionary: a pipe, a link to a file outside the recording or a folder in
// their place fails the export at once, names the file and says why, and
// leaves no file behind.
#include "export/channelexport.h"

#include "common/plantedentry.h"
#include "recording/output/channelwriter.h"
#include "recording/output/outputfile.h"
#include "recording/format/recordingformat.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace channelexport;

namespace {

constexpr double kBase = 1768478400.0;

class ChannelExportPlainParts : public testing::TestWithParam<planted::Case>
{
protected:
    // Channel 3 in unit-named parts, 70,000 samples: level 0 in two parts.
    void SetUp() override
    {
        m_folder = m_work.path() + QStringLiteral("/rec");
        ASSERT_TRUE(QDir().mkpath(m_folder));
        ASSERT_TRUE(QDir().mkpath(m_work.path() + QStringLiteral("/out")));
        const QString f = m_folder;
        recording::OutputFile dict;
        ASSERT_TRUE(dict.open(recording::joinFolder(f, recording::kDictFileName), true));
        recording::ChannelWriter writer(3, f, "V", &dict, true);
        for (int i = 0; i < 70000; ++i)
            ASSERT_EQ(writer.addSample(i * 0.001, kBase + i * 0.001, i * 0.25, 1, false), 0);
        ASSERT_TRUE(writer.close());
        ASSERT_TRUE(dict.close());
    }

    Result run(const QString &name, bool diadem)
    {
        const QString planted = m_folder + QLatin1Char('/') + name;
        EXPECT_TRUE(planted::plant(planted, GetParam().kind, m_outside));
        Job job;
        job.recordFolder = m_folder;
        job.dictionary = readPartFileDictionary(m_folder);
        job.namedChannelFiles = true;
        job.xInSeconds = true;
        job.destFolder = m_work.path() + QStringLiteral("/out");
        job.source = Source::AllPoints;
        Curve curve;
        curve.title = QStringLiteral("U");
        curve.channel = 3;
        curve.unit = "V";
        curve.x = {0.0, 69.999};
        curve.y = {0.0, 1.0};
        job.curves.push_back(curve);
        Progress progress;
        const QString pipe = GetParam().kind == planted::Kind::Pipe ? planted : QString();
        return planted::promptly([&] { return diadem ? exportDiadem(job, progress) : exportText(job, progress); },
                                 pipe);
    }
    bool nothingWritten() const
    {
        return QDir(m_work.path() + QStringLiteral("/out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
    }

    QTemporaryDir m_work;
    QTemporaryDir m_outside;
    QString m_folder;
};

} // namespace

TEST_P(ChannelExportPlainParts, PartThatIsNoFileFailsTheExportNamingIt)
{
    // The later part: the export has read the first one by then.
    for (bool diadem : {false, true}) {
        SCOPED_TRACE(diadem);
        const QString part = m_folder + QStringLiteral("/CHANNEL_3_V.0_1");
        const Result r = run(QStringLiteral("CHANNEL_3_V.0_1"), diadem);
        EXPECT_EQ(r.status, Result::Status::PartFileMissing);
        EXPECT_EQ(r.path, part);
        EXPECT_TRUE(planted::namesFile(r.error, part, GetParam()));
        EXPECT_TRUE(nothingWritten());
    }
}

TEST_P(ChannelExportPlainParts, DictionaryThatIsNoFileFailsTheExportNamingIt)
{
    const QString dictionary = m_folder + QStringLiteral("/Dict.lib");
    const Result r = run(QStringLiteral("Dict.lib"), false);
    EXPECT_TRUE(nothingWritten());
    // Only a link shows in the listing the dictionary is looked for in; a
    // pipe or a folder is no dictionary at all.
    if (r.status == Result::Status::NoDictionary)
        return;
    EXPECT_EQ(r.status, Result::Status::PartFileMissing);
    EXPECT_TRUE(planted::namesFile(r.error, dictionary, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Entries, ChannelExportPlainParts, testing::ValuesIn(planted::kCases), planted::caseName);
