/*
 * The store's single path for changing the files of a recording folder: it recognises the
 * program's own hidden names, renames, removes, moves aside, replaces and appends files, and syncs
 * the folder after each change to the names. Every rename goes through renameorder first
 * (beforeTaking), then the platform's file calls, then renameorder::renamed, and syncFolder tells
 * renameorder which renames reached the disk. Results come back as a Change whose error is also
 * copied into the caller's error pointer. WriteBack gathers written descriptors: past kBatch of
 * them, a background thread syncs and closes them, spreading each batch over helper threads that
 * stay until waitAll.
 */
#include "store/filestore.h"

#include "platform/filereplace.h"
#include "platform/folderentries.h"

#include "store/recordingnames.h"
#include "store/exportset.h"
#include "store/renameorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace store {

namespace {

const char kImportPrefix[] = ".evrin-import-";
const char kSwapPrefix[] = ".evrin-swap-";
const char kProbePrefix[] = ".evrin-write-";
const char kPolarityJournal[] = ".evrin-polarity";
const char kPolarityNewPrefix[] = ".evrin-polarity-new-";
const char kPolarityOldPrefix[] = ".evrin-polarity-old-";
const char kBackSuffix[] = "-back";
// Every hidden name of ours carries exactly this many letters; fits() and lettersOfOwnFolder()
// both rely on the count.
constexpr int kLetters = 6;

// True only for exactly six ASCII letters or digits: "ab12Z9" passes, while "ab-12Z" or a
// six-character text with an accented letter fails.
bool isLetters(const QStringRef &text)
{
    if (text.size() != kLetters)
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}

// "<prefix><6 letters><suffix>" exactly.
bool fits(const QString &name, const char *prefix, const char *suffix = "")
{
    // The total length is checked first, so one prefix cannot match the name of another kind:
    // ".evrin-swap-" is 12 characters, so a SwapFolder name is 18 long and a SwapFolderBack name
    // 23, and neither matches the other's test.
    const int p = int(std::strlen(prefix));
    const int s = int(std::strlen(suffix));
    return name.size() == p + kLetters + s && name.startsWith(QLatin1String(prefix))
        && name.endsWith(QLatin1String(suffix)) && isLetters(name.midRef(p, kLetters));
}

bool isPartFileName(const QString &name)
{
    // Part file names are single entries in one folder; separators would let a side name point
    // elsewhere.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    const QByteArray latin1 = name.toLatin1();
    // toLatin1() replaces characters outside Latin-1, so a name that does not survive the round
    // trip is refused before its bytes reach the parser.
    if (QString::fromLatin1(latin1) != name)
        return false;
    return parsePartFileName(latin1.toStdString(), nullptr);
}

} // namespace

OwnName ownName(const QString &fileName)
{
    // Everything of ours shares this start, so most user files leave here after one comparison.
    if (!fileName.startsWith(QLatin1String(".evrin-")))
        return OwnName::None;
    if (platform::isTemporaryName(fileName))
        return OwnName::Temporary;
    if (fits(fileName, kImportPrefix))
        return OwnName::ImportFolder;
    if (fits(fileName, kSwapPrefix))
        return OwnName::SwapFolder;
    if (fits(fileName, kSwapPrefix, kBackSuffix))
        return OwnName::SwapFolderBack;
    if (fits(fileName, kProbePrefix))
        return OwnName::Probe;
    if (fileName == QLatin1String(kPolarityJournal))
        return OwnName::PolarityJournal;
    // A polarity side name counts only when its remainder is a valid part file name:
    // ".evrin-polarity-new-mine" is None.
    if (!partOfPolaritySide(fileName, OwnName::PolarityNew).isEmpty())
        return OwnName::PolarityNew;
    if (!partOfPolaritySide(fileName, OwnName::PolarityOld).isEmpty())
        return OwnName::PolarityOld;
    if (ExportSet::isSetFileName(fileName))
        return OwnName::ExportSet;
    if (ExportSet::isMemberName(fileName))
        return OwnName::ExportFile;
    return OwnName::None;
}

bool isOwnHiddenName(const QString &fileName)
{
    return ownName(fileName) != OwnName::None;
}

bool isTemporaryName(const QString &fileName)
{
    return platform::isTemporaryName(fileName);
}

QString polaritySideName(const QString &partFileName, OwnName side)
{
    return QLatin1String(side == OwnName::PolarityOld ? kPolarityOldPrefix : kPolarityNewPrefix) + partFileName;
}

