/*
 * Drives the raw-log import end to end. Each test builds a log with RawLogWriter, writes its bytes
 * to EVREC.LOG in a temporary folder and runs one RawLogImport through the Import helper into a
 * second temporary folder. It then checks the part files CHANNEL_c.l_i, the Dict.lib list and the
 * Record.dat index, mostly as exact text. The helper routes the job's report and overlap callbacks
 * into its own lists, and lets a test answer an overlap question by changing the running job.
 * Expected numbers follow the base date plus ticks at 32768 per second, with raw values scaled by
 * the channel's numerator over divisor.
 */
#include "recording/import/rawlogimport.h"
#include "recording/format/rawlogwriter.h"
#include "recordingtestutil.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace recording;

namespace {

// Handed to every job through setColumnWords; the names the expected index marks
// NameSource=Program are built from the program's words rather than from a name record.
const QStringList kWords = rectest::columnWords();

// One raw-log job into a temporary folder.
struct Import
{
    rectest::Folder folder;
    QTemporaryDir logDir;
    RawLogImportResult result;
    QStringList reports;
    // Called from inside the job's overlap callback with the running job itself, so a test can
    // switch on skipping, set a new base time or raise the abort flag before the import goes on.
    std::function<void(RawLogImport &, const QString &, const QString &)> answer;
    // Each overlap question as the pair of date texts the job passed, in the order they were
    // asked.
    std::vector<std::pair<QString, QString>> questions;
    // Given to the job by pointer; setting it from answer stops the run, which OverlapQuestion
    // checks.
    std::atomic<bool> abort{false};

    QString logPath() const { return logDir.filePath("EVREC.LOG"); }

