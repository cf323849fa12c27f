// The channel writers on a pool must give the very folder a one-thread import
// gives, "Dict.lib" line order included, for every kind of import.
#include "recording/import/asctraceimport.h"
#include "recording/import/csvimport.h"
#include "recording/import/measfileseriesimport.h"
#include "recording/import/rawlogimport.h"
#include "recording/format/rawlogwriter.h"
#include "recordingtestutil.h"
#include "common/dbcsignals.h"
#include "common/testutil.h"
#include "common/vmfbytes.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/stat.h>

using namespace recording;

namespace {

const QStringList kWords = rectest::columnWords();

std::map<QString, QByteArray> folderContents(const rectest::Folder &folder)
{
    std::map<QString, QByteArray> files;
    for (const QString &name : QDir(folder.path()).entryList(QDir::Files))
        files[name] = folder.read(name);
    return files;
}

// The same files, byte for byte.
void expectSameFiles(const std::map<QString, QByteArray> &a, const std::map<QString, QByteArray> &b,
                     const std::string &what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (const auto &file : a) {
        const auto other = b.find(file.first);
        ASSERT_NE(other, b.end()) << what << " " << file.first.toStdString();
        EXPECT_TRUE(file.second == other->second) << what << " " << file.first.toStdString();
    }
}

// Every file of both folders, byte for byte.
void expectSameFolders(const rectest::Folder &one, const rectest::Folder &many, const char *what)
{
    const std::map<QString, QByteArray> a = folderContents(one);
    ASSERT_GT(a.size(), 2u) << what;
    expectSameFiles(a, folderContents(many), what);
}

// An output of `threads` threads into `folder`, with channels 0 to `channels` - 1
// named "Channel <n>" in `unit`.
void setUpChannels(RecordingOutput &out, const rectest::Folder &folder, int threads, int channels, const char *unit)
{
    out.setThreadCount(threads);
    ASSERT_TRUE(out.setDestination(folder.path()));
    for (int slot = 0; slot < channels; ++slot) {
        out.names[size_t(slot)] = "Channel " + std::to_string(slot);
        out.units[size_t(slot)] = unit;
    }
}

// Closes the writers and appends the index, as a job does at its end.
void finishOutput(RecordingOutput &out)
{
    ASSERT_TRUE(out.closeChannelWriters());
    ASSERT_EQ(out.writeRecordDat("ENG"), 0);
}

// An import run on one thread and on `threads` threads, each into a folder of
// its own: the two folders must be the same.
void expectOneThreadFolder(int threads, const std::function<void(RecordingOutput &)> &import, const char *what)
{
    rectest::Folder folders[2];
    for (int i = 0; i < 2; ++i) {
        RecordingOutput out;
        out.setThreadCount(i == 0 ? 1 : threads);
        ASSERT_TRUE(out.setDestination(folders[i].path()));
        import(out);
    }
    expectSameFolders(folders[0], folders[1], what);
}

// The lines the index gives each channel's level 0, in the order of its sections.
struct IndexedLines
{
    QString channel;
    long long lines;
};

std::vector<IndexedLines> levelZeroLines(const rectest::Folder &folder)
{
    const QByteArrayList index = folder.lines("Record.dat");
    std::vector<IndexedLines> out;
    for (int i = 0; i + 3 < index.size(); ++i) {
        if (!index[i].startsWith("[CHANNEL_") || index[i + 1] != "LevelNum=0")
            continue;
        out.push_back({QString::fromLatin1(index[i].mid(1, index[i].size() - 2)), index[i + 3].mid(6).toLongLong()});
    }
    return out;
}

int openFileCount()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

// An import run on one thread and on four, each into a folder of its own,
// closes every file it opened. With `blockSecondPart` channel 0's second part
// file cannot be created: the first one is full and the index is written.
void expectFilesClosedAfter(bool blockSecondPart,
                            const std::function<void(const rectest::Folder &, int threads)> &import)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        rectest::Folder folder;
        if (blockSecondPart)
            ASSERT_TRUE(folder.block("CHANNEL_0.0_1"));
        const int before = openFileCount();
        import(folder, threads);
        EXPECT_EQ(openFileCount(), before);
        if (blockSecondPart) {
            EXPECT_TRUE(folder.exists("Record.dat"));
            EXPECT_EQ(folder.lineCount("CHANNEL_0.0_0"), 65536);
        }
    }
}

// A log of `channels` channels with different rates, so that the channels'
// part files (and their dictionary lines) begin at interleaved moments.
std::string rawLog(int channels, int ticks)
{
    RawLogWriter w;
    w.time(2013, 7, 4, 9, 5, 0);
    for (int c = 0; c < channels; ++c) {
        w.scale(c, 1, 1000, c % 2 ? "V" : "A");
        w.name(c, "Channel " + std::to_string(c));
    }
    std::uint32_t state = 99;
    for (int t = 1; t <= ticks; ++t) {
        for (int c = 0; c < channels; ++c) {
            if (t % (c % 3 + 1) != 0)
                continue;
            state = state * 1664525u + 1013904223u;
            // ESC bytes in the values as well, for the framing.
            w.sample(c, std::int32_t(state >> 12) - 500000, c % 13, std::uint32_t(t) * 7);
        }
        if (t == ticks / 2)
            w.breakRecord(1);
    }
    return w.take();
}

RawLogImportResult importRawLog(const std::string &bytes, const rectest::Folder &folder, int threads,
                                const std::function<void(RawLogImport &)> &setUp = {})
{
    QTemporaryDir src;
    const QString path = src.filePath("EVREC.LOG");
    EXPECT_TRUE(testutil::writeFile(path, QByteArray(bytes.data(), int(bytes.size()))));
    RecordingOutput out;
    out.setThreadCount(threads);
    EXPECT_TRUE(out.setDestination(folder.path()));
    RawLogImport job(out);
    job.setColumnWords(kWords);
    job.setLanguage("ENG");
    // The threads asked for, however small the log.
    job.setThreadsFromBytes(0);
    if (setUp)
        setUp(job);
    return job.run(path);
}

