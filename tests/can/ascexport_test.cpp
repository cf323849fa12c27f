// The ASC/DBC export core: exact texts, merge order, part-file choice and the
// round trip through the DBC reader and the trace import's decoder.
#include "can/ascexport.h"
#include "can/dbcreader.h"
#include "recording/format/asctrace.h"
#include "recording/import/asctraceimport.h"
#include "recording/output/channelwriter.h"
#include "recording/output/outputfile.h"
#include "recording/loading/partfilelookup.h"
#include "recording/format/recordingformat.h"
#include "recording/output/recordingoutput.h"
#include "common/diskfaults.h"
#include "platform/filereplace.h"
#include "common/testutil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <functional>
#include <map>

namespace {

constexpr double kBase = 1372928700.0; // Thu Jul 04 09:05:00 2013 UTC

// Three channels of a small recording, all in unit "A", the plain and the
// unit-named part files: channel 1 every 10 ms, channel 11 every 20 ms on the
// same clock (so times coincide), channel 2 with 70,000 samples so that its
// level 0 spans two part files.
struct Fixture
{
    explicit Fixture(bool named)
    {
        const QString f = dir.path();
        recording::OutputFile dict;
        EXPECT_TRUE(dict.open(recording::joinFolder(f, recording::kDictFileName), true));
        write(f, dict, 1, 200, 0.01, named);
        write(f, dict, 11, 100, 0.02, named);
        write(f, dict, 2, 70000, 0.001, named);
        EXPECT_TRUE(dict.close());
        entries = loadPartFileDictionary(dir.filePath("Dict.lib"));
    }
    static double value(int channel, int i) { return channel * 1.0 + (i % 7) * 0.125 - 0.5; }
    void write(const QString &f, recording::OutputFile &dict, int channel, int n, double step, bool named)
    {
        recording::ChannelWriter writer(channel, f, "A", &dict, named);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(writer.addSample(i * step, kBase + i * step, value(channel, i), -1, false), 0);
        EXPECT_TRUE(writer.close());
    }
    // A job writing <stem>.dbc and <stem>.asc here, for the window on time 1
    // or time 2, dated kBase.
    can::AscExportJob job(const QString &stem, bool useTime1, double windowStart, double windowEnd) const
    {
        can::AscExportJob j;
        j.dbcPath = dir.filePath(stem + QStringLiteral(".dbc"));
        j.ascPath = dir.filePath(stem + QStringLiteral(".asc"));
        j.useTime1 = useTime1;
        j.windowStart = windowStart;
        j.windowEnd = windowEnd;
        j.dateSeconds = kBase;
        return j;
    }
    can::AscExportChannel channel(const QString &name, int number, bool named, double start, double end,
                                  bool time1) const
    {
        can::AscExportChannel c;
        c.name = name;
        c.unit = QStringLiteral("A");
        c.files = selectChannelPartFiles(*entries, dir.path(), number, "A", named, start, end, time1);
        return c;
    }
    QTemporaryDir dir;
    std::shared_ptr<const DictionaryEntries> entries;
};

QByteArray golden(const char *name)
{
    return testutil::readFile(QStringLiteral(EVRIN_SOURCE_DIR "/tests/can/golden/") + QLatin1String(name));
}

} // namespace

TEST(AscExport, NamesUnitsAndFrameLines)
{
    struct NameCase
    {
        const char *title;
        const char *expected;
    };
    const NameCase names[] = {{"U Batt [V]", "U_Batt_V"},   {"Strom-1 (mA)", "Strom1_mA"},
                              {"\xB0" "C", "C"},            {"***", "Channel_3"},
                              {"1st value", "Channel_3"},   {"Taken", "Channel_3"}};
    for (const NameCase &c : names)
        EXPECT_EQ(can::exportSignalName(QString::fromLatin1(c.title), 2, {QStringLiteral("Taken")}), c.expected)
            << c.title;
    EXPECT_EQ(can::exportUnit(QStringLiteral("U Batt [V]")), "V");
    EXPECT_EQ(can::exportUnit(QStringLiteral("Current")), "Current");
    EXPECT_EQ(can::exportUnit(QStringLiteral("x [\"mA\"] [s]")), "mA");

    char line[96];
    can::formatExportFrame(line, 12.5, 0x701, 1.0 * 100000.0);
    EXPECT_STREQ(line, "   12.50000000000 1  701       Rx   d 8 00 50 C3 47 00 00 00 00\n");
    can::formatExportFrame(line, 0, 0x702, -2.5 * 100000.0);
    EXPECT_STREQ(line, "   0.00000000000 1  702       Rx   d 8 00 24 74 C8 00 00 00 00\n");
}

