/*
 * Replaces a group of files, possibly spread over several folders, as one step that a later run
 * can finish or undo after a stop. For each target, add creates a numbered new file beside it, and
 * once per folder a locked set file; write and finish fill the new files. commit waits until they
 * are on the disk, writes a journal into the first folder's set file (further folders hold a
 * marker naming that folder), moves earlier files aside, renames the new ones into place and
 * clears up. A failure after the journal marks it BACK and undoes. settleFolder, which also runs
 * before a folder is first used, finds set files no live export holds and rolls each forward or
 * back, or removes it.
 */
#include "store/exportset.h"

#include "store/filestore.h"
#include "store/storeentries.h"

#include "platform/filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// Every name of a set is this prefix plus six letters; the set file is just that, new files add
// -<index>, and earlier files moved aside add -<index>-old, e.g. ".evrin-export-aB3dE9-2-old".
const char kPrefix[] = ".evrin-export-";
const char kOldSuffix[] = "-old";
// The first line of the main folder's journal and of a further folder's marker; BACK on the line
// after END asks a settlement to roll back.
const char kJournalHead[] = "EVRIN EXPORT SET 1";
const char kPartHead[] = "EVRIN EXPORT PART 1";
const char kBack[] = "BACK";
constexpr int kLetterCount = 6;

int prefixSize()
{
    // sizeof counts the terminating zero, hence the minus one.
    return int(sizeof kPrefix) - 1;
}

bool isLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// The letters of a set's names, or empty.
QString lettersIn(const QString &name)
{
    // The six characters after the prefix must all be ASCII letters or digits; a shorter name, or
    // one with other characters there, is no name of a set.
    if (!name.startsWith(QLatin1String(kPrefix)) || name.size() < prefixSize() + kLetterCount)
        return QString();
    const QString letters = name.mid(prefixSize(), kLetterCount);
    for (const QChar c : letters)
        if (!isLetter(c))
            return QString();
    return letters;
}

QString setFileName(const QString &letters)
{
    return QLatin1String(kPrefix) + letters;
}

QString memberFileName(const QString &letters, int index, bool old)
{
    return setFileName(letters) + QLatin1Char('-') + QString::number(index)
         + (old ? QLatin1String(kOldSuffix) : QLatin1String(""));
}

// "-<n>" or "-<n>-old" after the letters; -1 for anything else.
int memberIndex(const QString &name, bool *old)
{
    if (lettersIn(name).isEmpty())
        return -1;
    // For ".evrin-export-aB3dE9-12-old", rest is "-12-old", *old becomes true, chopping leaves
    // "-12", and the result is 12.
    QString rest = name.mid(prefixSize() + kLetterCount);
    *old = rest.endsWith(QLatin1String(kOldSuffix));
    if (*old)
        rest.chop(int(sizeof kOldSuffix) - 1);
    // A dash and one to nine digits, so toInt cannot overflow; a leading zero is refused so that
    // each index has only one spelling.
    if (rest.size() < 2 || rest.size() > 10 || rest.at(0) != QLatin1Char('-'))
        return -1;
    const QString digits = rest.mid(1);
    if (digits.size() > 1 && digits.at(0) == QLatin1Char('0'))
        return -1;
    bool ok = false;
    const int n = digits.toInt(&ok);
    // Refuses anything toInt might accept that is not a plain digit, such as a sign.
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    return ok ? n : -1;
}

QString describe(const QString &path, const QString &reason)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
}

