// The raw log comes straight from the logger's card: torn records, wrong
// checksums, impossible dates, counters that jump. The whole import job runs
// into a fresh folder, which is then read back: in fuzz_rawlog on one thread,
// in fuzz_rawlog_pool once so and once on a small pool.
#include <QStringList>

#include <atomic>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "recording/import/rawlogimport.h"

namespace {

// Mutations nearly always break a record's checksum, so half the inputs get
// their checksums set right (ESC pairing aside) to reach the interpretation.
std::vector<uint8_t> withChecksums(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> out(data, data + size);
    for (size_t i = 0; i + 1 < size; ++i) {
        const int n = out[i] == recording::kEsc ? recording::rawRecordLength(out[i + 1]) : 0;
        if (n == 0 || i + 1 + size_t(n) >= size)
            continue;
        unsigned sum = recording::kEsc;
        for (int k = 0; k < n; ++k)
            sum += out[i + 1 + size_t(k)];
        out[i + 1 + size_t(n)] = uint8_t(sum);
        i += size_t(n) + 1;
    }
    return out;
}

struct Run
{
    recording::RawLogImportResult result;
    QStringList reports;
};

// One import of the log into `out`: with one thread, or on the pool reading
// the log in blocks of `blockSize` bytes.
Run importLog(recording::RecordingOutput &out, const QString &log, bool skip, std::size_t blockSize,
              std::size_t headSyncPoints)
{
    Run run;
    recording::RawLogImport job(out);
    std::atomic<bool> abort{false};
    job.setColumnWords(fuzzsupport::columnWords());
    job.setLanguage("ENG");
    job.setImportLogOn(true);
    job.setAbortFlag(&abort);
    job.setDecodeBlockSize(blockSize);
    // Fuzz inputs are small: without this the pool would read them in place.
    job.setThreadsFromBytes(0);
    job.setBlockHeadSyncPoints(headSyncPoints);
    // Half the inputs skip overlapping data, the others keep it.
    job.onOverlap = [&job, &run, skip](const QString &latest, const QString &next) {
        run.reports << latest + " " + next;
        job.setSkipOverlaps(skip);
    };
    job.onReport = [&run](const QString &text) { run.reports << text; };
    run.result = job.run(log);
    return run;
}

bool sameResults(const recording::RawLogImportResult &a, const recording::RawLogImportResult &b)
{
    return a.writerFailed == b.writerFailed && a.readError == b.readError && a.resultCode == b.resultCode
           && a.samplesWritten == b.samplesWritten && a.skippedSamples == b.skippedSamples
           && a.droppedSamples == b.droppedSamples && a.rejectedRecords == b.rejectedRecords
           && a.checksumFailures == b.checksumFailures && a.bytesRead == b.bytesRead;
}

} // namespace

// The import on the pool reads the log in blocks decoded on their own: it must
// give the very folder, results and reports of the one-thread import.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString work = fuzzsupport::freshWorkFolder();
    const QString log = work + "/EVREC.LOG";
    const std::vector<uint8_t> bytes = (size / 2) % 2 ? withChecksums(data, size) : std::vector<uint8_t>(data, data + size);
    if (!fuzzsupport::writeInput(log, bytes.data(), bytes.size()))
        return 0;
    const bool skip = size % 2 == 1;
    // Blocks small enough for many joins, few enough to stay quick: each
    // block is a task handed to another thread, and those hand-overs were
    // most of an execution's time (a few dozen blocks per input show what
    // hundreds do).
    const std::size_t blockSize = 1 + size / 48 + (size ? data[size - 1] % 64 : 0);
    // Few records read in order at a block start, so that small blocks are
    // read ahead as well.
    const std::size_t headSyncPoints = 1 + (size > 1 ? data[size - 2] % 3 : 0);
    if (!EVRIN_FUZZ_POOL) {
        fuzzsupport::runRecordingJob(work, {"EVREC.LOG"}, [&](recording::RecordingOutput &out) {
            out.setThreadCount(1);
            importLog(out, log, skip, blockSize, headSyncPoints);
        });
        return 0;
    }
    const QString oneFolder = work + "/one";
    Run one;
    fuzzsupport::runOnOneThread(oneFolder, [&](recording::RecordingOutput &out) {
        one = importLog(out, log, skip, blockSize, headSyncPoints);
    });
    Run many;
    fuzzsupport::runPoolJob(work, {"EVREC.LOG", "one"}, [&](recording::RecordingOutput &out) {
        many = importLog(out, log, skip, blockSize, headSyncPoints);
    });
    if (!sameResults(one.result, many.result))
        fuzzsupport::fail("the import on the pool gave other results than on one thread");
    if (one.reports != many.reports)
        fuzzsupport::fail("the import on the pool gave other reports than on one thread");
    fuzzsupport::compareFolders(oneFolder, work + "/rec", "the import on the pool wrote another folder than on one thread");
    return 0;
}