// A log with everything that carries state from record to record: dates
// (also impossible ones and one going back, for the overlap question), scales
// (a divisor of 0), tick rates, ticks that wrap, step back and jump, samples of
// every letter and of channels out of range, pairing switched off and on by
// 'B' records while ESC bytes fill the payloads, and short runs of zeros.
std::string statefulRawLog(std::uint32_t seed, int rows, bool fewDates = false)
{
    RawLogWriter w;
    std::uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    w.time(2013, 7, 4, 9, 5, 0);
    for (int c = 0; c < 5; ++c) {
        w.scale(c, 1 + c, 1000, c == 1 ? "V" : c == 2 ? "     " : "Ah");
        w.name(c, "Channel\x1B" + std::to_string(c));
    }
    std::uint32_t tick = 100;
    int minutes = 0;
    for (int row = 0; row < rows; ++row) {
        const std::uint32_t r = next();
        switch (r % 211) {
        case 0: w.breakRecord(1); break;
        case 1: w.breakRecord(0); break;
        case 2: case 3: case 4: case 5: case 10:
            if (fewDates && r % 211 != 10)
                break;
            ++minutes;
            w.time(2013, 7, 4, 10 + minutes / 60, minutes % 60, 0);
            // Once in a while the ticks wrap soon after.
            tick = r % 211 == 10 ? 0xFFFFFF00u : 27;
            break;
        case 6:
            // Back in time, now and then: the overlap question.
            if (row % 4 == 0) {
                w.time(2013, 7, 4, 9, int(r % 60), 0);
                tick = 27;
            }
            break;
        case 7: w.timeBytes(0x99, 0x99, 0x25, 0x32, 0x13, 0x13); break;
        case 8: w.scale(int(r % 6), std::int32_t(r % 7), 100, "A"); break;
        case 9: w.tickRate(std::int32_t(r % 5) - 1, 16384); break;
        case 11: case 12: tick -= 200; break;
        case 13:
            if (row % 4 == 0)
                tick += 150u * 32768u;
            break;
        case 14: case 15: w.zeros(r % 40); break;
        case 16: w.name(int(r % 5), "N\x1B\x1B" + std::to_string(r % 1000)); break;
        default: break;
        }
        tick += 1 + r % 37;
        for (int c = 0; c < 5; ++c) {
            // Values and ticks full of ESC bytes.
            const std::int32_t v = std::int32_t((next() & 0x1B1B1B) | (r & 0x1F1F00)) - 0x100000;
            const std::uint32_t t = (tick & ~0xFFu) | (c % 2 ? 0x1B : tick & 0xFF);
            switch ((r + std::uint32_t(c)) % 11) {
            case 0: w.sample21(c, v, int(r % 16), t); break;
            case 1: w.longSample(c, v * 1000, t); break;
            case 2: w.sample(c == 4 ? 40 : c, v, 0x1B, t); break;
            default: w.sample(c, v, int(c + r) % 14, t); break;
            }
        }
    }
    return w.take();
}

// Flips, ESC bytes, cut records, pairs of ESC bytes (when asked) and zero runs
// of the length `zeros` gives, in turn, at places drawn from `state`.
void damage(std::string &bytes, std::uint32_t &state, int count, bool escPairs,
            const std::function<std::size_t(int k, std::uint32_t state)> &zeros)
{
    const int kinds = escPairs ? 5 : 4;
    for (int k = 0; k < count && !bytes.empty(); ++k) {
        state = state * 1664525u + 1013904223u;
        const std::size_t at = (state >> 8) % bytes.size();
        switch (k % kinds == kinds - 1 ? 4 : k % kinds) {
        case 0: bytes[at] = char(state >> 24); break;
        case 1: bytes[at] = char(kEsc); break;
        case 2: bytes.erase(at, (state >> 4) % 9); break;
        case 3: bytes.insert(at, 2, char(kEsc)); break;
        default: bytes.insert(at, zeros(k, state), '\0'); break;
        }
    }
}

// All five kinds of damage; zero runs of up to 50 bytes, the last one long
// enough to end the log when asked.
std::string damaged(std::string bytes, std::uint32_t seed, int count, bool longZeros)
{
    damage(bytes, seed, count, true, [&](int k, std::uint32_t state) -> std::size_t {
        return longZeros && k == count - 1 ? 4100 : 1 + (state >> 3) % 50;
    });
    return bytes;
}

// Everything a raw-log import gives: the result, the reports, the overlap
// questions, and the folder.
struct RawImportRun
{
    RawLogImportResult result;
    QStringList reports;
    std::map<QString, QByteArray> files;
};

RawImportRun runRawImport(const std::string &bytes, int threads, std::size_t blockSize, std::size_t headSyncPoints = 16)
{
    RawImportRun run;
    rectest::Folder folder;
    int questions = 0;
    run.result = importRawLog(bytes, folder, threads, [&](RawLogImport &job) {
        job.setDecodeBlockSize(blockSize);
        job.setBlockHeadSyncPoints(headSyncPoints);
        job.setImportLogOn(true);
        job.onReport = [&run](const QString &text) { run.reports << text; };
        job.onOverlap = [&](const QString &latest, const QString &next) {
            run.reports << "overlap " + latest + " " + next;
            // Skip, go on from a new base, or keep, in turn.
            if (++questions % 5 == 1)
                job.setSkipOverlaps(true);
            else if (questions % 5 != 0)
                job.setBaseTime(1372928700.0 + 3600 * questions);
        };
    });
    run.files = folderContents(folder);
    return run;
}

// What a raw-log import counts and says of its end, compared as one.
auto rawLogCounts(const RawLogImportResult &r)
{
    return std::make_tuple(r.samplesWritten, r.skippedSamples, r.droppedSamples, r.rejectedRecords,
                           r.checksumFailures, r.bytesRead, r.writerFailed, r.readError, r.resultCode);
}

void expectSameRuns(const RawImportRun &one, const RawImportRun &many, const std::string &what)
{
    EXPECT_EQ(rawLogCounts(one.result), rawLogCounts(many.result)) << what;
    EXPECT_EQ(one.reports, many.reports) << what;
    expectSameFiles(one.files, many.files, what);
}

DbcSignalPtr signal(int start, int length, const char *factor, const char *name)
{
    return testsignals::plainSignal("123", QString::number(start), QString::number(length), factor, "V", name,
                                    false);
}