QString cleanFolder(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QByteArray encoded(const QString &text)
{
    // Names are stored percent-encoded so that spaces and newlines in paths cannot break the
    // journal's space- and line-separated fields.
    return QFile::encodeName(text).toPercentEncoding();
}

QString decoded(const QByteArray &text)
{
    return QFile::decodeName(QByteArray::fromPercentEncoding(text));
}

// Whether the file at path is the new one a journal names: the same inode,
// or on a file system whose inode numbers do not outlive a mount (FAT), the
// same size and a time within its two seconds.
bool isTheNewFile(const QString &path, const FileIdentity &p)
{
    const FileIdentity now = identityOf(path);
    // A link or any other entry that is not a plain file never counts as the new file.
    if (!now.exists || !standingOf(path).plainFile())
        return false;
    if (now.device == p.device && now.inode == p.inode)
        return true;
    // With equal sizes, times 1.5 s apart count as the same file, while 2.5 s apart do not.
    return now.size == p.size && std::llabs(now.modifiedNs - p.modifiedNs) <= 2000000000LL;
}

// A plain file of ours, or anything but a folder: gone from the folder.
bool removeIfThere(const QString &path, QString *error)
{
    const Standing::Kind kind = standingOf(path).kind;
    if (kind == Standing::Missing)
        return true;
    // A folder is never removed; it counts as something that stayed.
    if (kind == Standing::Folder)
        return false;
    return removeEntry(path, error);
}

// One member as a journal names it.
struct Entry
{
    QString folder;
    QString name;
    // The member's number in the set's file names.
    int index = -1;
    // A file stood at the target when the journal was written, so rolling back puts it back
    // instead of removing the target.
    bool earlier = false;
    // The new file's identity as written; a roll back removes what is at the target only while it
    // still matches.
    FileIdentity print;
    QString target() const { return QDir(folder).filePath(name); }
};

struct Journal
{
    // whole: an END line whose count matches the entries, or a marker that names an absolute
    // folder; back: BACK follows END.
    bool whole = false;
    bool back = false;
    bool part = false;     // the marker of a set's folder other than its first
    QString mainFolder;    // part: where the journal is
    std::vector<Entry> entries;
};

bool isSafeName(const QString &name)
{
    // A target must be one plain path component that is neither one of the .evrin- names nor a
    // recording file, so settling never renames onto those.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1String(".evrin-"))
        && !isRecordingFileName(name);
}

Journal parseJournal(const QByteArray &bytes)
{
    Journal j;
    const QList<QByteArray> lines = bytes.split('\n');
    // A marker is whole only when it names an absolute folder; its entries stay empty.
    if (lines.size() >= 2 && lines.at(0) == kPartHead) {
        j.part = true;
        j.mainFolder = decoded(lines.at(1));
        j.whole = QDir::isAbsolutePath(j.mainFolder);
        return j;
    }
    if (lines.isEmpty() || lines.at(0) != kJournalHead)
        return j;
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines.at(i).split(' ');
        // The END count must equal the entries read, so a journal cut off mid-write is not whole
        // and is settled as if there were no journal.
        if (f.size() == 2 && f.at(0) == "END") {
            bool ok = false;
            const int n = f.at(1).toInt(&ok);
            j.whole = ok && n == int(j.entries.size());
            j.back = j.whole && i + 1 < lines.size() && lines.at(i + 1) == kBack;
            if (!j.whole)
                j.entries.clear();
            return j;
        }
        // Eight fields per line; any malformed line throws away everything read so far.
        if (f.size() != 8) {
            j.entries.clear();
            return j;
        }
        Entry e;
        bool ok[6] = {};
        e.folder = decoded(f.at(0));
        e.name = decoded(f.at(1));
        e.index = f.at(2).toInt(&ok[0]);
        e.earlier = f.at(3) == "1";
        e.print.device = f.at(4).toULongLong(&ok[1]);
        e.print.inode = f.at(5).toULongLong(&ok[2]);
        e.print.size = f.at(6).toLongLong(&ok[3]);
        e.print.modifiedNs = f.at(7).toLongLong(&ok[4]);
        // Folders must be absolute and already clean, so they compare equal, as plain strings, to
        // the cleaned folders the export wrote.
        if (!std::all_of(ok, ok + 5, [](bool b) { return b; }) || e.index < 0 || !QDir::isAbsolutePath(e.folder)
            || QDir::cleanPath(e.folder) != e.folder || !isSafeName(e.name)) {
            j.entries.clear();
            return j;
        }
        j.entries.push_back(e);
    }
    return j;
}