QString partOfPolaritySide(const QString &fileName, OwnName side)
{
    const QLatin1String prefix(side == OwnName::PolarityOld ? kPolarityOldPrefix : kPolarityNewPrefix);
    if (!fileName.startsWith(prefix))
        return QString();
    const QString part = fileName.mid(prefix.size());
    return isPartFileName(part) ? part : QString();
}

QString polarityJournalName()
{
    return QLatin1String(kPolarityJournal);
}

QString importFolderName(const QString &letters)
{
    return QLatin1String(kImportPrefix) + letters;
}

QString swapFolderName(const QString &letters, bool back)
{
    return QLatin1String(kSwapPrefix) + letters + (back ? QLatin1String(kBackSuffix) : QLatin1String(""));
}

QString lettersOfOwnFolder(const QString &name)
{
    switch (ownName(name)) {
    case OwnName::ImportFolder:
        // The letters follow the prefix directly; mid() takes six, so the "-back" of a
        // SwapFolderBack name is dropped.
        return name.mid(int(std::strlen(kImportPrefix)), kLetters);
    case OwnName::SwapFolder:
    case OwnName::SwapFolderBack:
        return name.mid(int(std::strlen(kSwapPrefix)), kLetters);
    default:
        return QString();
    }
}

QString newLetters()
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString letters;
    for (int i = 0; i < kLetters; ++i)
        letters += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(int(sizeof kAlphabet - 1))]);
    return letters;
}

