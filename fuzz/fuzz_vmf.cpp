// Measurement-file series from the logger: header records, a marker and data
// sections, decoded across the files of the series as one stream. The input is
// split into "rec0.vmf" and "rec1.vmf"; the whole job runs into a fresh folder,
// which is then read back. fuzz_vmf writes on one thread; fuzz_vmf_pool also
// on a small pool, which must write the folder of the one thread.
#include <atomic>


#include "fuzz/fuzzsupport.h"
#include "recording/import/measfileseriesimport.h"

namespace {

void import(recording::RecordingOutput &out, const QString &work, int threads)
{
    out.setThreadCount(threads);
    recording::MeasFileSeriesImport job(out);
    std::atomic<bool> abort{false};
    std::atomic<int> inputMiB{0};
    std::atomic<std::uint64_t> fileMB{0};
    job.setAbortFlag(&abort);
    job.setCounters(&inputMiB, &fileMB);
    job.run((work + "/rec0.vmf"), "ENG");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString work = fuzzsupport::freshWorkFolder();
    const size_t half = size / 2;
    if (!fuzzsupport::writeInput(work + "/rec0.vmf", data, half)
        || !fuzzsupport::writeInput(work + "/rec1.vmf", data + half, size - half))
        return 0;
    if (!EVRIN_FUZZ_POOL) {
        fuzzsupport::runRecordingJob(work, {"rec0.vmf", "rec1.vmf"},
                                     [&](recording::RecordingOutput &out) { import(out, work, 1); });
        return 0;
    }
    const QString one = work + "/one";
    if (!fuzzsupport::runOnOneThread(one, [&](recording::RecordingOutput &out) { import(out, work, 1); }))
        return 0;
    fuzzsupport::runPoolJob(work, {"rec0.vmf", "rec1.vmf", "one"},
                            [&](recording::RecordingOutput &out) { import(out, work, fuzzsupport::kPoolThreads); });
    fuzzsupport::compareFolders(one, work + "/rec", "the pool wrote another folder than one thread");
    return 0;
}