QByteArray journalText(const std::vector<Entry> &entries)
{
    // One line per entry in the field order parseJournal reads, then END with the count; rollBack
    // appends BACK later.
    QByteArray text = QByteArray(kJournalHead) + '\n';
    for (const Entry &e : entries) {
        text += encoded(e.folder) + ' ' + encoded(e.name) + ' ' + QByteArray::number(e.index) + ' '
              + (e.earlier ? "1" : "0") + ' ' + QByteArray::number(e.print.device) + ' '
              + QByteArray::number(e.print.inode) + ' ' + QByteArray::number(e.print.size) + ' '
              + QByteArray::number(e.print.modifiedNs) + '\n';
    }
    return text + "END " + QByteArray::number(qulonglong(entries.size())) + '\n';
}

// A set file opened and locked by us, or not at all (held by its export,
// gone, or no plain file).
class LockedSetFile
{
public:
    explicit LockedSetFile(const QString &path)
    {
        const QByteArray p = QFile::encodeName(path);
        // O_NOFOLLOW refuses a link at the name, and O_NONBLOCK keeps the open from waiting on a
        // FIFO; the flock with LOCK_NB fails at once while the exporting window holds the lock.
        m_fd = ::open(p.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat opened, named;
        if (m_fd < 0 || ::fstat(m_fd, &opened) != 0 || !S_ISREG(opened.st_mode)
            || platform::fileWriteCalls().flock(m_fd, LOCK_EX | LOCK_NB) != 0
            // Settled and removed by another window meanwhile.
            || ::lstat(p.constData(), &named) != 0 || named.st_ino != opened.st_ino
            || named.st_dev != opened.st_dev) {
            close();
            return;
        }
        // Reading stops once past 64 MiB; the cut text then lacks its END line and does not parse
        // as whole.
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            // An interrupted read is retried; any other error, or the end of the file, ends
            // reading.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            m_bytes.append(buffer, int(n));
            if (m_bytes.size() > (64 << 20))
                break;
        }
    }
    ~LockedSetFile() { close(); }
    bool held() const { return m_fd >= 0; }
    const QByteArray &bytes() const { return m_bytes; }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
    QByteArray m_bytes;
};

// Removes the set's files in folder (new ones, and with `old` the earlier
// ones moved aside) but the set file; false when something stayed.
bool removeMembers(const QString &folder, const QString &letters, bool old, QString *error)
{
    bool ok = true;
    // Tracks whether any name was touched, so the folder is synced only when it changed.
    bool removed = false;
    const QDir dir(folder);
    for (const QString &name : entryNames(folder)) {
        bool isOld = false;
        // Only names with these letters and a member index count; -old names count only when old
        // is asked for.
        if (lettersIn(name) != letters || memberIndex(name, &isOld) < 0 || (isOld && !old))
            continue;
        ok = removeIfThere(dir.filePath(name), error) && ok;
        removed = true;
    }
    return ok && (!removed || syncFolder(folder, error));
}

bool hasOldMembers(const QString &folder, const QString &letters)
{
    // An earlier file moved aside whose target no journal names cannot be put back.
    for (const QString &name : entryNames(folder)) {
        bool isOld = false;
        if (lettersIn(name) == letters && memberIndex(name, &isOld) >= 0 && isOld)
            return true;
    }
    return false;
}

ExportSet::Settlement settleSet(const QString &folder, const QString &setName, int depth);