bool isRewrittenFileName(const QString &fileName)
{
    for (const char *name : {"Record.dat", "Dict.lib", "Config.ini", "RECORD.REG"}) {
        // Case-insensitive, so "RECORD.DAT" or "config.INI" written by another system counts too.
        if (fileName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isRecordingFileName(const QString &fileName)
{
    if (isRewrittenFileName(fileName))
        return true;
    // The unit part may hold anything but a path separator.
    static const QRegularExpression part(QStringLiteral("^CHANNEL_[0-9]+(_[^/\\\\]+)?\\.[0-9]+_[0-9]+$"));
    // For example "CHANNEL_3_V.0_12" matches; "CHANNEL_3.0" does not, since a level needs
    // "_<part>" after it.
    return part.match(fileName).hasMatch();
}

int createTemporary(const QString &target, QString *tempPath, QString *error)
{
    return platform::createTemporaryBeside(target, tempPath, error);
}

bool isHeldByWriter(const QString &path)
{
    return platform::isHeldByWriter(path);
}

namespace {

// The outcome, its error also to `error` (emptied when made and durable).
Change outcome(Change::Outcome how, const QString &why, QString *error)
{
    Change change;
    change.outcome = how;
    if (how != Change::Made)
        change.error = why;
    if (error)
        *error = change.error;
    return change;
}

// Made; durable when the folder's sync succeeds.
Change madeThenSynced(const QString &folder, QString *error)
{
    QString why;
    return syncFolder(folder, &why) ? outcome(Change::Made, QString(), error)
                                    : outcome(Change::MadeNotDurable, why, error);
}

} // namespace

Change renameIntoPlace(const QString &temp, const QString &target, QString *error)
{
    QString why;
    // renameorder may first have the folder synced when target is a name an earlier rename freed
    // that is not yet on the disk.
    if (!renameorder::beforeTaking(target, &why))
        return outcome(Change::NotMade, why, error);
    // rename() replaces whatever entry stands at target, a link included, as an entry.
    if (platform::fileWriteCalls().rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData())
        != 0)
        return outcome(Change::NotMade,
                       QStringLiteral("%1: %2 (rename)").arg(QDir::toNativeSeparators(target), qt_error_string(errno)),
                       error);
    // Recorded only after a successful rename, so renameorder lists just the names awaiting a
    // folder sync.
    renameorder::renamed(temp, target);
    // Past the rename a failed sync yields MadeNotDurable, never NotMade.
    return madeThenSynced(QFileInfo(target).absolutePath(), error);
}

bool removeEntry(const QString &path, QString *error)
{
    // ENOENT counts as success: the entry is already gone.
    if (platform::fileWriteCalls().unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), qt_error_string(errno));
    return false;
}

QString unwritableReason(const QString &folder)
{
    return platform::unwritableReason(folder);
}

bool syncFolder(const QString &folder, QString *error)
{
    // The mark is taken before the sync, so only renames recorded before it began are reported to
    // renameorder as synced.
    const std::uint64_t renames = renameorder::mark();
    if (!platform::syncFolder(folder, error))
        return false;
    renameorder::folderSynced(folder, renames);
    return true;
}

Standing standingOf(const QString &path)
{
    return platform::standingAt(path);
}

namespace {

// Always returns false so callers can fail in one step; the message uses the given code, not the
// current errno.
bool failed(QString *error, const QString &path, int code)
{
    if (error)
        *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
    return false;
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

Change removeOwn(const QString &path, QString *error)
{
    QString why;
    const Standing standing = standingOf(path);
    if (standing.missing())
        return outcome(Change::Made, QString(), error);
    // A link, folder or special file is refused with EPERM and left untouched.
    if (standing.notPlain()) {
        failed(&why, path, EPERM);
        return outcome(Change::NotMade, why, error);
    }
    // The file may vanish between the check and the unlink; ENOENT still counts as removed.
    if (platform::fileWriteCalls().unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        failed(&why, path, errno);
        return outcome(Change::NotMade, why, error);
    }
    return madeThenSynced(folderOf(path), error);
}

QString moveAside(const QString &path, const QString &suffix, QString *error)
{
    const Standing standing = standingOf(path);
    // Only a plain file moves: missing gives ENOENT, anything else EPERM.
    if (!standing.plainFile()) {
        failed(error, path, standing.missing() ? ENOENT : EPERM);
        return QString();
    }
    const QByteArray from = QFile::encodeName(path);
    // Tries path+suffix, then path+suffix+"2" up to "999": with suffix "-old" and "a-old" taken,
    // "a" becomes "a-old2". renameNoReplace fails with EEXIST instead of overwriting, which moves
    // on to the next n; any other error stops at once.
    for (int n = 1; n < 1000; ++n) {
        const QString target = path + suffix + (n == 1 ? QString() : QString::number(n));
        if (!renameorder::beforeTaking(target, error))
            return QString();
        if (platform::fileWriteCalls().renameNoReplace(from.constData(), QFile::encodeName(target).constData()) == 0) {
            renameorder::renamed(path, target);
            // Moved: the name it got, whatever the sync says.
            madeThenSynced(folderOf(path), error);
            return target;
        }
        if (errno != EEXIST) {
            failed(error, path, errno);
            return QString();
        }
    }
    // All 999 names were taken.
    failed(error, path, EEXIST);
    return QString();
}

namespace {

Change replaceWith(const QString &path, const QByteArray &bytes, bool own, QString *error)
{
    QString why;
    if (!renameorder::beforeTaking(path, &why))
        return outcome(Change::NotMade, why, error);
    // FileReplacement writes a temporary, syncs it and renames it over path; inPlace() afterwards
    // tells whether that rename happened, so a failure after it is MadeNotDurable.
    platform::FileReplacement out(path);
    // own true refuses a link at path; false follows a link the user made.
    out.setOwnFile(own);
    if (out.open() && out.write(bytes) && out.commit())
        return outcome(Change::Made, QString(), error);
    // Past the rename the new file stands, whatever failed after it.
    return outcome(out.inPlace() ? Change::MadeNotDurable : Change::NotMade, out.errorString(), error);
}

} // namespace

Change replaceWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    // A rename puts a new file under the name: other names keep the old one.
    return replaceWith(path, bytes, true, error);
}

Change replaceUsersFile(const QString &path, const QByteArray &bytes, QString *error)
{
    return replaceWith(path, bytes, false, error);
}

int openPlain(const QString &path, QString *error)
{
    return platform::openPlainFile(path, error);
}

int separateForAppend(const QString &path, QString *error)
{
    return platform::separateFile(path, error);
}

Change appendWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    QString why;
    bool made = false;
    // made says this call created the file; it decides both the removal on failure and the final
    // folder sync.
    int fd = platform::openForAppend(path, &made, &why);
    if (fd < 0)
        return outcome(Change::NotMade, why, error);
    // More than one name: the descriptor is dropped for one on a private copy renamed over the
    // name, so the other names keep their bytes.
    if (platform::plainFileNames(fd) > 1) {
        platform::closeFile(fd);
        fd = separateForAppend(path, &why);
        if (fd < 0)
            return outcome(Change::NotMade, why, error);
    }
    // The end before writing; -1 on error skips the cut back below.
    const qint64 before = qint64(::lseek(fd, 0, SEEK_END));
    platform::ignoreFileSizeSignal();
    if (!platform::writeAll(fd, bytes.constData(), size_t(bytes.size()))) {
        const int code = errno;
        // Nothing half added stays: the file is cut back to what it held.
        if (before >= 0)
            (void)platform::fileWriteCalls().ftruncate(fd, off_t(before));
        ::close(fd);
        // A file this call made is removed again, so a failed append leaves no new empty file.
        if (made)
            platform::fileWriteCalls().unlink(QFile::encodeName(path).constData());
        failed(&why, path, code);
        why += QStringLiteral(" (write)");
        return outcome(Change::NotMade, why, error);
    }
    // writeSyncClose with no bytes only syncs and closes; the bytes are already written, so a
    // failure here is MadeNotDurable.
    if (!platform::writeSyncClose(fd, QByteArray(), path, &why))
        return outcome(Change::MadeNotDurable, why, error);
    // An existing file gained no new name, so the folder needs no sync.
    if (!made)
        return outcome(Change::Made, QString(), error);
    return madeThenSynced(QFileInfo(path).absolutePath(), error);
}

NewFile::NewFile(const QString &path, Publish how)
    : m_path(path)
    , m_file(new platform::FileReplacement(path))
{
    // Only ReplacingUsersFile follows a link at the name; the other two treat the file as ours.
    m_file->setOwnFile(how != ReplacingUsersFile);
    m_file->setOnlyWhereNothingIs(how == OnlyWhereNothingIs);
}

NewFile::~NewFile() = default;

bool NewFile::open()
{
    const bool ok = m_file->open();
    // Copied after open() and again after publish(), so wasInTheWay() reflects whichever step
    // found something at the name.
    m_inTheWay = m_file->inTheWay();
    return ok;
}

bool NewFile::write(const char *data, qint64 size)
{
    return m_file->write(data, size);
}

bool NewFile::publish()
{
    const bool ok = m_file->commit();
    m_inTheWay = m_file->inTheWay();
    return ok;
}

void NewFile::discard()
{
    m_file->discard();
}

bool NewFile::inPlace() const
{
    return m_file->inPlace();
}

QString NewFile::errorString() const
{
    return m_file->errorString();
}

WriteBack::WriteBack() = default;

// The files of one settle(); the threads that help take them one at a time.
struct WriteBack::Batch
{
    std::vector<File> *files;
    // Each thread fetch-increments next, so every file is taken by exactly one thread.
    std::atomic<std::size_t> next{0};
    // settle() waits for this to drop to zero before its stack-held batch goes away.
    int helping = 0; // helpers at work on it, under m_helpMutex
};

WriteBack::~WriteBack()
{
    {
        std::lock_guard<std::mutex> earlier(m_earlierMutex);
        // The syncing thread is joined first, since it may still be using the helpers; only then
        // are they stopped.
        joinEarlier();
    }
    stopHelpers();
    // Files never handed to a sync are closed without fsync.
    for (const File &f : m_files)
        platform::closeFile(f.fd);
}

void WriteBack::stopHelpers()
{
    {
        std::lock_guard<std::mutex> lock(m_helpMutex);
        // Set under the mutex before notifying, so a waiting helper cannot miss it; cleared
        // afterwards so a later settle() can make helpers again.
        m_helpersStop = true;
    }
    m_helpWanted.notify_all();
    for (std::thread &t : m_helpers)
        t.join();
    m_helpers.clear();
    std::lock_guard<std::mutex> lock(m_helpMutex);
    m_helpersStop = false;
}

void WriteBack::help()
{
    std::unique_lock<std::mutex> lock(m_helpMutex);
    for (;;) {
        Batch *batch = nullptr;
        // A batch with untaken files wins over a stop request, so a stopping helper first finishes
        // work still pending.
        m_helpWanted.wait(lock, [&] {
            for (Batch *b : m_batches) {
                if (b->next.load() < b->files->size()) {
                    batch = b;
                    return true;
                }
            }
            return m_helpersStop;
        });
        if (!batch)
            return;
        ++batch->helping;
        // Unlocked while settling so other helpers and settle() can take the mutex.
        lock.unlock();
        settleFrom(*batch);
        lock.lock();
        --batch->helping;
        m_helpDone.notify_all();
    }
}

void WriteBack::settleFrom(Batch &batch)
{
    // With 3 files and two threads, indices 0..2 are split between them; both then draw 3 or more
    // and stop. Increments past the end are harmless.
    for (std::size_t k; (k = batch.next++) < batch.files->size();)
        settleOne((*batch.files)[k]);
}

void WriteBack::joinEarlier()
{
    if (m_earlier.joinable())
        m_earlier.join();
}

void WriteBack::add(int fd, const QString &shownPath)
{
    if (fd < 0)
        return;
    // Write-back starts at once, before the descriptor is queued.
    platform::fileWriteCalls().startWriteBack(fd);
    std::vector<File> batch;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files.push_back(File{fd, shownPath});
        // While the syncing thread is busy, it takes what came meanwhile
        // when it is done; only very many files make a lane wait for it.
        if ((m_syncing && int(m_files.size()) <= kMostHeld) || (!m_syncing && int(m_files.size()) < kBatch))
            return;
        batch.swap(m_files);
    }
    // Serialises adders, so only one thread joins and replaces m_earlier.
    std::lock_guard<std::mutex> earlier(m_earlierMutex);
    joinEarlier();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before the thread starts, so adders meanwhile hold their files instead of starting
        // another batch.
        m_syncing = true;
    }
    // Shared so the thread's copy of the lambda keeps the vector alive after this frame returns.
    const auto files = std::make_shared<std::vector<File>>(std::move(batch));
    try {
        m_earlier = std::thread([this, files] { syncMeanwhile(*files); });
    } catch (const std::system_error &) {
        // No thread could be made: the batch is synced on the calling thread, and syncMeanwhile
        // still clears m_syncing.
        syncMeanwhile(*files);
    }
}

