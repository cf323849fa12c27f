// The measurement-file, CSV, CAN-trace and derived-channel jobs of CLogObj.
#include "recording/import/clogobj.h"

#include "recording/import/asctraceimport.h"
#include "recording/import/csvimport.h"
#include "recording/import/derivedchannels.h"
#include "recording/import/importdestination.h"
#include "recording/import/measfileseriesimport.h"
#include "store/filestore.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace recording;

// Routes the writers' close and index progress to the closeAll and saveReg signals. The lambdas
// capture this, so the job must not run after this object is gone.
template <class Importer> void CLogObj::connectWriterProgress(Importer &job)
{
    job.onCloseProgress = [this](int current, int maximum) { emit closeAll(current, maximum); };
    job.onIndexProgress = [this](int current, int maximum) { emit saveReg(current, maximum); };
}

// Shared by the CSV and ASC jobs. The job polls m_abortRequested, so an abort set from elsewhere
// stops it mid-run, and it keeps m_rawLog.fileMB up to date while it reads.
template <class Importer> void CLogObj::connectTableJob(Importer &job)
{
    job.setAbortFlag(&m_abortRequested);
    job.setFileMBCounter(&m_rawLog.fileMB);
    job.onProgress = [this](int total, int maximum, int mseconds, int rate) {
        emit updateCSV(total, maximum, mseconds, rate);
    };
    connectWriterProgress(job);
}

// Starts from a fresh RawLogImportResult, so no field of an earlier job survives. A negative
// sizeMB counts as 0; for example, sizeMB 3 gives 3 << 20 = 3145728 bytes.
template <class Result> void CLogObj::keepTableResult(const Result &r, bool writerFailed, bool readError)
{
    m_result = RawLogImportResult();
    m_result.writerFailed = writerFailed;
    m_result.readError = readError;
    m_result.aborted = r.aborted;
    m_result.samplesWritten = r.samplesWritten;
    m_result.skippedSamples = r.skippedSamples;
    // What was read, in the MB the finish signal says.
    m_result.bytesRead = std::uint64_t(std::max(0, r.sizeMB)) << 20;
    m_finishCode = r.code;
}

// Only stores the job; importAscTrace reads these members, so this must be called before it.
void CLogObj::setAscJob(const DbcSignalList &signalList, const QStringList &files, bool writeRawLog)
{
    m_ascSignals = signalList;
    m_ascFiles = files;
    m_writeRawLog = writeRawLog;
}

// Each call overwrites m_namedFunctionFiles, so the flag given last applies to every channel that
// has been added.
void CLogObj::addFunctionChannel(const std::vector<double> &times, const std::vector<double> &values,
                                 const QString &unit, const QString &name, bool named)
{
    m_functionChannels.push_back(FunctionChannelRecord{times, values, unit, name});
    m_namedFunctionFiles = named;
}

// Same as the copying overload, but the sample vectors are moved into the record.
void CLogObj::addFunctionChannel(std::vector<double> &&times, std::vector<double> &&values, const QString &unit,
                                 const QString &name, bool named)
{
    m_functionChannels.push_back(FunctionChannelRecord{std::move(times), std::move(values), unit, name});
    m_namedFunctionFiles = named;
}

// The destination counts as a success only when nothing was aborted, failed to write or failed to
// read, the result code is 0 and at least one sample was written.
void CLogObj::importVmfFiles()
{
    beginJob(m_inputPath);
    emit update(100, 100, 0, 0);

    MeasFileSeriesImport job(m_output);
    job.setAbortFlag(&m_abortRequested);
    job.setCounters(&m_rawLog.inputMiB, &m_rawLog.fileMB);
    job.onProgress = [this](std::uint64_t fileMB, int mseconds) { emit update(ulong(fileMB), 100, mseconds, 0); };
    connectWriterProgress(job);
    m_result = job.run(m_inputPath, m_language);
    settleImportDestination(!m_result.aborted && !m_result.writerFailed && !m_result.readError
                            && m_result.resultCode == 0 && m_result.samplesWritten > 0);

    pause(m_finishPause);
    emit finished(m_result.writerFailed, m_result.readError);
}

// Any code of 0 or more (CsvOk or CsvMoreColumns) settles the destination as a success, as long as
// rows were written and the job was not aborted.
void CLogObj::importCsv()
{
    // The job reports the MB read as it goes; nothing is read yet.
    beginJob(m_inputPath);

    CsvImport job(m_output);
    job.setImportTime(m_csvImportTime);
    connectTableJob(job);
    const CsvImportResult r = job.run(m_inputPath, m_columnWords, m_language);

    keepTableResult(r, r.code == CsvWriteFailed, r.openFailed);
    // -1 unless a row that fits no column count stopped the import; a line that could not be read
    // gives no line to point at.
    m_badCsvLine = r.code == CsvCorrupted && !r.readError ? r.badRow : -1;
    settleImportDestination(r.code >= 0 && !r.aborted && !r.openFailed && r.samplesWritten > 0);
    // On an open failure the finish signal reports 0 MB.
    emit finishedCSV(r.openFailed ? 0 : r.sizeMB, r.code);
}

