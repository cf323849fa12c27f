#pragma once

#include "platform/filereplace.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>

namespace testutil {

// A folder on a medium that takes nothing new and gives nothing up, as a
// read-only mount does for every user, root too: the calls that would put
// something there (a new file, a folder, a rename into it) or take a file
// away fail with `error` (EROFS for a read-only file system). Installed
// while it lives.
class RefusingFolder : public platform::FileWriteCalls
{
public:
    RefusingFolder(const QString &folder, int error) : m_folder(QFile::encodeName(folder)), m_error(error)
    {
        platform::setFileWriteCalls(this);
    }
    ~RefusingFolder() override { platform::setFileWriteCalls(nullptr); }
    RefusingFolder(const RefusingFolder &) = delete;
    RefusingFolder &operator=(const RefusingFolder &) = delete;

    int create(const char *path, mode_t mode) override
    {
        return inside(path) ? refuse() : FileWriteCalls::create(path, mode);
    }
    int rename(const char *from, const char *to) override
    {
        return inside(to) ? refuse() : FileWriteCalls::rename(from, to);
    }
    int mkdir(const char *path, mode_t mode) override
    {
        return inside(path) ? refuse() : FileWriteCalls::mkdir(path, mode);
    }
    int unlink(const char *path) override { return inside(path) ? refuse() : FileWriteCalls::unlink(path); }

private:
    bool inside(const char *path) const { return QByteArray(path).startsWith(m_folder + '/'); }
    int refuse() const
    {
        errno = m_error;
        return -1;
    }
    QByteArray m_folder;
    int m_error;
};

} // namespace testutil
