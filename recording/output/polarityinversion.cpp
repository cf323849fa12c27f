#include "recording/output/polarityinversion.h"

#include "core/translation.h"

#include "recording/format/foldernames.h"
#include "recording/format/partline.h"
#include "recording/format/recordingformat.h"
#include "recording/output/indexcommit.h"
#include "recording/output/recordinghold.h"
#include "store/filestore.h"
#include "store/storeentries.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

namespace polarity {

namespace {

// The side files have hidden names of the program's own (the store's list):
// a user's file of any other name is never taken for one.
constexpr store::OwnName kNewSide = store::OwnName::PolarityNew;
constexpr store::OwnName kOldSide = store::OwnName::PolarityOld;
const char kJournalHeader[] = "EVRIN POLARITY 1";
const char kMarkInverted[] = "DONE INVERTED";
const char kMarkRestored[] = "DONE RESTORED";
// A journal lists file names: anything near this size is not one of ours.
const size_t kJournalLimit = size_t(1) << 22;

using EntryKind = store::Standing;

QString withSlash(const QString &folder)
{
    return !folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) ? folder + QLatin1Char('/') : folder;
}

// The folder part of a path, with its "/"; empty for a bare name.
QString folderOf(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The file's name in the recording's own text; empty when it cannot be one
// of the recording's names.
std::string nameOf(const QString &path)
{
    std::string name;
    return recording::recordingName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), &name) ? name : std::string();
}

// A file of the folder `base` (with its "/") by its name in the recording's text.
QString at(const QString &base, const std::string &name)
{
    return base + QString::fromLatin1(name.data(), int(name.size()));
}

// The journal of the folder `base` (with its "/").
QString journalAt(const QString &base)
{
    return base + store::polarityJournalName();
}

QString describe(const QString &path, const QString &reason)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
}

QString describeErrno(const QString &path, int why)
{
    return describe(path, qt_error_string(why));
}

EntryKind kindOf(const QString &path)
{
    return store::standingOf(path);
}

// A part-file name that stays inside its folder. Names from the journal pass
// here before anything is done with them.
bool isOwnPartName(const std::string &name)
{
    if (name.empty() || name.size() > 255 || name.find('/') != std::string::npos
        || name.find('\\') != std::string::npos || name.find("..") != std::string::npos)
        return false;
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    return recfolder::parsePartFileName(name, nullptr);
}

// The part name a side file of `which` stands for, empty for any other name.
std::string sideBase(const std::string &name, store::OwnName which)
{
    const std::string part = store::partOfPolaritySide(QString::fromLatin1(name.data(), int(name.size())), which)
                                 .toLatin1()
                                 .toStdString();
    return isOwnPartName(part) ? part : std::string();
}

// The side file of `which` beside the part file at path.
QString side(const QString &path, store::OwnName which)
{
    return folderOf(path) + store::polaritySideName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), which);
}

struct Entry
{
    std::string name; // Latin-1
    EntryKind kind;
};

