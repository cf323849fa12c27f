// Opening the recording: settling what was stopped half way, reading its
// index and finding its part files.
#include "plot/openrecording.h"

#include "platform/clock.h"
#include "recording/format/recordingformat.h"
#include "plot/graphicconfig.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/recorddata.h"
#include "recording/output/recordinghold.h"
#include "store/filestore.h"
#include "recording/ui/interruptednotes.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// How long an opener waits for another program that settles the folder,
// and how often it looks whether it is done.
constexpr int kRepairWaitMs = 60000;
constexpr int kRepairPollMs = 100;

// Until the loaders tell the part-file name form, it is taken from the
// folder: plain when the first channel's first part has the plain name.
bool hasUnitNamedParts(const RecordData &record)
{
    const std::vector<std::string> &sections = record.sectionNames();
    if (sections.empty())
        return record.namedChannelFiles();
    return !QFileInfo(recording::joinFolder(record.folder(), sections.front() + ".0_0")).isFile();
}

} // namespace

OpenRecording::Opening OpenRecording::open(const RecordingFolder &recording, const QString &language)
{
    // One open at a time: the caller waits for the running one to end.
    if (m_opening) {
        Opening busy;
        busy.errorKey = "Tk:Evrin-Viewer:RECORDING_BEING_REPAIRED";
        busy.detail = QDir::toNativeSeparators(recording.path());
        return busy;
    }
    m_opening = true;
    struct Opened
    {
        bool &flag;
        ~Opened() { flag = false; }
    } openingEnds{m_opening};
    Opening opening;
    const QString path = recording.path();
    recording::RecordingCheck check = recording::checkRecording(path);
    // Another job holds the folder: what it holds now may be half the
    // earlier recording and half the new one, also before it has left any
    // sign of its change (an inversion before its journal).
    if (check.busy) {
        platform::MonotonicClock &clock = platform::monotonicClock();
        const qint64 start = clock.milliseconds();
        for (;;) {
            const qint64 waited = clock.milliseconds() - start;
            if (waited >= kRepairWaitMs) {
                opening.errorKey = "Tk:Evrin-Viewer:RECORDING_BEING_REPAIRED";
                opening.detail = QDir::toNativeSeparators(path);
                return opening;
            }
            emit waitingForRepair(int(waited), kRepairWaitMs);
            clock.sleep(kRepairPollMs);
            check = recording::checkRecording(path);
            if (!check.busy)
                break;
        }
    }

    QStringList texts;
    const QString settled = recording::settledText(check.settled);
    if (!settled.isEmpty())
        texts << settled;
    // Leftovers are named once a session for what they are: reopening
    // (after a zoom reset, a derived channel) says nothing new.
    const QString left = recording::leftoversText(check.leftovers, path);
    if (!left.isEmpty() && m_leftoversNamed.value(path) != check.leftovers.names) {
        m_leftoversNamed.insert(path, check.leftovers.names);
        texts << left;
    }
    opening.notice = texts.join(QStringLiteral("\n\n"));

    // The view kept for the recording held is never written into one that
    // replaced it meanwhile, whatever this open comes to.
    if (m_storedView && isOpen() && !m_data->indexUnchanged() && m_storedView->matchesFolder(m_folder.path()))
        m_storedView.reset();
    auto data = std::make_unique<RecordData>();
    if (data->readRecordFile(recording.indexFile())) {
        // An index that is there but is no plain file is named with the reason.
        const bool there =
            store::standingOf(recording.indexFile()) != store::Standing::Missing;
        // A replacement that is not settled may hold the only copy of a
        // recording: no import into the folder is asked for.
        if (!there && recording::hasInterruptedSwap(path)) {
            opening.errorKey = "Tk:Evrin-Viewer:RECORDING_SWAP_UNSETTLED";
            opening.detail = QDir::toNativeSeparators(path);
            return opening;
        }
        // An interrupted import is named with its folder, the one to import into again.
        const bool interrupted = recording::holdsInterruptedRecording(path);
        opening.errorKey = interrupted ? "Tk:Evrin-Viewer:RECORDING_INTERRUPTED" : "Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_4";
        opening.detail = there ? data->recordFileError() : interrupted ? QDir::toNativeSeparators(path) : QString();
        return opening;
    }
    QHash<int, QString> namesBeforeTranslation;
    const QString recordLanguage = data->recordLanguage();
    if (!recordLanguage.isEmpty() && recordLanguage != language) {
        const int listed = data->parseChannels();
        const int sections = std::min(listed, int(data->sectionNames().size()));
        for (int s = 0; s < sections; ++s)
            namesBeforeTranslation.insert(data->channelNumber(s), data->channelName(s));
        data->changeRecordLanguage(language, recordLanguage);
    }
    // Only the channel sections that can be read count: random bytes list
    // lines, but no channel.
    const int listed = data->parseChannels();
    m_channelCount = std::min(listed, int(data->sectionNames().size()));
    data->setNamedChannelFiles(hasUnitNamedParts(*data));
    m_descriptionLines = data->recordLines();
    // Cut short by an import stopped as the program ended: said once a session.
    const QString cut = recording::importStopText(recording::importStopOf(m_descriptionLines));
    if (!cut.isEmpty() && !m_cutShortNamed.contains(path)) {
        m_cutShortNamed.insert(path);
        opening.notice += (opening.notice.isEmpty() ? QString() : QStringLiteral("\n\n")) + cut;
    }
    m_data = std::move(data);
    m_folder = recording;
    m_partFileIndex = std::make_unique<PartFileIndex>();
    m_partFilesFound.reset();
    m_namesBeforeTranslation = std::move(namesBeforeTranslation);
    m_partPrints.clear();
    m_replacedPending = false;
    // A recording opened (again) is told its dictionary's trouble anew.
    m_dictionaryProblemTold = false;
    readDictionary();
    // Part files beside an index that lists no channel: an import stopped
    // before its index was written.
    if (m_channelCount <= 0)
        opening.interruptedImport = recording::holdsInterruptedRecording(path);
    m_opening = false;
    emit opened();
    return opening;
}

void OpenRecording::close()
{
    if (!isOpen())
        return;
    // A view stored later must not go into a recording that replaced this one.
    if (m_storedView && !m_data->indexUnchanged() && m_storedView->matchesFolder(m_folder.path()))
        m_storedView.reset();
    m_folder = RecordingFolder();
    m_data = std::make_unique<RecordData>();
    m_descriptionLines.clear();
    m_channelCount = 0;
    m_partFileIndex = std::make_unique<PartFileIndex>();
    m_partFilesFound.reset();
    m_namesBeforeTranslation.clear();
    m_partPrints.clear();
    m_dictionary = PartFileDictionary();
    emit closed();
}
