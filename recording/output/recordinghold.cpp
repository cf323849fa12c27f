#include "recording/output/recordinghold.h"

#include "recording/format/foldernames.h"
#include "recording/format/recordingformat.h"
#include "recording/output/wholefile.h"
#include "store/exportset.h"
#include "store/filestore.h"
#include "store/storeentries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <set>

namespace recording {

namespace {

bool parsePartName(const QString &name, recfolder::PartFileName *part)
{
    std::string text;
    return recordingName(name, &text) && recfolder::parsePartFileName(text, part);
}

QStringList partFileNames(const QString &folder)
{
    QStringList out;
    recfolder::PartFileName part;
    for (const QString &name :
         QDir(folder).entryList({QStringLiteral("CHANNEL_*")}, QDir::Files | QDir::Hidden, QDir::Name)) {
        if (parsePartName(name, &part))
            out.append(name);
    }
    return out;
}

int channelOf(const QString &partName)
{
    recfolder::PartFileName part;
    return parsePartName(partName, &part) ? part.channel : -1;
}

} // namespace

QStringList orphanPartFiles(const QString &folder)
{
    QByteArray record;
    if (!readWholeFile(QDir(folder).filePath(QStringLiteral("Record.dat")), &record))
        return {};
    return orphanPartFiles(folder, record);
}

namespace {

// Every channel the index names: "CH<n>=" keys, "CHANNEL_<n>" values and
// section headers (a folder may hold several imports).
std::set<int> listedChannels(const QByteArray &record)
{
    std::set<int> listed;
    static const QRegularExpression named(QStringLiteral("CHANNEL_([0-9]{1,9})|^CH([0-9]{1,9})="),
                                          QRegularExpression::MultilineOption);
    auto it = named.globalMatch(QString::fromLatin1(record));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        listed.insert((m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toInt());
    }
    return listed;
}

bool isOwnName(const QString &name)
{
    return store::isRewrittenFileName(name);
}

} // namespace

QStringList orphanPartFiles(const QString &folder, const QByteArray &record)
{
    const std::set<int> listed = listedChannels(record);
    // An index that lists no channel was never written whole: the part files
    // beside it are an interrupted import's, not a stopped job's leftovers.
    if (listed.empty())
        return {};
    // By name first: only the part files of channels the index does not list
    // are looked at, never each file of the recording.
    const QDir dir(folder);
    QStringList orphans;
    for (const QString &name : store::entryNames(folder)) {
        const int channel = channelOf(name);
        if (channel >= 0 && listed.count(channel) == 0 && store::isFileOrLinkToFile(dir.filePath(name)))
            orphans.append(name);
    }
    return orphans;
}

bool holdsInterruptedRecording(const QString &folder)
{
    if (hasRecordingIndex(folder)) {
        // An index that lists no channel beside part files: an import stopped
        // before its index was written (older versions made it empty first).
        QByteArray record;
        return readWholeFile(QDir(folder).filePath(QStringLiteral("Record.dat")), &record)
            && listedChannels(record).empty() && !partFileNames(folder).isEmpty();
    }
    return QFile::exists(QDir(folder).filePath(QStringLiteral("Dict.lib"))) || !partFileNames(folder).isEmpty()
        || hasInterruptedSwap(folder);
}

QStringList unplainRecordingFiles(const QString &folder)
{
    QStringList found;
    const QDir dir(folder);
    for (const QString &name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!isOwnName(name))
            continue;
        const store::Standing kind = store::standingOf(dir.filePath(name));
        if (kind == store::Standing::Link || kind == store::Standing::Other)
            found.append(name);
    }
    return found;
}

RecordingHold::Result RecordingHold::take(const QString &folder, bool cleanOrphans)
{
    m_settled = InterruptedChanges();
    m_unsettled = false;
    switch (m_lock.tryLock(folder)) {
    case platform::RecordingLock::Busy:
        return Busy;
    case platform::RecordingLock::NoFolder:
        return NoFolder;
    case platform::RecordingLock::Locked:
        break;
    }
    m_settled.replacement = settleInterruptedSwaps(folder);
    m_settled.polarity = polarity::settleInterrupted(folder);
    store::ExportSet::settleFolder(folder);
    // A settled replacement whose hidden folder could not be removed yet
    // (leftOver) holds nothing of the recording in place: no refusal.
    m_unsettled = m_settled.replacement.result == SwapSettlement::Stuck
               || m_settled.polarity.what == polarity::Settled::CouldNotFinish
               || (hasUnsettledChange(folder) && !m_settled.replacement.leftOver);
    // Nothing is removed beside a change that could not be settled.
    if (m_unsettled)
        return Held;
    Leftovers leftovers = findLeftovers(folder);
    if (!cleanOrphans) {
        Leftovers own;
        for (const QString &name : leftovers.names) {
            if (channelOf(name) < 0)
                own.names.append(name);
        }
        leftovers = own;
    }
    removeLeftovers(folder, leftovers);
    return Held;
}

bool removeOrphanPartFiles(const QString &folder, const QStringList &orphans)
{
    const QDir dir(folder);
    bool ok = true;
    for (const QString &name : orphans)
        ok = store::removeEntry(dir.filePath(name)) && ok;
    // Gone for good before the dictionary lines that name them go.
    if (!orphans.isEmpty())
        ok = store::syncFolder(folder) && ok;
    // The dictionary lines of channels the index does not list: a derived
    // job stopped between its dictionary and its index.
    QByteArray record, dict;
    if (!readWholeFile(dir.filePath(QStringLiteral("Record.dat")), &record)
        || !readWholeFile(dir.filePath(QStringLiteral("Dict.lib")), &dict))
        return ok;
    const std::set<int> listed = listedChannels(record);
    // Without a channel listed the dictionary is an interrupted import's: kept whole.
    if (listed.empty())
        return ok;
    QByteArray kept;
    bool dropped = false;
    for (const std::string &line : recfolder::splitLines(dict, true)) {
        const int channel = channelOf(QString::fromLatin1(line.substr(0, line.find('\t')).c_str()));
        if (channel >= 0 && listed.count(channel) == 0) {
            dropped = true;
            continue;
        }
        kept.append(line.data(), int(line.size()));
    }
    if (dropped)
        ok = replaceWholeFile(dir.filePath(QStringLiteral("Dict.lib")), kept) && ok;
    return ok;
}

RecordingCheck checkRecording(const QString &folder)
{
    RecordingCheck check;
    platform::RecordingLock lock;
    switch (lock.tryLock(folder)) {
    case platform::RecordingLock::Busy:
        check.busy = true;
        return check;
    case platform::RecordingLock::NoFolder:
        return check;
    case platform::RecordingLock::Locked:
        break;
    }
    check.settled.replacement = settleInterruptedSwaps(folder);
    check.settled.polarity = polarity::settleInterrupted(folder);
    store::ExportSet::settleFolder(folder);
    check.leftovers = findLeftovers(folder);
    return check;
}

bool hasUnsettledChange(const QString &folder)
{
    if (hasInterruptedSwap(folder))
        return true;
    return store::standingOf(QDir(folder).filePath(store::polarityJournalName())) != store::Standing::Missing;
}

} // namespace recording