// Returns -1 only when no signals were chosen: the destination is then settled as failed and
// AscNoSignals is reported after a double pause. Otherwise it returns 0 whatever the outcome,
// which is left in m_finishCode and the signal.
int CLogObj::importAscTrace(const QString &path)
{
    m_currentInput = path;
    m_result = RawLogImportResult();
    if (m_ascSignals.isEmpty()) {
        settleImportDestination(false);
        m_finishCode = AscNoSignals;
        emit finishedCSV(100, AscNoSignals);
        pause(2 * m_finishPause);
        return -1;
    }
    emit startingImport();

    AscTraceImport job(m_output);
    connectTableJob(job);
    job.setPublishedFolder(m_destination);
    const AscImportResult r = job.run(m_ascSignals, m_ascFiles, m_writeRawLog, m_language);
    m_rawLogInTheWay = r.rawLogInTheWay;
    m_rawLogPath = r.rawLogPath;
    // True only when the trace import is incomplete just because the raw log copy failed, with
    // every file readable and a date found.
    m_onlyRawLogMissing = r.code == AscIncomplete && r.rawLogFailed && r.unreadableFiles == 0 && !r.noDate;
    // No frame matched the chosen signals: what the job wrote into a folder
    // without an earlier recording is an empty skeleton that would open as a
    // recording without data.
    if (m_earlier == NoEarlierRecording && r.samplesWritten == 0 && !r.aborted && r.code != AscWriteFailed)
        removeRecordingFiles(m_output.folder());

    keepTableResult(r, r.code == AscWriteFailed, r.unreadableFiles > 0);
    settleImportDestination(r.code >= 0 && !r.aborted && r.unreadableFiles == 0 && r.samplesWritten > 0);
    // The copy is named where it stands now, not in the hidden folder it was
    // written in; one that failed only after it took its name (the disk's
    // sync of the folder) is there whole, and is said to be.
    if (!r.rawLogPath.isEmpty()) {
        // The reason alone: the file it names may be the hidden folder's.
        const QString named = QDir::toNativeSeparators(r.rawLogPath) + QStringLiteral(": ");
        // For example, "<path>: disk full" becomes "disk full"; an error without that prefix is
        // kept as it is.
        m_rawLogError = r.rawLogError.startsWith(named) ? r.rawLogError.mid(named.size()) : r.rawLogError;
        const bool inPlace = m_earlier == NoEarlierRecording || m_earlier == EarlierReplaced;
        if (inPlace)
            m_rawLogPath = ascRawLogPath(m_destination, m_ascFiles.value(0));
        // The copy counts as whole only when it stands in place, its write failed, nothing was in
        // its way, it is a plain file with a single name, its size equals the bytes written and it
        // reads as a raw log copy.
        m_rawLogWhole = inPlace && r.rawLogFailed && r.rawLogInTheWay.isEmpty()
                        && store::standingOf(m_rawLogPath).plainFile() && store::standingOf(m_rawLogPath).names == 1
                        && QFileInfo(m_rawLogPath).size() == r.rawLogBytes && isRawLogCopy(m_rawLogPath);
    }
    emit finishedCSV(r.sizeMB, r.code);
    pause(m_finishPause);
    return 0;
}

// Writes the added function channels into the output's recording folder. The new channel numbers,
// disk error, busy state and unplain files are kept for the caller.
void CLogObj::calculateFunctionChannels()
{
    beginJob(m_inputPath);
    emit updateFunc(100, 100);

    recording::DerivedChannelsJob job(m_output);
    job.commit = m_indexCommit;
    job.onProgress = [this](int current, int maximum) { emit updateFunc(current, maximum); };
    job.onIndexProgress = [this](int current, int maximum) { emit saveReg(current, maximum); };
    const DerivedChannelsResult r = job.run(RecordingFolder::ofFolder(m_output.folder()),
                                            m_functionChannels, m_namedFunctionFiles);

    m_newChannelNumbers = r.numbers;
    m_addedDiskError = r.diskError;
    m_recordingBusy = r.busy;
    m_unplainFiles = r.unplainFiles;
    m_result = RawLogImportResult();
    m_result.writerFailed = !r.ok;
    m_result.samplesWritten = r.samplesWritten;
    m_result.skippedSamples = r.skippedSamples;
    // 1 on success and 0 on failure; finishedFunc passes on just this value.
    m_finishCode = r.ok ? 1 : 0;
    pause(2 * m_finishPause);
    emit finishedFunc(m_finishCode);
}