// A trace with what a block boundary must not change: frames of several
// identifiers (a 29-bit one, values beyond 24 bits, a float that gives NaN),
// comments and other lines, refused frame times, CR LF line ends and, when
// asked, no line end after the last line.
QByteArray mixedTrace(int frames, bool lastLineEnd)
{
    QByteArray t = "date Mon Mar 5 10:20:30.25 2012\nbase hex  timestamps absolute\r\n// a comment\n\n";
    std::uint32_t state = 11;
    for (int i = 0; i < frames; ++i) {
        state = state * 1664525u + 1013904223u;
        QByteArray line = QByteArray::number(i * 0.0007, 'f', 6);
        switch (i % 9) {
        case 0: line += " 1 123 Rx d 8"; break;
        case 1: line += "   2  18EBFF00x Rx d 8"; break;
        case 2: line += " 1 124 Rx d 4"; break;  // the float, sometimes NaN
        case 3: line += " 1 123 Tx d 8"; break;  // sent, not read
        case 4: line = "inf 1 123 Rx d 8"; break; // refused
        case 5: line = "Begin Triggerblock Mon Mar 5 10:20:30 2012"; break;
        case 6: line += " 1 123 Rx d 8"; break;
        case 7: line += " 1 7FF Rx d 2"; break;
        default: line += " 1 123 Rx d 8"; break;
        }
        for (int b = 0; b < 8; ++b) {
            const std::uint32_t byte = (i % 9 == 2 && b == 3 && i % 4 == 0) ? 0x7F : (state >> (b * 3)) & 0xFF;
            line += ' ' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        }
        if (i % 13 == 0)
            line += " 1F";
        line += i % 5 == 0 ? "\r\n" : "\n";
        t += line;
    }
    if (!lastLineEnd)
        t.chop(t.endsWith("\r\n") ? 2 : 1);
    return t;
}

DbcSignalList mixedSignals()
{
    DbcSignalList list{signal(0, 8, "1", "Low"), signal(8, 16, "0.5", "Word"),
                       testsignals::plainSignal("18EBFF00x", "0", "32", "1", "V", "Long", false),
                       testsignals::plainSignal("124", "0", "32", "1", "V", "Float", true),
                       testsignals::plainSignal("123", "0", "0", "1", "V", "Unusable", false),
                       testsignals::plainSignal("7FF", "4", "4", "2", "V", "Nibble", false)};
    auto offset = std::make_shared<DbcSignal>(*signal(56, 8, "0.1", "Offset"));
    offset->setOffset("-40");
    list << offset;
    return list;
}

AscImportResult importTrace(const QStringList &traces, const rectest::Folder &folder, int threads,
                            std::size_t blockBytes, const std::function<void(AscTraceImport &)> &setUp = {})
{
    RecordingOutput out;
    out.setThreadCount(threads);
    EXPECT_TRUE(out.setDestination(folder.path()));
    AscTraceImport job(out);
    job.setBlockBytes(blockBytes);
    if (setUp)
        setUp(job);
    return job.run(mixedSignals(), traces, true, "ENG");
}

} // namespace

// Enough samples for several part files and two coarser levels; each case a
// test of its own, so that the cases run side by side.
struct RawLogCase
{
    int channels;
    int ticks;
};

class ParallelRawLog : public testing::TestWithParam<RawLogCase>
{
};

TEST_P(ParallelRawLog, GivesTheOneThreadFolder)
{
    const RawLogCase c = GetParam();
    const std::string bytes = rawLog(c.channels, c.ticks);
    rectest::Folder one, many;
    const RawLogImportResult a = importRawLog(bytes, one, 1);
    const RawLogImportResult b = importRawLog(bytes, many, 4);
    EXPECT_FALSE(a.writerFailed || b.writerFailed || a.readError || b.readError);
    EXPECT_EQ(a.samplesWritten, b.samplesWritten);
    EXPECT_GT(one.lineCount("Dict.lib"), c.channels);
    expectSameFolders(one, many, std::to_string(c.channels).c_str());
}

INSTANTIATE_TEST_SUITE_P(ParallelImport, ParallelRawLog,
                         testing::Values(RawLogCase{1, 300000}, RawLogCase{8, 150000}, RawLogCase{32, 110000}),
                         [](const testing::TestParamInfo<RawLogCase> &info) {
                             return std::to_string(info.param.channels) + "Channels";
                         });

// A log too small to be worth threads is read on the calling thread, with
// the same folder; the output keeps its threads for a next, larger log.
TEST(ParallelImport, SmallRawLogRunsWithoutThreads)
{
    const std::string bytes = rawLog(8, 20000);
    rectest::Folder one;
    importRawLog(bytes, one, 1);
    QTemporaryDir src;
    const QString path = src.filePath("EVREC.LOG");
    ASSERT_TRUE(testutil::writeFile(path, QByteArray(bytes.data(), int(bytes.size()))));
    for (const std::uint64_t threadsFrom : {std::uint64_t(bytes.size()) + 1, std::uint64_t(bytes.size())}) {
        RecordingOutput out;
        out.setThreadCount(4);
        rectest::Folder many;
        ASSERT_TRUE(out.setDestination(many.path()));
        RawLogImport job(out);
        job.setColumnWords(kWords);
        job.setLanguage("ENG");
        job.setDecodeBlockSize(4096);
        job.setThreadsFromBytes(threadsFrom);
        const RawLogImportResult r = job.run(path);
        EXPECT_FALSE(r.writerFailed || r.readError);
        EXPECT_EQ(out.threadCount(), 4);
        const bool threaded = threadsFrom <= bytes.size();
        EXPECT_EQ(r.segmentsTaken > 0, threaded) << threadsFrom;
        expectSameFolders(one, many, threaded ? "threads" : "no threads");
    }
}

// Chunks of a few samples: chunk ends fall inside a tick's samples and next
// to a part file's first line, and the folder is still the one-thread folder.
// So with the largest chunks, whose samples' numbers use all their 16 bits.
TEST(ParallelImport, ChunkSizesGiveTheOneThreadFolder)
{
    struct RestoreChunks
    {
        ~RestoreChunks() { RecordingOutput::setChunkSamples(0); }
    } restore;
    const std::string bytes = rawLog(3, 66000);
    rectest::Folder one;
    const RawLogImportResult a = importRawLog(bytes, one, 1);
    for (const std::uint32_t samples : {5u, 61u, 1u << 20}) {
        RecordingOutput::setChunkSamples(samples);
        EXPECT_EQ(RecordingOutput::chunkSamples(), std::min(samples, 65536u));
        rectest::Folder many;
        const RawLogImportResult b = importRawLog(bytes, many, 3);
        EXPECT_EQ(a.samplesWritten, b.samplesWritten) << samples;
        expectSameFolders(one, many, ("chunks of " + std::to_string(samples)).c_str());
    }
}

