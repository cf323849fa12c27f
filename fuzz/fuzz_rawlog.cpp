// The raw log comes straight from the logger's card: torn records, wrong
// checksums, impossible dates, counters that jump. The whole import job runs
// into a fresh folder, which is then read back.
#include <atomic>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "recording/rawlogimport.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString work = fuzzsupport::freshWorkFolder();
    const QString log = work + "/EVREC.LOG";
    const std::vector<uint8_t> bytes = (size / 2) % 2 ? withChecksums(data, size) : std::vector<uint8_t>(data, data + size);
    if (!fuzzsupport::writeInput(log, bytes.data(), bytes.size()))
        return 0;
    fuzzsupport::runRecordingJob(work, {"EVREC.LOG"}, [&](recording::RecordingOutput &out) {
        recording::RawLogImport job(out);
        std::atomic<bool> abort{false};
        job.setColumnWords(fuzzsupport::columnWords());
        job.setImportLogOn(true);
        job.setAbortFlag(&abort);
        // Half the inputs skip overlapping data, the others keep it.
        const bool skip = size % 2 == 1;
        job.onOverlap = [&job, skip](const QString &, const QString &) { job.setSkipOverlaps(skip); };
        job.onReport = [](const QString &) {};
        job.run(log.toStdString());
    });
    return 0;
}