TEST(AscExport, OnlyTheFixedLinesWithoutChannels)
{
    QTemporaryDir dir;
    can::AscExportJob job;
    job.dbcPath = dir.filePath("none.dbc");
    job.ascPath = dir.filePath("none.asc");
    job.dateSeconds = kBase;
    EXPECT_EQ(can::runAscExport(job), can::AscExportResult::Done);
    const QByteArray dbc = testutil::readFile(job.dbcPath);
    EXPECT_TRUE(dbc.startsWith("VERSION \"\"\n\nNS_ :\n       NS_DESC_\n"));
    EXPECT_TRUE(dbc.endsWith("BU_:\n\n\n\n\nBA_DEF_ \"BusType\" STRING ;\nBA_DEF_DEF_ \"BusType\" \"CAN\";\n"));
    EXPECT_FALSE(dbc.contains("BO_ "));
    EXPECT_EQ(testutil::readFile(job.ascPath), "date Thu Jul 04 09:05:00 2013\nbase hex  timestamps absolute\n"
                                               "internal events logged\nBegin Triggerblock Thu Jul 04 09:05:00 2013\n"
                                               "   0.0000 Start der Messung\n");
}

// Two channels of unit-named part files, the seconds axis, the window from
// 0.5 s to 0.7 s: equal times keep the export order, channel 11 does not leak
// into channel 1, and the files match the golden ones byte for byte.
TEST(AscExport, GoldenFilesOfAFixtureRecording)
{
    Fixture rec(true);
    can::AscExportJob job = rec.job(QStringLiteral("run"), true, 0.5, 0.7);
    job.channels.push_back(rec.channel("I_Main_A", 1, true, 0.5, 0.7, true));
    job.channels.push_back(rec.channel("I_Aux_A", 11, true, 0.5, 0.7, true));
    job.channels[1].negate = true;
    qint64 lines = 0;
    std::vector<int> progress;
    ASSERT_EQ(can::runAscExport(job, [&](int p) { progress.push_back(p); }, nullptr, &lines),
              can::AscExportResult::Done);
    EXPECT_EQ(testutil::readFile(job.dbcPath), golden("export.dbc"));
    EXPECT_EQ(testutil::readFile(job.ascPath), golden("export.asc"));
    // 0.50 .. 0.70 inclusive: 21 samples of channel 1 and 11 of channel 11.
    EXPECT_EQ(lines, 32);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
}

// Every sample of a channel whose window spans two part files, once each, in
// time order, read back through the DBC reader and the import's decoder.
TEST(AscExport, RoundTripThroughTheImportDecoderAcrossPartFiles)
{
    for (bool named : {false, true}) {
        Fixture rec(named);
        // The date axis: the window in time 2.
        can::AscExportJob job = rec.job(QStringLiteral("rt"), false, kBase + 60.0, kBase + 69.999);
        job.channels.push_back(rec.channel("Cell", 2, named, job.windowStart, job.windowEnd, false));
        ASSERT_GE(job.channels[0].files.size(), 2) << named;
        ASSERT_EQ(can::runAscExport(job), can::AscExportResult::Done);

        const DbcSignalList signalList = can::parseDbcText(testutil::readFile(job.dbcPath));
        ASSERT_EQ(signalList.size(), 1);
        const DbcSignal &s = *signalList[0];
        EXPECT_EQ(s.messageId, "701");
        EXPECT_EQ(s.startBit(), "0");
        EXPECT_EQ(s.length(), "32");
        EXPECT_EQ(s.factor(), "1E-005");
        EXPECT_TRUE(s.isFloat());
        recording::AscSignalDecoder decoder(s);

        const QList<QByteArray> text = testutil::readFile(job.ascPath).split('\n');
        int index = 60000; // sample 60000 is at 60.000 s
        for (const QByteArray &line : text) {
            recording::AscFrame frame;
            const std::string l = line.toStdString();
            if (!recording::parseAscFrameLine(l, frame))
                continue;
            double raw = 0;
            ASSERT_TRUE(decoder.decode(frame, raw));
            EXPECT_NEAR(frame.time, index * 0.001, 1e-9);
            EXPECT_NEAR(decoder.value(raw), Fixture::value(2, index), 1e-5) << index;
            ++index;
        }
        EXPECT_EQ(index, 70000) << named; // up to the channel's last sample, none twice
    }
}

