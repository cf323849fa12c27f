#include "recording/output/recordinghold.h"

#include "platform/latin1file.h"
#include "recording/format/foldernames.h"
#include "recording/output/wholefile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <set>

namespace recording {

namespace {

std::string latin1(const QString &text)
{
    const QByteArray b = text.toLatin1();
    return std::string(b.constData(), size_t(b.size()));
}

QStringList partFileNames(const QString &folder)
{
    QStringList out;
    recfolder::PartFileName part;
    for (const QString &name :
         QDir(folder).entryList({QStringLiteral("CHANNEL_*")}, QDir::Files | QDir::Hidden, QDir::Name)) {
        if (recfolder::parsePartFileName(latin1(name), &part))
            out.append(name);
    }
    return out;
}

int channelOf(const QString &partName)
{
    recfolder::PartFileName part;
    return recfolder::parsePartFileName(latin1(partName), &part) ? part.channel : -1;
}

} // namespace

QStringList orphanPartFiles(const QString &folder)
{
    QByteArray record, dict;
    if (!readWholeFile(QDir(folder).filePath(QStringLiteral("Record.dat")), &record))
        return {};
    readWholeFile(QDir(folder).filePath(QStringLiteral("Dict.lib")), &dict);
    return orphanPartFiles(folder, record, dict);
}

QStringList orphanPartFiles(const QString &folder, const QByteArray &record, const QByteArray &dict)
{
    // Every channel the index names: "CH<n>=" keys, "CHANNEL_<n>" values and
    // section headers (a folder may hold several imports).
    std::set<int> listed;
    static const QRegularExpression named(QStringLiteral("CHANNEL_([0-9]{1,9})|^CH([0-9]{1,9})="),
                                          QRegularExpression::MultilineOption);
    auto it = named.globalMatch(QString::fromLatin1(record));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        listed.insert((m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toInt());
    }
    for (const std::string &line : recfolder::splitLines(dict, false)) {
        const int channel = channelOf(QString::fromLatin1(line.substr(0, line.find('\t')).c_str()));
        if (channel >= 0)
            listed.insert(channel);
    }
    QStringList orphans;
    for (const QString &name : partFileNames(folder)) {
        if (listed.count(channelOf(name)) == 0)
            orphans.append(name);
    }
    return orphans;
}

bool holdsInterruptedRecording(const QString &folder)
{
    const QDir dir(folder);
    for (const char *index : {"Record.dat", "RECORD.REG"}) {
        if (!dir.entryList({QLatin1String(index)}, QDir::Files | QDir::Hidden).isEmpty())
            return false;
    }
    return QFile::exists(dir.filePath(QStringLiteral("Dict.lib"))) || !partFileNames(folder).isEmpty();
}

RecordingHold::Result RecordingHold::take(const QString &folder, bool cleanOrphans)
{
    switch (m_lock.tryLock(platform::toLatin1Name(folder))) {
    case platform::RecordingLock::Busy:
        return Busy;
    case platform::RecordingLock::NoFolder:
        return NoFolder;
    case platform::RecordingLock::Locked:
        break;
    }
    if (cleanOrphans)
        removeOrphanPartFiles(folder, orphanPartFiles(folder));
    return Held;
}

void removeOrphanPartFiles(const QString &folder, const QStringList &orphans)
{
    const QDir dir(folder);
    for (const QString &name : orphans)
        QFile::remove(dir.filePath(name));
}

} // namespace recording