// The folder's entries by name, links not followed. Names that are not
// Latin-1 are none of ours and are left out, and so are those lookAt refuses:
// only the names it takes are looked at.
std::vector<Entry> listFolder(const QString &folder,
                              const std::function<bool(const std::string &)> &lookAt = nullptr)
{
    std::vector<Entry> entries;
    for (const QString &entryName : store::entryNames(folder)) {
        std::string name;
        if (!recording::recordingName(entryName, &name) || (lookAt && !lookAt(name)))
            continue;
        const EntryKind kind = kindOf(at(folder, name));
        if (kind == EntryKind::Missing)
            continue; // gone meanwhile
        entries.push_back({name, kind});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return entries;
}

// The whole of a plain file (never through a link, never blocking on a FIFO);
// false when it is not one, cannot be read or holds more than `limit` bytes.
bool readPlain(const QString &path, std::string &bytes, QString &error, size_t limit = size_t(-1))
{
    bytes.clear();
    const int fd = store::openForReading(path, store::Reach::OwnFile, &error);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && size_t(st.st_size) <= limit)
        bytes.resize(size_t(st.st_size));
    size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > limit) {
                error = describe(path, QStringLiteral("is too large"));
                ::close(fd);
                return false;
            }
            bytes.resize(bytes.size() + 65536); // the file may have grown
        }
        const ssize_t n = ::read(fd, &bytes[done], bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = describeErrno(path, errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    bytes.resize(done);
    ::close(fd);
    return done <= limit;
}

// A new file holding bytes, synced. A stale entry of that name is removed
// first; a link there is never written through.
bool writeFresh(const QString &path, const std::string &bytes, QString &error)
{
    return store::writeFresh(path, bytes.data(), bytes.size(), &error);
}

// Puts the folder's new and removed names on the disk (errno says why not).
bool syncFolder(const QString &folder)
{
    return store::syncFolder(folder);
}

// A rename of the run; one that takes a name freed by another waits until
// that one is on the disk.
bool renameEntry(const QString &from, const QString &to)
{
    return store::moveEntry(from, to);
}

// Removes the entry itself (a link goes as a link). True when it is gone.
bool removeEntry(const QString &path)
{
    return store::removeEntry(path);
}

std::uint32_t fnv1a(const std::string &bytes)
{
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : bytes) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::string endLine(const std::string &list, size_t count)
{
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08x", unsigned(fnv1a(list)));
    return "END " + std::to_string(count) + " " + hash;
}

// "EVRIN POLARITY 1", one part name a line, "END <count> <hash of the name
// lines>"; Latin-1, CR LF. After the renames of a run are all done a line
// "DONE INVERTED" or "DONE RESTORED" may follow.
std::string journalText(const std::vector<std::string> &names)
{
    std::string list;
    for (const std::string &name : names)
        list += name + "\r\n";
    return std::string(kJournalHeader) + "\r\n" + list + endLine(list, names.size()) + "\r\n";
}

enum class Mark { None, Inverted, Restored };

struct Journal
{
    bool present = false;  // an entry has the journal's name
    bool complete = false; // ours, whole, listing own part names only
    std::vector<std::string> names;
    Mark mark = Mark::None;
};

Journal readJournal(const QString &base)
{
    Journal journal;
    const QString path = journalAt(base);
    if (kindOf(path) == EntryKind::Missing)
        return journal;
    journal.present = true;
    std::string bytes;
    QString error;
    if (!readPlain(path, bytes, error, kJournalLimit))
        return journal;
    // A line without its CR LF was cut short.
    std::vector<std::string> lines;
    for (size_t p = 0;;) {
        const size_t e = bytes.find("\r\n", p);
        if (e == std::string::npos)
            break;
        lines.push_back(bytes.substr(p, e - p));
        p = e + 2;
    }
    if (lines.empty() || lines[0] != kJournalHeader)
        return journal;
    std::vector<std::string> names;
    std::set<std::string> seen;
    std::string list;
    size_t i = 1;
    for (; i < lines.size() && lines[i].compare(0, 4, "END ") != 0; ++i) {
        if (!isOwnPartName(lines[i]) || !seen.insert(lines[i]).second)
            return journal;
        names.push_back(lines[i]);
        list += lines[i] + "\r\n";
    }
    if (i == lines.size() || names.empty() || lines[i] != endLine(list, names.size()))
        return journal;
    journal.complete = true;
    journal.names = names;
    if (i + 1 < lines.size())
        journal.mark = lines[i + 1] == kMarkInverted   ? Mark::Inverted
                     : lines[i + 1] == kMarkRestored   ? Mark::Restored
                                                       : Mark::None;
    return journal;
}

// Notes in the journal that every rename of the run is done, so that a
// settlement after a stop during the clean-up can say which way it went.
void appendMark(const QString &base, const char *mark)
{
    store::appendToExisting(journalAt(base), QByteArray(mark) + "\r\n");
}

std::vector<std::string> stemsOf(const std::vector<std::string> &names)
{
    std::vector<std::string> stems;
    for (const std::string &name : names) {
        recfolder::PartFileName part;
        if (recfolder::parsePartFileName(name, &part)
            && std::find(stems.begin(), stems.end(), part.stem) == stems.end())
            stems.push_back(part.stem);
    }
    return stems;
}

// Where one file of a run stands: F its part file, N its rewrite, O the
// original moved aside. Forward a file goes F+N -> N+O -> F+O (F inverted)
// -> F; back it goes F+O -> N+O -> F+N (F original) -> F. Olds are removed
// only once every file is F+O, rewrites only once every file is F+N.
struct FileState
{
    std::string name;
    bool f = false, n = false, o = false;
    bool isA() const { return f && n && !o; }    // not yet moved, or moved back
    bool isB() const { return !f && n && o; }    // half way
    bool isC() const { return f && !n && o; }    // rewrite in place, old kept
    bool isD() const { return f && !n && !o; }   // clean-up done for this file
    bool gone() const { return !f && !n && !o; }
    bool newOnly() const { return !f && n && !o; }
};

FileState stateOf(const QString &base, const std::string &name)
{
    FileState s;
    s.name = name;
    s.f = kindOf(at(base, name)) != EntryKind::Missing;
    s.n = kindOf(side(at(base, name), kNewSide)) == EntryKind::File;
    s.o = kindOf(side(at(base, name), kOldSide)) == EntryKind::File;
    return s;
}

// A rename takes a name another rename freed only once that one is on the
// disk: a file system may write renames out of order (FAT), and a power cut
// must never keep the second without the first. So every original is moved
// aside, the folder synced, and only then every rewrite put in its place.
bool renamePhase(const QString &base, const std::vector<std::string> &names,
                 const std::function<bool(const FileState &, const QString &)> &step, QString &failed,
                 QString &error)
{
    // The names this phase takes may have been freed just before.
    if (!syncFolder(base)) {
        failed = base;
        error = describeErrno(base, errno);
        return false;
    }
    for (const std::string &name : names) {
        const QString path = at(base, name);
        if (!step(stateOf(base, name), path)) {
            failed = path;
            error = describeErrno(path, errno);
            return false;
        }
    }
    if (!syncFolder(base)) {
        failed = base;
        error = describeErrno(base, errno);
        return false;
    }
    return true;
}

// Puts every rewrite in place, the originals moved aside first.
bool stepForward(const QString &base, const std::vector<std::string> &names, QString &failed, QString &error)
{
    return renamePhase(
               base, names,
               [](const FileState &s, const QString &path) {
                   return !(s.f && s.n) || renameEntry(path, side(path, kOldSide));
               },
               failed, error)
        && renamePhase(
               base, names,
               [](const FileState &s, const QString &path) {
                   return !s.n || s.f || renameEntry(side(path, kNewSide), path);
               },
               failed, error);
}

// Puts every original back, its rewrite moved aside first.
bool stepBack(const QString &base, const std::vector<std::string> &names, QString &failed, QString &error)
{
    for (const std::string &name : names) {
        if (stateOf(base, name).newOnly()) {
            failed = at(base, name);
            error = describe(failed, QStringLiteral("the original of this file is gone"));
            return false;
        }
    }
    return renamePhase(
               base, names,
               [](const FileState &s, const QString &path) {
                   return !s.isC() || renameEntry(path, side(path, kNewSide));
               },
               failed, error)
        && renamePhase(
               base, names,
               [](const FileState &s, const QString &path) {
                   return !s.o || s.f || renameEntry(side(path, kOldSide), path);
               },
               failed, error);
}

// Once every file is whole: the side files of one kind go, then the journal.
bool finish(const QString &base, const std::vector<std::string> &names, store::OwnName which, const char *mark,
            QString &failed, QString &error)
{
    syncFolder(base);
    if (mark)
        appendMark(base, mark);
    for (const std::string &name : names) {
        const QString sidePath = side(at(base, name), which);
        if (!removeEntry(sidePath)) {
            failed = sidePath;
            error = describeErrno(sidePath, errno);
            return false;
        }
    }
    syncFolder(base);
    if (!removeEntry(journalAt(base))) {
        failed = journalAt(base);
        error = describeErrno(failed, errno);
        return false;
    }
    syncFolder(base);
    return true;
}

Settlement couldNotFinish(Settlement s, const QString &file, const QString &error)
{
    s.what = Settled::CouldNotFinish;
    s.file = file;
    s.error = error;
    return s;
}

Settlement settleByJournal(const QString &base, const Journal &journal)
{
    Settlement s;
    s.stems = stemsOf(journal.names);
    const QString odd = QStringLiteral("left in a state no inversion leaves; nothing was changed");
    bool anyA = false, anyB = false, anyC = false, anyD = false;
    QString firstD;
    for (const std::string &name : journal.names) {
        const QString path = at(base, name);
        if (kindOf(path) == EntryKind::Folder)
            return couldNotFinish(s, path, describe(path, QStringLiteral("is a folder, not a file")));
        const FileState f = stateOf(base, name);
        if (f.isA()) {
            anyA = true;
        } else if (f.isB() || f.newOnly()) {
            anyB = true;
        } else if (f.isC()) {
            anyC = true;
        } else if (f.isD()) {
            anyD = true;
            if (firstD.isEmpty())
                firstD = path;
        } else if (!f.gone()) {
            return couldNotFinish(s, path, describe(path, odd));
        }
    }

    QString failed;
    QString error;
    auto back = [&](Settled what) {
        if (!finish(base, journal.names, kNewSide, journal.mark == Mark::None ? kMarkRestored : nullptr, failed,
                    error))
            return couldNotFinish(s, failed, error);
        s.what = what;
        return s;
    };
    auto forward = [&](Settled what) {
        if (!finish(base, journal.names, kOldSide, journal.mark == Mark::None ? kMarkInverted : nullptr, failed,
                    error))
            return couldNotFinish(s, failed, error);
        s.what = what;
        return s;
    };

    // The clean-up had begun: only one direction is left.
    if (journal.mark == Mark::Restored && !anyB && !anyC)
        return back(Settled::RolledBack);
    if (journal.mark == Mark::Inverted && !anyA && !anyB)
        return forward(Settled::RolledForward);
    if (anyD && anyA && !anyB && !anyC)
        return back(Settled::RolledBack);
    if (anyD && (anyA || anyB))
        return couldNotFinish(s, firstD, describe(firstD, odd));
    if (anyD || !(anyA || anyB || anyC))
        return forward(anyC ? Settled::RolledForward : Settled::CleanedUp);

    // The renames were under way: finished, or undone when a step fails.
    if (stepForward(base, journal.names, failed, error))
        return forward(Settled::RolledForward);
    const QString forwardFailed = failed;
    const QString forwardError = error;
    if (!stepBack(base, journal.names, failed, error))
        return couldNotFinish(s, failed, error);
    s = back(Settled::RolledBack);
    if (s.what == Settled::RolledBack) {
        s.file = forwardFailed;
        s.error = forwardError;
    }
    return s;
}

// Without a complete journal only the side files tell. Every old is an
// original and every rewrite an inverted file, so: with rewrites left
// besides olds the run had not put all of them in place, and every old goes
// back over its file; olds alone mean every rewrite was in place; rewrites
// alone mean nothing was moved yet.
Settlement settleLeftovers(const QString &base, bool journalPresent, const std::set<std::string> &news,
                           const std::set<std::string> &olds)
{
    Settlement s;
    std::vector<std::string> names(news.begin(), news.end());
    names.insert(names.end(), olds.begin(), olds.end());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    s.stems = stemsOf(names);

    // A side file that is the only copy of its part stays.
    for (const std::string &name : news) {
        const QString path = at(base, name);
        if (olds.count(name) == 0 && kindOf(path) == EntryKind::Missing)
            return couldNotFinish(s, path, describe(path, QStringLiteral("is missing; its rewrite was kept")));
    }
    if (!olds.empty() && !news.empty()) {
        for (const std::string &name : olds) {
            const QString path = at(base, name);
            if (!renameEntry(side(path, kOldSide), path))
                return couldNotFinish(s, path, describeErrno(path, errno));
        }
        s.what = Settled::RolledBack;
    } else if (!olds.empty()) {
        for (const std::string &name : olds) {
            const QString path = at(base, name);
            if (kindOf(path) != EntryKind::File)
                return couldNotFinish(s, path, describe(path, QStringLiteral("is missing; its original was kept")));
        }
        s.what = Settled::RolledForward;
    } else if (!news.empty()) {
        s.what = Settled::RolledBack;
    } else {
        // Only a journal that was never completed, or not one of ours.
        s.what = Settled::Nothing;
    }
    syncFolder(base);
    for (const std::string &name : names) {
        for (const store::OwnName which : {kNewSide, kOldSide}) {
            const QString sidePath = side(at(base, name), which);
            if (!removeEntry(sidePath))
                return couldNotFinish(s, sidePath, describeErrno(sidePath, errno));
        }
    }
    syncFolder(base);
    if (journalPresent) {
        const QString journal = journalAt(base);
        if (!removeEntry(journal))
            return couldNotFinish(s, journal, describeErrno(journal, errno));
        syncFolder(base);
    }
    return s;
}

} // namespace