// A whole journal: forward puts every new file in place, back every earlier one.
ExportSet::Settlement settleJournal(const QString &folder, const QString &letters, const Journal &j)
{
    ExportSet::Settlement s;
    // Every folder the journal names, the settled one first, so that each one is synced after the
    // renames.
    QStringList folders{folder};
    for (const Entry &e : j.entries)
        if (!folders.contains(e.folder))
            folders.append(e.folder);
    bool ok = true;
    // note keeps the first failure's reason and turns ok false, while the later steps still run.
    auto note = [&](bool step, const QString &why) {
        if (!step && ok)
            s.error = why;
        ok = step && ok;
    };
    QString why;
    for (const Entry &e : j.entries) {
        const QString fresh = QDir(e.folder).filePath(memberFileName(letters, e.index, false));
        const QString old = QDir(e.folder).filePath(memberFileName(letters, e.index, true));
        why.clear();
        // Forward: each new file still under its temporary name is renamed onto its target, and
        // those already renamed are skipped, so a second settlement repeats nothing.
        if (!j.back) {
            if (standingOf(fresh).kind == Standing::File)
                note(moveEntry(fresh, e.target(), &why), why);
        } else if (standingOf(old).kind == Standing::File) {
            note(moveEntry(old, e.target(), &why), why);
        } else if (!e.earlier && standingOf(fresh).kind == Standing::Missing && isTheNewFile(e.target(), e.print)) {
            note(removeEntry(e.target(), &why), why);
        }
    }
    why.clear();
    // The renames reach the disk before anything they rely on is removed.
    note(syncFolders(folders, &why), why);
    if (!ok) {
        s.what = ExportSet::CouldNotFinish;
        return s;
    }
    // Every name holds a whole set: what is left of the other goes.
    for (const Entry &e : j.entries) {
        for (const bool old : {false, true}) {
            why.clear();
            note(removeIfThere(QDir(e.folder).filePath(memberFileName(letters, e.index, old)), &why), why);
        }
    }
    // Further folders' markers go before the main journal, so a stop in between still leaves the
    // journal to be settled again.
    for (const QString &other : folders) {
        if (other != folder) {
            why.clear();
            note(removeIfThere(QDir(other).filePath(setFileName(letters)), &why), why);
        }
    }
    why.clear();
    note(syncFolders(folders, &why), why);
    if (ok) {
        why.clear();
        // The journal is removed last, and only when every earlier step succeeded.
        note(removeEntry(QDir(folder).filePath(setFileName(letters)), &why) && syncFolder(folder, &why), why);
    }
    s.what = !ok ? ExportSet::CouldNotFinish : j.back ? ExportSet::RolledBack : ExportSet::RolledForward;
    return s;
}

ExportSet::Settlement settleSet(const QString &folder, const QString &setName, int depth)
{
    ExportSet::Settlement s;
    const QString letters = lettersIn(setName);
    const QString path = QDir(folder).filePath(setName);
    // A set file that is held by a running export, gone, or not a plain file yields Nothing.
    LockedSetFile set(path);
    if (!set.held())
        return s;
    const Journal j = parseJournal(set.bytes());
    // A marker: the main folder's journal is settled first, but only at depth 0, which stops one
    // marker from leading to another; while that journal still stands, the marker stays.
    if (j.part && j.whole) {
        const QString main = QDir(j.mainFolder).filePath(setName);
        if (depth == 0 && standingOf(main).kind == Standing::File)
            s = settleSet(j.mainFolder, setName, 1);
        if (standingOf(main).kind != Standing::Missing)
            return s; // its export still runs, or its journal could not be settled
    } else if (j.whole) {
        return settleJournal(folder, letters, j);
    }
    // No journal: nothing was renamed yet, and the new files go. An earlier
    // file moved aside with no journal naming its place stays where it is.
    QString why;
    // With no journal no rename happened. In a further folder the journal is gone because it was
    // settled, so -old leftovers go too; in the main folder an -old file cannot be placed, and the
    // set stays unsettled.
    if (!removeMembers(folder, letters, j.part, &why) || (!j.part && hasOldMembers(folder, letters))) {
        s.what = ExportSet::CouldNotFinish;
        // An empty reason means every removal worked and the -old file left behind is the cause.
        s.error = why.isEmpty() ? describe(path, QStringLiteral("names no file")) : why;
        return s;
    }
    if (!removeEntry(path, &why) || !syncFolder(folder, &why)) {
        s.what = ExportSet::CouldNotFinish;
        s.error = why;
        return s;
    }
    s.what = ExportSet::Removed;
    return s;
}

} // namespace

struct ExportSet::Member
{
    // The index of the member's folder in m_folders.
    int folder = -1;
    QString name;   // in its folder
    QString target; // the path it goes to
    QString shown;  // the path the caller named
    int index = 0;
    // The open new file, until finish hands it to the write-back.
    int fd = -1;
    // Set in commit: a file stood at the target, so it is moved aside first.
    bool earlier = false;
    FileIdentity print;
};

struct ExportSet::Folder
{
    QString path;
    int fd = -1; // the set file, locked while it is ours
    // The first folder, whose set file holds the journal.
    bool main = false;
};

struct ExportSet::Pending
{
    // The new files that finish handed over; commit waits on them.
    WriteBack writeBack;
};