// A failed export writes neither file: what was there before stays.
TEST(AscExport, AnUnreadableFirstPartLeavesBothFilesAsTheyWere)
{
    QTemporaryDir dir;
    can::AscExportJob job;
    job.dbcPath = dir.filePath("x.dbc");
    job.ascPath = dir.filePath("x.asc");
    testutil::writeFile(job.dbcPath, "old dbc");
    testutil::writeFile(job.ascPath, "old asc");
    can::AscExportChannel gone;
    gone.name = QStringLiteral("Gone");
    gone.files = QStringList{dir.filePath("CHANNEL_1.0_0")};
    job.channels.push_back(gone);
    can::AscExportProblem problem;
    EXPECT_EQ(can::runAscExport(job, {}, nullptr, nullptr, &problem), can::AscExportResult::PartUnreadable);
    EXPECT_EQ(problem.path, dir.filePath("CHANNEL_1.0_0"));
    EXPECT_EQ(testutil::readFile(job.dbcPath), "old dbc");
    EXPECT_EQ(testutil::readFile(job.ascPath), "old asc");

    job.ascPath = dir.filePath("no/such/folder/x.asc");
    job.channels.clear();
    EXPECT_EQ(can::runAscExport(job), can::AscExportResult::CannotCreate);
    EXPECT_EQ(testutil::readFile(job.dbcPath), "old dbc");
}

// The channel whose window spans two part files: a damaged later part (gone,
// a folder in its place, a line that is no number) is reported with the part
// (and line), and no trace posing as whole is left behind.
TEST(AscExport, ADamagedLaterPartIsReportedAndNothingIsWritten)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> damage;
        can::AscExportResult expected;
        qint64 line;
    };
    const Case cases[] = {
        {"missing", [](const QString &p) { QFile::remove(p); }, can::AscExportResult::PartUnreadable, 0},
        {"folder",
         [](const QString &p) {
             QFile::remove(p);
             QDir().mkpath(p);
         },
         can::AscExportResult::PartUnreadable, 0},
        {"text line",
         [](const QString &p) {
             QByteArray bytes = testutil::readFile(p);
             const int third = bytes.indexOf('\n', bytes.indexOf('\n', bytes.indexOf('\n') + 1) + 1);
             bytes.insert(third + 1, "Strom\tkaputt\tx\r\n");
             testutil::writeFile(p, bytes);
         },
         can::AscExportResult::BadLine, 4},
        {"value no number",
         [](const QString &p) {
             QByteArray bytes = testutil::readFile(p);
             bytes.prepend("1.0\t2.0\tnan\r\n");
             testutil::writeFile(p, bytes);
         },
         can::AscExportResult::BadLine, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture rec(false);
        can::AscExportJob job = rec.job(QStringLiteral("cut"), true, 60.0, 69.999);
        job.channels.push_back(rec.channel("Cell", 2, false, job.windowStart, job.windowEnd, true));
        ASSERT_EQ(job.channels[0].files.size(), 2);
        const QString later = job.channels[0].files[1];
        c.damage(later);
        can::AscExportProblem problem;
        EXPECT_EQ(can::runAscExport(job, {}, nullptr, nullptr, &problem), c.expected);
        EXPECT_EQ(problem.path, later);
        EXPECT_EQ(problem.line, c.line);
        EXPECT_FALSE(QFileInfo::exists(job.dbcPath));
        EXPECT_FALSE(QFileInfo::exists(job.ascPath));
        EXPECT_EQ(QDir(rec.dir.path()).entryList({"cut*"}, QDir::Files | QDir::Hidden), QStringList());
    }
}

