// Semicolon-separated tables from spreadsheets and other tools. The whole CSV
// job runs into a fresh folder, which is then read back.
#include <QDir>

#include <atomic>

#include "fuzz/fuzzsupport.h"
#include "recording/csvtable.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString work = fuzzsupport::freshWorkFolder();
    const QString folder = work + "/rec";
    if (!fuzzsupport::writeInput(work + "/table.csv", data, size) || !QDir().mkpath(folder))
        return 0;
    {
        recording::RecordingOutput out;
        out.setDestination(folder.toStdString());
        recording::CsvImport job(out);
        std::atomic<bool> abort{false};
        std::atomic<std::uint64_t> fileMB{0};
        job.setAbortFlag(&abort);
        job.setFileMBCounter(&fileMB);
        job.run((work + "/table.csv").toStdString(), fuzzsupport::columnWords());
    }
    fuzzsupport::readBackRecording(folder);
    fuzzsupport::checkFolderHolds(work, {"table.csv", "rec"});
    fuzzsupport::checkNothingOutside();
    return 0;
}
