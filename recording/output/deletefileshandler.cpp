#include "recording/output/deletefileshandler.h"

#include "store/filestore.h"
#include "recording/format/foldernames.h"
#include "recording/format/recordingformat.h"
#include "recording/output/indexcommit.h"
#include "recording/output/recordinghold.h"
#include "recording/output/wholefile.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>

namespace {

std::string latin1(const QString &text)
{
    const QByteArray b = text.toLatin1();
    return std::string(b.constData(), size_t(b.size()));
}

QByteArray joinLines(const std::vector<std::string> &lines, const std::vector<bool> &removed)
{
    QByteArray out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (removed[i])
            continue;
        out.append(lines[i].data(), int(lines[i].size()));
        out.append('\n');
    }
    return out;
}

// The part-file name's base: up to the last ".", as units may hold ".".
std::string partBaseName(const std::string &name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// "CHANNEL_<n>" of a unit-named stem; the unit may itself hold "_".
QString sectionOfNamedStem(const QString &stem)
{
    const QString prefix = QStringLiteral("CHANNEL_");
    if (stem.startsWith(prefix)) {
        int end = prefix.size();
        while (end < stem.size() && stem.at(end).isDigit() && stem.at(end).unicode() < 128)
            ++end;
        if (end > prefix.size() && end < stem.size() && stem.at(end) == QLatin1Char('_'))
            return stem.left(end);
    }
    return stem.left(stem.lastIndexOf('_'));
}

} // namespace

QByteArray recordDatWithout(const QByteArray &recordDat, const std::vector<ChannelToDelete> &channels)
{
    const std::vector<std::string> lines = recfolder::splitLines(recordDat, false);
    std::vector<bool> removed(lines.size(), false);
    for (const ChannelToDelete &channel : channels) {
        const std::string header = "[" + latin1(channel.sectionName) + "]";
        const std::string entry = "CH" + latin1(channel.numberText) + "=" + latin1(channel.sectionName);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string line = recfolder::stripControls(lines[i]);
            if (line == entry) {
                removed[i] = true;
            } else if (line == header) {
                // The empty line before the section, the header and its keys.
                if (i > 0 && recfolder::stripControls(lines[i - 1]).empty())
                    removed[i - 1] = true;
                removed[i] = true;
                for (size_t j = i + 1; j < lines.size(); ++j) {
                    const std::string key = recfolder::stripControls(lines[j]);
                    if (key.empty() || key[0] == '[')
                        break;
                    removed[j] = true;
                }
            }
        }
    }
    return joinLines(lines, removed);
}

QByteArray dictLibWithout(const QByteArray &dictLib, const std::vector<ChannelToDelete> &channels)
{
    const std::vector<std::string> lines = recfolder::splitLines(dictLib, false);
    std::vector<bool> removed(lines.size(), false);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string base = partBaseName(lines[i].substr(0, lines[i].find('\t')));
        for (const ChannelToDelete &channel : channels) {
            if (base == latin1(channel.fileStem))
                removed[i] = true;
        }
    }
    return joinLines(lines, removed);
}

