/*
 * Runs one import or derived-channel job on the worker thread. runJob first clears every outcome
 * of the previous job. For the import jobs it then takes the destination folder through the
 * RecordingHold, and it refuses when the folder is busy, when a stuck replacement is there, or
 * when there is no room aside. When an earlier recording is there, the output writes into an aside
 * folder. After the raw-log job, settleImportDestination swaps that folder in or drops it, marks a
 * stop at the program's end, and releases the hold, so open must precede the job and settle must
 * follow it.
 */
#include "recording/import/clogobj.h"


#include "recording/import/importdestination.h"
#include "recording/import/importstop.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

using namespace recording;

namespace {

// Less free room than this after a failed write: the disk was full.
constexpr qint64 kNoRoomBytes = 1024 * 1024;

} // namespace

// m_rawLog is built on m_output, which the header declares before it, so m_output is constructed
// first; the shared abort flag lets requestAbort reach the running raw-log import.
CLogObj::CLogObj()
    : QThread(nullptr)
    , m_rawLog(m_output)
{
    m_rawLog.setAbortFlag(&m_abortRequested);
}

// An owner that lets go of a running job stops it rather than destroying a
// running thread.
CLogObj::~CLogObj()
{
    requestAbort();
    wait();
}

// The first argument is not kept.
void CLogObj::setJob(int, const QString &path, int mode)
{
    m_inputPath = path;
    m_jobMode = mode;
}

void CLogObj::setDestination(const QString &folder)
{
    m_destination = folder;
}

bool CLogObj::openImportDestination()
{
    const QString folder = m_destination;
    // A missing folder is not held: the output cannot open there and the job
    // reports that as it always did. Taking the folder settles a replacement
    // that was stopped half way and removes what stopped imports left.
    const RecordingHold::Result held = m_hold.take(folder, false);
    // Kept even when the job is refused below, so settledOnStart() can report what taking the
    // folder settled.
    m_settledOnStart = m_hold.settled();
    if (held == RecordingHold::Busy) {
        m_recordingBusy = true;
        return false;
    }
    // A new recording written into the folder now would be mixed with one of
    // the two the stuck replacement holds once it is settled.
    if (m_settledOnStart.replacement.result == SwapSettlement::Stuck) {
        m_earlier = SwapUnsettled;
        m_hold.release();
        return false;
    }
    QString writeFolder = m_destination;
    if (held == RecordingHold::Held) {
        const QString source = QFileInfo(m_inputPath).canonicalFilePath();
        // An earlier recording exists when any recording file differs from the input, or when the
        // input has no canonical path (it does not exist). Re-importing the folder's own single
        // raw log writes in place.
        bool earlier = false;
        for (const QString &name : recordingFilesIn(folder)) {
            const QString path = QDir(folder).filePath(name);
            earlier = earlier || source.isEmpty() || QFileInfo(path).canonicalFilePath() != source;
        }
        if (earlier) {
            const AsideFolder aside = makeAsideFolder(QFileInfo(folder).absoluteFilePath());
            if (aside.path.isEmpty()) {
                // Nothing is written: without room beside the earlier
                // recording the new one could never take its place.
                m_earlier = NoRoomAside;
                m_asideError = aside.error;
                m_hold.release();
                return false;
            }
            m_aside = aside.path;
            m_earlier = EarlierKept;
            // Looked at before anything is written, while the folder still holds only the earlier
            // files.
            m_earlierInterrupted = holdsInterruptedRecording(folder);
            writeFolder = m_aside;
        }
    }
    m_output.setDestination(writeFolder);
    return true;
}