// Pool threads that do not come back for a long while (busy with other tasks
// here, not given a CPU on a busy machine) hold up no channel: a free thread
// writes every lane, and the folder is the one-thread folder. Were lanes tied
// to threads, the chunks would all wait for the busy ones and the samples
// below could not all be queued before the tasks gave up. With every thread
// busy the thread queueing the samples formats and writes them itself.
TEST(ParallelImport, LanesDoNotWaitForBusyThreads)
{
    struct RestoreChunks
    {
        ~RestoreChunks() { RecordingOutput::setChunkSamples(0); }
    } restore;
    RecordingOutput::setChunkSamples(64);
    auto write = [](RecordingOutput &out) {
        for (int k = 0; k < 20000; ++k) {
            for (int slot = 0; slot < 8; ++slot)
                ASSERT_EQ(out.addSample(slot, k * 0.5, 1e9 + k * 0.5, double(k % 1013) - slot, -1), 0);
        }
    };
    rectest::Folder one;
    {
        RecordingOutput out;
        ASSERT_NO_FATAL_FAILURE(setUpChannels(out, one, 1, 8, "A"));
        write(out);
        ASSERT_NO_FATAL_FAILURE(finishOutput(out));
    }
    for (const int busy : {2, 3}) {
        SCOPED_TRACE(busy);
        rectest::Folder many;
        std::mutex mutex;
        std::condition_variable cv;
        bool queued = false;
        int started = 0;
        int gaveUp = 0;
        {
            RecordingOutput out;
            ASSERT_NO_FATAL_FAILURE(setUpChannels(out, many, 3, 8, "A"));
            // `busy` of the three threads wait until every sample is queued.
            for (int k = 0; k < busy; ++k) {
                ASSERT_TRUE(out.runTask([&] {
                    std::unique_lock<std::mutex> lock(mutex);
                    ++started;
                    cv.notify_all();
                    if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return queued; }))
                        ++gaveUp;
                }));
            }
            {
                std::unique_lock<std::mutex> lock(mutex);
                cv.wait(lock, [&] { return started == busy; });
            }
            write(out);
            {
                std::lock_guard<std::mutex> lock(mutex);
                queued = true;
                cv.notify_all();
            }
            ASSERT_NO_FATAL_FAILURE(finishOutput(out));
        }
        EXPECT_EQ(gaveUp, 0);
        expectSameFolders(one, many, busy == 3 ? "all threads busy" : "two threads busy");
    }
}

TEST(ParallelImport, CsvGivesTheOneThreadFolder)
{
    QTemporaryDir src;
    QByteArray table = "Time;A;B;C;D;E;F;G;H\n";
    for (int row = 0; row < 150000; ++row) {
        table += QByteArray::number(row * 0.001, 'f', 3);
        for (int col = 0; col < 8; ++col)
            table += ';' + QByteArray::number(std::sin(row * 0.01 + col) * (col + 1), 'f', 5);
        table += '\n';
    }
    const QString path = src.filePath("table.csv");
    ASSERT_TRUE(testutil::writeFile(path, table));
    expectOneThreadFolder(3, [&](RecordingOutput &out) {
        CsvImport job(out);
        job.setImportTime(1372928700);
        const CsvImportResult r = job.run(path, kWords, "ENG");
        EXPECT_EQ(r.samplesWritten, 8 * 150000);
    }, "csv");
}

namespace {

struct CsvOutcome
{
    CsvImportResult result;
    std::map<QString, QByteArray> files;
};

CsvImportResult importCsvInto(const QString &path, const rectest::Folder &folder, int threads,
                              const std::function<void(CsvImport &)> &setUp = {})
{
    RecordingOutput out;
    out.setThreadCount(threads);
    EXPECT_TRUE(out.setDestination(folder.path()));
    CsvImport job(out);
    if (setUp)
        setUp(job);
    return job.run(path, kWords, "ENG");
}

CsvOutcome importCsv(const QString &path, int threads, std::size_t blockSize = 0)
{
    rectest::Folder folder;
    CsvOutcome o;
    o.result = importCsvInto(path, folder, threads, [blockSize](CsvImport &job) {
        job.setImportTime(1372928700);
        job.setBlockSize(blockSize);
    });
    o.files = folderContents(folder);
    return o;
}

// The same result and the same files, byte for byte, whatever their number.
void expectSameCsvImport(const CsvOutcome &one, const CsvOutcome &many, const std::string &what)
{
    const auto counts = [](const CsvImportResult &r) {
        return std::make_tuple(r.code, r.openFailed, r.rows, r.badRow, r.samplesWritten, r.skippedSamples);
    };
    EXPECT_EQ(counts(one.result), counts(many.result)) << what;
    expectSameFiles(one.files, many.files, what);
}

// A table with what real ones hold: CR LF and LF, quoted fields, decimal
// commas, blanks, empty lines and fields, inf and nan, a negative time that
// appears only later, trailing separators, exponents, and no line end at the end.
QByteArray awkwardTable(int rows, std::uint32_t seed)
{
    QByteArray t = "\xEF\xBB\xBF\"Time\";Voltage;Current;\"Spannung\";Strom\r\n";
    std::uint32_t state = seed;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int row = 0; row < rows; ++row) {
        const std::uint32_t r = next();
        if (r % 53 == 0)
            t += (r >> 8) % 2 ? "\r\n" : "  \t\n";
        const double time = row == rows / 3 ? -2.5 : row * 0.01;
        t += (r >> 12) % 7 == 0 ? '"' + QByteArray::number(time, 'f', 3).replace('.', ',') + '"'
                                : QByteArray::number(time, 'g', 9);
        for (int col = 0; col < 4; ++col) {
            const std::uint32_t v = next();
            t += ';';
            switch ((v >> 24) % 16) {
            case 0: break; // empty
            case 1: t += "\" 12,5 \""; break;
            case 2: t += (v >> 8) % 2 ? "inf" : "nan"; break;
            case 3: t += "1.5e-3"; break;
            case 4: t += "abc"; break;
            case 5: t += "+7"; break;
            default: t += QByteArray::number(int(v % 2000001) - 1000000) + '.' + QByteArray::number(v % 1000); break;
            }
        }
        if (r % 11 == 0)
            t += ';';
        t += (r >> 4) % 3 ? "\r\n" : "\n";
    }
    t.chop(t.endsWith("\r\n") ? 2 : 1);
    return t;
}

} // namespace