// A full disk while the trace is written: neither file is replaced. The file
// size limit makes every write past it fail as on a full disk.
TEST(AscExport, AFullDiskLeavesNeitherFileNew)
{
    Fixture rec(false);
    can::AscExportJob job = rec.job(QStringLiteral("full"), true, 0.0, 69.999);
    testutil::writeFile(job.dbcPath, "old dbc");
    job.channels.push_back(rec.channel("Cell", 2, false, job.windowStart, job.windowEnd, true));
    can::AscExportResult result;
    can::AscExportProblem problem;
    {
        testutil::FileSizeLimit limit(64 * 1024); // the DBC fits, the 4 MB trace does not
        result = can::runAscExport(job, {}, nullptr, nullptr, &problem);
    }
    EXPECT_EQ(result, can::AscExportResult::CannotCreate);
    EXPECT_EQ(problem.path, job.ascPath);
    EXPECT_EQ(testutil::readFile(job.dbcPath), "old dbc");
    EXPECT_FALSE(QFileInfo::exists(job.ascPath));
    EXPECT_EQ(QDir(rec.dir.path()).entryList({"full*"}, QDir::Files | QDir::Hidden), QStringList{"full.dbc"});
}

// Every way a disk can fail (an error, a write that takes nothing more, a
// failing sync): both old files stay as they were and the file is named.
TEST(AscExport, EveryDiskFaultLeavesBothOldFilesAndNamesTheFile)
{
    Fixture rec(false);
    can::AscExportJob job = rec.job(QStringLiteral("full"), true, 0.0, 69.999);
    job.channels.push_back(rec.channel("Cell", 2, false, job.windowStart, job.windowEnd, true));
    for (testutil::DiskFault fault : testutil::diskFaults()) {
        SCOPED_TRACE(testutil::faultName(fault));
        testutil::writeFile(job.dbcPath, "old dbc");
        testutil::writeFile(job.ascPath, "old asc");
        can::AscExportResult result;
        can::AscExportProblem problem;
        {
            testutil::DiskFaultScope scope(fault, 64 * 1024);
            result = can::runAscExport(job, {}, nullptr, nullptr, &problem);
        }
        EXPECT_EQ(result, can::AscExportResult::CannotCreate);
        // A sync that fails fails for both; the one named is one of the pair.
        if (fault == testutil::DiskFault::FailingSync && problem.path == job.dbcPath)
            EXPECT_TRUE(problem.reason.contains("full.dbc")) << problem.reason.toStdString();
        else
            EXPECT_TRUE(problem.path == job.ascPath && problem.reason.contains("full.asc"))
                << problem.path.toStdString() << ": " << problem.reason.toStdString();
        EXPECT_EQ(testutil::readFile(job.dbcPath), "old dbc");
        EXPECT_EQ(testutil::readFile(job.ascPath), "old asc");
        EXPECT_EQ(QDir(rec.dir.path()).entryList({"full*"}, QDir::Files | QDir::Hidden),
                  (QStringList{"full.asc", "full.dbc"}));
    }
    EXPECT_EQ(can::runAscExport(job, {}, nullptr, nullptr, nullptr), can::AscExportResult::Done);
    EXPECT_NE(testutil::readFile(job.ascPath), "old asc");
    EXPECT_NE(testutil::readFile(job.dbcPath), "old dbc");
}

