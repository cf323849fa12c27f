/*
 * Builds measurement-file byte streams with Vmf and either feeds them straight to a
 * MeasFileSeriesDecoder, whose Collect sink keeps each sample, or writes them as numbered files
 * that a CLogObj job reads as one stream into a recording folder. The folder's channel, dictionary
 * and record files are then compared line by line. The cases cover header and data states, channel
 * timing, skipped and counted records, end sequences, zero runs, series file names and reported
 * failures. A decoder keeps its channels and rates across feed calls, so the order of feeds
 * matters.
 */
#include "recording/import/clogobj.h"
#include "recording/format/measfileseries.h"
#include "recording/format/recordingformat.h"
#include "common/vmfbytes.h"
#include "recordingtestutil.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace recording;

namespace {

const QStringList kWords = rectest::columnWords();

// 2013-07-04 09:05:00 UTC
constexpr double kBase = 1372928700.0;

using testbytes::Vmf;

// One decoded sample as the sink receives it, without the channel record.
struct Sample
{
    int slot;
    double time1, time2, value;
};

// Keeps every sample in arrival order so tests can check slot, times and value by index.
struct Collect : VmfSampleSink
{
    std::vector<Sample> samples;
    void sample(int slot, VmfChannelRecord &, double t1, double t2, double v) override
    {
        samples.push_back({slot, t1, t2, v});
    }
};

// The channel line the writer makes of a sample, without CR LF.
std::string splitLine(const Sample &s)
{
    // formatChannelLine returns the end of what it wrote; the last two characters are CR LF and
    // are cut off so lines compare without them.
    char buf[kMaxLineChars];
    char *end = formatChannelLine(buf, s.time1, s.time2, s.value, -1, true);
    return std::string(buf, size_t(end - buf - 2));
}

void feed(MeasFileSeriesDecoder &d, const std::string &bytes)
{
    // The decoder takes raw bytes, so the string's characters are passed as unsigned bytes with
    // their exact count.
    d.feed(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

// The measurement-file job from the first file of a series, without the pause at its end.
void setUpVmfJob(CLogObj &job, const QString &firstFile, const rectest::Folder &folder)
{
    job.setFinishPause(0);
    job.setDestination(folder.path());
    // The first file stands for the whole series; later files are found from its name by number.
    job.setJob(0, firstFile, CLogObj::MeasurementFilesJob);
    job.setColumnNames(kWords);
    job.setLanguage("ENG");
}

bool writeBytes(const QString &path, const std::string &bytes)
{
    QFile f(path);
    // True only if the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

} // namespace

// Three files read as one stream: a header record across the 512-byte block
// boundary, a value split between two files, a reference channel, an integer
// channel timed by it, a float channel, end sequences and a later header.
TEST(MeasFileSeries, ThreeFileSeriesIntoARecording)
{
    QTemporaryDir src;
    rectest::Folder folder;

    Vmf f0;
    // 500 filler bytes push the next header record past byte 512, which the two assertions check.
    f0.fill(500, 'x'); // not a type letter: skipped
    f0.date(2013, 7, 4, 9, 5, 0);
    ASSERT_LT(f0.b.size(), 512u);
    f0.reference('s', 1, 1, 1, 100, "V").name(1, "Voltage"); // 's' lies across byte 512
    ASSERT_GT(f0.b.size(), 530u);
    f0.channel('S', 2, 1, 2, "A").name(2, "Current");
    f0.channel('F', 3, 1, 1, "W").name(3, "Power");
    f0.marker().value(1, 1000).value(2, 10).value(3, 1.5f).value(1, 2000).value(2, 20);
    Vmf split;
    split.value(1, 2500);
    // The first three bytes of the value end meas0 and the rest start meas1, so the decoder must
    // join a value across files.
    f0.b += split.b.substr(0, 3); // identifier and two value bytes

    Vmf f1;
    f1.b = split.b.substr(3);
    f1.value(3, 2.5f).end();
    // Later header: 's' redefines channel 1's rate, 'f' is not taken.
    f1.reference('s', 1, 1, 1, 50, "V").u8('f').u8(0x05).marker().value(1, 3000).value(1, 4000);

    Vmf f2;
    f2.value(2, 40);
    f2.u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFE); // too short for an end: data goes on
    f2.value(1, 5000).end();

    ASSERT_TRUE(writeBytes(src.filePath("meas0.vmf"), f0.b));
    ASSERT_TRUE(writeBytes(src.filePath("meas1.vmf"), f1.b));
    ASSERT_TRUE(writeBytes(src.filePath("meas2.vmf"), f2.b));
    // meas3 is absent, so the series ends at meas2 and the value 9999 never reaches a channel.
    ASSERT_TRUE(writeBytes(src.filePath("meas4.vmf"), Vmf().value(1, 9999).b)); // after the gap: not read

    CLogObj job;
    setUpVmfJob(job, src.filePath("meas0.vmf"), folder);
    QSignalSpy started(&job, &CLogObj::startingImport);
    QSignalSpy finished(&job, &CLogObj::finished);
    job.runJob();

    ASSERT_EQ(started.count(), 1);
    ASSERT_EQ(finished.count(), 1);
    // Both flags of finished are false on a clean run; the failure test shows the first as a write
    // failure and the second as a read error.
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(finished.at(0).at(1).toBool());

    // Rate 100 gives 0.01 s steps until the later header sets rate 50, giving 0.02 s steps: 0.03,
    // 0.05, 0.07, 0.09. The date gives time 2 its base.
    EXPECT_EQ(folder.lines("CHANNEL_0.0_0"), QByteArrayList({
        "0.01000000000\t1372928700.010000000\t1000.000000\t-1",
        "0.02000000000\t1372928700.020000000\t2000.000000\t-1",
        "0.03000000000\t1372928700.030000000\t2500.000000\t-1",
        "0.05000000000\t1372928700.050000000\t3000.000000\t-1",
        "0.07000000000\t1372928700.070000000\t4000.000000\t-1",
        "0.09000000000\t1372928700.090000000\t5000.000000\t-1",
    }));
    // Channel 1 has no rate of its own: each sample takes the time of the latest reference sample,
    // and raw values 10, 20, 40 are halved to 5, 10, 20.
    EXPECT_EQ(folder.lines("CHANNEL_1.0_0"), QByteArrayList({
        "0.01000000000\t1372928700.010000000\t5.000000\t-1",
        "0.02000000000\t1372928700.020000000\t10.000000\t-1",
        "0.07000000000\t1372928700.070000000\t20.000000\t-1",
    }));
    EXPECT_EQ(folder.lines("CHANNEL_2.0_0"), QByteArrayList({
        "0.01000000000\t1372928700.010000000\t1.500000\t-1",
        "0.03000000000\t1372928700.030000000\t2.500000\t-1",
    }));
    // One line per part: its name, then time 2 and time 1 of the part's first sample.
    EXPECT_EQ(folder.lines("Dict.lib"), QByteArrayList({
        "CHANNEL_0.0_0\t1372928700.010000000\t0.010000000",
        "CHANNEL_1.0_0\t1372928700.010000000\t0.010000000",
        "CHANNEL_2.0_0\t1372928700.010000000\t0.010000000",
    }));
    EXPECT_EQ(folder.lines("Record.dat"), QByteArrayList({
        "[Language]", "Lang=ENG", "", "[Channel]", "CH0=CHANNEL_0", "CH1=CHANNEL_1", "CH2=CHANNEL_2", "",
        "[CHANNEL_0]", "LevelNum=0", "IndexNum=1", "Lines=6", "Name=Voltage", "Unit=Voltage [V]", "",
        "[CHANNEL_1]", "LevelNum=0", "IndexNum=1", "Lines=3", "Name=Current", "Unit=Current [A]", "",
        "[CHANNEL_2]", "LevelNum=0", "IndexNum=1", "Lines=2", "Name=Power", "Unit=Power [W]", "",
    }));
}

TEST(MeasFileSeries, FailuresAreReported)
{
    QTemporaryDir src;
    {
        // No first file.
        rectest::Folder folder;
        CLogObj job;
        setUpVmfJob(job, src.filePath("none0.vmf"), folder);
        QSignalSpy finished(&job, &CLogObj::finished);
        job.runJob();
        ASSERT_EQ(finished.count(), 1);
        // The second flag reports a read error when the first file of the series does not exist.
        EXPECT_TRUE(finished.at(0).at(1).toBool()) << "a missing first file is a read error";
    }
    {
        // "Record.dat" cannot be written.
        rectest::Folder folder;
        ASSERT_TRUE(folder.block("Record.dat"));
        Vmf f;
        f.date(2013, 7, 4, 9, 5, 0).reference('s', 1, 1, 1, 10, "V").marker().value(1, 1);
        ASSERT_TRUE(writeBytes(src.filePath("m0.vmf"), f.b));
        CLogObj job;
        setUpVmfJob(job, src.filePath("m0.vmf"), folder);
        QSignalSpy finished(&job, &CLogObj::finished);
        job.runJob();
        ASSERT_EQ(finished.count(), 1);
        // A blocked Record.dat sets the first flag and makes importResult 1.
        EXPECT_TRUE(finished.at(0).at(0).toBool());
        EXPECT_EQ(job.importResult(), 1);
    }
}

TEST(MeasFileSeries, SeriesNames)
{
    struct Case { const char *chosen; const char *second; };
    const Case cases[] = {
        {"/d/meas0.vmf", "/d/meas1.vmf"},
        {"/d/MEAS0.VMF", "/d/MEAS1.VMF"},
        {"/d/rec10.vmf", "/d/rec11.vmf"},
        {"/d.x/data.vmf", ""}, // no number before the extension: that file alone
    };
    for (const Case &c : cases) {
        const MeasFileSeriesNames names(c.chosen);
        // fileName(1) raises the number before the extension by one and keeps the name's case;
        // with no such number there is no second file and the name is empty.
        EXPECT_EQ(names.fileName(1), c.second) << c.chosen;
    }
    EXPECT_EQ(MeasFileSeriesNames("/d.x/data.vmf").fileName(0), "/d.x/data.vmf");
}

// At 10 samples a second the running time of the 10th sample is 0.9999999999999999
// when summed; its line must still say one second, in both time fields.
TEST(MeasFileSeries, WholeSecondsAndFractionAgree)
{
    Collect sink;
    MeasFileSeriesDecoder d(sink);
    Vmf v;
    v.date(2013, 7, 4, 9, 5, 7).reference('s', 1, 1, 1, 10, "V").marker();
    for (int k = 1; k <= 30; ++k)
        v.value(1, k);
    feed(d, v.b);
    ASSERT_EQ(sink.samples.size(), 30u);
    // Sample k = 9 is the tenth: 10 × 0.1 s after second 7 gives 8 s, which time 1 and the whole
    // seconds of time 2 must both show.
    EXPECT_EQ(splitLine(sink.samples[9]), "8.00000000000\t1372928708.000000000\t10.000000\t-1");
    for (size_t k = 0; k < sink.samples.size(); ++k) {
        const Sample &s = sink.samples[k];
        // Expected times come from integer nanoseconds, so they carry no summing error.
        const long long ns = (long long)(k + 1) * 100000000LL;
        EXPECT_EQ(s.time2, kBase + 7 + double(ns / 1000000000)) << k;
        EXPECT_EQ(s.time1, 7.0 + double(ns) / 1e9) << k;
    }
}

TEST(MeasFileSeries, HeaderAndDataStates)
{
    struct Case
    {
        const char *what;
        Vmf bytes;
        std::vector<int> slotOf; // slot of each sample
        std::vector<double> values;
    };
    std::vector<Case> cases;
    {
        // After the end sequence the decoder is back in the header, where the second 'S' is not
        // taken, so value(2, 3) yields nothing.
        Case c{"full end sequence returns to the header, later 'S' not taken", {}, {0, 0}, {1, 2}};
        c.bytes.channel('S', 1, 1, 1, "A").defaultRate(1).marker().value(1, 1).end();
        c.bytes.channel('S', 2, 1, 1, "A").marker().value(1, 2).value(2, 3);
        cases.push_back(c);
    }
    {
        Case c{"FF FF FF FE is no end", {}, {0, 0}, {1, 2}};
        c.bytes.channel('S', 1, 1, 1, "A").defaultRate(1).marker().value(1, 1);
        c.bytes.u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFE).value(1, 2);
        cases.push_back(c);
    }
    {
        Case c{"marker in place of the record's last byte", {}, {0}, {7}};
        c.bytes.channel('S', 1, 1, 1, "A");
        // Dropping the record's last byte puts the marker where that byte should be.
        c.bytes.b.pop_back();
        c.bytes.marker().value(1, 7);
        cases.push_back(c);
    }
    {
        Case c{"an unfinished marker is skipped one byte at a time", {}, {0}, {5}};
        c.bytes.channel('S', 1, 1, 1, "A").u8(0xAA).marker().value(1, 5);
        cases.push_back(c);
    }
    {
        Case c{"unknown identifiers are skipped", {}, {0, 0}, {4, 6}};
        c.bytes.channel('S', 1, 1, 1, "A").marker().value(1, 4).u8(0x42).u8(0x43).value(1, 6);
        cases.push_back(c);
    }
    {
        Case c{"divisor 0 gives no sample", {}, {1}, {3}};
        // Channel 1's divisor is 0, so its value gives no sample. Channel 2 scales 1 by 3 / 1 to
        // 3, in slot 1.
        c.bytes.channel('S', 1, 1, 0, "A").channel('S', 2, 3, 1, "A").marker().value(1, 5).value(2, 1);
        cases.push_back(c);
    }
    {
        Case c{"float scaled in double precision", {}, {0}, {2.5e10}};
        // 2.5e9 × 10 is computed in double and compares exactly equal to 2.5e10.
        c.bytes.channel('F', 1, 10, 1, "W").marker().value(1, 2.5e9f);
        cases.push_back(c);
    }
    {
        Case c{"nan is not a sample", {}, {0}, {1}};
        c.bytes.channel('F', 1, 1, 1, "W").marker().value(1, std::nanf("")).value(1, 1.0f);
        cases.push_back(c);
    }
    for (Case &c : cases) {
        Collect sink;
        MeasFileSeriesDecoder d(sink);
        feed(d, c.bytes.b);
        ASSERT_EQ(sink.samples.size(), c.slotOf.size()) << c.what;
        for (size_t i = 0; i < c.slotOf.size(); ++i) {
            EXPECT_EQ(sink.samples[i].slot, c.slotOf[i]) << c.what;
            EXPECT_EQ(sink.samples[i].value, c.values[i]) << c.what;
        }
    }
}

TEST(MeasFileSeries, TimesOfChannels)
{
    Collect sink;
    MeasFileSeriesDecoder d(sink);
    Vmf v;
    // No reference and no 't' yet: one sample a second.
    v.channel('S', 9, 1, 1, "A").marker().value(9, 1).value(9, 1).end();
    feed(d, v.b);
    EXPECT_TRUE(d.report().usedDefaultRate);

    Vmf w;
    w.defaultRate(4).marker().value(9, 1).end();
    // The same decoder keeps channel 9. Rate 4 adds 0.25 s to the last time, 2, giving 2.25.
    feed(d, w.b);
    ASSERT_EQ(sink.samples.size(), 3u);
    EXPECT_EQ(sink.samples[0].time1, 1.0);
    EXPECT_EQ(sink.samples[1].time1, 2.0);
    EXPECT_EQ(sink.samples[2].time1, 2.25);
}

TEST(MeasFileSeries, BadRecordsAreSkippedAndCounted)
{
    Collect sink;
    MeasFileSeriesDecoder d(sink);
    Vmf v;
    // The name, the month-13 date and the rate-0 reference are all bad records that are skipped or
    // counted.
    v.name(1, "nobody"); // no channel to name yet
    v.date(2013, 13, 4, 9, 5, 0); // month 13
    v.reference('s', 0, 1, 1, 0, "V"); // rate 0
    for (int i = 1; i <= 32; ++i)
        v.channel('S', i, 1, 1, "A");
    v.defaultRate(1).marker().value(0, 1).value(32, 2).value(31, 3);
    feed(d, v.b);
    // 33 channels: the reference in slot 0 plus the 32 'S' channels. One 'S' channel is counted as
    // extra.
    EXPECT_EQ(d.channels().size(), 33u);
    EXPECT_EQ(d.report().extraChannels, 1);
    EXPECT_EQ(d.report().invalidDates, 1);
    // The slot-0 value is dropped for rate 0 and the slot-32 value for its slot, which leaves only
    // slot 31's value of 3.
    EXPECT_EQ(d.report().droppedSamples, 2); // rate 0, slot 32
    ASSERT_EQ(sink.samples.size(), 1u);
    EXPECT_EQ(sink.samples[0].slot, 31);
    // With the only date invalid, the base time stays 0.
    EXPECT_EQ(d.baseTime(), 0.0);
}

TEST(MeasFileSeries, ZeroRunEndsTheSeries)
{
    for (int zeros : {4095, 4096}) {
        Collect sink;
        MeasFileSeriesDecoder d(sink);
        Vmf v;
        v.channel('S', 1, 1, 1, "A").defaultRate(1).marker().value(1, 1).end();
        // A run of 4096 zeros stops the decoder and ignores the bytes after it. With 4095 zeros
        // the stream goes on, and value(1, 2) still becomes a sample.
        v.fill(size_t(zeros), 0);
        v.channel('S', 2, 1, 1, "A").marker().value(1, 2);
        feed(d, v.b);
        EXPECT_EQ(d.stopped(), zeros == 4096);
        EXPECT_EQ(sink.samples.size(), zeros == 4096 ? 1u : 2u) << zeros;
    }
}
