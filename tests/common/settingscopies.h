#pragma once

// A user's settings copy that cannot be read, and a config folder that cannot
// be written, for a block. Tests run as root, which reads and writes past any
// permission bits: for root the system calls are replaced by doubles that
// answer as the kernel answers any other user; for anyone else the modes are
// real.

#include "core/inisettings.h"
#include "platform/filereplace.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testutil {

// The file at `path` may not be read: mode 000, and EACCES from the open for root.
class UnreadableFile
{
public:
    explicit UnreadableFile(const QString &path) : m_path(QFile::encodeName(path))
    {
        ::chmod(m_path.constData(), 0);
        if (::geteuid() == 0) {
            s_path = &m_path;
            setSettingsOpenCall(&refuse);
        }
    }
    ~UnreadableFile()
    {
        setSettingsOpenCall(nullptr);
        s_path = nullptr;
        ::chmod(m_path.constData(), 0644);
    }
    UnreadableFile(const UnreadableFile &) = delete;
    UnreadableFile &operator=(const UnreadableFile &) = delete;

private:
    static int refuse(const char *path, int flags)
    {
        if (s_path && *s_path == path) {
            errno = EACCES;
            return -1;
        }
        return ::open(path, flags);
    }
    static inline const QByteArray *s_path = nullptr;
    QByteArray m_path;
};

// Nothing can be made in the folder: mode 0555, and for root EACCES from the
// calls that would put something there (a new file, a folder, a rename into it).
class ReadOnlyFolder : public platform::FileWriteCalls
{
public:
    explicit ReadOnlyFolder(const QString &folder) : m_folder(QFile::encodeName(folder))
    {
        ::chmod(m_folder.constData(), 0555);
        if (::geteuid() == 0)
            platform::setFileWriteCalls(this);
    }
    ~ReadOnlyFolder() override
    {
        if (::geteuid() == 0)
            platform::setFileWriteCalls(nullptr);
        ::chmod(m_folder.constData(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    int rename(const char *from, const char *to) override
    {
        if (inside(to)) {
            errno = EACCES;
            return -1;
        }
        return FileWriteCalls::rename(from, to);
    }
    int mkdir(const char *path, mode_t mode) override
    {
        if (inside(path)) {
            errno = EACCES;
            return -1;
        }
        return FileWriteCalls::mkdir(path, mode);
    }
    int create(const char *path, mode_t mode) override
    {
        if (inside(path)) {
            errno = EACCES;
            return -1;
        }
        return FileWriteCalls::create(path, mode);
    }

private:
    bool inside(const char *path) const
    {
        const QByteArray p(path);
        return p.startsWith(m_folder + '/');
    }
    QByteArray m_folder;
};

} // namespace testutil
