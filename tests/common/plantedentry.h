#pragma once

// Entries planted where a recording's file belongs, as a recording folder
// from outside (an archive) may hold them: a pipe, a link to a file outside
// the folder and a folder. The readers must refuse each at once, name it and
// say why; a reader that opens the pipe blocks until somebody writes into it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace planted {

enum class Kind { Pipe, LinkOutside, Folder };

struct Case
{
    const char *name;
    Kind kind;
    const char *reason; // what the readers say of it
};

inline const Case kCases[] = {
    {"pipe", Kind::Pipe, "is a pipe, not a file"},
    {"link_to_a_file_outside", Kind::LinkOutside, "is a link, not a plain file"},
    {"folder", Kind::Folder, "is a folder, not a file"},
};

inline std::string caseName(const testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

// Puts the entry in the place of the file at path. The link points to a copy
// of the file's bytes outside the folder (in `outside`), so that nothing but
// its being a link can make a reader refuse it.
inline bool plant(const QString &path, Kind kind, const QTemporaryDir &outside)
{
    const QString copy = outside.filePath(QFileInfo(path).fileName());
    const QFileInfo there(path);
    if (kind == Kind::LinkOutside && there.isFile() && !there.isSymLink()) {
        QFile::remove(copy);
        if (!QFile::copy(path, copy))
            return false;
    }
    if (there.isDir() && !there.isSymLink())
        QDir(path).removeRecursively();
    else
        ::unlink(QFile::encodeName(path).constData());
    const QByteArray encoded = QFile::encodeName(path);
    switch (kind) {
    case Kind::Pipe:
        return ::mkfifo(encoded.constData(), 0600) == 0;
    case Kind::LinkOutside:
        if (!QFileInfo::exists(copy)) {
            QFile f(copy);
            if (!f.open(QIODevice::WriteOnly) || f.write("root:x:0:0:root:/root:/bin/sh\n") <= 0)
                return false;
        }
        return ::symlink(QFile::encodeName(copy).constData(), encoded.constData()) == 0;
    case Kind::Folder:
        return QDir().mkdir(path);
    }
    return false;
}

// Opens the pipe for writing and closes it again: a reader waiting in its
// open (or its read) then goes on and meets the end.
inline void releasePipe(const QString &pipe)
{
    for (int k = 0; k < 200; ++k) {
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Runs the call on a thread of its own and gives its result. A call that has
// not returned within a minute (far beyond any loaded machine: a refusal takes
// no time at all) is blocked: it fails the test instead of hanging it, and the
// pipe (when there is one) is then opened for writing, which releases it.
template <typename F>
auto promptly(F call, const QString &pipe = QString()) -> decltype(call())
{
    auto result = std::async(std::launch::async, std::move(call));
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the call blocked";
        while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            if (!pipe.isEmpty())
                releasePipe(pipe);
    }
    return result.get();
}

// The message names the file and says why it was refused.
inline testing::AssertionResult namesFile(const QString &message, const QString &path, const Case &c)
{
    const QString name = QFileInfo(path).fileName();
    if (message.contains(name) && message.contains(QLatin1String(c.reason)))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << message.toStdString() << "\" does not name " << name.toStdString()
                                       << " with \"" << c.reason << "\"";
}

} // namespace planted
