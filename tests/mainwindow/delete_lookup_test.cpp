// The window's part-file lookup: the dictionary of the open recording, the
// curve's channel, unit and samples, and the box when there is no dictionary.
#include "delete_fixture.h"

namespace {

using Step = WrittenRecording;

// Keeps only the file name of each path, so expectations don't depend on the temporary folder. For
// example, "/tmp/x/CHANNEL_2_V.0_1" becomes "CHANNEL_2_V.0_1".
QStringList namesOf(const QStringList &paths)
{
    QStringList names;
    for (const QString &p : paths)
        names << p.section('/', -1);
    return names;
}

// Each test gets a fresh temporary folder. SetUp writes a recording into it before the test body
// calls start().
class LookupTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(recordingDir.isValid());
        // Channel 2 in three parts; channels 3 and 13 unit-named, same unit.
        recording = std::make_unique<WrittenRecording>(
            recordingDir.path(),
            std::vector<WrittenRecording::Channel>{{2, 140000, true}, {3, 500, true}, {13, 500, true}});
    }

    QTemporaryDir recordingDir;
    std::unique_ptr<WrittenRecording> recording;
};

TEST_F(LookupTest, CurveWindowsPickTheirPartsOfTheirChannelOnly)
{
    auto w = start();
    w->plotView()->openRecordInPlot(recording->recordPath());
    // This is true because every channel of the fixture was written with its named flag set.
    ASSERT_TRUE(DeletionProbe::recordData(*w)->namedChannelFiles());
    // The suffix match is case-sensitive: "lib" finds Dict.lib, while "LIB" finds nothing even
    // though the file exists.
    EXPECT_EQ(w->openRecording()->fileBySuffix("lib"), QFileInfo(recordingDir.path() + "/Dict.lib").absoluteFilePath());
    EXPECT_EQ(w->openRecording()->fileBySuffix("LIB"), QString());

    // Here part is 65536 × 0.01 = 655.36 s. Channel 2's 140000 samples fill part 0, part 1, and
    // the first 8928 samples of part 2.
    const double part = 65536 * Step::kStep; // time 1 of part 1's first sample
    DeletionProbe::addCurve(*w, 2, "V", {1.5 * part, 1.6 * part});
    DeletionProbe::addCurve(*w, 3, "V", {0.0, 4.99});
    DeletionProbe::addCurve(*w, 2, "V", {});
    // Curves get table indices 0 to 3 in this order. Index 2 holds no samples.
    DeletionProbe::addCurve(*w, 13, "A", {0.0, 1.0}); // parts carry "V"

    // In these cases a window takes the part holding its start through the part after the one
    // holding its end, while such a part exists. For example, 983.04–1048.58 s lies in part 1 but
    // also yields part 2.
    struct Case { const char *what; bool seconds; int curve; double start, end; QStringList expected; };
    const double t2 = Step::kBase;
    const Case cases[] = {
        {"inside part 1", true, 0, 1.5 * part, 1.6 * part, {"CHANNEL_2_V.0_1", "CHANNEL_2_V.0_2"}},
        {"same in time 2", false, 0, t2 + 1.5 * part, t2 + 1.6 * part, {"CHANNEL_2_V.0_1", "CHANNEL_2_V.0_2"}},
        {"time-2 window in seconds mode", true, 0, t2, t2 + 1.0, {"CHANNEL_2_V.0_2"}},
        {"before the first part", true, 0, -10.0, 0.5 * part, {"CHANNEL_2_V.0_0", "CHANNEL_2_V.0_1"}},
        {"past the last part", true, 0, 1.5 * part, 1e9, {"CHANNEL_2_V.0_1", "CHANNEL_2_V.0_2"}},
        {"part 0 starts at time 0", true, 0, 0.0, 1.0, {"CHANNEL_2_V.0_0", "CHANNEL_2_V.0_1"}},
        {"channel 3 beside 13", true, 1, 0.0, 4.99, {"CHANNEL_3_V.0_0"}},
        {"another unit", true, 3, 0.0, 1.0, {}},
        {"no such curve", true, 7, 0.0, 1.0, {}},
    };
    // Records every box shown. The check after the loops expects none, since a dictionary is
    // present.
    MessageBoxCloser closer;
    for (const Case &c : cases) {
        DeletionProbe::setXAxisInSeconds(*w, c.seconds);
        // The lookup returns an optional. Calling value() assumes the recording is unchanged,
        // which holds here because nothing was rewritten.
        EXPECT_EQ(namesOf(w->openRecording()->channelFilesInRange(PlotViewProbe::table(*w), c.curve, c.start, c.end, w->plotView()->xAxisInSeconds()).value()), c.expected) << c.what;
    }

    // The whole-channel form takes every level-0 part, first to last,
    // whatever samples the curve holds.
    DeletionProbe::setXAxisInSeconds(*w, true);
    const QStringList channel2{"CHANNEL_2_V.0_0", "CHANNEL_2_V.0_1", "CHANNEL_2_V.0_2"};
    // The whole-channel form ignores the curve's samples, as curve 2 with no samples shows below.
    EXPECT_EQ(namesOf(w->openRecording()->channelFiles(PlotViewProbe::table(*w), 0).value()), channel2);
    EXPECT_EQ(namesOf(w->openRecording()->channelFiles(PlotViewProbe::table(*w), 1).value()), QStringList{"CHANNEL_3_V.0_0"});
    EXPECT_EQ(namesOf(w->openRecording()->channelFiles(PlotViewProbe::table(*w), 2).value()), channel2) << "a curve without samples";
    EXPECT_EQ(w->openRecording()->channelFiles(PlotViewProbe::table(*w), 3).value(), QStringList()) << "another unit";
    // A curve index outside the table gives an empty list, not a missing result.
    EXPECT_EQ(w->openRecording()->channelFiles(PlotViewProbe::table(*w), -1).value(), QStringList());
    const QStringList files = w->openRecording()->channelFiles(PlotViewProbe::table(*w), 0).value();
    // Returned paths are full paths inside the recording folder, not names relative to it.
    for (const QString &p : files)
        EXPECT_TRUE(p.startsWith(recordingDir.path() + "/")) << p.toStdString();
    EXPECT_TRUE(closer.seen.isEmpty()) << closer.seen.join('\n').toStdString();
    // addCurve allocates each curve with new. Clearing the table here frees them and empties it.
    DeletionProbe::clearCurves(*w);
}