// Blocks parsed on several threads give the very folder and result of the
// line by line import, wherever the block boundaries fall: inside quoted
// fields, between CR and LF, inside lines longer than a block.
TEST(ParallelImport, CsvBlocksGiveTheOneThreadFolder)
{
    QTemporaryDir src;
    struct Case
    {
        const char *what;
        QByteArray table;
        std::vector<std::size_t> blockSizes;
    };
    const QByteArray longLine = "0;" + QByteArray(20000, ' ') + "1;2\n1;2;3\n";
    const Case cases[] = {
        {"awkward rows", awkwardTable(400, 1), {1, 2, 3, 5, 17, 64, 1000, 0}},
        {"many rows", awkwardTable(80000, 2), {4096, 0}},
        {"bad row after empty lines", "T;A;B\n0;1;2\n\n \r\n1;2;3\r\n2;3\n3;4;5\n", {1, 4, 0}},
        {"bad first row", "T;A;B\r\n0;1;2;3\r\n", {1, 0}},
        {"long line", "T;A;B\n" + longLine + longLine, {7, 4096, 0}},
        {"ten columns", "T;1;2;3;4;5;6;7;8;9;10\n0;1;2;3;4;5;6;7;8\n1;1;2;3;4;5;6;7;8;9;10\n2;1", {3, 0}},
        {"negative time first", "T;A\n-5;1\n-7;2\n3;3", {1, 0}},
        {"lone CR lines", "T\n1\r\r\n\r\n2\r", {1, 0}},
        {"header only", "T;A;B", {1, 0}},
        {"header and line end", "T;A;B\r\n", {1, 0}},
        {"empty file", "", {1, 0}},
    };
    for (const Case &c : cases) {
        const QString path = src.filePath("table.csv");
        ASSERT_TRUE(testutil::writeFile(path, c.table));
        const CsvOutcome one = importCsv(path, 1);
        for (const std::size_t size : c.blockSizes)
            expectSameCsvImport(one, importCsv(path, 3, size), std::string(c.what) + " " + std::to_string(size));
    }
}

// The line number of a bad row counts the header and every line before it,
// empty ones included.
TEST(ParallelImport, CsvBadRowLineNumbers)
{
    QTemporaryDir src;
    struct Case { QByteArray table; std::int64_t badRow; std::int64_t rows; };
    const Case cases[] = {
        {"T;A\n0;1\n1;2;3\n", 3, 1},
        {"T;A\r\n\r\n0;1\r\n  \r\n\r\n1\r\n", 6, 1},
        {"T;A\n;\n;;5\n", 3, 1},
        {"T;A\n0;1\n1;2\n", -1, 2},
    };
    for (const Case &c : cases) {
        const QString path = src.filePath("table.csv");
        ASSERT_TRUE(testutil::writeFile(path, c.table));
        for (const int threads : {1, 4}) {
            const CsvOutcome o = importCsv(path, threads, 2);
            EXPECT_EQ(o.result.badRow, c.badRow) << c.table.constData() << threads;
            EXPECT_EQ(o.result.rows, c.rows) << c.table.constData() << threads;
            EXPECT_EQ(o.result.code, c.badRow < 0 ? CsvOk : CsvCorrupted) << c.table.constData() << threads;
        }
    }
}

// A table that is no plain file (here a pipe) cannot be cut into blocks: it is
// read line by line, with the same result.
TEST(ParallelImport, CsvFromAPipe)
{
    QTemporaryDir src;
    const QByteArray table = awkwardTable(3000, 4);
    const QString path = src.filePath("table.csv");
    ASSERT_TRUE(testutil::writeFile(path, table));
    const CsvOutcome one = importCsv(path, 1);
    const QString pipe = src.filePath("pipe.csv");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    std::thread writer([&] {
        QFile f(pipe);
        if (f.open(QIODevice::WriteOnly))
            f.write(table);
    });
    const CsvOutcome many = importCsv(pipe, 3);
    writer.join();
    EXPECT_GT(many.result.rows, 2000);
    expectSameCsvImport(one, many, "pipe");
}

// A part file that cannot be created half-way stops a CSV import on any
// number of threads, with every file closed; an abort stops it as well and
// leaves an index that counts exactly what the part files hold.
TEST(ParallelImport, CsvWriterFailureAndAbort)
{
    QTemporaryDir src;
    const QString path = src.filePath("table.csv");
    ASSERT_TRUE(testutil::writeFile(path, awkwardTable(300000, 3)));
    expectFilesClosedAfter(true, [&](const rectest::Folder &folder, int threads) {
        const CsvImportResult r = importCsvInto(path, folder, threads);
        EXPECT_EQ(r.code, CsvWriteFailed);
        // The job stopped long before the end of the table (channel 1 would get six parts).
        EXPECT_TRUE(folder.exists("CHANNEL_1.0_0"));
        EXPECT_FALSE(folder.exists("CHANNEL_1.0_3"));
    });
    expectFilesClosedAfter(false, [&](const rectest::Folder &folder, int threads) {
        std::atomic<bool> abort{false};
        const CsvImportResult r = importCsvInto(path, folder, threads, [&](CsvImport &job) {
            job.setAbortFlag(&abort);
            job.onProgress = [&](int, int, int, int) { abort = true; };
        });
        EXPECT_TRUE(r.aborted);
        EXPECT_EQ(r.code, CsvOk);
        EXPECT_GT(r.rows, 0);
        EXPECT_LT(r.rows, 300000);
        const std::vector<IndexedLines> sections = levelZeroLines(folder);
        for (const IndexedLines &c : sections) {
            EXPECT_GT(c.lines, 0);
            EXPECT_EQ(folder.lineCount(c.channel + ".0_0"), std::min(c.lines, 65536LL)) << c.channel.toStdString();
        }
        EXPECT_EQ(sections.size(), 4u);
    });
}

// Batches made ready elsewhere write what single samples write, on one thread
// and on a pool, also mixed with single samples; samples that are not finite
// are skipped and counted the same way.
TEST(ParallelImport, SampleBatchesWriteAsSingleSamples)
{
    struct Row { double time; std::uint8_t mask; double values[3]; };
    std::vector<Row> rows;
    std::uint32_t state = 17;
    for (int k = 0; k < 160000; ++k) {
        state = state * 1664525u + 1013904223u;
        Row r{k * 0.25, std::uint8_t((state >> 8) % 8), {std::sin(k * 0.1), double(k % 977), -double(state >> 20)}};
        if (k % 5000 == 7)
            r.values[1] = std::nan("");
        if (k == 90000)
            r.time = HUGE_VAL;
        rows.push_back(r);
    }
    // A row's samples one by one.
    const auto addSamples = [](RecordingOutput &out, const Row &r) {
        for (int slot = 0; slot < 3; ++slot) {
            if (r.mask & (1u << slot))
                ASSERT_EQ(out.addSample(slot, r.time, 1e9 + r.time, r.values[slot], -1), 0);
        }
    };
    rectest::Folder reference;
    std::int64_t referenceSkipped = 0;
    {
        RecordingOutput out;
        ASSERT_NO_FATAL_FAILURE(setUpChannels(out, reference, 1, 3, "V"));
        for (const Row &r : rows)
            ASSERT_NO_FATAL_FAILURE(addSamples(out, r));
        ASSERT_NO_FATAL_FAILURE(finishOutput(out));
        referenceSkipped = out.skippedSamples();
    }
    EXPECT_GT(referenceSkipped, 0);
    // Batches of a few thousand rows between single samples, and the whole
    // table as one batch (many chunks' worth).
    for (const auto &[threads, whole] : {std::pair{1, false}, {3, false}, {1, true}, {3, true}}) {
        rectest::Folder folder;
        RecordingOutput out;
        ASSERT_NO_FATAL_FAILURE(setUpChannels(out, folder, threads, 3, "V"));
        RecordingOutput::SampleBatch batch;
        std::size_t k = 0;
        while (k < rows.size()) {
            state = state * 1664525u + 1013904223u;
            const std::size_t n = whole ? rows.size() : std::min(rows.size() - k, std::size_t(state >> 20));
            if (!whole && (state & 3) == 0) {
                // Single samples in between.
                for (std::size_t end = k + n % 50; k < end; ++k)
                    ASSERT_NO_FATAL_FAILURE(addSamples(out, rows[k]));
                continue;
            }
            for (std::size_t end = k + n; k < end; ++k) {
                batch.setTimes(rows[k].time, 1e9 + rows[k].time);
                for (int slot = 0; slot < 3; ++slot) {
                    if (rows[k].mask & (1u << slot))
                        batch.add(slot, rows[k].values[slot], -1);
                }
            }
            ASSERT_EQ(out.addBatch(batch), 0);
            EXPECT_EQ(batch.size(), 0u);
        }
        ASSERT_NO_FATAL_FAILURE(finishOutput(out));
        EXPECT_EQ(out.skippedSamples(), referenceSkipped) << threads;
        expectSameFolders(reference, folder,
                          (std::string(whole ? "one batch" : "batches") + (threads == 1 ? ", one thread" : ", pool")).c_str());
    }
}

