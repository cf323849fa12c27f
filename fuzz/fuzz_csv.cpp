// Semicolon-separated tables from spreadsheets and other tools. The whole CSV
// job runs into a fresh folder, which is then read back.
#include <atomic>

#include "fuzz/fuzzsupport.h"
#include "recording/csvtable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString work = fuzzsupport::freshWorkFolder();
    if (!fuzzsupport::writeInput(work + "/table.csv", data, size))
        return 0;
    fuzzsupport::runRecordingJob(work, {"table.csv"}, [&](recording::RecordingOutput &out) {
        recording::CsvImport job(out);
        std::atomic<bool> abort{false};
        std::atomic<std::uint64_t> fileMB{0};
        job.setAbortFlag(&abort);
        job.setFileMBCounter(&fileMB);
        job.run((work + "/table.csv").toStdString(), fuzzsupport::columnWords());
    });
    return 0;
}
