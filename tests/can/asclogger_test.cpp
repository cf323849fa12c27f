#include "can/asclogger.h"

#include "common/diskfaults.h"
#include "common/testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

QDateTime fixedClock()
{
    // A fixed time makes each date line in the headers constant, so files can be compared byte for
    // byte.
    return QDateTime(QDate(1980, 1, 2), QTime(2, 3, 55));
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing file reads as "<missing>" rather than as empty, so it can never match an expected
    // empty text.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// This is what queueHeader(true) writes: three preamble lines, an open trigger block and the
// start-of-measurement event.
const char kFullHeader[] = "date Wed Jan 02 02:03:55 1980\n"
                           "base hex  timestamps absolute\n"
                           "internal events logged\n"
                           "Begin Triggerblock Wed Jan 02 02:03:55 1980\n"
                           "   0.000000 Start of measurement\n";
// A file started by rollover repeats these three lines, then opens a block without the
// start-of-measurement line.
const char kShortHeader[] = "date Wed Jan 02 02:03:55 1980\n"
                            "base hex  timestamps absolute\n"
                            "internal events logged\n";
// This is frame text without time or channel; queueFrameLine puts "   <time> 1  " before it and a
// newline after it.
const char kFrame[] = "1A3             Rx   d 8 11 22 33 44 10 00 00 00";

} // namespace

TEST(AscLogger, DateTextByHand)
{
    EXPECT_EQ(AscLogger::dateText(fixedClock()), "Wed Jan 02 02:03:55 1980");
    // The day and seconds are padded to two digits, so second 9 prints as "09".
    EXPECT_EQ(AscLogger::dateText(QDateTime(QDate(2026, 12, 13), QTime(23, 59, 9))), "Sun Dec 13 23:59:09 2026");
}

TEST(AscLogger, MeasurementsHeaderFrameLinesAndDisable)
{
    QTemporaryDir dir;
    // A flush interval of one hour keeps the writer thread from flushing on its own, so only the
    // test's flush calls write. The constructor's name is not the one the files get:
    // startMeasurement supplies "run".
    AscLogger log(dir.path(), "unused", fixedClock, 1h);
    EXPECT_EQ(log.measurementNumber(), -1);
    // This line is queued before any measurement starts, and the file later holds only the header.
    log.queueFrameLine("1.0", kFrame); // not enabled yet
    log.startMeasurement(dir.path(), "run", 15);
    EXPECT_EQ(log.currentPath(), dir.path() + "/run_M0_F0.asc");
    // The limit is in decimal megabytes: 15 becomes 15,000,000 bytes.
    EXPECT_EQ(log.sizeLimit(), 15000000);
    log.queueHeader(true);
    log.flush();
    EXPECT_EQ(readAll(dir.filePath("run_M0_F0.asc")), QByteArray(kFullHeader));

    log.queueFrameLine("12.34500000", kFrame);
    // Disable drops everything queued after it, a header included; lines queued before it are
    // still written.
    log.disable();
    log.queueFrameLine("13.00000000", kFrame); // disabled: dropped
    log.queueHeader(false);
    log.flush();                                 // queued before disable: written
    EXPECT_EQ(readAll(dir.filePath("run_M0_F0.asc")),
              QByteArray(kFullHeader) + "   12.34500000 1  1A3             Rx   d 8 11 22 33 44 10 00 00 00\n");

    // A new start takes the next measurement number and goes back to file 0.
    log.startMeasurement(dir.path(), "run", 15);
    EXPECT_EQ(log.measurementNumber(), 1);
    EXPECT_EQ(log.currentPath(), dir.path() + "/run_M1_F0.asc");
    EXPECT_EQ(log.droppedLines(), 0u);
    EXPECT_FALSE(log.writeFailed());
}