// A channel whose first part file cannot be created stops a batch where a
// one-thread import of single samples stops: the samples before its first
// one are written, none after, and the index counts what one thread counts.
// Whatever the number of threads, and with the times formatted in the batch
// or on the pool.
TEST(ParallelImport, BatchesStopWhereSingleSamplesStop)
{
    struct Row
    {
        double time;
        double values[3];
    };
    std::vector<Row> rows;
    for (int k = 0; k < 30000; ++k)
        rows.push_back(Row{k * 0.5, {std::sin(k * 0.1), double(k % 977), -double(k)}});
    // Channel 2 begins at row 21111, in the middle of a batch and of a chunk.
    const auto has = [](int slot, std::size_t k) { return slot < 2 || k >= 21111; };
    auto setUp = [](RecordingOutput &out, const rectest::Folder &folder, int threads) {
        out.setThreadCount(threads);
        ASSERT_TRUE(out.setDestination(folder.path()));
        ASSERT_TRUE(folder.block("CHANNEL_2.0_0"));
    };
    rectest::Folder reference;
    {
        RecordingOutput out;
        setUp(out, reference, 1);
        bool failed = false;
        for (std::size_t k = 0; k < rows.size() && !failed; ++k) {
            for (int slot = 0; slot < 3 && !failed; ++slot) {
                if (has(slot, k))
                    failed = out.addSample(slot, rows[k].time, 1e9 + rows[k].time, rows[k].values[slot], 1) != 0;
            }
        }
        ASSERT_TRUE(failed);
        out.closeChannelWriters();
        out.writeRecordDat("ENG");
    }
    EXPECT_EQ(reference.lineCount("CHANNEL_0.0_0"), 21112);
    for (const auto &[threads, formatted] : {std::pair{1, false}, {1, true}, {3, false}, {3, true}}) {
        const std::string what = std::to_string(threads) + (formatted ? " threads, formatted" : " threads");
        rectest::Folder folder;
        {
            RecordingOutput out;
            setUp(out, folder, threads);
            RecordingOutput::SampleBatch batch;
            int result = 0;
            for (std::size_t k = 0; k < rows.size() && result == 0;) {
                for (const std::size_t end = std::min(rows.size(), k + 7000); k < end; ++k) {
                    batch.setTimes(rows[k].time, 1e9 + rows[k].time);
                    for (int slot = 0; slot < 3; ++slot) {
                        if (has(slot, k))
                            batch.add(slot, rows[k].values[slot], 1);
                    }
                }
                if (formatted)
                    batch.formatTimes();
                result = out.addBatch(batch);
            }
            EXPECT_EQ(result, -1) << what;
            out.closeChannelWriters();
            out.writeRecordDat("ENG");
        }
        expectSameFolders(reference, folder, what.c_str());
    }
}

TEST(ParallelImport, CanTraceGivesTheOneThreadFolder)
{
    QTemporaryDir src;
    QByteArray trace = "date Mon Mar 5 10:20:30 2012\n";
    std::uint32_t state = 7;
    for (int frame = 0; frame < 120000; ++frame) {
        trace += QByteArray::number(frame * 0.0005, 'f', 6) + " 1 123 Rx d 8";
        for (int k = 0; k < 8; ++k) {
            state = state * 1664525u + 1013904223u;
            trace += ' ' + QByteArray::number(state >> 24, 16).rightJustified(2, '0').toUpper();
        }
        trace += '\n';
    }
    const QString path = src.filePath("run1.asc");
    ASSERT_TRUE(testutil::writeFile(path, trace));
    DbcSignalList signalList;
    for (int k = 0; k < 8; ++k)
        signalList.append(signal(8 * k, 8, k % 2 ? "0.5" : "1", "S"));
    expectOneThreadFolder(5, [&](RecordingOutput &out) {
        AscTraceImport job(out);
        const AscImportResult r = job.run(signalList, {path}, true, "ENG");
        EXPECT_EQ(r.samplesWritten, 8 * 120000);
    }, "asc");
}

// Blocks of a few bytes cut every line somewhere; the threads must still write
// the recording and the raw-log copy of one thread, and count the same.
TEST(ParallelImport, CanTraceBlocksCutAnywhere)
{
    QTemporaryDir src;
    const QString first = src.filePath("first.asc"), second = src.filePath("second.asc");
    ASSERT_TRUE(testutil::writeFile(first, mixedTrace(1500, true)));
    for (const bool lastLineEnd : {true, false}) {
        ASSERT_TRUE(testutil::writeFile(second, mixedTrace(700, lastLineEnd)));
        const QStringList traces{first, second};
        rectest::Folder one;
        const AscImportResult a = importTrace(traces, one, 1, 0);
        EXPECT_EQ(a.code, AscOk);
        EXPECT_GT(a.refusedFrames, 0);
        EXPECT_GT(a.skippedSamples, 0);
        ASSERT_TRUE(one.exists("firstd.log"));
        struct Case { int threads; std::size_t blockBytes; };
        for (const Case c : {Case{2, 1}, Case{3, 7}, Case{5, 61}, Case{4, 4096}, Case{8, 64 * 1024}}) {
            const std::string what = std::to_string(c.threads) + " threads, blocks of " + std::to_string(c.blockBytes);
            rectest::Folder many;
            const AscImportResult b = importTrace(traces, many, c.threads, c.blockBytes);
            EXPECT_EQ(b.code, AscOk) << what;
            EXPECT_EQ(a.lines, b.lines) << what;
            EXPECT_EQ(a.samplesWritten, b.samplesWritten) << what;
            EXPECT_EQ(a.skippedSamples, b.skippedSamples) << what;
            EXPECT_EQ(a.refusedFrames, b.refusedFrames) << what;
            expectSameFolders(one, many, what.c_str());
        }
    }
}

