// What the open recording finds of its files without a window: its part
// files once per opening, what went wrong returned or signalled, and the
// recording's first and last samples.
#include "plotview_fixture.h"

#include "plot/curvetable.h"
#include "plot/openrecording.h"
#include "recording/loading/partfileindex.h"

#include <QSignalSpy>

namespace {

class OpenRecordingFactsTest : public PlotViewTest
{
protected:
    void open(const QString &record)
    {
        ASSERT_TRUE(recording.open(RecordingFolder::ofIndexFile(record), QStringLiteral("ENG")).opened());
    }

    OpenRecording recording{nullptr};
};

using Found = OpenRecording::PartFilesFound;

} // namespace

// What finding the part files came to is returned, not shown; it is found
// once per opening: a folder repaired meanwhile is seen at the next opening.
TEST_F(OpenRecordingFactsTest, PartFilesAreFoundOncePerOpeningAndTheTroubleIsReturned)
{
    struct Case
    {
        const char *name;
        const char *blocked; // a folder stands at this name
        Found::Problem problem;
        bool namesPath;
    };
    const Case cases[] = {
        {"whole", nullptr, Found::None, false},
        {"dictionary-folder", "Dict.lib", Found::DictionaryRefused, false},
        {"part-folder", "CHANNEL_1.0_0", Found::PartUnreadable, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString record = makeRecording(QLatin1String(c.name), {{0, 300}, {1, 300}});
        const QString folder = QFileInfo(record).absolutePath();
        const QString blocked = c.blocked ? folder + QLatin1Char('/') + QLatin1String(c.blocked) : QString();
        if (c.blocked) {
            // Without a dictionary every part file is opened.
            ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/Dict.lib")));
            if (QFileInfo::exists(blocked))
                ASSERT_TRUE(QFile::remove(blocked));
            ASSERT_TRUE(QDir().mkpath(blocked));
        }
        open(record);
        const Found found = recording.findPartFiles();
        EXPECT_EQ(found.problem, c.problem);
        EXPECT_EQ(found.reason.isEmpty(), c.problem == Found::None) << found.reason.toStdString();
        EXPECT_EQ(found.failedPath, c.namesPath ? blocked : QString());
        if (c.problem != Found::PartUnreadable) {
            ASSERT_NE(recording.partFileIndex(), nullptr);
            EXPECT_NE(recording.partFileIndex()->parts("CHANNEL_0", 0, TimeColumn::Time2), nullptr);
        }

        // Repaired meanwhile: the same answer until the recording is opened again.
        if (c.blocked)
            ASSERT_TRUE(QDir().rmdir(blocked));
        EXPECT_EQ(recording.findPartFiles().problem, c.problem);
        open(record);
        const Found again = recording.findPartFiles();
        EXPECT_EQ(again.problem, Found::None);
        EXPECT_TRUE(again.reason.isEmpty());
    }
}

// A tool asks for a channel's files of a recording without a dictionary: the
// document says so by a signal, once per opening, and lists nothing.
TEST_F(OpenRecordingFactsTest, AMissingDictionaryIsSignalledOncePerOpening)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}});
    ASSERT_TRUE(QFile::remove(QFileInfo(record).absolutePath() + QStringLiteral("/Dict.lib")));
    QSignalSpy unusable(&recording, &OpenRecording::dictionaryUnusable);
    open(record);
    CurveTable curves;
    for (int channel : {0, 1}) {
        CurveRecord r;
        r.channel = channel;
        r.unit = QStringLiteral("V");
        curves.append(r);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int k : {0, 1}) {
            const std::optional<QStringList> files =
                recording.channelFilesInRange(curves, k, WrittenRecording::kBase, WrittenRecording::kBase + 3, false);
            ASSERT_TRUE(files.has_value());
            EXPECT_TRUE(files->isEmpty());
        }
    }
    ASSERT_EQ(unusable.count(), 1);
    EXPECT_EQ(unusable.at(0).at(0).toString(), recording.dictionaryProblem());
    EXPECT_FALSE(recording.dictionaryProblem().isEmpty());

    open(record);
    EXPECT_TRUE(recording.channelFilesInRange(curves, 0, WrittenRecording::kBase, WrittenRecording::kBase + 3, false)
                    .has_value());
    EXPECT_EQ(unusable.count(), 2);
}

// The recording's first and last samples are found one way: level 0's, or
// a channel's overview level where its level 0 cannot be read.
TEST_F(OpenRecordingFactsTest, TheEdgesComeFromLevelZeroOrElseTheOverviewLevel)
{
    // Channel 1: 120,000 samples, level 0 in two parts and a level 1.
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 120000}});
    const QString folder = QFileInfo(record).absolutePath();
    const double base = WrittenRecording::kBase, step = WrittenRecording::kStep;
    open(record);
    ASSERT_EQ(recording.index().overviewLevel(1), 1);
    ASSERT_EQ(recording.findPartFiles().problem, Found::None);

    double first = 0.0, last = 0.0;
    ASSERT_TRUE(recording.edges({0, 1}, TimeColumn::Time2, &first, &last));
    EXPECT_DOUBLE_EQ(first, base);
    EXPECT_NEAR(last, base + 119999 * step, 1e-6);
    ASSERT_TRUE(recording.edges({0, 1}, TimeColumn::Time1, &first, &last));
    EXPECT_DOUBLE_EQ(first, 0.0);
    EXPECT_NEAR(last, 119999 * step, 1e-6);

    // Level 0's last part cannot be read: channel 1 still reaches far beyond
    // channel 0, to its overview level's last sample.
    const QString tail = folder + QStringLiteral("/CHANNEL_1.0_1");
    ASSERT_TRUE(QFile::remove(tail));
    ASSERT_TRUE(QDir().mkpath(tail));
    ASSERT_TRUE(recording.edges({0, 1}, TimeColumn::Time2, &first, &last));
    EXPECT_DOUBLE_EQ(first, base);
    EXPECT_GT(last, base + 119000 * step);
    EXPECT_LE(last, base + 119999 * step);
    // Channel 1 alone, too; a channel without files gives nothing.
    EXPECT_TRUE(recording.edges({1}, TimeColumn::Time2, &first, &last));
    EXPECT_FALSE(recording.edges({7}, TimeColumn::Time2, &first, &last));
}