ExportSet::ExportSet()
    : m_pending(new Pending)
{
}

ExportSet::~ExportSet()
{
    // An export that was neither committed nor rolled back is discarded, which removes its files
    // while no journal has been written.
    if (!m_done)
        discard();
    release();
}

QStringList ExportSet::paths() const
{
    QStringList out;
    for (const auto &m : m_members)
        out << m->shown;
    return out;
}

bool ExportSet::fail(const QString &path, const QString &reason)
{
    // Only the first failure is kept, with the path as the caller named it.
    if (m_error.isEmpty()) {
        m_error = describe(path, reason);
        m_failedPath = path;
    }
    return false;
}

bool ExportSet::failErrno(const QString &path, int why, const char *what)
{
    const QString reason = qt_error_string(why);
    return fail(path, what ? QStringLiteral("%1 (%2)").arg(reason, QLatin1String(what)) : reason);
}

ExportSet::Folder *ExportSet::folderFor(const QString &path, const QString &shown)
{
    // Each folder gets one set file, and later members there reuse it.
    for (const auto &f : m_folders)
        if (f->path == path)
            return f.get();
    // What a stopped export left here goes first.
    settleFolder(path);
    auto folder = std::make_unique<Folder>();
    folder->path = path;
    // The first folder becomes the main one and chooses the letters; further folders must take a
    // set file with those same letters.
    folder->main = m_folders.empty();
    for (int attempt = 0; attempt < 100 && folder->fd < 0; ++attempt) {
        // A taken name in the main folder draws new letters; a further folder keeps the letters
        // and waits 1 ms between attempts, for up to 100 attempts.
        if (m_letters.isEmpty() || (folder->main && attempt > 0))
            m_letters = newLetters();
        const QString setPath = QDir(path).filePath(setFileName(m_letters));
        const QByteArray p = QFile::encodeName(setPath);
        const int fd = platform::fileWriteCalls().create(p.constData(), 0600);
        if (fd < 0) {
            const int why = errno;
            // Another set's name; in a further folder, a settlement about to
            // remove one that was taken away from us.
            if (why == EEXIST) {
                if (!folder->main)
                    ::usleep(1000);
                continue;
            }
            // What stands in the way, and what the user must change, is the folder.
            fail(shown, QStringLiteral("its folder %1 cannot be written (%2)")
                            .arg(QDir::toNativeSeparators(path), qt_error_string(why)));
            return nullptr;
        }
        // A settlement in another window that found it before it was locked
        // takes it away: another one.
        // Where the file system has no locks at all, the set goes on unheld.
        struct stat opened, named;
        // taken is true on a lock, and also when flock fails for any reason other than EWOULDBLOCK
        // (no locks on this file system); the inode check finds a set file that another window's
        // settlement removed before the lock.
        const bool taken = platform::fileWriteCalls().flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        if (!taken || ::fstat(fd, &opened) != 0
            || ::lstat(p.constData(), &named) != 0 || named.st_ino != opened.st_ino) {
            ::close(fd);
            continue;
        }
        folder->fd = fd;
        // A further folder's set file names the main folder, so that settling there finds the
        // journal.
        if (!folder->main) {
            const QByteArray marker = QByteArray(kPartHead) + '\n' + encoded(m_folders.front()->path) + '\n';
            if (!writeAll(fd, marker.constData(), size_t(marker.size()))) {
                failErrno(shown, errno, "write");
                ::close(fd);
                removeEntry(setPath);
                return nullptr;
            }
        }
    }
    // All 100 attempts found the name taken.
    if (folder->fd < 0) {
        failErrno(shown, EEXIST);
        return nullptr;
    }
    m_folders.push_back(std::move(folder));
    return m_folders.back().get();
}