void CLogObj::markStoppedAtExit()
{
    // A mark is made only for an abort at exit of a job that wrote directly into the held folder
    // (no aside), had no writer failure and code 0, wrote at least one sample, and left an index.
    if (!m_abortAtExit.load() || !m_result.aborted || !m_aside.isEmpty() || m_result.writerFailed
        || m_result.resultCode != 0 || m_result.samplesWritten <= 0 || !m_hold.held()
        || !hasRecordingIndex(m_destination))
        return;
    ImportStop stop;
    stop.stopped = true;
    stop.samples = m_result.samplesWritten;
    // The CAN-trace job sums every trace; the other jobs have the single input.
    const QStringList inputs = m_jobMode == CanTraceJob ? m_ascFiles : QStringList{m_inputPath};
    for (const QString &input : inputs)
        stop.inputBytes += std::max<qint64>(0, QFileInfo(input).size());
    // Without a byte count, the MiB counter is shifted to bytes (3 MiB gives 3145728). The result
    // is capped at the inputs' size.
    stop.readBytes = m_result.bytesRead > 0 ? qint64(m_result.bytesRead) : qint64(inputMiB()) << 20;
    stop.readBytes = std::min(stop.readBytes, stop.inputBytes);
    QString error;
    m_stoppedAtExit = markImportStopped(m_destination, stop, &error);
    m_stopNote = QStringLiteral("the import of %1 into %2 was stopped as the program ended; the recording holds "
                                "%3 of %4 bytes read, %5 samples%6")
                     .arg(QDir::toNativeSeparators(inputs.join(QStringLiteral(", "))),
                          QDir::toNativeSeparators(m_destination))
                     .arg(stop.readBytes)
                     .arg(stop.inputBytes)
                     .arg(stop.samples)
                     .arg(m_stoppedAtExit ? QString() : QStringLiteral(" (not marked so: %1)").arg(error));
    // Set whether or not the index mark succeeded; the note then says it was not marked and why.
    m_stoppedAtExit = true;
}

void CLogObj::settleImportDestination(bool complete)
{
    // Must run before the hold is released below, since it requires m_hold.held() and an empty
    // m_aside.
    markStoppedAtExit();
    // m_aside is non-empty only when openImportDestination found an earlier recording.
    if (!m_aside.isEmpty()) {
        if (complete) {
            const RecordingSwap swap = swapInRecording(m_destination, m_aside, m_inputPath);
            m_swapFailures = swap.failed;
            m_swapError = swap.error;
            m_earlier = swap.outcome == RecordingSwap::Replaced ? EarlierReplaced
                        : swap.outcome == RecordingSwap::Kept   ? EarlierNotRemoved
                                                                : ReplaceBroken;
        } else {
            // A write that failed on a full disk: the new files had no room
            // beside the earlier ones. Looked at before they go.
            m_ranOutOfRoom = m_result.writerFailed && QStorageInfo(m_aside).bytesAvailable() < kNoRoomBytes;
            discardAsideFolder(m_aside);
            m_earlier = EarlierKept;
        }
    }
    // Cleared and released on every path, so the next job starts from NoEarlierRecording with a
    // free folder.
    m_aside.clear();
    m_hold.release();
}

void CLogObj::finishRefused()
{
    // Zeroes the result so jobResult() shows nothing written; each mode gets the finish signal its
    // GUI slot expects.
    m_result = RawLogImportResult();
    m_finishCode = 0;
    switch (m_jobMode) {
    case CsvJob:
    case CanTraceJob:
        emit finishedCSV(0, 0);
        return;
    case DerivedChannelsJob:
        emit finishedFunc(0);
        return;
    default:
        emit finished(false, false);
        return;
    }
}

void CLogObj::setColumnNames(const QStringList &words)
{
    m_columnWords = words;
    m_rawLog.setColumnWords(words);
}

void CLogObj::setLanguage(const QString &code)
{
    const QByteArray bytes = code.toLatin1();
    // The explicit size copies every byte of the Latin-1 conversion.
    m_language.assign(bytes.constData(), size_t(bytes.size()));
    m_rawLog.setLanguage(m_language);
}

void CLogObj::setImportLogOn(int on)
{
    m_importLogOn = on;
    m_rawLog.setImportLogOn(on != 0);
}

void CLogObj::setFinishPause(int mseconds)
{
    m_finishPause = mseconds;
}

void CLogObj::setBaseTime(double t)
{
    m_rawLog.setBaseTime(t);
}

void CLogObj::setSkipOverlaps(bool skip)
{
    m_rawLog.setSkipOverlaps(skip);
}

unsigned int CLogObj::fileSize(const QString &path)
{
    return unsigned(fileSize64(path));
}