// A recording that starts a quarter of a second into its second, two
// channels named "Body.COUNTER" and "Other.COUNTER" as the trace import names
// a name two messages share: exported and imported back, the absolute times
// and both signals' identities come back.
TEST(AscExport, ExportThenImportKeepsAbsoluteTimesAndSignalIdentity)
{
    const double base = kBase + 0.25;
    QTemporaryDir src;
    const QString f = src.path();
    recording::OutputFile dict;
    ASSERT_TRUE(dict.open(recording::joinFolder(f, recording::kDictFileName), true));
    std::vector<double> time2[2];
    for (int channel : {0, 1}) {
        recording::ChannelWriter writer(channel + 1, f, "", &dict, false);
        for (int i = 0; i < 50; ++i) {
            const double t1 = 0.1 + i * 0.01 + channel * 0.005;
            time2[channel].push_back(base + t1);
            ASSERT_EQ(writer.addSample(t1, base + t1, channel * 10 + i, -1, false), 0);
        }
        ASSERT_TRUE(writer.close());
    }
    ASSERT_TRUE(dict.close());
    const auto entries = loadPartFileDictionary(src.filePath("Dict.lib"));
    ASSERT_TRUE(entries && !entries->empty());

    can::AscExportJob job;
    job.dbcPath = src.filePath("out.dbc");
    job.ascPath = src.filePath("out.asc");
    job.useTime1 = true;
    job.windowStart = 0;
    job.windowEnd = 100;
    job.dateSeconds = entries->front().time2 - entries->front().time1; // as the window does
    QStringList ids;
    for (int channel : {0, 1}) {
        can::AscExportChannel c;
        const QString title = channel == 0 ? QStringLiteral("Body.COUNTER") : QStringLiteral("Other.COUNTER");
        c.name = can::exportSignalIdentity(title, channel, ids, c.messageName);
        ids.append(c.messageName + QLatin1Char('.') + c.name);
        c.files = selectChannelPartFiles(*entries, src.path(), channel + 1, "", false, 0, 100, true);
        ASSERT_FALSE(c.files.isEmpty());
        job.channels.push_back(c);
    }
    EXPECT_EQ(ids, QStringList({"Body.COUNTER", "Other.COUNTER"}));
    ASSERT_EQ(can::runAscExport(job), can::AscExportResult::Done);
    EXPECT_TRUE(testutil::readFile(job.ascPath).startsWith("date Thu Jul 04 09:05:00.250000 2013\n"));

    const DbcSignalList list = can::parseDbcText(testutil::readFile(job.dbcPath));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(qualifiedSignalName(*list[0]), "Body.COUNTER");
    EXPECT_EQ(qualifiedSignalName(*list[1]), "Other.COUNTER");
    EXPECT_TRUE(list[0]->isFloat() && list[1]->isFloat()) << "each message's own COUNTER is its float";

    QTemporaryDir back;
    recording::RecordingOutput out;
    ASSERT_TRUE(out.setDestination(back.path()));
    recording::AscTraceImport import(out);
    std::atomic<bool> abort{false};
    std::atomic<std::uint64_t> fileMB{0};
    import.setAbortFlag(&abort);
    import.setFileMBCounter(&fileMB);
    const recording::AscImportResult r = import.run(list, {job.ascPath}, false, "ENG");
    ASSERT_EQ(r.code, recording::AscOk);
    EXPECT_EQ(r.samplesWritten, 100);
    EXPECT_DOUBLE_EQ(r.baseTime, base);
    for (int channel : {0, 1}) {
        const QList<QByteArray> lines =
            testutil::readFile(back.filePath(QStringLiteral("CHANNEL_%1.0_0").arg(channel))).split('\n');
        int i = 0;
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.trimmed().split('\t');
            if (fields.size() < 3)
                continue;
            ASSERT_LT(i, 50);
            EXPECT_NEAR(fields[1].toDouble(), time2[channel][size_t(i)], 1e-6) << channel << " " << i;
            EXPECT_NEAR(fields[2].toDouble(), channel * 10 + i, 1e-4);
            ++i;
        }
        EXPECT_EQ(i, 50) << channel;
    }
    const QByteArray index = testutil::readFile(back.filePath("Record.dat"));
    EXPECT_TRUE(index.contains("Name=Body.COUNTER\r\n")) << index.constData();
    EXPECT_TRUE(index.contains("Name=Other.COUNTER\r\n")) << index.constData();
}