TEST_F(LookupTest, NoDictionaryGivesNothingAndIsToldOncePerOpen)
{
    // Renamed before start(), so this open finds no Dict.lib.
    ASSERT_TRUE(QFile::rename(recordingDir.path() + "/Dict.lib", recordingDir.path() + "/Dict.old"));
    auto w = start();
    MessageBoxCloser closer;
    w->plotView()->openRecordInPlot(recording->recordPath());
    DeletionProbe::addCurve(*w, 3, "V", {0.0, 1.0});
    DeletionProbe::addCurve(*w, 2, "V", {0.0, 1.0});
    // Opening the recording and adding curves show no box. The missing dictionary is reported only
    // by a lookup.
    ASSERT_TRUE(closer.seen.isEmpty()) << closer.seen.join('\n').toStdString();

    OpenRecording *open = w->openRecording();
    // A dictionary object still exists, with an empty file path, when no dictionary file was
    // found.
    EXPECT_EQ(open->dictionary()->file, QString());
    const auto askAll = [&] {
        for (int curve : {0, 1}) {
            EXPECT_EQ(open->channelFiles(PlotViewProbe::table(*w), curve).value(), QStringList());
            EXPECT_EQ(open->channelFilesInRange(PlotViewProbe::table(*w), curve, 0.0, 1.0, w->plotView()->xAxisInSeconds()).value(),
                      QStringList());
        }
    };
    askAll();
    // Two rounds of four lookups produce a single box in total.
    askAll();
    const QString box = QStringLiteral("Error | The file dictionary (Dict.lib) of the recording was not found.");
    EXPECT_EQ(closer.seen, QStringList{box});

    // Opened again, it is told again, once.
    w->plotView()->openRecordInPlot(recording->recordPath());
    DeletionProbe::addCurve(*w, 3, "V", {0.0, 1.0});
    askAll();
    EXPECT_EQ(closer.seen, (QStringList{box, box}));

    // The first "lib" file is taken even when it names no part files: no
    // box, nothing found.
    ASSERT_TRUE(testutil::writeFile(recordingDir.path() + "/A.lib", "not a dictionary\n"));
    w->plotView()->openRecordInPlot(recording->recordPath());
    DeletionProbe::addCurve(*w, 3, "V", {0.0, 1.0});
    // The same OpenRecording object serves every open, so the pointer taken earlier now reports
    // A.lib.
    EXPECT_EQ(open->dictionary()->file, QFileInfo(recordingDir.path() + "/A.lib").absoluteFilePath());
    EXPECT_EQ(open->channelFiles(PlotViewProbe::table(*w), 0).value(), QStringList());
    // Reading A.lib adds no box, so the count stays at the two from the earlier opens.
    EXPECT_EQ(closer.seen.size(), 2);
    DeletionProbe::clearCurves(*w);
}