TEST(AscLogger, RolloverPastTheLimitNotAtIt)
{
    QTemporaryDir dir;
    AscLogger log(dir.path(), "run", fixedClock, 1h);
    log.startMeasurement(dir.path(), "run", 1);
    log.queueHeader(true);
    // Exactly 1,000,000 bytes: header, 100-byte lines and one to fill up.
    std::int64_t size = std::int64_t(sizeof kFullHeader - 1);
    // Each line is 100 bytes: 3 spaces, an 11-character time, " 1  " (4), 81 frame characters and
    // a newline.
    const std::string frame(100 - 3 - 4 - 1 - 11, 'A');
    while (size + 100 <= 1000000) {
        log.queueFrameLine("00.00000000", frame);
        size += 100;
    }
    const std::int64_t rest = 1000000 - size;
    ASSERT_GE(rest, 3 + 4 + 1 + 1);
    // The time "0" is one character, so the filler line is 3 + 1 + 4 + frame + 1 bytes, which
    // brings the file to exactly 1,000,000.
    log.queueFrameLine("0", std::string(std::size_t(rest - 3 - 4 - 1 - 1), 'B'));
    log.flush();
    EXPECT_EQ(QFileInfo(dir.filePath("run_M0_F0.asc")).size(), 1000000);
    // A file exactly at the limit does not roll over; only one past it does.
    EXPECT_EQ(log.fileNumber(), 0);

    log.queueFrameLine("1.00000000", kFrame);
    // The line that takes the file past the limit is still written into F0, and only then does the
    // logger move to F1.
    log.flush();
    EXPECT_EQ(log.fileNumber(), 1);
    EXPECT_EQ(log.currentPath(), dir.path() + "/run_M0_F1.asc");
    // Each file is a whole trace: the first ends its block, the next opens it again.
    EXPECT_TRUE(readAll(dir.filePath("run_M0_F0.asc"))
                    .endsWith(QByteArray("   1.00000000 1  ") + kFrame + "\nEnd TriggerBlock\n"));
    log.queueFrameLine("2.00000000", kFrame);
    // queueEnd closes the block in F1 and ends the measurement.
    log.queueEnd();
    log.flush();
    EXPECT_EQ(readAll(dir.filePath("run_M0_F1.asc")),
              QByteArray(kShortHeader) + "Begin Triggerblock Wed Jan 02 02:03:55 1980\n   2.00000000 1  " + kFrame
                  + "\nEnd TriggerBlock\n");
    // An ended measurement starts no further file, however large its last one.
    EXPECT_EQ(log.fileNumber(), 1);
}

TEST(AscLogger, EndLineClosesTheBlockOnce)
{
    QTemporaryDir dir;
    AscLogger log(dir.path(), "run", fixedClock, 1h);
    log.startMeasurement(dir.path(), "run", 15);
    // No block is open yet, so nothing is written.
    log.queueEnd(); // no block open: nothing
    log.queueHeader(true);
    log.queueFrameLine("0.50000000", kFrame);
    // Disable stops new lines but not the end of an already open block.
    log.disable(); // the block still ends
    log.queueEnd();
    // The block is already closed, so the repeated end writes nothing.
    log.queueEnd();
    log.flush();
    EXPECT_EQ(readAll(dir.filePath("run_M0_F0.asc")),
              QByteArray(kFullHeader) + "   0.50000000 1  " + kFrame + "\nEnd TriggerBlock\n");

    // A second start in the same file ends the open block first.
    log.startMeasurement(dir.path(), "run", 15);
    log.queueHeader(true);
    // A header while a block is open first writes End TriggerBlock for that block, then a full
    // header of its own.
    log.queueHeader(true);
    log.queueEnd();
    log.flush();
    EXPECT_EQ(readAll(dir.filePath("run_M1_F0.asc")),
              QByteArray(kFullHeader) + "End TriggerBlock\n" + kFullHeader + "End TriggerBlock\n");
}

TEST(AscLogger, UnwritableFolderKeepsLinesAndWriterFlushesAtTheEnd)
{
    QTemporaryDir dir;
    const QString later = dir.filePath("later");
    {
        AscLogger log(dir.path(), "run", fixedClock, 1h);
        // The target folder does not exist yet, so this flush fails.
        log.startMeasurement(later, "run", 15);
        log.queueHeader(true);
        log.flush();
        EXPECT_TRUE(log.writeFailed());
        // The header that failed is still queued; once the folder exists, the destructor writes it
        // together with the frame line.
        ASSERT_TRUE(QDir().mkpath(later));
        log.queueFrameLine("0.00000000", kFrame);
        // No explicit flush: ending the logger writes what is queued.
    }
    EXPECT_EQ(readAll(later + "/run_M0_F0.asc"), QByteArray(kFullHeader) + "   0.00000000 1  " + kFrame + "\n");
}