const char *journalName()
{
    static const QByteArray name = store::polarityJournalName().toLatin1();
    return name.constData();
}

std::vector<QString> selectFiles(const QString &folder, const std::vector<std::string> &stems)
{
    std::vector<QString> files;
    const QString base = withSlash(folder);
    for (const Entry &entry : listFolder(base)) {
        recfolder::PartFileName part;
        if (entry.kind == EntryKind::Folder || !recfolder::parsePartFileName(entry.name, &part))
            continue;
        if (std::find(stems.begin(), stems.end(), part.stem) != stems.end())
            files.push_back(at(base, entry.name));
    }
    return files;
}

InvertedText invertValueColumn(const char *data, std::size_t size, std::string &out)
{
    InvertedText text;
    out.clear();
    out.reserve(size + size / 40 + 16);
    const char *p = data;
    const char *end = data + size;
    for (long long line = 1; p < end; ++line) {
        const char *lineEnd = recording::findInLine(p, end, '\n');
        const char *e = lineEnd ? lineEnd : end;
        const char *next = lineEnd ? lineEnd + 1 : end;
        recording::FieldSpan value;
        const recording::LineKind kind = recording::checkChannelLine(p, e, &value);
        if (kind == recording::LineKind::Refused)
            ++text.refused;
        if (kind != recording::LineKind::Sample) {
            out.append(p, next);
            p = next;
            continue;
        }
        const char *number = value.begin;
        out.append(p, number);
        if (*number == '-') {
            ++number;
        } else if (*number == '+') {
            out.push_back('-');
            ++number;
        } else {
            // One byte more must leave it a channel line.
            const std::size_t content = std::size_t(e - p) - (e > p && e[-1] == '\r' ? 1 : 0);
            if (content >= recording::kMaxChannelLine && text.tooLongLine == 0)
                text.tooLongLine = line;
            out.push_back('-');
        }
        out.append(number, next);
        ++text.changed;
        p = next;
    }
    return text;
}

