#pragma once

// A job killed before any one of its calls that change the disk, and the
// states a power cut can leave of its renames: for the checks that a set of
// files goes in place whole or not at all.

#include "common/testutil.h"
#include "platform/filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testutil {

// Counts the calls that change the disk; with `at` > 0 the process ends (as
// by a kill: no destructor, no clean-up) just before call number `at`.
class KillAtCall : public platform::FileWriteCalls
{
public:
    explicit KillAtCall(int at = 0) : m_at(at) {}
    int count() const { return m_count.load(); }

    ssize_t write(int fd, const void *data, size_t size) override
    {
        step();
        return FileWriteCalls::write(fd, data, size);
    }
    int fsync(int fd) override { return step(), FileWriteCalls::fsync(fd); }
    int rename(const char *from, const char *to) override { return step(), FileWriteCalls::rename(from, to); }
    int renameNoReplace(const char *from, const char *to) override
    {
        return step(), FileWriteCalls::renameNoReplace(from, to);
    }
    int exchange(const char *a, const char *b) override { return step(), FileWriteCalls::exchange(a, b); }
    int mkdir(const char *path, mode_t mode) override { return step(), FileWriteCalls::mkdir(path, mode); }
    int ftruncate(int fd, off_t length) override { return step(), FileWriteCalls::ftruncate(fd, length); }
    int create(const char *path, mode_t mode) override { return step(), FileWriteCalls::create(path, mode); }
    int unlink(const char *path) override { return step(), FileWriteCalls::unlink(path); }
    int rmdir(const char *path) override { return step(), FileWriteCalls::rmdir(path); }
    int unlinkat(int dirFd, const char *name, int flags) override
    {
        return step(), FileWriteCalls::unlinkat(dirFd, name, flags);
    }

private:
    void step()
    {
        if (++m_count == m_at)
            ::_exit(0);
    }
    const int m_at;
    std::atomic<int> m_count{0};
};

// Runs job in a child process killed before its call number `at`: true when
// it was killed there, false when it ended first.
inline bool runKilledAt(int at, const std::function<void()> &job)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        KillAtCall kill(at);
        platform::setFileWriteCalls(&kill);
        job();
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "the job crashed at call " << at;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The entries of a folder: plain files by their bytes, links by "-> target",
// anything else by its kind.
using FolderState = std::map<std::string, std::string>;

inline FolderState folderState(const QString &folder)
{
    FolderState state;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        if (info.isSymLink())
            state[name.toStdString()] = "-> " + info.symLinkTarget().toStdString();
        else if (info.isDir())
            state[name.toStdString()] = "<folder>";
        else
            state[name.toStdString()] = readFile(path).toStdString();
    }
    return state;
}

// Makes folder hold exactly these plain files.
inline void layOutFolder(const QString &folder, const FolderState &files)
{
    QDir dir(folder);
    for (const QString &n : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(n);
    for (const auto &f : files)
        writeFile(dir.filePath(QString::fromStdString(f.first)), QByteArray::fromStdString(f.second));
}

inline std::string describeState(const FolderState &state)
{
    std::string text;
    for (const auto &f : state)
        text += " " + f.first + "(" + std::to_string(f.second.size()) + ")";
    return text;
}

// What a job asks of one folder's names, from its first rename on: renames and
// removals in order, and the folder syncs between them.
struct NameStep
{
    enum Kind { Rename, Remove, FolderSync, Synced } kind;
    std::string from, to; // Synced: the file, and its bytes once synced
};

class RecordedNames : public platform::FileWriteCalls
{
public:
    explicit RecordedNames(const QString &folder) : m_folder(folder) {}
    std::vector<NameStep> steps;
    FolderState before; // the folder at its first rename
    bool started = false;

    int rename(const char *from, const char *to) override
    {
        if (!started) {
            started = true;
            before = folderState(m_folder);
        }
        const int r = FileWriteCalls::rename(from, to);
        if (r == 0)
            steps.push_back({NameStep::Rename, name(from), name(to)});
        return r;
    }
    int unlink(const char *path) override
    {
        const int r = FileWriteCalls::unlink(path);
        if (started && r == 0)
            steps.push_back({NameStep::Remove, name(path), std::string()});
        return r;
    }
    int fsync(int fd) override
    {
        struct stat st;
        const int r = FileWriteCalls::fsync(fd);
        if (started && r == 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
            steps.push_back({NameStep::FolderSync, std::string(), std::string()});
        if (started && r == 0 && S_ISREG(st.st_mode)) {
            // A file of the folder whose bytes changed after the first rename (a journal).
            char path[4096];
            const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
            if (n > 0) {
                path[n] = 0;
                steps.push_back({NameStep::Synced, name(path), readFile(QString::fromLocal8Bit(path)).toStdString()});
            }
        }
        return r;
    }

private:
    static std::string name(const char *path)
    {
        const std::string p(path);
        return p.substr(p.rfind('/') + 1);
    }
    QString m_folder;
};

// Every state a power cut can leave: the steps before the last folder sync
// that returned are on the disk; of those after it, any subset, in any order.
// A file's bytes are on the disk once its sync returned.
inline std::vector<FolderState> powerCutStates(const FolderState &start, const std::vector<NameStep> &steps)
{
    auto apply = [](FolderState &files, const NameStep &step) {
        auto it = files.find(step.from);
        if (it == files.end())
            return;
        if (step.kind == NameStep::Rename)
            files[step.to] = it->second;
        files.erase(step.from);
    };
    std::vector<FolderState> states;
    FolderState durable = start;
    std::vector<NameStep> pending;
    auto cut = [&] {
        EXPECT_LE(pending.size(), 12u);
        for (unsigned mask = 0; mask < (1u << pending.size()); ++mask) {
            FolderState state = durable;
            for (size_t k = 0; k < pending.size(); ++k)
                if (mask & (1u << k))
                    apply(state, pending[k]);
            states.push_back(state);
        }
    };
    for (const NameStep &step : steps) {
        switch (step.kind) {
        case NameStep::FolderSync:
            cut();
            for (const NameStep &p : pending)
                apply(durable, p);
            pending.clear();
            break;
        case NameStep::Synced:
            cut();
            // Under its name as the renames on the disk leave it.
            if (durable.count(step.from))
                durable[step.from] = step.to;
            break;
        default:
            pending.push_back(step);
        }
    }
    cut();
    return states;
}

// Lays out every state a power cut can leave of the recorded steps, settles
// each with `settle` and expects the earlier or the new files whole; at
// least `fewest` states.
inline void expectEveryPowerCutSettles(const QString &folder, const RecordedNames &recorded,
                                       const std::function<void(const QString &)> &settle,
                                       const FolderState &earlier, const FolderState &fresh, size_t fewest)
{
    const std::vector<FolderState> states = powerCutStates(recorded.before, recorded.steps);
    EXPECT_GE(states.size(), fewest);
    for (size_t n = 0; n < states.size(); ++n) {
        SCOPED_TRACE("state " + std::to_string(n) + ":" + describeState(states[n]));
        layOutFolder(folder, states[n]);
        settle(folder);
        const FolderState now = folderState(folder);
        EXPECT_TRUE(now == earlier || now == fresh) << describeState(now);
    }
}

} // namespace testutil