int ExportSet::add(const QString &path, Reach reach)
{
    // Members are taken only before commit and while nothing has failed.
    if (m_done || m_journalWritten || !m_error.isEmpty())
        return -1;
    const QFileInfo info(path);
    QString target = path;
    // A link as target: OwnName refuses it, and any reach other than AnyEntry writes where the
    // link points, taking a dangling link's target text.
    if (info.isSymLink() && reach != AnyEntry) {
        if (reach == OwnName) {
            fail(path, QStringLiteral("is a link, not a plain file; it was not written"));
            return -1;
        }
        target = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
    }
    const QFileInfo targetInfo(target);
    // The folder is cleaned and absolute, so the same folder named in two ways shares one set
    // file.
    const QString folderPath = cleanFolder(targetInfo.absolutePath());
    const QString name = targetInfo.fileName();
    target = QDir(folderPath).filePath(name);
    if (!isSafeName(name)) {
        fail(path, QStringLiteral("is not a name an export may take"));
        return -1;
    }
    const QByteArray t = QFile::encodeName(target);
    struct stat old;
    const bool exists = ::lstat(t.constData(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode)) {
            failErrno(path, EISDIR);
            return -1;
        }
        if (reach == AnyEntry) {
            // Replaced by a rename, as an entry: nothing behind it is written.
        } else if (!S_ISREG(old.st_mode)) {
            fail(path, QStringLiteral("is not a plain file; it was not written"));
            return -1;
        }
        // An existing target the user may not write is refused, even though it would be replaced
        // by a rename.
        if (::access(t.constData(), W_OK) != 0) {
            failErrno(path, errno);
            return -1;
        }
    }
    Folder *folder = folderFor(folderPath, path);
    if (!folder)
        return -1;
    auto m = std::make_unique<Member>();
    m->folder = int(std::find_if(m_folders.begin(), m_folders.end(), [folder](const auto &f) { return f.get() == folder; })
                    - m_folders.begin());
    m->name = name;
    m->target = target;
    m->shown = path;
    // The index is the member's position, so its -<index> name is unique within the set.
    m->index = int(m_members.size());
    const QString temp = QDir(folderPath).filePath(memberFileName(m_letters, m->index, false));
    // Mode 0666 leaves a new target's mode to the umask.
    m->fd = platform::fileWriteCalls().create(QFile::encodeName(temp).constData(), 0666);
    if (m->fd < 0) {
        const int why = errno;
        // The file itself may be writable: what the user must change is its folder.
        if (why == EACCES || why == EPERM || why == EROFS)
            fail(path, QStringLiteral("its folder %1 cannot be written (%2)")
                           .arg(QDir::toNativeSeparators(folderPath), qt_error_string(why)));
        else
            failErrno(path, why);
        return -1;
    }
    // The earlier file's mode; a card without modes refuses, any other
    // failure is one of the disk.
    if (exists && platform::fileWriteCalls().fchmod(m->fd, old.st_mode & 07777) != 0
        && !platform::keepsNoModes(errno)) {
        failErrno(path, errno, "fchmod");
        ::close(m->fd);
        removeEntry(temp);
        return -1;
    }
    m_members.push_back(std::move(m));
    return int(m_members.size()) - 1;
}

bool ExportSet::write(int member, const char *data, qint64 size)
{
    // Refuses an unknown member, one already finished, or a negative size.
    if (member < 0 || member >= int(m_members.size()) || m_members[size_t(member)]->fd < 0 || size < 0)
        return false;
    Member &m = *m_members[size_t(member)];
    if (!writeAll(m.fd, data, size_t(size)))
        return failErrno(m.shown, errno, "write");
    return true;
}

bool ExportSet::finish(int member)
{
    if (member < 0 || member >= int(m_members.size()))
        return false;
    Member &m = *m_members[size_t(member)];
    if (m.fd >= 0) {
        // The descriptor passes to the write-back once; finishing again only reports whether the
        // set has failed.
        m_pending->writeBack.add(m.fd, m.shown);
        m.fd = -1;
    }
    return m_error.isEmpty();
}

