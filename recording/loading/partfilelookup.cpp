/*
 * Reads a recording's part-file dictionary and picks a channel's part files out of it by name and
 * time. loadPartFileDictionary parses a dictionary file into entries and keeps the result in a
 * process-wide cache of at most eight files, guarded by one mutex and checked against the file's
 * size and modification time. readPartFileDictionary and lookupChannelPartFiles first find the
 * folder's "lib" file, then hand it to the loader. The selection functions work on parsed entries
 * only: channelFilesNamed fixes the channel's name form, then selectChannelPartFiles or
 * allChannelPartFiles match entries with isChannelPart and build folder + "/" + name paths.
 */
#include "recording/loading/partfilelookup.h"

#include "recording/format/partline.h"
#include "recording/format/recordingformat.h"
#include "store/filestore.h"
#include "store/storeentries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One cache slot: the size and modification time the file had when it was parsed, and the parsed
// entries, which are shared with every caller that gets them.
struct CachedDictionary
{
    qint64 size = -1;
    qint64 modifiedNs = -1;
    std::shared_ptr<const DictionaryEntries> entries;
};

// Held only for the lookup and for the insert, not while a file is parsed, so two threads loading
// the same changed file may both parse it; the later insert wins.
std::mutex g_cacheMutex;
std::map<QString, CachedDictionary> g_cache;
// When the cache is full and a new path arrives, the entry whose path sorts first in the map is
// dropped, not the one used longest ago.
const size_t kCacheSize = 8;

// Entries keep the dictionary's line order, which the time walk in selectChannelPartFiles depends
// on; lines that readDictLine rejects are dropped without an error.
std::shared_ptr<const DictionaryEntries> parseDictionary(const QByteArray &bytes)
{
    auto entries = std::make_shared<DictionaryEntries>();
    for (const std::string &line : recfolder::splitLines(bytes, false)) {
        recording::DictLine read;
        DictionaryEntry entry;
        // A channel that never got a sample names no part that holds samples.
        if (!recording::readDictLine(line.data(), line.data() + line.size(), &read, &entry.part) || read.noSamples)
            continue;
        entry.name = std::string(read.name);
        entry.time2 = read.time2;
        entry.time1 = read.time1;
        entries->push_back(std::move(entry));
    }
    return entries;
}

} // namespace

std::shared_ptr<const DictionaryEntries> loadPartFileDictionary(const QString &path, QString *error)
{
    // The file itself, a link not followed: the cache serves plain files only.
    QString why;
    const std::unique_ptr<QFile> file = store::openFile(path, store::Reach::OwnFile, &why);
    if (!file) {
        if (error)
            *error = why;
        return nullptr;
    }
    // The file as opened: the one read is the one the cache entry is for.
    struct stat st;
    if (::fstat(file->handle(), &st) != 0) {
        if (error)
            *error = path + QStringLiteral(": ") + qt_error_string(errno);
        return nullptr;
    }
    const qint64 size = qint64(st.st_size);
    // Nanoseconds since the epoch, e.g. 5 s and 250 ns give 5000000250; a rewrite with the same
    // size and the same timestamp is served from the cache.
    const qint64 modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    // Keyed by absolute path, so relative and absolute spellings of one file share a slot.
    const QString key = QFileInfo(path).absoluteFilePath();
    {
        std::lock_guard<std::mutex> lock(g_cacheMutex);
        auto it = g_cache.find(key);
        if (it != g_cache.end() && it->second.size == size && it->second.modifiedNs == modifiedNs)
            return it->second.entries;
    }
    // Parsed outside the lock, so a slow read does not hold up lookups of other files.
    auto entries = parseDictionary(file->readAll());

    std::lock_guard<std::mutex> lock(g_cacheMutex);
    if (g_cache.size() >= kCacheSize && g_cache.find(key) == g_cache.end())
        g_cache.erase(g_cache.begin());
    g_cache[key] = CachedDictionary{size, modifiedNs, entries};
    return entries;
}

PartFileDictionary readPartFileDictionary(const QString &folder)
{
    // An empty folder returns this as is: file, entries and error all empty.
    PartFileDictionary dictionary;
    // No folder: not the working directory's dictionary.
    if (folder.isEmpty())
        return dictionary;
    dictionary.file = findFileBySuffix(folder, QStringLiteral("lib"));
    if (!dictionary.file.isEmpty()) {
        dictionary.entries = loadPartFileDictionary(dictionary.file, &dictionary.error);
        return dictionary;
    }
    // A "Dict.lib" that is no plain file (a folder, a pipe) is named with
    // its reason, as the open's index names it, not as a missing one.
    const QString named = recording::joinFolder(folder, "Dict.lib");
    // Reached only when findFileBySuffix found nothing. The open is tried just for its error text;
    // if it succeeds, the descriptor is closed and the result stays as for a missing file.
    if (store::standingOf(named).notPlain()) {
        const int fd = store::openForReading(named, store::Reach::OwnFile, &dictionary.error);
        if (fd >= 0)
            ::close(fd);
        else
            dictionary.file = named;
    }
    return dictionary;
}

