#include "plot/openrecording.h"

#include "core/translation.h"
#include "plot/changepolarityinfileshandler.h"
#include "platform/recordinglock.h"
#include "plot/graphicconfig.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/partfilelookup.h"
#include "recording/loading/recorddata.h"
#include "recording/output/deletefileshandler.h"
#include "recording/output/indexcommit.h"
#include "store/filestore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

OpenRecording::OpenRecording(RunningWorkers *workers, QObject *parent)
    : QObject(parent)
    , m_workers(workers)
    , m_data(new RecordData)
    , m_partFileIndex(new PartFileIndex)
{
}

QString OpenRecording::name() const
{
    return isOpen() ? m_folder.name() : tk("Tk:Evrin-Viewer:MENU_FILE_OFFLINE");
}

bool OpenRecording::unchanged()
{
    // The index is being replaced: nothing is read of either recording.
    if (m_opening)
        return false;
    if (!isOpen() || m_data->indexUnchanged() || (!m_replacedPending && ownCommit()))
        return !m_replacedPending;
    if (!m_replacedPending && (m_additionPending || onlyAdded(nullptr))) {
        // Not inside the caller: it may hold the index's tables.
        if (!m_additionPending)
            QTimer::singleShot(0, this, [this] { takeAddition(); });
        m_additionPending = true;
        return true;
    }
    if (!m_replacedPending) {
        m_replacedPending = true;
        readDictionary();
        // Not inside the caller: a zoom or a reload is half way through.
        QTimer::singleShot(0, this, [this] {
            // The stored view belongs to a recording that is not there any more.
            if (m_storedView && m_storedView->matchesFolder(m_folder.path()))
                m_storedView.reset();
            // Pending until the view has shown the recording as it is now
            // (its open clears it): every read meanwhile is refused.
            emit replacedElsewhere();
            m_replacedPending = false;
        });
    }
    return false;
}

bool OpenRecording::ownCommit()
{
    const std::pair<recording::IndexCommit *, const RecordingFolder *> jobs[] = {
        {m_deletionCommit.get(), &m_deletionRecording},
        {m_inversionCommit.get(), &m_inversionRecording},
        {m_additionCommit.get(), &m_additionRecording}};
    for (const auto &[commit, worked] : jobs) {
        if (!commit || worked->path() != m_folder.path())
            continue;
        store::FileIdentity left;
        const recording::IndexCommit::State state = commit->state(&left);
        // Under way: what stands there is the job's, and the channels read
        // are not the ones it changes.
        if (state == recording::IndexCommit::State::Committing)
            return true;
        if (state == recording::IndexCommit::State::Committed
            && store::identityOf(m_folder.indexFile()) == left) {
            // Only the identity here: the caller may hold the dictionary's
            // tables; the job's end reads the recording anew.
            m_data->acceptIndexChange();
            return true;
        }
    }
    return false;
}

bool OpenRecording::onlyAdded(std::optional<RecordData::Addition> *addition) const
{
    std::optional<RecordData::Addition> read = m_data->readAddition();
    if (!read)
        return false;
    // The dictionary read after the index: it holds the entries of every
    // channel that index lists (they are written first).
    if (m_dictionary.file.isEmpty() || m_dictionarySize < 0 || !partsAsRead())
        return false;
    const std::unique_ptr<QFile> file = store::openFile(m_dictionary.file, store::Reach::OwnFile);
    if (!file || file->size() < m_dictionarySize)
        return false;
    const QByteArray before = file->read(m_dictionarySize);
    if (before.size() != m_dictionarySize
        || QCryptographicHash::hash(before, QCryptographicHash::Sha1) != m_dictionaryHash)
        return false;
    if (addition)
        *addition = std::move(read);
    return true;
}