ExportSet::Outcome ExportSet::commit()
{
    if (m_done || !m_error.isEmpty()) {
        discard();
        return NotCommitted;
    }
    for (int i = 0; i < int(m_members.size()); ++i)
        finish(i);
    QString why;
    // Every new file whole on the disk before the journal names it.
    if (!m_pending->writeBack.waitAll(&why)) {
        // Finds the member whose shown path begins the write-back's message; otherwise the first
        // member is blamed.
        QString failed = m_members.front()->shown;
        for (const auto &m : m_members)
            if (why.startsWith(QDir::toNativeSeparators(m->shown) + QLatin1String(": ")))
                failed = m->shown;
        if (m_error.isEmpty()) {
            m_error = why;
            m_failedPath = failed;
        }
        discard();
        return NotCommitted;
    }
    std::vector<Entry> entries;
    for (const auto &m : m_members) {
        const Folder &f = *m_folders[size_t(m->folder)];
        const QString temp = QDir(f.path).filePath(memberFileName(m_letters, m->index, false));
        // The new file's identity, so that a later roll back removes only this file.
        m->print = identityOf(temp);
        if (!m->print.exists) {
            failErrno(m->shown, errno);
            discard();
            return NotCommitted;
        }
        // Decided now, so a target created after add is still moved aside.
        m->earlier = standingOf(m->target).kind != Standing::Missing;
        Entry e;
        e.folder = f.path;
        e.name = m->name;
        e.index = m->index;
        e.earlier = m->earlier;
        e.print = m->print;
        entries.push_back(e);
    }
    const QByteArray journal = journalText(entries);
    platform::FileWriteCalls &calls = platform::fileWriteCalls();
    QStringList folders;
    for (const auto &f : m_folders)
        folders << f->path;
    for (const auto &f : m_folders) {
        // Only the main set file gets the journal; every set file, the markers included, is
        // fsynced.
        const bool ok = (!f->main || writeAll(f->fd, journal.constData(), size_t(journal.size())))
                     && calls.fsync(f->fd) == 0;
        if (!ok) {
            failErrno(QDir(f->path).filePath(setFileName(m_letters)), errno, f->main ? "write" : "fsync");
            discard();
            return NotCommitted;
        }
    }
    // The journal's name and the new files' names on the disk too.
    if (!syncFolders(folders, &why)) {
        fail(m_members.front()->shown, why);
        discard();
        return NotCommitted;
    }
    m_journalWritten = true;

    auto tempOf = [this](const Member &m, bool old) {
        return QDir(m_folders[size_t(m.folder)]->path).filePath(memberFileName(m_letters, m.index, old));
    };
    // Any failure once the journal exists rolls back; if that also fails, the journal stays for a
    // settlement and the outcome is Unsettled.
    auto failCommit = [this](const Member &m, const QString &reason) {
        fail(m.shown, reason);
        QString back;
        if (rollBack(&back))
            return NotCommitted;
        m_error += QLatin1Char('\n') + back;
        return Unsettled;
    };
    // The earlier files aside, on the disk before their names are taken.
    bool movedAside = false;
    for (const auto &m : m_members) {
        if (!m->earlier)
            continue;
        if (!moveEntry(m->target, tempOf(*m, true), &why))
            return failCommit(*m, why);
        movedAside = true;
    }
    if (movedAside && !syncFolders(folders, &why))
        return failCommit(*m_members.front(), why);
    for (const auto &m : m_members) {
        if (!moveEntry(tempOf(*m, false), m->target, &why)) {
            // m_tookBack stays true from the first rename attempt until every new file is in
            // place.
            m_tookBack = true;
            return failCommit(*m, QStringLiteral("%1 (rename)").arg(why));
        }
        m_tookBack = true;
    }
    m_tookBack = false;
    // Every target now holds its new file, so the destructor will not discard.
    m_done = true;
    if (!syncFolders(folders, &why)) {
        // In place but perhaps not on the disk: the journal stays, and the
        // next settlement of the folder finishes it.
        m_error = why;
        m_failedPath = m_members.front()->shown;
        release();
        return CommittedNotDurable;
    }
    // What is left here the next settlement removes.
    for (const auto &m : m_members)
        if (m->earlier)
            removeEntry(tempOf(*m, true));
    // Further folders' set files go first and the journal last, the same order a settlement uses.
    for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it)
        removeEntry(QDir((*it)->path).filePath(setFileName(m_letters)));
    syncFolders(folders, nullptr);
    release();
    return Committed;
}