QString findFileBySuffix(const QString &folder, const QString &suffix)
{
    // A recording holds thousands of part files: only the names that can
    // match are looked at more closely (a wildcard in the suffix lists all).
    // The names alone sort the candidates out; only those are looked at.
    const QDir dir(folder);
    for (const QString &name : store::entryNames(folder.isEmpty() ? QStringLiteral(".") : folder)) {
        // The complete suffix after the first dot is compared case-sensitively: "Dict.lib" gives
        // "lib" and matches, while "a.b.lib" gives "b.lib" and does not.
        const int dot = name.indexOf(QLatin1Char('.'));
        if (dot < 0 || name.midRef(dot + 1) != suffix)
            continue;
        const QFileInfo info(dir, name);
        // A matching name that is a folder or another non-file is passed over, and the search goes
        // on.
        if (store::isFileOrLinkToFile(info.filePath()))
            return info.absoluteFilePath();
    }
    return QString();
}

namespace {

// The unit counts only for unit-named parts; unnamed parts match on channel and level alone.
bool isChannelPart(const DictionaryEntry &e, int channel, const std::string &unit, bool named)
{
    return e.part.channel == channel && e.part.level == 0 && e.part.named == named && (!named || e.part.unit == unit);
}

} // namespace

bool channelFilesNamed(const DictionaryEntries &entries, int channel, const std::string &unit, bool preferNamed)
{
    bool other = false;
    for (const DictionaryEntry &e : entries) {
        if (isChannelPart(e, channel, unit, preferNamed))
            return preferNamed;
        other = other || isChannelPart(e, channel, unit, !preferNamed);
    }
    // Example with preferNamed true: a named match returns true at once; if only unnamed parts of
    // the channel exist the result is false; with no parts at all it is true.
    return other ? !preferNamed : preferNamed;
}

QStringList selectChannelPartFiles(const DictionaryEntries &entries, const QString &folder, int channel,
                                   const std::string &unit, bool named, double start, double end,
                                   bool useTime1)
{
    QStringList result;
    const DictionaryEntry *candidate = nullptr;
    auto pathOf = [&folder](const DictionaryEntry &e) {
        return folder + "/" + QString::fromLatin1(e.name.data(), int(e.name.size()));
    };
    // From here on, named is the channel's own form, not the caller's wish.
    named = channelFilesNamed(entries, channel, unit, named);
    for (const DictionaryEntry &e : entries) {
        if (!isChannelPart(e, channel, unit, named))
            continue;
        const double time = useTime1 ? e.time1 : e.time2;
        // Walks the entries in dictionary order, assuming ascending times. With times 0, 10, 20,
        // 30, start 15 and end 25: 0 and 10 only move the candidate, 20 emits 10, and 30 emits 20
        // and itself and returns, giving the parts at 10, 20 and 30.
        if (!candidate || time <= start) {
            candidate = &e;
            continue;
        }
        result << pathOf(*candidate);
        candidate = &e;
        if (time > end) {
            result << pathOf(e);
            return result;
        }
    }
    // No part after the window was seen, so the last candidate closes the list; with no matching
    // entry the list stays empty.
    if (candidate)
        result << pathOf(*candidate);
    return result;
}

QStringList allChannelPartFiles(const DictionaryEntries &entries, const QString &folder, int channel,
                                const std::string &unit, bool named)
{
    // The map keys give ascending part-number order, whatever order the dictionary lists the parts
    // in.
    std::map<int, const DictionaryEntry *> byPart;
    named = channelFilesNamed(entries, channel, unit, named);
    for (const DictionaryEntry &e : entries) {
        if (!isChannelPart(e, channel, unit, named))
            continue;
        byPart[e.part.part] = &e; // a part listed again: its last line
    }
    QStringList result;
    for (const auto &p : byPart)
        result << folder + "/" + QString::fromLatin1(p.second->name.data(), int(p.second->name.size()));
    return result;
}

PartFileLookup lookupChannelPartFiles(const QString &folder, int channel, const std::string &unit, bool named,
                                      double start, double end, bool useTime1)
{
    PartFileLookup lookup;
    // There is no "Dict.lib" fallback here: a folder without a "lib" file only sets noDictionary,
    // and an unreadable one leaves files empty and error set.
    const QString dictionary = findFileBySuffix(folder, QStringLiteral("lib"));
    if (dictionary.isEmpty()) {
        lookup.noDictionary = true;
        return lookup;
    }
    const auto entries = loadPartFileDictionary(dictionary, &lookup.error);
    if (entries)
        lookup.files = selectChannelPartFiles(*entries, folder, channel, unit, named, start, end, useTime1);
    return lookup;
}
