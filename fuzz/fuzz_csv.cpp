// Semicolon-separated tables from spreadsheets and other tools. The whole CSV
// job runs into a fresh folder, which is then read back. fuzz_csv runs it line
// by line on one thread; fuzz_csv_pool runs it once so and once in small
// blocks on a small pool, and both must give the same result and the same
// files byte for byte.
#include <atomic>

#include "fuzz/fuzzsupport.h"
#include "recording/import/csvimport.h"

namespace {

recording::CsvImportResult import(recording::RecordingOutput &out, const QString &work, std::size_t blockSize)
{
    recording::CsvImport job(out);
    std::atomic<bool> abort{false};
    std::atomic<std::uint64_t> fileMB{0};
    job.setAbortFlag(&abort);
    job.setFileMBCounter(&fileMB);
    job.setImportTime(1372928700);
    job.setBlockSize(blockSize);
    return job.run((work + "/table.csv"), fuzzsupport::columnWords(), "ENG");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString work = fuzzsupport::freshWorkFolder();
    if (!fuzzsupport::writeInput(work + "/table.csv", data, size))
        return 0;
    recording::CsvImportResult one;
    if (!EVRIN_FUZZ_POOL) {
        fuzzsupport::runRecordingJob(work, {"table.csv"}, [&](recording::RecordingOutput &out) {
            out.setThreadCount(1);
            one = import(out, work, 0);
        });
        return 0;
    }
    if (!fuzzsupport::runOnOneThread(work + "/one", [&](recording::RecordingOutput &out) { one = import(out, work, 0); }))
        return 0;
    // Blocks of a few bytes, so that their ends fall everywhere.
    recording::CsvImportResult many;
    fuzzsupport::runPoolJob(work, {"table.csv", "one"}, [&](recording::RecordingOutput &out) {
        many = import(out, work, size ? 1 + data[size - 1] % 61 : 1);
    });
    if (one.code != many.code || one.rows != many.rows || one.badRow != many.badRow
        || one.samplesWritten != many.samplesWritten || one.skippedSamples != many.skippedSamples)
        fuzzsupport::fail("the import on several threads gave another result");
    fuzzsupport::compareFolders(work + "/one", work + "/rec", "the import on several threads wrote other files");
    return 0;
}