bool ExportSet::rollBack(QString *error)
{
    Folder &main = *m_folders.front();
    const QString mainSet = QDir(main.path).filePath(setFileName(m_letters));
    platform::FileWriteCalls &calls = platform::fileWriteCalls();
    const QByteArray back = QByteArray(kBack) + '\n';
    // Set first, so the destructor does not discard whatever the roll back leaves.
    m_done = true;
    // Marked first: a settlement after a stop here goes back, not forward.
    if (!writeAll(main.fd, back.constData(), size_t(back.size())) || calls.fsync(main.fd) != 0) {
        *error = describe(mainSet, qt_error_string(errno));
        release();
        return false;
    }
    // The journal rebuilt from memory as it stands on the disk, with BACK added.
    Journal j;
    j.whole = j.back = true;
    for (const auto &m : m_members) {
        Entry e;
        e.folder = m_folders[size_t(m->folder)]->path;
        e.name = m->name;
        e.index = m->index;
        e.earlier = m->earlier;
        e.print = m->print;
        j.entries.push_back(e);
    }
    // The journal's own settlement, under our lock: the same steps a stop
    // here leaves to the next one.
    const Settlement s = settleJournal(main.path, m_letters, j);
    // The lock is released only after settling, so no other window settles this set meanwhile.
    release();
    if (s.what != RolledBack) {
        *error = s.error;
        return false;
    }
    return true;
}

void ExportSet::discard()
{
    for (const auto &m : m_members) {
        if (m->fd >= 0) {
            ::close(m->fd);
            m->fd = -1;
        }
    }
    // Closed unsynced: they go.
    m_pending.reset(new Pending);
    // Before the journal no target was touched, so removing the new files and set files undoes
    // everything; after it, those files stay for the roll back or a settlement.
    if (!m_journalWritten) {
        for (const auto &m : m_members)
            removeEntry(QDir(m_folders[size_t(m->folder)]->path).filePath(memberFileName(m_letters, m->index, false)));
        for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it)
            removeEntry(QDir((*it)->path).filePath(setFileName(m_letters)));
    }
    m_done = true;
    release();
}

void ExportSet::release()
{
    for (const auto &f : m_folders) {
        if (f->fd >= 0)
            ::close(f->fd);
        f->fd = -1;
    }
}

ExportSet::Settlement ExportSet::settleFolder(const QString &folder)
{
    Settlement settled;
    if (folder.isEmpty())
        return settled;
    const QString clean = cleanFolder(folder);
    const QStringList names = entryNames(clean);
    // rank keeps the most telling result among the folder's sets: a failure outranks a roll, and a
    // roll outranks a removal.
    auto rank = [](Settled s) {
        switch (s) {
        case CouldNotFinish: return 3;
        case RolledForward:
        case RolledBack: return 2;
        case Removed: return 1;
        case Nothing: break;
        }
        return 0;
    };
    for (const QString &name : names) {
        if (!isSetFileName(name))
            continue;
        const Settlement one = settleSet(clean, name, 0);
        if (rank(one.what) > rank(settled.what))
            settled = one;
    }
    // Files of a set whose set file is gone: a set settled but for them.
    QString why;
    bool removed = false;
    for (const QString &name : names) {
        // Member files whose set file is gone, left by a settlement that stopped just before
        // removing them.
        if (!isMemberName(name) || isMemberNeeded(clean, name))
            continue;
        removeIfThere(QDir(clean).filePath(name), &why);
        removed = true;
    }
    if (removed) {
        syncFolder(clean);
        // Removing such leftovers alone reports Removed; a higher result from a set is kept.
        if (settled.what == Nothing)
            settled.what = Removed;
    }
    return settled;
}

bool ExportSet::isSetFileName(const QString &name)
{
    // Exactly the prefix plus six letters, with no suffix.
    return name.size() == prefixSize() + kLetterCount && !lettersIn(name).isEmpty();
}

bool ExportSet::isMemberName(const QString &name)
{
    bool old = false;
    return memberIndex(name, &old) >= 0;
}

bool ExportSet::isMemberNeeded(const QString &folder, const QString &name)
{
    const QString letters = lettersIn(name);
    // Anything standing at the set file's name, even an entry that is not a plain file, keeps its
    // members.
    return !letters.isEmpty() && standingOf(QDir(folder).filePath(setFileName(letters))).present();
}

} // namespace store
