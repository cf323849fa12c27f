// Measurement-file series from the logger: header records, a marker and data
// sections, decoded across the files of the series as one stream. The input is
// split into "rec0.vmf" and "rec1.vmf"; the whole job runs into a fresh folder.
#include <atomic>

#include "fuzz/fuzzsupport.h"
#include "recording/measfileseries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString work = fuzzsupport::freshWorkFolder();
    const size_t half = size / 2;
    if (!fuzzsupport::writeInput(work + "/rec0.vmf", data, half)
        || !fuzzsupport::writeInput(work + "/rec1.vmf", data + half, size - half))
        return 0;
    fuzzsupport::runRecordingJob(work, {"rec0.vmf", "rec1.vmf"}, [&](recording::RecordingOutput &out) {
        recording::MeasFileSeriesImport job(out);
        std::atomic<bool> abort{false};
        std::atomic<int> inputMiB{0};
        std::atomic<std::uint64_t> fileMB{0};
        job.setAbortFlag(&abort);
        job.setCounters(&inputMiB, &fileMB);
        job.run((work + "/rec0.vmf").toStdString(), "ENG");
    });
    return 0;
}
