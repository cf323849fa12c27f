#pragma once

#include "recording/format/asctrace.h"
#include "recording/import/tableimportjob.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>

namespace recording {

// Codes of the CAN-trace job's finish signal.
enum AscImportCode {
    AscOk = 0,
    AscIncomplete = 1,    // a trace could not be read, no valid date, or the raw log not written
    AscNoSignals = -1,
    AscWriteFailed = -2   // a part file, "Dict.lib" or "Record.dat" could not be written
};

struct AscImportResult
{
    int code = AscOk;
    int sizeMB = 0;
    bool aborted = false;
    bool noDate = false;            // no trace gave a valid date: times count from the default base
    int unreadableFiles = 0;
    bool rawLogFailed = false;
    std::int64_t lines = 0;
    std::int64_t samplesWritten = 0;
    std::int64_t skippedSamples = 0; // values that are no finite number (inf or nan, or overflowing)
    std::int64_t refusedFrames = 0;  // frame lines whose time is out of range
    double baseTime = 0;
    QString rawLogPath;
    // The copy's bytes written, and the system's words for why it failed
    // (rawLogFailed): "<file>: <reason>".
    std::int64_t rawLogBytes = 0;
    QString rawLogError;
    // What stood at the raw-log copy's name and was kept (a file that is no
    // copy of ours, a link): the copy was not written. Latin-1; empty when none.
    QString rawLogInTheWay;
};

// The trace's copy as a raw log is named after the first trace: the folder,
// the trace's base name and "d.log" ("C:\t\run1.asc" gives "<folder>/run1d.log").
QString ascRawLogPath(const QString &folder, const QString &firstTrace);

// Scale of a signal as the 'S' record of a raw log holds it: numerator and
// divisor of 32 bits, the divisor a power of ten up to 100000000.
void rawLogScale(double factor, std::int32_t &numerator, std::int32_t &divisor);

// The CAN-trace job: signal i becomes channel i of `output` (at most 32);
// optionally a raw-log copy of the decoded samples.
class AscTraceImport : public TableImportJob
{
public:
    explicit AscTraceImport(RecordingOutput &output) : TableImportJob(output) {}

    // Bytes read at once for the threads (with more than one); small blocks
    // let tests cut lines anywhere.
    void setBlockBytes(std::size_t bytes) { m_blockBytes = bytes; }
    // The recording folder when the job writes aside (an import over an
    // earlier recording): what stands at the raw-log copy's name there is
    // what the copy would replace. Latin-1.
    void setPublishedFolder(const QString &folder) { m_publishedFolder = folder; }

    // files: trace paths ("\" or "/" as separators), in reading order.
    AscImportResult run(const DbcSignalList &signalList, const QStringList &files, bool writeRawLog,
                        const std::string &language);

private:
    class Pass;
    // Large enough that a thread of the pool has a while of work per block:
    // on a busy machine the thread handing blocks out may wait for a core.
    std::size_t m_blockBytes = 1024 * 1024;
    QString m_publishedFolder;
};

} // namespace recording