namespace {

// The new DBC file cannot be put in place: its rename onto the ".dbc" name
// fails (the earlier one's, put back, goes through); with noExchange, on a
// file system without an atomic exchange (FAT).
class DbcRenameFails : public platform::FileWriteCalls
{
public:
    bool dbcFails = true, noExchange = false;
    int rename(const char *from, const char *to) override
    {
        if (dbcFails && QByteArray(to).endsWith(".dbc") && !QByteArray(from).endsWith("-old")) {
            errno = EIO;
            return -1;
        }
        return FileWriteCalls::rename(from, to);
    }
    int exchange(const char *a, const char *b) override
    {
        if (noExchange) {
            errno = EINVAL;
            return -1;
        }
        return FileWriteCalls::exchange(a, b);
    }
};

} // namespace

// The trace and its DBC file go in place both or neither: when the DBC file
// fails after the trace was put in place, the trace name holds what it held
// before (a user's earlier trace, or nothing), and the problem says so; a
// link at the trace's name is never written through.
TEST(AscExport, TheTraceAndItsDbcArePutInPlaceBothOrNeither)
{
    const struct
    {
        const char *name;
        bool earlierTrace, dbcFails, linkAtTrace;
        can::AscExportResult result;
    } cases[] = {
        {"an earlier trace, the DBC fails", true, true, false, can::AscExportResult::CannotCreate},
        {"no earlier trace, the DBC fails", false, true, false, can::AscExportResult::CannotCreate},
        {"an earlier trace replaced", true, false, false, can::AscExportResult::Done},
        {"a link at the trace's name", false, false, true, can::AscExportResult::CannotCreate},
    };
    for (const auto &c : cases) {
        for (const bool noExchange : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (noExchange ? ", no atomic exchange" : ""));
            QTemporaryDir dir;
            can::AscExportJob job;
            job.dbcPath = dir.filePath("pair.dbc");
            job.ascPath = dir.filePath("pair.asc");
            job.dateSeconds = kBase;
            const QString victim = dir.filePath("elsewhere.txt");
            ASSERT_TRUE(testutil::writeFile(victim, "the user's"));
            if (c.earlierTrace)
                ASSERT_TRUE(testutil::writeFile(job.ascPath, "the trace it was imported from"));
            if (c.linkAtTrace)
                ASSERT_TRUE(QFile::link(victim, job.ascPath));
            ASSERT_TRUE(testutil::writeFile(job.dbcPath, "the earlier dbc"));

            DbcRenameFails fails;
            fails.dbcFails = c.dbcFails;
            fails.noExchange = noExchange;
            platform::setFileWriteCalls(&fails);
            can::AscExportProblem problem;
            const can::AscExportResult result = can::runAscExport(job, {}, nullptr, nullptr, &problem);
            platform::setFileWriteCalls(nullptr);

            EXPECT_EQ(result, c.result);
            EXPECT_EQ(testutil::readFile(victim), "the user's");
            const QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QString &name : names)
                EXPECT_FALSE(name.startsWith(QLatin1String(".evrin-"))) << "left behind: " << name.toStdString();
            if (c.dbcFails) {
                EXPECT_EQ(problem.path, job.dbcPath);
                EXPECT_TRUE(problem.traceTakenBack);
                EXPECT_EQ(testutil::readFile(job.dbcPath), "the earlier dbc");
                if (c.earlierTrace)
                    EXPECT_EQ(testutil::readFile(job.ascPath), "the trace it was imported from");
                else
                    EXPECT_FALSE(QFileInfo::exists(job.ascPath));
            } else if (c.linkAtTrace) {
                EXPECT_EQ(problem.path, job.ascPath);
                EXPECT_TRUE(QFileInfo(job.ascPath).isSymLink());
                EXPECT_EQ(testutil::readFile(job.dbcPath), "the earlier dbc");
            } else {
                EXPECT_TRUE(testutil::readFile(job.ascPath).startsWith("date "));
                EXPECT_TRUE(testutil::readFile(job.dbcPath).startsWith("VERSION"));
            }
        }
    }
}