Outcome invertFiles(const std::vector<QString> &files, const Progress &progress)
{
    Outcome outcome;
    const int n = int(files.size());
    outcome.fileCount = n;
    if (n == 0) {
        outcome.result = Result::NothingToDo;
        return outcome;
    }
    auto fail = [&outcome](Result result, const QString &path, const QString &error) {
        outcome.result = result;
        outcome.failedPath = path;
        outcome.error = error;
        return outcome;
    };

    const QString base = folderOf(files[0]);
    std::vector<std::string> names;
    for (const QString &path : files) {
        if (folderOf(path) != base || !isOwnPartName(nameOf(path)))
            return fail(Result::ReadFailed, path, describe(path, QStringLiteral("is not a part file of the folder")));
        names.push_back(nameOf(path));
    }
    // Links and special files are refused before anything is written.
    for (const QString &path : files) {
        QString error;
        const int fd = store::openForReading(path, store::Reach::OwnFile, &error);
        if (fd < 0)
            return fail(Result::ReadFailed, path, error);
        ::close(fd);
    }
    // What an interrupted run left is settled first (invertChannel), never
    // overwritten here.
    const QString leftover = QStringLiteral("left by an interrupted polarity inversion");
    if (kindOf(journalAt(base)) != EntryKind::Missing)
        return fail(Result::WriteFailed, journalAt(base), describe(journalAt(base), leftover));
    for (const QString &path : files) {
        if (kindOf(side(path, kOldSide)) == EntryKind::File)
            return fail(Result::WriteFailed, path, describe(side(path, kOldSide), leftover));
    }

    auto discard = [&files](int upTo) {
        for (int j = 0; j < upTo; ++j)
            removeEntry(side(files[size_t(j)], kNewSide));
    };

    // Every rewrite is written beside its file first.
    std::string bytes;
    std::string inverted;
    for (int i = 0; i < n; ++i) {
        if (progress)
            progress(n, i, i + 1);
        const QString &path = files[size_t(i)];
        QString error;
        if (!readPlain(path, bytes, error)) {
            discard(i);
            return fail(Result::ReadFailed, path, error);
        }
        const InvertedText text = invertValueColumn(bytes.data(), bytes.size(), inverted);
        if (text.tooLongLine > 0) {
            discard(i);
            return fail(Result::ReadFailed, path,
                        describe(path, QStringLiteral("line %1 is too long to take a minus sign").arg(text.tooLongLine)));
        }
        outcome.refusedLines += text.refused;
        if (!writeFresh(side(path, kNewSide), inverted, error)) {
            discard(i + 1);
            return fail(Result::WriteFailed, path, error);
        }
        outcome.bytes += (long long)bytes.size();
    }

    // Then the journal, and both on the disk before the first rename.
    QString error;
    if (!syncFolder(base)) {
        discard(n);
        return fail(Result::WriteFailed, base, describeErrno(base, errno));
    }
    if (!writeFresh(journalAt(base), journalText(names), error) || !syncFolder(base)) {
        if (error.isEmpty())
            error = describeErrno(base, errno);
        removeEntry(journalAt(base));
        discard(n);
        return fail(Result::WriteFailed, journalAt(base), error);
    }

    QString failed;
    if (stepForward(base, names, failed, error)) {
        // The files are inverted; a clean-up that fails is finished by the
        // next settlement.
        finish(base, names, kOldSide, kMarkInverted, failed, error);
        outcome.result = Result::Inverted;
        return outcome;
    }
    fail(Result::WriteFailed, failed, error);
    if (stepBack(base, names, failed, error) && finish(base, names, kNewSide, kMarkRestored, failed, error))
        return outcome;
    outcome.error += QLatin1Char('\n') + error
                   + QStringLiteral("\nNot every file could be put back yet; this is done the next time the "
                                    "recording is opened or inverted.");
    return outcome;
}