ChannelDeletionResult deleteChannelFiles(const QString &folder, const QStringList &folderFiles,
                                         const std::vector<ChannelToDelete> &channels,
                                         const DeletionProgress &progress, recording::IndexCommit *commit)
{
    ChannelDeletionResult result;
    // Taking the folder also removes what stopped jobs left there.
    recording::RecordingHold hold;
    if (hold.take(folder) == recording::RecordingHold::Busy) {
        result.error = DeleteFilesHandler::BusyError;
        return result;
    }
    if (hold.unsettled()) {
        result.error = DeleteFilesHandler::UnsettledError;
        return result;
    }
    // Nothing is rewritten through a link that may lead out of the folder.
    const QStringList unplain = recording::unplainRecordingFiles(folder);
    if (!unplain.isEmpty()) {
        result.error = DeleteFilesHandler::NotPlainError;
        result.leftoverFiles = unplain;
        return result;
    }
    const QString recordPath = folder + "/Record.dat";
    const QString dictPath = folder + "/Dict.lib";

    progress(50, 100, 2);
    QByteArray recordDat;
    if (!recording::readWholeFile(recordPath, &recordDat)) {
        result.error = DeleteFilesHandler::RecordDatError;
        return result;
    }
    QByteArray dictLib;
    if (!recording::readWholeFile(dictPath, &dictLib)) {
        result.error = DeleteFilesHandler::DictLibError;
        return result;
    }
    // Once the index is in place the deletion is made: a disk error after it
    // (a sync) is said as such, and the deletion goes on.
    auto noteDiskError = [&result](const store::Change &change) {
        if (change.outcome == store::Change::MadeNotDurable && result.diskError.isEmpty())
            result.diskError = change.error;
    };
    // The window that shows the recording takes both files for this job's
    // own once the dictionary followed the index.
    if (commit)
        commit->begin();
    const store::Change index = store::replaceWhole(recordPath, recordDatWithout(recordDat, channels));
    if (!index.made()) {
        if (commit)
            commit->abandoned();
        result.error = DeleteFilesHandler::RecordDatError;
        return result;
    }
    noteDiskError(index);
    result.indexChanged = true;
    progress(100, 100, 0);

    progress(75, 100, 3);
    const store::Change dictionary = store::replaceWhole(dictPath, dictLibWithout(dictLib, channels));
    if (commit)
        commit->committed(recordPath);
    if (!dictionary.made()) {
        result.error = DeleteFilesHandler::DictLibError;
        return result;
    }
    noteDiskError(dictionary);
    progress(100, 100, 3);

    progress(25, 100, 0);
    for (const ChannelToDelete &channel : channels) {
        const std::string stem = latin1(channel.fileStem);
        for (const QString &name : folderFiles) {
            recfolder::PartFileName part;
            std::string text;
            if (!recording::recordingName(name, &text) || !recfolder::parsePartFileName(text, &part) || part.stem != stem)
                continue;
            const QString path = folder + "/" + name;
            // Keep going: the index no longer names these files, so the
            // recording opens either way; what stays behind is reported.
            if (!store::removeEntry(path))
                result.leftoverFiles << name;
        }
    }
    // The removals on the disk too: a power cut must not bring back files
    // the index no longer names, to be taken for a stopped job's.
    QString unsynced;
    if (!store::syncFolder(folder, &unsynced) && result.diskError.isEmpty())
        result.diskError = unsynced;
    if (!result.leftoverFiles.isEmpty())
        result.error = DeleteFilesHandler::RemoveError;
    else if (!result.diskError.isEmpty())
        result.error = DeleteFilesHandler::DiskError;
    progress(100, 100, 0);
    return result;
}

DeleteFilesHandler::DeleteFilesHandler(const QString &folder)
    : m_folder(folder)
    , m_dir(folder)
{
    m_folderFiles = m_dir.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
}

DeleteFilesHandler::~DeleteFilesHandler()
{
    requestAbort();
    wait();
}

void DeleteFilesHandler::addFile(const QString &fileStem, const QString &channelNumberText, bool namedFiles)
{
    m_fileStems << fileStem;
    m_channelNumberTexts << channelNumberText;
    m_sectionNames << (namedFiles ? sectionOfNamedStem(fileStem) : fileStem);
}

void DeleteFilesHandler::run()
{
    emit startDeleting();
    emit updateDeleteProgress(100, 100, 0);
    std::vector<ChannelToDelete> channels;
    for (int i = 0; i < m_fileStems.size(); ++i)
        channels.push_back({m_fileStems[i], m_sectionNames[i], m_channelNumberTexts[i]});
    const ChannelDeletionResult result = deleteChannelFiles(
        m_folder, m_folderFiles, channels,
        [this](int value, int maximum, int phase) { emit updateDeleteProgress(value, maximum, phase); },
        m_commit.get());
    m_leftoverFiles = result.error == DiskError ? QStringList(result.diskError) : result.leftoverFiles;
    m_indexChanged = result.indexChanged;
    m_error = result.error;
    // Sleep in slices so a closing window need not wait for the whole pause.
    QElapsedTimer paused;
    paused.start();
    for (qint64 left = m_finishPauseMs; left > 0 && !m_abortRequested; left = m_finishPauseMs - paused.elapsed())
        QThread::msleep(unsigned(qMin<qint64>(left, 20)));
    emit finishDeleting(m_error);
}