qint64 CLogObj::fileSize64(const QString &path)
{
    // The queried path also becomes the current input.
    m_currentInput = path;
    return QFileInfo(path).size();
}

void CLogObj::run()
{
    runJob();
}

void CLogObj::pause(int mseconds)
{
    // Zero or negative pauses do nothing, which is how tests skip them.
    if (mseconds > 0)
        QThread::msleep(static_cast<unsigned long>(mseconds));
}

void CLogObj::runJob()
{
    // Every outcome accessor is reset here, so a reused object never reports the previous job's
    // outcome.
    m_recordingBusy = false;
    m_earlier = NoEarlierRecording;
    m_swapFailures.clear();
    m_swapError.clear();
    m_earlierInterrupted = false;
    m_asideError.clear();
    m_unplainFiles.clear();
    m_rawLogInTheWay.clear();
    m_rawLogPath.clear();
    m_rawLogError.clear();
    m_rawLogWhole = false;
    m_stoppedAtExit = false;
    m_stopNote.clear();
    m_onlyRawLogMissing = false;
    m_ranOutOfRoom = false;
    m_settledOnStart = recording::InterruptedChanges();
    // Only the import jobs take the hold; derived channels and unknown modes write straight into
    // the destination.
    switch (m_jobMode) {
    case RawLogJob:
    case MeasurementFilesJob:
    case CsvJob:
    case CanTraceJob:
        if (!openImportDestination()) {
            finishRefused();
            return;
        }
        break;
    default:
        m_output.setDestination(m_destination);
        break;
    }
    switch (m_jobMode) {
    case RawLogJob:
        importRawLog();
        return;
    case MeasurementFilesJob:
        importVmfFiles();
        return;
    case CsvJob:
        importCsv();
        return;
    case CanTraceJob:
        importAscTrace(m_inputPath);
        return;
    case DerivedChannelsJob:
        calculateFunctionChannels();
        return;
    // An unknown mode still announces a start and finishes with a read error, so the GUI's finish
    // slot runs.
    default:
        emit startingImport();
        m_result = RawLogImportResult();
        m_result.readError = true;
        emit finished(false, true);
        return;
    }
}

bool CLogObj::closeChannelWriters()
{
    return m_output.closeChannelWriters([this](int current, int maximum) { emit closeAll(current, maximum); });
}

int CLogObj::writeRecordDat()
{
    // Stored in the result, where settle's completeness test and markStoppedAtExit read it.
    m_result.resultCode = m_output.writeRecordDat(m_language,
                                                  [this](int current, int maximum) { emit saveReg(current, maximum); });
    return m_result.resultCode;
}

void CLogObj::beginJob(const QString &input)
{
    m_currentInput = input;
    emit startingImport();
}

void CLogObj::importRawLog()
{
    beginJob(m_inputPath);
    // Shows a full bar before reading starts; the progress callback then sends the running total.
    emit update(100, 100, 0, 0);

    m_rawLog.onProgress = [this](std::uint64_t total, int mseconds, int rate) {
        emit update(ulong(total), 100, mseconds, rate);
    };
    // The overlap answer arrives through setBaseTime/setSkipOverlaps while the job waits here.
    m_rawLog.onOverlap = [this](const QString &latest, const QString &next) { emit sendErrorMsg(latest, next); };
    m_rawLog.onReport = [this](const QString &text) { emit sendErrorTS(text); };
    m_rawLog.onCloseProgress = [this](int current, int maximum) { emit closeAll(current, maximum); };
    m_rawLog.onIndexProgress = [this](int current, int maximum) { emit saveReg(current, maximum); };

    m_result = m_rawLog.run(m_inputPath);
    // Only a run that was not aborted, had no read or write failure, returned code 0 and wrote at
    // least one sample replaces an earlier recording. Anything else drops the aside folder.
    settleImportDestination(!m_result.aborted && !m_result.writerFailed && !m_result.readError
                            && m_result.resultCode == 0 && m_result.samplesWritten > 0);

    // After a writer failure the wait is five pauses in all: 1000 ms gives 5000 ms before the
    // finish signal.
    if (m_result.writerFailed)
        pause(4 * m_finishPause);
    pause(m_finishPause);
    emit finished(m_result.writerFailed, m_result.readError);
}