TEST(ParallelImport, MeasurementFilesGiveTheOneThreadFolder)
{
    QTemporaryDir src;
    testbytes::Vmf v;
    v.date(2013, 7, 4, 9, 5, 0);
    v.reference('s', 1, 1, 1, 100, "V").name(1, "Voltage");
    v.channel('S', 2, 1, 2, "A").name(2, "Current");
    v.channel('F', 3, 1, 1, "W").name(3, "Power");
    v.marker();
    for (int k = 0; k < 120000; ++k) {
        v.value(1, std::int32_t(k * 3 - 7000));
        if (k % 2)
            v.value(2, std::int32_t(k));
        if (k % 3 == 0)
            v.value(3, float(k) * 0.25f);
    }
    v.end();
    const QString path = src.filePath("meas0.vmf");
    ASSERT_TRUE(testutil::writeFile(path, QByteArray(v.b.data(), int(v.b.size()))));
    expectOneThreadFolder(2, [&](RecordingOutput &out) {
        MeasFileSeriesImport job(out);
        const RawLogImportResult r = job.run(path, "ENG");
        EXPECT_FALSE(r.writerFailed || r.readError);
        EXPECT_GT(r.samplesWritten, 200000);
    }, "vmf");
}

// A part file of one channel cannot be created half-way: the job reports it,
// and every other writer's files are closed as well.
TEST(ParallelImport, WriterFailureMidImportStopsTheJob)
{
    const std::string bytes = rawLog(8, 150000);
    expectFilesClosedAfter(true, [&](const rectest::Folder &folder, int threads) {
        const RawLogImportResult r = importRawLog(bytes, folder, threads);
        EXPECT_TRUE(r.writerFailed);
        // The job stopped: channel 3, as fast as channel 0, got nowhere near its third part.
        EXPECT_TRUE(folder.exists("CHANNEL_3.0_0"));
        EXPECT_FALSE(folder.exists("CHANNEL_3.0_2"));
    });
}

// The CAN trace as well: the failure is reported, every file is closed, and the
// raw-log copy holds no more than the samples before it.
TEST(ParallelImport, CanTraceWriterFailureStopsTheJob)
{
    QTemporaryDir src;
    const QString trace = src.filePath("run1.asc");
    ASSERT_TRUE(testutil::writeFile(trace, mixedTrace(210000, true)));
    // Channel 0 has a sample in a third of the frames: its second part file comes.
    expectFilesClosedAfter(true, [&](const rectest::Folder &folder, int threads) {
        const AscImportResult r = importTrace({trace}, folder, threads, 64 * 1024);
        EXPECT_EQ(r.code, AscWriteFailed);
        EXPECT_LT(r.samplesWritten, 210000 * 4);
        // Channel 1 comes with channel 0: it stopped before its own second part.
        EXPECT_FALSE(folder.exists("CHANNEL_1.0_2"));
        EXPECT_LT(QFileInfo(folder.file("run1d.log")).size(), 13 * r.samplesWritten + 1000);
    });
}

// An abort stops the reading of a trace and every writer; the index counts
// exactly the lines in the part files.
TEST(ParallelImport, CanTraceAbortStopsAllWriters)
{
    QTemporaryDir src;
    const QString trace = src.filePath("run1.asc");
    ASSERT_TRUE(testutil::writeFile(trace, mixedTrace(150000, true)));
    expectFilesClosedAfter(false, [&](const rectest::Folder &folder, int threads) {
        std::atomic<bool> abort{false};
        const AscImportResult r = importTrace({trace}, folder, threads, 64 * 1024, [&](AscTraceImport &job) {
            job.setAbortFlag(&abort);
            job.onProgress = [&](int, int, int, int) { abort = true; };
        });
        EXPECT_TRUE(r.aborted);
        EXPECT_EQ(r.code, AscOk);
        EXPECT_LT(r.lines, 150000);
        const std::vector<IndexedLines> sections = levelZeroLines(folder);
        for (const IndexedLines &c : sections)
            EXPECT_EQ(folder.lineCount(c.channel + ".0_0"), c.lines) << c.channel.toStdString();
        EXPECT_GE(sections.size(), 5u);
    });
}

// An abort stops the reading and every writer; what was written is complete:
// the index counts exactly the lines in the part files.
TEST(ParallelImport, AbortStopsAllWriters)
{
    const std::string bytes = rawLog(8, 150000);
    expectFilesClosedAfter(false, [&](const rectest::Folder &folder, int threads) {
        std::atomic<bool> abort{false};
        const RawLogImportResult r = importRawLog(bytes, folder, threads, [&](RawLogImport &job) {
            job.setAbortFlag(&abort);
            job.onProgress = [&](std::uint64_t, int, int) { abort = true; };
        });
        EXPECT_TRUE(r.aborted);
        EXPECT_FALSE(r.writerFailed);
        const std::vector<IndexedLines> sections = levelZeroLines(folder);
        for (const IndexedLines &c : sections) {
            EXPECT_GT(c.lines, 0);
            EXPECT_LT(c.lines, 65536);
            EXPECT_EQ(folder.lineCount(c.channel + ".0_0"), c.lines) << c.channel.toStdString();
        }
        EXPECT_EQ(sections.size(), 8u);
    });
}

// Whole records taken at once must be read exactly as byte by byte, also
// around damage: flipped bytes, stray ESC bytes, cut records, zero runs.
TEST(ParallelImport, WholeRecordPathReadsAsTheByteMachine)
{
    const std::string clean = rawLog(4, 20000);
    std::uint32_t state = 5;
    for (int round = 0; round < 6; ++round) {
        std::string bytes = clean;
        damage(bytes, state, 200 * round, false,
               [round](int, std::uint32_t) -> std::size_t { return round == 5 ? 5000 : 3; });
        rectest::Folder slow, fast;
        const RawLogImportResult a = importRawLog(bytes, slow, 1, [](RawLogImport &j) { j.setWholeRecordPath(false); });
        const RawLogImportResult b = importRawLog(bytes, fast, 1);
        EXPECT_EQ(rawLogCounts(a), rawLogCounts(b)) << round;
        expectSameFolders(slow, fast, "whole records");
    }
}