TEST_F(LookupTest, TheHeldDictionaryFollowsARecordingReplacedByAnotherProgram)
{
    auto w = start();
    w->plotView()->openRecordInPlot(recording->recordPath());
    DeletionProbe::addCurve(*w, 3, "V", {0.0, 1.0});
    OpenRecording *open = w->openRecording();
    // Only the channel 3 curve was added, so it sits at index 0.
    EXPECT_EQ(namesOf(open->channelFiles(PlotViewProbe::table(*w), 0).value()), QStringList{"CHANNEL_3_V.0_0"});

    // A dictionary changed without a new index is not read again: the one
    // held answers.
    ASSERT_TRUE(QFile::rename(recordingDir.path() + "/Dict.lib", recordingDir.path() + "/Dict.old"));
    MessageBoxCloser closer;
    // The renamed dictionary is not read again. The entries held from the open answer instead.
    EXPECT_EQ(namesOf(open->channelFiles(PlotViewProbe::table(*w), 0).value()), QStringList{"CHANNEL_3_V.0_0"});
    ASSERT_TRUE(QFile::remove(recordingDir.path() + "/Dict.old"));

    // Another program writes the recording anew: channel 3 now spans two parts.
    for (const QString &name : QDir(recordingDir.path()).entryList({"CHANNEL_*"}, QDir::Files))
        ASSERT_TRUE(QFile::remove(recordingDir.path() + "/" + name));
    ASSERT_TRUE(QFile::remove(recordingDir.path() + "/Record.dat"));
    // 70000 samples exceed the 65536 of one part, so channel 3 now spans parts 0 and 1.
    WrittenRecording replaced(recordingDir.path(), {{3, 70000, true}});
    // No read of the recording that replaced the one shown: refused, the
    // view says so and shows the new recording, whose dictionary is held then.
    EXPECT_FALSE(open->unchanged());
    // The missing result, as opposed to an empty list, marks a lookup refused because the
    // recording changed under the view.
    EXPECT_EQ(open->channelFiles(PlotViewProbe::table(*w), 0), std::nullopt);
    // The held dictionary is dropped until the new recording has been loaded.
    EXPECT_EQ(open->dictionary(), nullptr);
    // No box is shown at once. The reload and its warning happen later, through the event loop.
    EXPECT_TRUE(closer.seen.isEmpty()) << closer.seen.join('\n').toStdString();
    // waitFor spins the event loop until the warning has appeared and the view again holds an
    // unchanged recording.
    ASSERT_TRUE(waitFor([&] { return !closer.seen.isEmpty() && open->unchanged(); }));
    EXPECT_EQ(closer.seen.size(), 1);
    EXPECT_TRUE(closer.seen.first().startsWith("Warning")) << closer.seen.first().toStdString();
    ASSERT_NE(open->dictionary(), nullptr);
    ASSERT_TRUE(open->dictionary()->entries);
    QStringList parts;
    for (const DictionaryEntry &e : *open->dictionary()->entries)
        parts << QString::fromStdString(e.name);
    // Part 0_1 exists only in the new recording, so finding it proves the dictionary was read
    // anew.
    EXPECT_TRUE(parts.contains("CHANNEL_3_V.0_1")) << parts.join(' ').toStdString();
    DeletionProbe::clearCurves(*w);
}

TEST_F(LookupTest, WithoutAnOpenRecordingNoFolderIsSearched)
{
    auto w = start();
    // The working directory must not stand in for a missing recording folder.
    const QString oldCwd = QDir::currentPath();
    // The working folder now holds Dict.lib, so a lookup resolved against it would find the file.
    ASSERT_TRUE(QDir::setCurrent(recordingDir.path()));
    // EXPECT rather than ASSERT, so a failure still lets the next line restore the working folder.
    EXPECT_EQ(w->openRecording()->fileBySuffix("lib"), QString());
    QDir::setCurrent(oldCwd);
}

} // namespace