namespace {

// A window that shows the recording notices a change by the identity of its
// index. An inversion rewrites part files only, so the index's modification
// time moves on once they changed: no data is written, and a stop leaves
// nothing behind.
void markIndexChanged(const QString &folder)
{
    store::markModified(withSlash(folder) + QLatin1String("Record.dat"));
}

Settlement settleRun(const QString &folder);

} // namespace

namespace {

Outcome invertHeld(recording::RecordingHold &hold, const QString &folder, const std::vector<std::string> &stems,
                   const Progress &progress);

} // namespace

Outcome invertChannel(const QString &folder, const std::vector<std::string> &stems, const Progress &progress,
                      recording::IndexCommit *commit)
{
    if (commit)
        commit->begin();
    // Held until the index the run leaves is told.
    recording::RecordingHold hold;
    const Outcome outcome = invertHeld(hold, folder, stems, progress);
    // Busy: another job held the folder, and what it did is not this run's.
    if (commit && outcome.result == Result::Busy)
        commit->abandoned();
    else if (commit)
        commit->committed(withSlash(folder) + QLatin1String("Record.dat"));
    return outcome;
}

namespace {

Outcome invertHeld(recording::RecordingHold &hold, const QString &folder, const std::vector<std::string> &stems,
                   const Progress &progress)
{
    const recording::RecordingHold::Result held = hold.take(folder);
    if (held == recording::RecordingHold::Busy) {
        Outcome busy;
        busy.result = Result::Busy;
        return busy;
    }
    // Taking the folder settled an interrupted inversion first.
    const Settlement settled = hold.settled().polarity;
    if (held == recording::RecordingHold::Held && hold.unsettled()) {
        // Nothing is inverted over a change that could not be settled: the
        // part files may be half of another recording.
        Outcome refused;
        refused.result = Result::Unsettled;
        refused.settled = settled;
        if (settled.what == Settled::CouldNotFinish) {
            refused.failedPath = settled.file;
            refused.error = settled.error;
        } else {
            refused.failedPath = hold.settled().replacement.path;
            refused.error = hold.settled().replacement.error;
        }
        return refused;
    }
    const std::vector<QString> files = selectFiles(folder, stems);
    Outcome outcome = invertFiles(files, progress);
    outcome.files = files;
    outcome.settled = settled;
    if (outcome.result == Result::Inverted)
        markIndexChanged(folder);
    return outcome;
}

} // namespace