// The logs of BlocksReadAsOneThread by name: a clean one, damaged ones, one
// ended by zeros, one with a long stretch of noise and one cut in a record.
namespace {
std::string blockTestLog(const std::string &what)
{
    const std::string clean = statefulRawLog(3, 6000);
    if (what == "Damaged")
        return damaged(clean, 5, 400, false);
    if (what == "DamagedBadly")
        return damaged(statefulRawLog(8, 6000), 9, 3000, false);
    if (what == "EndedByZeros")
        return damaged(clean, 13, 300, true);
    if (what == "Noise") {
        // A long stretch without any record: blocks inside it never meet.
        std::string garbage = clean;
        std::uint32_t state = 11;
        std::string noise;
        for (int k = 0; k < 20000; ++k) {
            state = state * 1664525u + 1013904223u;
            noise += char(state >> 24 == 0 ? 1 : state >> 24);
        }
        garbage.insert(garbage.size() / 3, noise);
        return garbage;
    }
    if (what == "Cut")
        return clean.substr(0, clean.size() - 7);
    return clean;
}
} // namespace

class BlocksReadAsOneThread : public testing::TestWithParam<const char *>
{
};

// The log read in blocks on many threads, each block decoded on its own and
// joined to the ones before it, must give exactly what the byte machine on
// one thread gives: blocks of every size cut records, ESC pairs, zero runs and
// damage anywhere. Each log a test of its own, so that they run side by side.
TEST_P(BlocksReadAsOneThread, AsTheByteMachine)
{
    const std::string what = GetParam();
    const std::string bytes = blockTestLog(what);
    const RawImportRun one = runRawImport(bytes, 1, 0);
    EXPECT_GT(one.result.samplesWritten, 1000) << what;
    for (const std::size_t blockSize : {std::size_t(7), std::size_t(100), std::size_t(4093), std::size_t(1) << 20})
        expectSameRuns(one, runRawImport(bytes, 3, blockSize), what + " in blocks of " + std::to_string(blockSize));
}

INSTANTIATE_TEST_SUITE_P(ParallelImport, BlocksReadAsOneThread,
                         testing::Values("Clean", "Damaged", "DamagedBadly", "EndedByZeros", "Noise", "Cut"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
// The threads read ahead on an assumption about the state a block starts in;
// where it does not hold (dates, scales and tick rates in the middle of the
// log, wraps, steps back, jumps, overlap questions, damage at a block start)
// the import reads the part again record by record. Any number of threads,
// any block size, any length of the part that is always read in order, and
// small chunks: the run of one thread. A clean log is taken as read ahead,
// all but its first block.
TEST(ParallelImport, ReadAheadGivesTheOneThreadRun)
{
    struct RestoreChunks
    {
        ~RestoreChunks() { RecordingOutput::setChunkSamples(0); }
    } restore;
    const std::string stateful = statefulRawLog(21, 12000, true);
    const std::string damagedLog = damaged(statefulRawLog(4, 8000), 7, 600, false);
    const RawImportRun one = runRawImport(stateful, 1, 0);
    const RawImportRun oneDamaged = runRawImport(damagedLog, 1, 0);
    std::int64_t taken = 0, readAgain = 0;
    for (const auto &[threads, blockSize, head, chunk] :
         {std::tuple{2, 4093, 1, 0}, {5, 20000, 16, 0}, {8, 4093, 3, 97}, {3, 65536, 2, 1000}}) {
        RecordingOutput::setChunkSamples(std::uint32_t(chunk));
        const std::string what = std::to_string(threads) + " threads, blocks of " + std::to_string(blockSize)
                                 + ", head " + std::to_string(head) + ", chunks " + std::to_string(chunk);
        const RawImportRun many = runRawImport(stateful, threads, std::size_t(blockSize), std::size_t(head));
        expectSameRuns(one, many, "stateful, " + what);
        expectSameRuns(oneDamaged, runRawImport(damagedLog, threads, std::size_t(blockSize), std::size_t(head)),
                       "damaged, " + what);
        taken += many.result.segmentsTaken;
        readAgain += many.result.segmentsReadAgain;
    }
    // Both ways are taken, often.
    EXPECT_GT(taken, 50);
    EXPECT_GT(readAgain, 20);

    RecordingOutput::setChunkSamples(0);
    const std::string clean = rawLog(8, 60000);
    const RawImportRun cleanOne = runRawImport(clean, 1, 0);
    const RawImportRun cleanMany = runRawImport(clean, 4, 64 * 1024);
    expectSameRuns(cleanOne, cleanMany, "clean");
    EXPECT_GT(cleanMany.result.segmentsTaken, 10);
    EXPECT_EQ(cleanMany.result.segmentsReadAgain, 0);
}

// After a date that goes back, every sample a whole second or more behind the
// latest time asks the overlap question; kept as they are, they go on asking
// in the blocks after it, which the threads read ahead without knowing the
// latest time: those are read again in order, question by question.
TEST(ParallelImport, OverlapQuestionsAcrossBlocks)
{
    RawLogWriter w;
    w.time(2013, 7, 4, 10, 0, 0);
    w.breakRecord(1);
    for (int c = 0; c < 2; ++c)
        w.scale(c, 1, 100, "V");
    std::uint32_t tick = 0;
    for (int i = 0; i < 3000; ++i) {
        tick += 1000;
        for (int c = 0; c < 2; ++c)
            w.sample(c, i * (c + 1), 0, tick);
    }
    // An hour back: 92 s of samples behind the latest time.
    w.time(2013, 7, 4, 9, 0, 0);
    tick = 0;
    for (int i = 0; i < 3000; ++i) {
        tick += 1000;
        for (int c = 0; c < 2; ++c)
            w.sample(c, -i, 0, tick);
    }
    const std::string log = w.take();
    auto run = [&log](int threads) {
        RawImportRun r;
        rectest::Folder folder;
        r.result = importRawLog(log, folder, threads, [&r](RawLogImport &job) {
            job.setDecodeBlockSize(1000);
            job.setBlockHeadSyncPoints(1);
            job.onOverlap = [&r](const QString &latest, const QString &next) { r.reports << latest + " " + next; };
        });
        r.files = folderContents(folder);
        return r;
    };
    const RawImportRun one = run(1);
    EXPECT_EQ(one.reports.size(), 6000);
    expectSameRuns(one, run(4), "kept overlaps");
}