void WriteBack::syncMeanwhile(std::vector<File> &files)
{
    for (;;) {
        settle(files);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Fewer than kBatch piled up meanwhile: left for the next add() or waitAll(). The check
        // and the clearing of m_syncing share add()'s lock, so each add sees a consistent state.
        if (int(m_files.size()) < kBatch) {
            m_syncing = false;
            return;
        }
        files.swap(m_files);
    }
}

void WriteBack::settleOne(const File &f)
{
    const char *what = "fsync";
    // errno is read right after fsync; close always runs so the descriptor is released even when
    // the sync failed.
    bool ok = platform::fileWriteCalls().fsync(f.fd) == 0;
    int why = errno;
    // A close error is reported only when fsync succeeded, so the first cause is kept.
    if (::close(f.fd) != 0 && ok) {
        ok = false;
        why = errno;
        what = "close";
    }
    if (ok)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the first failure's message is kept until waitAll() resets it.
    if (!m_failed)
        m_error = QStringLiteral("%1: %2 (%3)")
                      .arg(QDir::toNativeSeparators(f.shownPath), qt_error_string(why), QLatin1String(what));
    m_failed = true;
}

void WriteBack::settle(std::vector<File> &files)
{
    Batch batch;
    batch.files = &files;
    {
        std::lock_guard<std::mutex> lock(m_helpMutex);
        // Helpers as the batch can use, up to the most: made once, kept.
        const std::size_t wanted = std::min<std::size_t>(kSyncThreads, files.size()) - (files.empty() ? 0 : 1);
        while (m_helpers.size() < wanted) {
            try {
                m_helpers.emplace_back([this] { help(); });
            } catch (const std::system_error &) {
                break; // the threads there are do the rest
            }
        }
        m_batches.push_back(&batch);
    }
    m_helpWanted.notify_all();
    settleFrom(batch);
    {
        // Every file is taken: once no helper is at one of them, all are settled.
        std::unique_lock<std::mutex> lock(m_helpMutex);
        // Removed before waiting: the batch lives on this stack and no helper may find it after
        // return.
        m_batches.erase(std::find(m_batches.begin(), m_batches.end(), &batch));
        m_helpDone.wait(lock, [&batch] { return batch.helping == 0; });
    }
    // The descriptors are closed; the emptied vector can take syncMeanwhile's next swap.
    files.clear();
}

bool WriteBack::waitAll(QString *error)
{
    // The held files are settled here, the background thread's batch is then awaited, and only
    // after both are the helpers stopped.
    std::vector<File> files;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        files.swap(m_files);
    }
    settle(files);
    {
        std::lock_guard<std::mutex> earlier(m_earlierMutex);
        joinEarlier();
    }
    // The job is done with its files: no thread stays idle for the next.
    stopHelpers();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Also covers failures met on the background thread since the last wait.
    const bool failed = m_failed;
    if (error && failed)
        *error = m_error;
    // The next job's files start clean.
    m_failed = false;
    m_error.clear();
    return !failed;
}

int WriteBack::held() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_mutex is mutable so this const query can lock it.
    return int(m_files.size());
}

} // namespace store