    RawLogImportResult run(const std::string &bytes, const QString &destination = QString())
    {
        // Binary mode keeps ESC and zero bytes as written, and a second run of the same Import
        // overwrites the log.
        std::FILE *f = std::fopen(QFile::encodeName(logPath()).constData(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return runFile(logPath(), destination);
    }

    RawLogImportResult runFile(const QString &path, const QString &destination = QString())
    {
        RecordingOutput out;
        // An empty destination means the helper's own folder, so two runs of one Import write into
        // the same folder; SecondImportAppends relies on that.
        out.setDestination(destination.isEmpty() ? folder.path() : destination);
        RawLogImport job(out);
        job.setColumnWords(kWords);
        job.setLanguage("ENG");
        job.setImportLogOn(true);
        job.setAbortFlag(&abort);
        job.onReport = [this](const QString &t) { reports << t; };
        // The callback captures job by reference, so it is only usable while run below is
        // executing.
        job.onOverlap = [this, &job](const QString &a, const QString &b) {
            questions.emplace_back(a, b);
            if (answer)
                answer(job, a, b);
        };
        result = job.run(path);
        return result;
    }

    QByteArrayList part(int channel, int level = 0, int index = 0) const
    {
        // Part files are named CHANNEL_<channel>.<level>_<index>, e.g. part(0) reads
        // CHANNEL_0.0_0.
        return folder.lines(QStringLiteral("CHANNEL_%1.%2_%3").arg(channel).arg(level).arg(index));
    }

    // Field `n` (0-3) of every line of a part file.
    QByteArrayList column(int channel, int n) const
    {
        QByteArrayList out;
        // A line with fewer fields gives an empty entry instead of failing, because QList::value
        // returns a default past the end.
        for (const QByteArray &line : part(channel))
            out << line.split('\t').value(n);
        return out;
    }
};

// The worked example: base 2013-07-04 09:05:00, channel 0 in 1/1000 A.
RawLogWriter exampleStart()
{
    RawLogWriter w;
    // With 32768 ticks per second, a first sample at tick 32768 lands at 1372928700 + 1 =
    // 1372928701 in the second field.
    w.time(2013, 7, 4, 9, 5, 0);
    w.scale(0, 1, 1000, "A");
    w.name(0, "Current");
    return w;
}

// Eleven decimals, the format of a part line's first field, so expected times compare as text.
QByteArray seconds11(double s)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.11f", s);
    return buf;
}

} // namespace

TEST(RawLogImport, WorkedExample)
{
    RawLogWriter w = exampleStart();
    // Raw -5, range code 3, tick 32768: scaled by 1/1000 to -0.005000 one second after the base; a
    // line holds relative time, absolute time, value and code.
    w.sample(0, -5, 3, 32768);
    Import imp;
    const RawLogImportResult r = imp.run(w.bytes());
    EXPECT_FALSE(r.writerFailed);
    EXPECT_FALSE(r.readError);
    EXPECT_EQ(r.resultCode, 0);
    EXPECT_EQ(imp.part(0), QByteArrayList{"1.00000000000\t1372928701.000000000000\t-0.005000\t3"});
    // Dict.lib has one line per part file: its name, its first absolute time and its first
    // relative time with eight decimals.
    EXPECT_EQ(imp.folder.lines("Dict.lib"), QByteArrayList{"CHANNEL_0.0_0\t1372928701.000000000000\t1.00000000"});
    // Every index line ends in CR LF; a channel named by a name record gets no NameSource line.
    EXPECT_EQ(imp.folder.read("Record.dat"),
              QByteArray("[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\nCH0=CHANNEL_0\r\n\r\n"
                         "[CHANNEL_0]\r\nLevelNum=0\r\nIndexNum=1\r\nLines=1\r\nName=Current\r\nUnit=Current [A]\r\n\r\n"));
}

TEST(RawLogImport, FiveSamplesAndAnAnnouncedChannelWithoutSamples)
{
    RawLogWriter w = exampleStart();
    // Channel 2 is only announced by a scale record, yet it gets an empty part file, a Dict.lib
    // line with zero times, Lines=0 and a name from the program's words.
    w.scale(2, 1, 10, "\xB0" "C");
    for (int i = 1; i <= 5; ++i)
        w.sample(0, i, 0, std::uint32_t(i) * 3277);
    Import imp;
    imp.run(w.bytes());
    EXPECT_EQ(imp.part(0).size(), 5);
    EXPECT_TRUE(imp.folder.exists("CHANNEL_2.0_0"));
    EXPECT_EQ(imp.folder.read("CHANNEL_2.0_0"), QByteArray());
    const QByteArrayList dict = imp.folder.lines("Dict.lib");
    ASSERT_EQ(dict.size(), 2);
    EXPECT_EQ(dict[1], "CHANNEL_2.0_0\t0\t0");
    const QByteArray index = imp.folder.read("Record.dat");
    EXPECT_TRUE(index.contains("CH0=CHANNEL_0\r\nCH2=CHANNEL_2\r\n\r\n"));
    EXPECT_TRUE(index.contains("[CHANNEL_2]\r\nLevelNum=0\r\nIndexNum=1\r\nLines=0\r\nName=Temperature\r\n"
                               "Unit=Temperature [\xB0" "C]\r\nNameSource=Program\r\n\r\n"));
}

TEST(RawLogImport, UnitsAndNamesFromScaleAndNameRecords)
{
    RawLogWriter w;
    w.time(2013, 7, 4, 9, 5, 0);
    // Blank units on channels 1, 2, 5 and 7 and the unit Ah on 3, 4 and 6 let the job pick name
    // and unit by channel: the checks show Current [A] for 7, Total [Ah] for 5, Charge for 3 and 6
    // and Discharge for 4.
    w.scale(1, 1, 1, "     ");
    w.scale(2, 1, 1, "     ");
    w.scale(7, 1, 1, "     ");
    w.scale(3, 1, 1, "Ah");
    w.scale(4, 1, 1, "Ah");
    w.scale(5, 1, 1, "     ");
    w.scale(6, 1, 1, "Ah");
    // An unknown unit keeps its text but gets the name ?.
    w.scale(8, 1, 1, "xyz");
    w.scale(9, 1, 1, "V");
    // Tab, CR and LF in a logged name each become one space, so this turns into Pack volt with two
    // trailing spaces, and the unit text adds one more before [V].
    w.name(9, "Pack\tvolt\r\n");
    Import imp;
    imp.run(w.bytes());
    const QByteArray index = imp.folder.read("Record.dat");
    for (const char *expected :
         {"Unit=Voltage [V]", "Unit=Temperature [Cels]", "[CHANNEL_7]\r\nLevelNum=0\r\nIndexNum=1\r\nLines=0\r\nName=Current\r\nUnit=Current [A]",
          "[CHANNEL_3]\r\nLevelNum=0\r\nIndexNum=1\r\nLines=0\r\nName=Charge\r\n",
          "[CHANNEL_4]\r\nLevelNum=0\r\nIndexNum=1\r\nLines=0\r\nName=Discharge\r\n",
          "[CHANNEL_5]\r\nLevelNum=0\r\nIndexNum=1\r\nLines=0\r\nName=Total\r\nUnit=Total [Ah]",
          "[CHANNEL_6]\r\nLevelNum=0\r\nIndexNum=1\r\nLines=0\r\nName=Charge\r\n", "Unit=? [xyz]",
          "Name=Pack volt  \r\nUnit=Pack volt   [V]"})
        EXPECT_TRUE(index.contains(expected)) << expected;
    // The program's words are marked as its own; the logger's name for channel 9 is not.
    EXPECT_TRUE(index.contains("Unit=Current [A]\r\nNameSource=Program\r\n\r\n"));
    EXPECT_TRUE(index.contains("Unit=Pack volt   [V]\r\n\r\n"));
}

// Time 1 of the accepted samples for series of ticks.
TEST(RawLogImport, TickRules)
{
    // Each case appends samples after exampleStart and lists the first field of every line channel
    // 0 keeps.
    struct Case
    {
        const char *what;
        std::function<void(RawLogWriter &)> samples;
        std::vector<double> times;
    };
    // Ticks per second until a tick-rate record or the next date changes it.
    const std::uint32_t s = 32768;
    const Case cases[] = {
        {"ten small steps back are dropped, the eleventh is taken",
         [&](RawLogWriter &w) {
             w.sample(0, 1, 0, 10 * s);
             // Ticks 10s-5 down to 10s-15 are all behind 10s: the first ten are dropped, the
             // eleventh is accepted, and the final 10s is then a forward step again.
             for (int i = 0; i < 11; ++i)
                 w.sample(0, 1, 0, 10 * s - 5 - std::uint32_t(i));
             w.sample(0, 1, 0, 10 * s);
         },
         {10.0, (10.0 * s - 15) / s, 10.0}},
        {"a step back of more than 2^30 ticks is a wrap",
         [&](RawLogWriter &w) {
             // From 4294967280 to 16 the counter steps back by more than 2^30, so 2^32 is added:
             // 16 reads as 4294967312 ticks and 48 as 4294967344.
             w.sample(0, 1, 0, 4294967280u);
             w.sample(0, 1, 0, 16);
             w.sample(0, 1, 0, 48);
         },
         {4294967280.0 / s, 4294967312.0 / s, 4294967344.0 / s}},
        {"a jump of more than 100 s drops the rest of the stretch",
         [&](RawLogWriter &w) {
             w.sample(0, 1, 0, 1 * s);
             // 150 s after the last sample, beyond the 100 s limit, so this and the 152 s sample
             // are dropped; the sample after the 10:05 date is taken at 3601 s from the first
             // base.
             w.sample(0, 1, 0, 151 * s);
             w.sample(0, 1, 0, 152 * s);
             w.time(2013, 7, 4, 10, 5, 0);
             w.sample(0, 1, 0, 1 * s);
         },
         {1.0, 3601.0}},
        {"a corrupted tick that would wrap and is dropped leaves the count alone",
         [&](RawLogWriter &w) {
             // 2^31 ticks is 65536 s. Tick 5 would be a step back of more than 2^30, yet it is
             // dropped, and the next tick still reads 65538 s, so no 2^32 was added.
             w.sample(0, 1, 0, 2147483648u);
             w.sample(0, 1, 0, 2147483648u + s);
             w.sample(0, 1, 0, 5);
             w.sample(0, 1, 0, 2147483648u + 2 * s);
         },
         {65536.0, 65537.0, 65538.0}},
        {"a tick-rate record sets the ticks per second until the next date",
         [&](RawLogWriter &w) {
             // The expected 1.5 s for 1500 ticks shows 1000 ticks per second from this record; the
             // zero rate is ignored, and the date brings back 32768, so s/2 reads 0.5 s.
             w.tickRate(500, 2);
             w.sample(0, 1, 0, 1500);
             w.tickRate(0, 7); // ignored
             w.sample(0, 1, 0, 2000);
             w.time(2013, 7, 4, 9, 5, 0);
             w.sample(0, 1, 0, s / 2);
         },
         {1.5, 2.0, 0.5}},
    };
    for (const Case &c : cases) {
        RawLogWriter w = exampleStart();
        c.samples(w);
        Import imp;
        imp.run(w.bytes());
        QByteArrayList expected;
        for (double t : c.times)
            expected << seconds11(t);
        EXPECT_EQ(imp.column(0, 0), expected) << c.what;
    }
}

TEST(RawLogImport, DatesValuesAndRangeCodes)
{
    RawLogWriter w;
    w.timeBytes(0x00, 0x00, 0x00, 0x45, 0x13, 0x13); // day 45, month 13: 1 January 2013
    w.scale(0, 1, 1000, "A");
    // Range codes keep the low four bits while they are 12 or less: 0x1B gives 11, 0x0D (13) gives
    // 0, 0x2C gives 12; the long sample writes 0.
    w.sample(0, 7, 0x1B, 0);
    w.sample(0, 7, 0x0D, 1);
    w.sample21(0, -5, 0x2C, 2);
    w.longSample(0, -123456, 3);
    w.timeBytes(0x00, 0x00, 0x25, 0x01, 0x01, 0x13); // hour 25: refused
    w.timeBytes(0x1A, 0x00, 0x00, 0x01, 0x01, 0x13); // not BCD: refused
    w.timeBytes(0x00, 0x00, 0x00, 0x31, 0x04, 0x13); // 31 April: refused
    // The three refused dates are the three rejectedRecords and leave the January base in place,
    // so tick 4 continues it.
    w.sample(0, 1, 0, 4);
    Import imp;
    const RawLogImportResult r = imp.run(w.bytes());
    EXPECT_EQ(r.rejectedRecords, 3);
    // 1356998400 is midnight of 1 January 2013; each following sample is one tick later, 1/32768 =
    // 0.000030517578 s.
    EXPECT_EQ(imp.column(0, 1), QByteArrayList({"1356998400.000000000000", "1356998400.000030517578",
                                                "1356998400.000061035156", "1356998400.000091552734",
                                                "1356998400.000122070312"}));
    // Raw values times 1/1000: 7 gives 0.007000, -123456 gives -123.456000.
    EXPECT_EQ(imp.column(0, 2), QByteArrayList({"0.007000", "0.007000", "-0.005000", "-123.456000", "0.001000"}));
    EXPECT_EQ(imp.column(0, 3), QByteArrayList({"11", "0", "12", "0", "0"}));
}

TEST(RawLogImport, SamplesBeforeAnyDateKeepTheirScale)
{
    RawLogWriter w;
    w.scale(0, 1, 1000, "A");
    w.name(0, "Current");
    // Before any date the base is 11:11:11 local time on 11 November 1970, and the scale already
    // read applies: 2000 / 1000 = 2.0.
    w.sample(0, 2000, 0, 32768);
    w.time(2013, 7, 4, 9, 5, 0);
    w.sample(0, 3000, 0, 32768);
    Import imp;
    imp.run(w.bytes());
    const double base = double(QDateTime(QDate(1970, 11, 11), QTime(11, 11, 11), Qt::LocalTime).toSecsSinceEpoch());
    char first[80];
    std::snprintf(first, sizeof first, "%.11f\t%.12f\t%f\t0", 1.0, base + 1.0, 2.0);
    char second[80];
    // After the date the absolute time uses the new base, but the first field still counts from
    // the first base: 1372928700 - base + 1.
    std::snprintf(second, sizeof second, "%.11f\t%.12f\t%f\t0", 1372928700.0 - base + 1.0, 1372928701.0, 3.0);
    EXPECT_EQ(imp.part(0), QByteArrayList({first, second}));
}

TEST(RawLogImport, DivisorZeroGivesZeroNotInfinity)
{
    RawLogWriter w = exampleStart();
    // Divisor 0: the record counts as rejected, and the sample's value prints 0.000000, not the
    // 0.010000 the earlier 1/1000 scale would give.
    w.scale(0, 5, 0, "A");
    w.sample(0, 10, 0, 1);
    Import imp;
    const RawLogImportResult r = imp.run(w.bytes());
    EXPECT_EQ(r.rejectedRecords, 1);
    EXPECT_EQ(imp.column(0, 2), QByteArrayList{"0.000000"});
}

TEST(RawLogImport, OverlapQuestion)
{
    auto log = [] {
        RawLogWriter w = exampleStart();
        w.sample(0, 1, 0, 10 * 32768);
        w.time(2013, 7, 4, 9, 0, 0); // the clock went back five minutes
        w.sample(0, 2, 0, 1 * 32768);
        w.sample(0, 3, 0, 2 * 32768);
        w.time(2013, 7, 4, 10, 0, 0);
        w.sample(0, 4, 0, 1 * 32768);
        return w.take();
    }();

    {
        // Skipping drops the samples up to the next date.
        Import imp;
        imp.answer = [](RawLogImport &job, const QString &, const QString &) { job.setSkipOverlaps(true); };
        imp.run(log);
        // One second after 09:00:00 lies before 09:05:10, the last time written, so the job asks,
        // passing both times as unpadded texts.
        ASSERT_EQ(imp.questions.size(), 1u);
        EXPECT_EQ(imp.questions[0].first, "2013-7-4 9:5:10");
        EXPECT_EQ(imp.questions[0].second, "2013-7-4 9:0:1");
        // 09:05:10 stays, both samples after the 09:00 date are gone, and 10:00:00 plus one second
        // is 1372932001.
        EXPECT_EQ(imp.column(0, 1), QByteArrayList({"1372928710.000000000000", "1372932001.000000000000"}));
    }
    {
        // A new base applies to the sample that raised the question too.
        Import imp;
        // 1372928700 + 600 is 09:15:00, so the samples at 1 and 2 s become 1372929301 and
        // 1372929302.
        imp.answer = [](RawLogImport &job, const QString &, const QString &) { job.setBaseTime(1372928700.0 + 600); };
        imp.run(log);
        ASSERT_EQ(imp.questions.size(), 1u);
        EXPECT_EQ(imp.column(0, 1), QByteArrayList({"1372928710.000000000000", "1372929301.000000000000",
                                                    "1372929302.000000000000", "1372932001.000000000000"}));
    }
    {
        // Abort from the question: the job stops and says so; what was read is indexed.
        Import imp;
        imp.answer = [&imp](RawLogImport &, const QString &, const QString &) { imp.abort = true; };
        const RawLogImportResult r = imp.run(log);
        EXPECT_TRUE(r.aborted);
        EXPECT_EQ(imp.column(0, 1).size(), 2);
        EXPECT_TRUE(imp.folder.read("Record.dat").contains("Lines=2\r\n"));
    }
}

TEST(RawLogImport, TimeJumpIsReported)
{
    RawLogWriter w = exampleStart();
    w.sample(0, 1, 0, 32768);
    // A step of 199 s passes the 100 s jump limit; the report names the date, channel, old and new
    // seconds and ends in a newline.
    w.sample(0, 1, 0, 200 * 32768);
    Import imp;
    imp.run(w.bytes());
    ASSERT_EQ(imp.reports.size(), 1);
    EXPECT_TRUE(imp.reports[0].startsWith("cmd;T: 2013-7-4 9:5:0 - Channel: 0 - OldMeasTS: 1 - ActualTS: 200 - MB: 0 - Bytes: "))
        << imp.reports[0].toStdString();
    EXPECT_TRUE(imp.reports[0].endsWith("\n"));
}

TEST(RawLogImport, ZerosEndTheImport)
{
    // 4095 zero bytes are passed over and the next sample is read; 4096 in a row end the import,
    // leaving only the first sample.
    for (int zeros : {4095, 4096}) {
        RawLogWriter w = exampleStart();
        w.sample(0, 1, 0, 1);
        w.zeros(std::size_t(zeros));
        w.sample(0, 2, 0, 2);
        Import imp;
        imp.run(w.bytes());
        EXPECT_EQ(imp.part(0).size(), zeros == 4096 ? 1 : 2) << zeros;
    }
}

TEST(RawLogImport, FailuresAreReported)
{
    {
        Import imp;
        // A missing log sets readError before anything is written, so no Record.dat appears.
        const RawLogImportResult r = imp.runFile(imp.logPath() + ".missing");
        EXPECT_TRUE(r.readError);
        EXPECT_FALSE(imp.folder.exists("Record.dat"));
    }
    {
        Import imp;
        // A destination folder that does not exist fails the writer and gives a nonzero result
        // code.
        const RawLogImportResult r = imp.run(exampleStart().bytes(), imp.folder.path() + "/no/such/folder");
        EXPECT_TRUE(r.writerFailed);
        EXPECT_NE(r.resultCode, 0);
    }
    {
        // "Record.dat" cannot be opened.
        Import imp;
        // Blocking only the index gives result code 1 while the part writers still succeed.
        ASSERT_TRUE(imp.folder.block("Record.dat"));
        RawLogWriter w = exampleStart();
        w.sample(0, 1, 0, 1);
        const RawLogImportResult r = imp.run(w.bytes());
        EXPECT_EQ(r.resultCode, 1);
        EXPECT_FALSE(r.writerFailed);
    }
    {
        // A part file cannot be created: the scan stops there, the index is still written.
        Import imp;
        ASSERT_TRUE(imp.folder.block("CHANNEL_1.0_0"));
        RawLogWriter w = exampleStart();
        w.sample(0, 1, 0, 1);
        // Channel 1's part fails here, so the third sample, for channel 0, is never written and
        // channel 0 keeps one line.
        w.sample(1, 1, 0, 2);
        w.sample(0, 1, 0, 3);
        const RawLogImportResult r = imp.run(w.bytes());
        EXPECT_TRUE(r.writerFailed);
        EXPECT_EQ(imp.part(0).size(), 1);
        EXPECT_TRUE(imp.folder.exists("Record.dat"));
    }
}

TEST(RawLogImport, SecondImportAppends)
{
    Import imp;
    RawLogWriter first = exampleStart();
    first.sample(0, 1, 0, 32768);
    imp.run(first.bytes());
    const QByteArray index1 = imp.folder.read("Record.dat");
    const QByteArray dict1 = imp.folder.read("Dict.lib");

    RawLogWriter second;
    // 2014-01-02 03:04:05 is 1388631845; tick 65536 is two seconds later, 1388631847, and 250 /
    // 100 gives 2.500000 with code 1.
    second.time(2014, 1, 2, 3, 4, 5);
    second.scale(1, 1, 100, "V");
    second.sample(1, 250, 1, 65536);
    imp.run(second.bytes());
    const QByteArray index2 = imp.folder.read("Record.dat");
    // The first import's index stays as a prefix, and the second appends its own Language and
    // Channel header listing only its channels.
    ASSERT_TRUE(index2.startsWith(index1));
    EXPECT_EQ(index2.mid(index1.size()),
              QByteArray("[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\nCH1=CHANNEL_1\r\n\r\n"
                         "[CHANNEL_1]\r\nLevelNum=0\r\nIndexNum=1\r\nLines=1\r\nName=Voltage\r\nUnit=Voltage [V]\r\n"
                         "NameSource=Program\r\n\r\n"));
    // Dict.lib likewise grows by one line, and channel 0's part from the first run is left as it
    // was.
    EXPECT_EQ(imp.folder.read("Dict.lib"), dict1 + "CHANNEL_1.0_0\t1388631847.000000000000\t2.00000000\r\n");
    EXPECT_EQ(imp.part(0).size(), 1);
    EXPECT_EQ(imp.part(1), QByteArrayList{"2.00000000000\t1388631847.000000000000\t2.500000\t1"});
}

// A generated log with eight channels, ESC bytes in values and ticks, pairing
// switched off half-way, three dates; every line is compared with printf's text.
TEST(RawLogImport, GeneratedLogReadsBack)
{
    const int channels = 8;
    const int perChannel = 15000;
    RawLogWriter w;
    std::vector<QByteArrayList> expected(channels);
    const double scales[channels] = {0.001, 0.01, 0.1, 1.0, 2.5, 1e-6, 0.5, 3.0};
    const double bases[3] = {1372928700.0, 1372932300.0, 1372935900.0}; // 09:05, 10:05, 11:05
    std::uint32_t state = 1;
    // A fixed-seed linear congruential generator, so the log and the expected lines are identical
    // on every run.
    auto random = [&state] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    for (int seg = 0; seg < 3; ++seg) {
        w.time(2013, 7, 4, 9 + seg, 5, 0);
        if (seg == 1)
            w.breakRecord(1);
        for (int c = 0; c < channels; ++c) {
            std::int32_t num = 1;
            std::int32_t div = 1;
            scaleFraction(scales[c], num, div);
            w.scale(c, num, div, "A");
        }
        for (int i = 0; i < perChannel; ++i) {
            // Every tick has 0x1B in its low byte and every seventh raw value is 0x1B1B1B, so that
            // byte turns up inside data throughout.
            const std::uint32_t tick = std::uint32_t(i) * 40 + 0x1B;
            for (int c = 0; c < channels; ++c) {
                // The top 24 bits of the random word, shifted into the signed range -2^23 to
                // 2^23-1.
                std::int32_t raw = std::int32_t(random() >> 8) - (1 << 23);
                if (i % 7 == 0)
                    raw = 0x1B1B1B;
                const int status = int(random() & 0xFF);
                w.sample(c, raw, status, tick);
                std::int32_t num = 1;
                std::int32_t div = 1;
                scaleFraction(scales[c], num, div);
                const double seconds = tick / 32768.0;
                // Same range-code rule as the import: the low four bits, with 13 to 15 written as
                // 0.
                int code = status & 0x0F;
                if (code > 12)
                    code = 0;
                char line[200];
                // The first field counts from the first segment's base, adding 3600 and 7200 s for
                // the later segments, while ticks restart with each date.
                std::snprintf(line, sizeof line, "%.11f\t%.12f\t%f\t%d", bases[seg] - bases[0] + seconds,
                              bases[seg] + seconds, raw * (double(num) / double(div)), code);
                expected[size_t(c)] << line;
            }
        }
    }
    Import imp;
    const RawLogImportResult r = imp.run(w.bytes());
    EXPECT_EQ(r.checksumFailures, 0u);
    // 3 segments * 8 channels * 15000 samples = 360000, giving Lines=45000 per channel.
    EXPECT_EQ(r.samplesWritten, 3 * channels * perChannel);
    for (int c = 0; c < channels; ++c) {
        ASSERT_EQ(imp.part(c), expected[size_t(c)]) << "channel " << c;
        EXPECT_TRUE(imp.folder.read("Record.dat").contains(
            QStringLiteral("[CHANNEL_%1]\r\nLevelNum=0\r\nIndexNum=1\r\nLines=45000\r\n").arg(c).toLatin1()));
    }
}