void OpenRecording::takeAddition()
{
    m_additionPending = false;
    std::optional<RecordData::Addition> addition;
    if (!isOpen() || m_replacedPending || m_opening || !onlyAdded(&addition)) {
        // Rewritten meanwhile: told as any change is.
        unchanged();
        return;
    }
    m_data->takeAddition(std::move(*addition));
    const int listed = m_data->parseChannels();
    m_channelCount = std::min(listed, int(m_data->sectionNames().size()));
    m_descriptionLines = m_data->recordLines();
    readDictionary();
    // The new channels' parts; the index held stays when it cannot be built.
    PartFileIndex parts;
    if (parts.build(m_folder.path()) == PartFileIndex::BuildResult::FromDictionary)
        *m_partFileIndex = std::move(parts);
    emit channelsAddedElsewhere();
}

void OpenRecording::acceptChange()
{
    m_partPrints.clear();
    m_data->acceptIndexChange();
    readDictionary();
}

OpenRecording::~OpenRecording()
{
    // Jobs whose finish never arrived (the window closed first): their
    // threads have ended, the objects are still ours.
    delete m_deletion;
    delete m_inversion;
}

bool OpenRecording::namedChannelFiles() const
{
    return m_data->namedChannelFiles();
}

bool OpenRecording::namedFilesOf(int channel) const
{
    // The form a load found, else the recording's; the dictionary has the
    // last word for a channel it lists in the other form only.
    const bool preferred = m_data->namedFilesOf(channel);
    const int section = m_data->sectionOfChannel(channel);
    if (section < 0 || !m_dictionary.entries)
        return preferred;
    return channelFilesNamed(*m_dictionary.entries, channel, m_data->units().at(size_t(section)), preferred);
}

lod::CurveLoad OpenRecording::loadWindow(const lod::WindowRequest &request)
{
    if (!unchanged())
        return refusedLoad(request.level);
    lod::CurveLoad load = m_data->loadWindow(request);
    notePartsRead(request.channel);
    return load;
}

lod::CurveLoad OpenRecording::loadChannelLevel(int channel, int slot, bool invert)
{
    if (!unchanged())
        return refusedLoad(m_data->overviewLevel(channel));
    lod::CurveLoad load = m_data->loadChannelLevel(channel, slot, invert);
    notePartsRead(channel);
    return load;
}

lod::CurveLoad OpenRecording::loadForScaleChange(int channel, int slot, bool invert)
{
    if (!unchanged())
        return refusedLoad(m_data->overviewLevel(channel));
    lod::CurveLoad load = m_data->loadForScaleChange(channel, slot, invert);
    notePartsRead(channel);
    return load;
}

lod::CurveLoad OpenRecording::reloadForGoBack(int channel, bool xInSeconds, int slot, bool invert)
{
    if (!unchanged())
        return refusedLoad(m_data->overviewLevel(channel));
    lod::CurveLoad load = m_data->reloadForGoBack(channel, xInSeconds, slot, invert);
    notePartsRead(channel);
    return load;
}

lod::CurveLoad OpenRecording::refusedLoad(int level)
{
    // Nothing of a changed recording: the curve keeps what it shows until
    // the view shows the recording as it is now.
    lod::CurveLoad load;
    load.result = lod::LoadResult::NothingLoaded;
    load.level = level;
    return load;
}

std::shared_ptr<recording::IndexCommit> OpenRecording::addingChannels()
{
    m_additionRecording = m_folder;
    m_additionCommit = std::make_shared<recording::IndexCommit>();
    return m_additionCommit;
}

void OpenRecording::commitAddedChannels(const RecordingFolder &recording, bool written,
                                        const std::vector<int> &numbers)
{
    if (!written) {
        m_additionCommit.reset();
        if (m_storedView)
            m_storedView->commitAddedChannels(false);
        return;
    }
    if (!m_folder.isEmpty() && recording.path() == m_folder.path())
        acceptChange();
    // The index was read anew just above: from here on a change is someone else's.
    m_additionCommit.reset();
    if (m_storedView) {
        m_storedView->renumberAddedChannels(numbers);
        m_storedView->commitAddedChannels(true);
    }
    if (isOpen() && !recording.isEmpty())
        emit channelsAdded(recording);
}

QString OpenRecording::fileBySuffix(const QString &suffix) const
{
    const QString folder = m_folder.path();
    // No open recording: not the working directory's files.
    if (folder.isEmpty())
        return QString();
    return findFileBySuffix(folder, suffix);
}
