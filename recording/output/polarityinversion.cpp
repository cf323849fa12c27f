#include "recording/output/polarityinversion.h"

#include "platform/latin1file.h"
#include "recording/format/foldernames.h"
#include "recording/output/recordinghold.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace polarity {

namespace {

// The first c in [b, e), nullptr when there is none.
inline const char *findChar(const char *b, const char *e, char c)
{
    return b < e ? static_cast<const char *>(std::memchr(b, c, size_t(e - b))) : nullptr;
}

const char kNewSuffix[] = ".polarity-new";
const char kOldSuffix[] = ".polarity-old";

bool readAll(const std::string &latin1Path, std::string &bytes)
{
    const int fd = ::open(platform::encodeLatin1Path(latin1Path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    bytes.resize(size_t(st.st_size));
    size_t done = 0;
    bool ok = true;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(bytes.size() + 65536); // the file may have grown
        const ssize_t n = ::read(fd, &bytes[done], bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    bytes.resize(done);
    ::close(fd);
    return ok;
}

bool writeAll(const std::string &latin1Path, const std::string &bytes)
{
    const std::string path = platform::encodeLatin1Path(latin1Path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    // On the disk before it replaces the original.
    const bool synced = ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

bool renameFile(const std::string &from, const std::string &to)
{
    return std::rename(platform::encodeLatin1Path(from).c_str(), platform::encodeLatin1Path(to).c_str()) == 0;
}

void removeFile(const std::string &latin1Path)
{
    std::remove(platform::encodeLatin1Path(latin1Path).c_str());
}

// True when the whole field is one decimal number.
bool isNumber(const char *b, const char *e)
{
    if (b < e && (*b == '-' || *b == '+'))
        ++b;
    if (b == e || *b == '-' || *b == '+')
        return false;
    double value;
    const auto r = std::from_chars(b, e, value, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == e;
}

} // namespace

std::vector<std::string> selectFiles(const std::string &folder, const std::vector<std::string> &stems)
{
    std::vector<std::string> files;
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    const QDir dir(platform::fromLatin1Name(base));
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const std::string name = platform::toLatin1Name(info.fileName());
        recfolder::PartFileName part;
        if (!recfolder::parsePartFileName(name, &part))
            continue;
        for (const std::string &stem : stems) {
            if (part.stem == stem) {
                files.push_back(base + name);
                break;
            }
        }
    }
    return files;
}

long long invertValueColumn(const char *data, std::size_t size, std::string &out)
{
    out.clear();
    out.reserve(size + size / 40 + 16);
    long long changed = 0;
    const char *p = data;
    const char *end = data + size;
    while (p < end) {
        const char *lineEnd = findChar(p, end, '\n');
        const char *next = lineEnd ? lineEnd + 1 : end;
        const char *e = lineEnd ? lineEnd : end;
        if (e > p && e[-1] == '\r')
            --e;
        const char *tab1 = findChar(p, e, '\t');
        const char *tab2 = tab1 ? findChar(tab1 + 1, e, '\t') : nullptr;
        if (tab2) {
            const char *field = tab2 + 1;
            const char *tab3 = findChar(field, e, '\t');
            const char *fieldEnd = tab3 ? tab3 : e;
            if (isNumber(field, fieldEnd)) {
                out.append(p, field);
                if (*field == '-') {
                    ++field;
                } else {
                    out.push_back('-');
                    if (*field == '+')
                        ++field;
                }
                out.append(field, next);
                ++changed;
                p = next;
                continue;
            }
        }
        out.append(p, next);
        p = next;
    }
    return changed;
}

Outcome invertFiles(const std::vector<std::string> &files, const Progress &progress)
{
    Outcome outcome;
    const int n = int(files.size());
    outcome.fileCount = n;
    if (n == 0) {
        outcome.result = Result::NothingToDo;
        return outcome;
    }
    auto discard = [&files](int upTo) {
        for (int j = 0; j < upTo; ++j)
            removeFile(files[size_t(j)] + kNewSuffix);
    };

    // Every rewrite is written beside its file first.
    std::string bytes;
    std::string inverted;
    for (int i = 0; i < n; ++i) {
        if (progress)
            progress(n, i, i + 1);
        const std::string &path = files[size_t(i)];
        if (!readAll(path, bytes)) {
            discard(i);
            outcome.result = Result::ReadFailed;
            outcome.failedPath = path;
            return outcome;
        }
        invertValueColumn(bytes.data(), bytes.size(), inverted);
        if (!writeAll(path + kNewSuffix, inverted)) {
            discard(i + 1);
            outcome.result = Result::WriteFailed;
            outcome.failedPath = path;
            return outcome;
        }
        outcome.bytes += (long long)bytes.size();
    }

    // Then all are put in place; a failure puts back those already replaced.
    for (int i = 0; i < n; ++i) {
        const std::string &path = files[size_t(i)];
        const bool moved = renameFile(path, path + kOldSuffix);
        if (moved && renameFile(path + kNewSuffix, path))
            continue;
        if (moved)
            renameFile(path + kOldSuffix, path);
        for (int j = 0; j < i; ++j) {
            const std::string &done = files[size_t(j)];
            renameFile(done, done + kNewSuffix);
            renameFile(done + kOldSuffix, done);
        }
        discard(n);
        outcome.result = Result::WriteFailed;
        outcome.failedPath = path;
        return outcome;
    }
    for (const std::string &path : files)
        removeFile(path + kOldSuffix);
    outcome.result = Result::Inverted;
    return outcome;
}

Outcome invertChannel(const std::string &folder, const std::vector<std::string> &stems, const Progress &progress)
{
    recording::RecordingHold hold;
    if (hold.take(platform::fromLatin1Name(folder)) == recording::RecordingHold::Busy) {
        Outcome busy;
        busy.result = Result::Busy;
        return busy;
    }
    return invertFiles(selectFiles(folder, stems), progress);
}

} // namespace polarity
