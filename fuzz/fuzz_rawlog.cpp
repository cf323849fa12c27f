// The raw log comes straight from the logger's card: torn records, wrong
// checksums, impossible dates, counters that jump. The whole import job runs
// into a fresh folder, which is then read back.
#include <QDir>

#include <atomic>

#include "fuzz/fuzzsupport.h"
#include "recording/rawlogimport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString work = fuzzsupport::freshWorkFolder();
    const QString log = work + "/EVREC.LOG";
    const QString folder = work + "/rec";
    if (!fuzzsupport::writeInput(log, data, size) || !QDir().mkpath(folder))
        return 0;
    {
        recording::RecordingOutput out;
        out.setDestination(folder.toStdString());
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
    }
    fuzzsupport::readBackRecording(folder);
    fuzzsupport::checkFolderHolds(work, {"EVREC.LOG", "rec"});
    fuzzsupport::checkNothingOutside();
    return 0;
}
