/*
 * Applies the recording folder's file rules on top of platform calls: it recognises names of its
 * own, tells what stands at a path, replaces files whole, and appends only after a file with other
 * names has been given a copy of its own. NewFile wraps a FileReplacement marked as a file of ours
 * and copies its in-the-way state after each step. WriteBack collects handed-over descriptors;
 * once a batch gathers, one background thread syncs and closes it on up to kSyncThreads threads.
 * waitAll settles whatever is left, joins that thread, then reports the first failure and clears
 * it.
 */
#include "recording/store/recordingstore.h"

#include "platform/filereplace.h"
#include "platform/folderentries.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace recording::store {

bool isOwnHiddenName(const QString &fileName)
{
    return fileName.startsWith(QLatin1String(".evrin-"));
}

bool isTemporaryName(const QString &fileName)
{
    return platform::isTemporaryName(fileName);
}

Standing standingOf(const QString &path)
{
    switch (platform::entryKind(path)) {
    case platform::EntryKind::Missing:
        return Standing::Missing;
    case platform::EntryKind::File:
        // A plain file whose link count is 2, such as one also reached through a "cp -al" backup,
        // counts as MoreNames.
        return platform::plainFileNames(path) > 1 ? Standing::MoreNames : Standing::OneName;
    default:
        return Standing::NotPlain;
    }
}

bool replaceWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    // A rename puts a new file under the name: other names keep the old one.
    return platform::replaceOwnFile(path, bytes, error);
}

int separateForAppend(const QString &path, QString *error)
{
    return platform::separateFile(path, error);
}

bool appendWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    bool made = false;
    int fd = platform::openForAppend(path, &made, error);
    if (fd < 0)
        return false;
    // The count is checked on the opened descriptor, so a name made after the open is still seen;
    // the bytes then go into the separated copy, never into the shared file.
    if (platform::plainFileNames(fd) > 1) {
        platform::closeFile(fd);
        fd = separateForAppend(path, error);
        if (fd < 0)
            return false;
    }
    if (!platform::writeSyncClose(fd, bytes, path, error))
        return false;
    // The folder needs a sync only when the open made the file, so that its new name lasts; an
    // existing file's entry is unchanged.
    return !made || platform::syncFolder(QFileInfo(path).absolutePath(), error);
}

NewFile::NewFile(const QString &path, Publish how)
    : m_path(path)
    , m_file(new platform::FileReplacement(path))
{
    m_file->setOwnFile(true);
    m_file->setOnlyWhereNothingIs(how == OnlyWhereNothingIs);
}

NewFile::~NewFile() = default;

bool NewFile::open()
{
    const bool ok = m_file->open();
    // The state is copied after open as well as after publish, so wasInTheWay reflects whichever
    // step ran last.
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

QString NewFile::errorString() const
{
    return m_file->errorString();
}

WriteBack::WriteBack() = default;

WriteBack::~WriteBack()
{
    {
        // The syncing thread is joined first, so that it no longer touches m_files, before the
        // descriptors that were never waited for are closed.
        std::lock_guard<std::mutex> earlier(m_earlierMutex);
        joinEarlier();
    }
    for (const File &f : m_files)
        platform::closeFile(f.fd);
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
    // Write-back is started at once; the fsync comes later, in settleOne.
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
    // m_earlierMutex orders the joins with the reassignment of m_earlier, because assigning to a
    // std::thread that is still joinable ends the program.
    std::lock_guard<std::mutex> earlier(m_earlierMutex);
    joinEarlier();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_syncing = true;
    }
    // The thread's lambda holds a shared copy of the pointer, so the batch lives as long as the
    // thread.
    const auto files = std::make_shared<std::vector<File>>(std::move(batch));
    try {
        m_earlier = std::thread([this, files] { syncMeanwhile(*files); });
    } catch (const std::system_error &) {
        // If no thread can be started, the batch is synced on this thread, and syncMeanwhile
        // clears m_syncing itself.
        syncMeanwhile(*files);
    }
}

void WriteBack::syncMeanwhile(std::vector<File> &files)
{
    for (;;) {
        settle(files);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Fewer than kBatch newcomers are left for the next add or waitAll; otherwise they are all
        // swapped in (settle left files empty) and the loop goes on.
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
    bool ok = platform::fileWriteCalls().fsync(f.fd) == 0;
    // errno is saved before close can overwrite it.
    int why = errno;
    // A close failure counts only when fsync succeeded, so the first cause is the one reported.
    if (::close(f.fd) != 0 && ok) {
        ok = false;
        why = errno;
        what = "close";
    }
    if (ok)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the first failure's message is kept; later ones only set m_failed.
    if (!m_failed)
        m_error = QStringLiteral("%1: %2 (%3)")
                      .arg(QDir::toNativeSeparators(f.shownPath), qt_error_string(why), QLatin1String(what));
    m_failed = true;
}

void WriteBack::settle(std::vector<File> &files)
{
    // Each thread claims the next unclaimed index, so every file is settled exactly once.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k; (k = next++) < files.size();)
            settleOne(files[k]);
    };
    std::vector<std::thread> helpers;
    // For example, 5 files give 4 helpers plus the calling thread; 0 files start no helper, and
    // work returns at once.
    const std::size_t threads = std::min<std::size_t>(kSyncThreads, files.size());
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break; // the threads there are do the rest
        }
    }
    work();
    for (std::thread &h : helpers)
        h.join();
    files.clear();
}

bool WriteBack::waitAll(QString *error)
{
    std::vector<File> files;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The files held now are settled on this caller's threads while the background thread may
        // still be busy with its batch; the join below waits for that batch.
        files.swap(m_files);
    }
    settle(files);
    {
        std::lock_guard<std::mutex> earlier(m_earlierMutex);
        joinEarlier();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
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
    return int(m_files.size());
}

} // namespace recording::store