Settlement settleInterrupted(const QString &folder)
{
    Settlement settled = settleRun(folder);
    // The part files may differ from what a window loaded before the stop.
    if (settled.what != Settled::Nothing && settled.what != Settled::CouldNotFinish)
        markIndexChanged(folder);
    return settled;
}

namespace {

Settlement settleRun(const QString &folder)
{
    const QString base = withSlash(folder);
    if (base.isEmpty())
        return Settlement();
    // Side files are made fresh and never as links: a link or a special
    // file under such a name was put there by someone else, and only its
    // entry goes.
    std::set<std::string> news, olds;
    const auto sideFile = [](const std::string &name) {
        return !sideBase(name, kNewSide).empty() || !sideBase(name, kOldSide).empty();
    };
    for (const Entry &entry : listFolder(base, sideFile)) {
        for (const store::OwnName which : {kNewSide, kOldSide}) {
            const std::string part = sideBase(entry.name, which);
            if (part.empty())
                continue;
            if (entry.kind == EntryKind::File)
                (which == kNewSide ? news : olds).insert(part);
            else if (entry.kind == EntryKind::Link || entry.kind == EntryKind::Other)
                removeEntry(at(base, entry.name));
        }
    }
    // A journal is a file: an empty folder under its name holds nothing to
    // settle, and would refuse every later inversion. It goes, for good.
    const QString journalPath = journalAt(base);
    if (kindOf(journalPath) == EntryKind::Folder && listFolder(withSlash(journalPath)).empty()) {
        if (!store::removeEmptyFolder(journalPath))
            return couldNotFinish(Settlement(), journalPath, describeErrno(journalPath, errno));
        if (!syncFolder(base))
            return couldNotFinish(Settlement(), journalPath, describeErrno(base, errno));
    }
    const Journal journal = readJournal(base);
    if (!journal.complete)
        return journal.present || !news.empty() || !olds.empty() ? settleLeftovers(base, journal.present, news, olds)
                                                                  : Settlement();
    // Side files the journal does not list are leftovers of their own.
    for (const std::string &name : journal.names) {
        news.erase(name);
        olds.erase(name);
    }
    Settlement settled = settleByJournal(base, journal);
    if (settled.what != Settled::CouldNotFinish && (!news.empty() || !olds.empty())) {
        Settlement rest = settleLeftovers(base, false, news, olds);
        if (rest.what == Settled::CouldNotFinish || settled.what == Settled::CleanedUp)
            return rest;
        for (const std::string &stem : rest.stems) {
            if (std::find(settled.stems.begin(), settled.stems.end(), stem) == settled.stems.end())
                settled.stems.push_back(stem);
        }
    }
    return settled;
}

} // namespace

Settlement settleOnOpen(const QString &folder)
{
    return recording::checkRecording(folder).settled.polarity;
}

QString settlementText(const Settlement &settlement)
{
    QStringList stems;
    for (const std::string &stem : settlement.stems)
        stems << QString::fromLatin1(stem.data(), int(stem.size()));
    const QString channel = stems.isEmpty() ? tk("Tk:Evrin-Viewer:POLARITY_A_CHANNEL") : stems.join(QStringLiteral(", "));
    switch (settlement.what) {
    case Settled::Nothing:
        return QString();
    case Settled::RolledForward:
        return tk("Tk:Evrin-Viewer:POLARITY_SETTLED_FORWARD").arg(channel);
    case Settled::RolledBack:
        return tk("Tk:Evrin-Viewer:POLARITY_SETTLED_BACK").arg(channel);
    case Settled::CleanedUp:
        return tk("Tk:Evrin-Viewer:POLARITY_SETTLED_CLEANED").arg(channel);
    case Settled::CouldNotFinish:
        return tk("Tk:Evrin-Viewer:POLARITY_SETTLED_STUCK").arg(channel, settlement.error);
    }
    return QString();
}

} // namespace polarity