// A flush the disk refused keeps what it could not write for the next one,
// and one that wrote but could not sync writes nothing twice.
TEST(AscLogger, AFailedFlushNeitherLosesUnwrittenLinesNorRepeatsWrittenOnes)
{
    struct Case
    {
        const char *what;
        // The fault is type-erased into shared_ptr<void>, so both kinds fit in one table. It stays
        // active only while the returned object is held.
        std::function<std::shared_ptr<void>()> fault;
    };
    const Case cases[] = {
        {"full disk", [] { return std::make_shared<testutil::ShortWriteDisk>(0); }},
        {"failing sync", [] { return std::make_shared<testutil::FailingSync>(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        AscLogger log(dir.path(), "run", fixedClock, 1h);
        log.startMeasurement(dir.path(), "run", 15);
        log.queueHeader(true);
        {
            // The fault lives only for this first flush; the next flush runs on a working disk.
            const std::shared_ptr<void> fault = c.fault();
            log.flush();
        }
        EXPECT_TRUE(log.writeFailed());
        log.queueFrameLine("0.00000000", kFrame);
        log.flush();
        // The header appears exactly once: it was neither lost by the refused write nor repeated
        // after the failed sync.
        EXPECT_EQ(readAll(dir.filePath("run_M0_F0.asc")),
                  QByteArray(kFullHeader) + "   0.00000000 1  " + kFrame + "\n");
    }
}

TEST(AscLogger, WriterThreadFlushesOnItsOwn)
{
    QTemporaryDir dir;
    // With a 10 ms interval, the writer thread flushes without any call from the test.
    AscLogger log(dir.path(), "run", fixedClock, 10ms);
    log.startMeasurement(dir.path(), "run", 15);
    log.queueHeader(true);
    const QString path = dir.filePath("run_M0_F0.asc");
    // This polls for up to 6000 × 10 ms = 60 s, stopping as soon as the header is on disk.
    for (int i = 0; i < 6000 && readAll(path) != kFullHeader; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(readAll(path), QByteArray(kFullHeader));
}

// nextMeasurementNumber returns one more than the larger of the given last number and the highest
// M in files named exactly <name>_M<n>_F<k>.asc. With no such file and a last number of -1, it
// returns 0.
TEST(AscLogger, NumberingGoesOnAfterTheTracesInTheFolder)
{
    struct Case
    {
        const char *files;
        int last;
        int expected;
    };
    const Case cases[] = {
        {"", -1, 0},
        {"", 3, 4},
        {"run_M0_F0.asc run_M1_F0.asc run_M1_F1.asc", -1, 2},
        {"run_M4_F2.asc", 6, 7},                                       // the program's own count is higher
        {"run_M9_F0.asc.bak run_M5.asc runx_M8_F0.asc other_M9_F0.asc", -1, 0}, // not traces of this name
        {"run_M10_F0.asc run_M2_F0.asc", -1, 11},                      // numbers, not text order
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.files);
        QTemporaryDir dir;
        for (const QString &f : QString::fromLatin1(c.files).split(' ', Qt::SkipEmptyParts))
            ASSERT_TRUE(testutil::writeFile(dir.filePath(f), "x"));
        EXPECT_EQ(AscLogger::nextMeasurementNumber(dir.path(), "run", c.last), c.expected);
    }

    // A restarted program starts after the earlier traces and leaves them whole.
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::writeFile(dir.filePath("run_M0_F0.asc"), "earlier"));
    // The logger's own name plays no part; the folder scan uses the name passed to
    // startMeasurement.
    AscLogger log(dir.path(), "unused", fixedClock, 1h);
    log.startMeasurement(dir.path(), "run", 15);
    EXPECT_EQ(log.currentPath(), dir.path() + "/run_M1_F0.asc");
    log.queueHeader(true);
    log.flush();
    // The earlier trace keeps its content, because the new measurement gets a file of its own.
    EXPECT_EQ(readAll(dir.filePath("run_M0_F0.asc")), QByteArray("earlier"));
    EXPECT_EQ(readAll(dir.filePath("run_M1_F0.asc")), QByteArray(kFullHeader));
}
