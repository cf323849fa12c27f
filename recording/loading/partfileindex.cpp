#include "recording/loading/partfileindex.h"

#include "platform/heap.h"
#include "platform/readat.h"
#include "recording/format/fixedformat.h"
#include "recording/format/foldernames.h"
#include "recording/format/partline.h"
#include "recording/format/recordingformat.h"
#include "store/filestore.h"
#include "store/storeentries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <list>
#include <mutex>
#include <set>

namespace {

std::string lowered(const std::string &text)
{
    std::string out = text;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

// A range code as atoi reads it under the "C" locale: leading blanks and a
// "+" are skipped; 0 when there is no number.
inline const char *skipBlanks(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\v' || *p == '\f'))
        ++p;
    return p;
}

inline int fieldInt(const char *p, const char *end)
{
    p = skipBlanks(p, end);
    if (p < end && *p == '+')
        ++p;
    long long value = 0;
    const auto r = std::from_chars(p, end, value);
    if (r.ec == std::errc::result_out_of_range)
        return *p == '-' ? INT32_MIN : INT32_MAX;
    if (r.ec != std::errc())
        return 0;
    return int(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The bytes of a file read, in a buffer the reading thread keeps for its next
// read: fresh megabytes for every part would be paid again in page faults.
// Valid until the thread's next read.
struct FileBytes
{
    char *data = nullptr;
    size_t size = 0;

    // Room for n bytes and a terminating byte.
    void reserve(size_t n)
    {
        struct Kept
        {
            std::unique_ptr<char[]> buffer;
            size_t capacity = 0;
            size_t mapped = 0; // the bytes from the start known to be in memory
        };
        thread_local Kept kept;
        if (n + 1 > kept.capacity) {
            kept.capacity = std::max(n + 1, size_t(4) << 20);
            kept.buffer.reset(new char[kept.capacity]);
            kept.mapped = 0;
        }
        if (n + 1 > kept.mapped) {
            platform::prefaultForWrite(kept.buffer.get() + kept.mapped, n + 1 - kept.mapped);
            kept.mapped = n + 1;
        }
        data = kept.buffer.get();
    }
};

// Only a plain file is read; `error` receives "<file>: <reason>" otherwise.
bool readFile(const QString &path, FileBytes *bytes, struct stat *info, QString *error)
{
    const int fd = store::openForReading(path, store::Reach::OwnFile, error);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        if (error)
            *error = path + QStringLiteral(": ") + qt_error_string(errno);
        ::close(fd);
        return false;
    }
    if (info)
        *info = st;
    const size_t capacity = size_t(st.st_size);
    bytes->reserve(capacity);
    size_t done = 0;
    while (done < capacity) {
        const ssize_t n = ::read(fd, bytes->data + done, capacity - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = path + QStringLiteral(": ") + qt_error_string(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break; // the file got shorter meanwhile
        done += size_t(n);
    }
    bytes->size = done;
    ::close(fd);
    return true;
}

// The first line of a plain file; cut short where it is longer than any
// channel line, so that it is still refused as one.
bool readFirstLine(const QString &path, std::string *line, QString *error)
{
    std::FILE *f = store::openStream(path, store::Reach::OwnFile, error);
    if (!f)
        return false;
    std::vector<char> buffer(recording::kMaxChannelLine + 16);
    line->clear();
    if (std::fgets(buffer.data(), int(buffer.size()), f))
        *line = buffer.data();
    std::fclose(f);
    return true;
}

} // namespace

std::string PartFileIndex::tableKey(const std::string &stem, int level)
{
    return lowered(stem) + '.' + std::to_string(level);
}

void PartFileIndex::clear()
{
    m_byName.clear();
    m_tables.clear();
    m_failedPath.clear();
    m_error.clear();
    m_rejected = 0;
    m_sorted = true;
}

bool PartFileIndex::insert(const std::string &name, double time2, double time1)
{
    recfolder::PartFileName parsed;
    if (!recfolder::parsePartFileName(name, &parsed) || !std::isfinite(time1) || !std::isfinite(time2))
        return false;
    PartFileEntry entry{name, parsed.part, time1, time2};
    const std::string key = tableKey(parsed.stem, parsed.level);
    auto old = m_byName.find(name);
    if (old != m_byName.end()) {
        // A name seen again replaces its earlier times.
        Table &table = m_tables[key];
        for (auto *list : {&table.byTime1, &table.byTime2}) {
            list->erase(std::remove_if(list->begin(), list->end(),
                                       [&name](const PartFileEntry &e) { return e.name == name; }),
                        list->end());
        }
    }
    m_byName[name] = entry;
    Table &table = m_tables[key];
    table.byTime1.push_back(entry);
    table.byTime2.push_back(entry);
    m_sorted = false;
    return true;
}

void PartFileIndex::sortTables()
{
    for (auto &item : m_tables) {
        Table &table = item.second;
        std::stable_sort(table.byTime1.begin(), table.byTime1.end(), [](const PartFileEntry &a, const PartFileEntry &b) {
            return a.time1 < b.time1 || (a.time1 == b.time1 && a.part < b.part);
        });
        std::stable_sort(table.byTime2.begin(), table.byTime2.end(), [](const PartFileEntry &a, const PartFileEntry &b) {
            return a.time2 < b.time2 || (a.time2 == b.time2 && a.part < b.part);
        });
    }
    m_sorted = true;
}

PartFileIndex::BuildResult PartFileIndex::build(const QString &folder)
{
    clear();
    const QString base = folder;
    // No folder named: the working directory, where the part names then lead.
    const QString listed = base.isEmpty() ? QStringLiteral(".") : base;
    if (!store::isFolder(listed))
        return BuildResult::NoFolder;

    // Dictionary pass. A dictionary that is there but no plain file is not
    // read (a pipe would block): the part files give the index instead.
    FileBytes bytes;
    QString dictionaryError;
    bool dictionaryRefused = false;
    const QString dictionary = recording::joinFolder(base, "Dict.lib");
    if (!readFile(dictionary, &bytes, nullptr, &dictionaryError)) {
        dictionaryRefused = store::standingOf(dictionary).notPlain();
    } else {
        const char *p = bytes.data;
        const char *end = p + bytes.size;
        while (p < end) {
            const char *e = nullptr;
            const char *next = recording::splitLine(p, end, &e);
            recording::DictLine line;
            if (e > p
                && !(recording::readDictLine(p, e, &line)
                     && insert(std::string(line.name), line.time2, line.time1)))
                ++m_rejected;
            p = next;
        }
    }
    if (!m_byName.empty()) {
        sortTables();
        return BuildResult::FromDictionary;
    }

    if (dictionaryRefused) {
        m_failedPath = dictionary;
        m_error = dictionaryError;
    }

    // Part-file pass: the first line of every part file. Entries under a
    // part-file name that are no plain file are listed too, to be refused.
    // In name order, case ignored (lowered once per name).
    std::vector<std::pair<QString, QString>> entries;
    for (const QString &entry : store::entryNames(listed))
        entries.emplace_back(entry.toLower(), entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &entry : entries) {
        std::string name;
        if (!recording::recordingName(entry.second, &name) || !recfolder::parsePartFileName(name, nullptr))
            continue;
        std::string line;
        QString why;
        if (!readFirstLine(recording::joinFolder(base, name), &line, &why)) {
            m_failedPath = recording::joinFolder(base, name);
            m_error = why;
            sortTables();
            return BuildResult::PartUnreadable;
        }
        if (line.empty())
            continue; // a channel that never got a sample
        const char *b = line.data();
        const char *e = b + line.size();
        if (e > b && e[-1] == '\n')
            --e;
        double fields[3];
        if (recording::readChannelLine(b, e, fields) != recording::LineKind::Sample
            || !insert(name, fields[1], fields[0]))
            ++m_rejected;
    }
    sortTables();
    return dictionaryRefused ? BuildResult::DictionaryRefused : BuildResult::FromPartFiles;
}

const std::vector<PartFileEntry> *PartFileIndex::parts(const std::string &stem, int level, TimeColumn column) const
{
    if (!m_sorted)
        const_cast<PartFileIndex *>(this)->sortTables();
    auto it = m_tables.find(tableKey(stem, level));
    if (it == m_tables.end())
        return nullptr;
    const auto &list = column == TimeColumn::Time1 ? it->second.byTime1 : it->second.byTime2;
    return list.empty() ? nullptr : &list;
}

std::vector<const PartFileEntry *> PartFileIndex::selectWindow(const std::string &stem, int level, double xStart,
                                                               double xEnd, TimeColumn column) const
{
    std::vector<const PartFileEntry *> selected;
    const std::vector<PartFileEntry> *list = parts(stem, level, column);
    if (!list)
        return selected;
    const size_t n = list->size();
    auto add = [&selected](const PartFileEntry *e) {
        if (std::find(selected.begin(), selected.end(), e) == selected.end())
            selected.push_back(e);
    };
    if (n == 1) {
        add(&(*list)[0]);
        return selected;
    }
    // Parts before the one in which the window starts are passed over with a
    // binary search; from there the walk is the selection rule itself.
    size_t i = size_t(std::upper_bound(list->begin(), list->end(), xStart,
                                       [column](double x, const PartFileEntry &e) { return x < e.time(column); })
                      - list->begin());
    // The walk may stop before that part when the window is reversed.
    const size_t stop = size_t(std::upper_bound(list->begin(), list->end(), xEnd,
                                                [column](double x, const PartFileEntry &e) { return x < e.time(column); })
                               - list->begin());
    if (stop < i) {
        // xEnd < t(stop) <= xStart: the walk ends at `stop` having selected nothing.
        if (stop == n - 1 && (*list)[stop].time(column) < xEnd)
            add(&(*list)[n - 1]);
    } else {
        if (i == n) {
            // Every part starts at or before xStart: only the last-part rule applies.
            if ((*list)[n - 1].time(column) < xEnd)
                add(&(*list)[n - 1]);
        }
        for (; i < n; ++i) {
            const double t = (*list)[i].time(column);
            add(&(*list)[i == 0 ? 0 : i - 1]);
            if (i == n - 1 && t < xEnd)
                add(&(*list)[n - 1]);
            if (xEnd < t)
                break;
        }
    }
    if (selected.empty())
        add(&(*list)[n - 1]);
    return selected;
}

bool PartFileIndex::timeOf(const std::string &name, TimeColumn column, double *time) const
{
    auto it = m_byName.find(name);
    if (it == m_byName.end())
        return false;
    if (time)
        *time = it->second.time(column);
    return true;
}

std::vector<int> PartFileIndex::levelsOf(const std::string &stem) const
{
    std::vector<int> levels;
    const std::string prefix = lowered(stem) + '.';
    for (const auto &item : m_tables) {
        if (item.first.compare(0, prefix.size(), prefix) == 0 && !item.second.byTime1.empty())
            levels.push_back(std::atoi(item.first.c_str() + prefix.size()));
    }
    std::sort(levels.begin(), levels.end());
    return levels;
}

std::vector<std::string> PartFileIndex::missingParts(const QString &folder, const std::string &stem) const
{
    std::vector<const PartFileEntry *> named;
    for (int level : levelsOf(stem)) {
        const std::vector<PartFileEntry> *list = parts(stem, level, TimeColumn::Time1);
        if (!list)
            continue;
        const size_t first = named.size();
        for (const PartFileEntry &e : *list)
            named.push_back(&e);
        std::sort(named.begin() + std::ptrdiff_t(first), named.end(),
                  [](const PartFileEntry *a, const PartFileEntry *b) { return a->part < b->part; });
    }
    QStringList names;
    names.reserve(int(named.size()));
    for (const PartFileEntry *e : named)
        names.append(recording::joinFolder(QString(), e->name));
    const std::vector<bool> present = store::filesPresent(folder, names);
    std::vector<std::string> missing;
    for (size_t i = 0; i < named.size(); ++i) {
        if (!present[i])
            missing.push_back(named[i]->name);
    }
    return missing;
}

namespace {

// The end of a plain integer at p (an optional "-" and digits); p when none.
inline const char *plainIntegerEnd(const char *p, const char *end)
{
    const char *q = p;
    if (q < end && *q == '-')
        ++q;
    const char *digits = q;
    while (q < end && unsigned(*q - '0') < 10u)
        ++q;
    return q == digits ? p : q;
}

// Where a line ends when it ends at q: the start of the next line, or nullptr
// when q is not a line end ("\n", "\r\n" or the end of the bytes).
inline const char *lineEndAt(const char *q, const char *end)
{
    if (q == end)
        return end;
    if (*q == '\n')
        return q + 1;
    if (*q == '\r' && q + 1 < end && q[1] == '\n')
        return q + 2;
    return nullptr;
}

struct ParseTarget
{
    bool wantTime1;
    bool wantTime2;
    ParsedPart &part;

    void add(double t1, double t2, double v, int code)
    {
        if (wantTime1) {
            if (!part.time1.empty() && t1 < part.time1.back())
                part.time1Ascending = false;
            part.time1.push_back(t1);
        }
        if (wantTime2) {
            if (!part.time2.empty() && t2 < part.time2.back())
                part.time2Ascending = false;
            part.time2.push_back(t2);
        }
        part.value.push_back(v);
        part.rangeCode.push_back(code);
    }
};

// One line of any form, taken or refused by the rule every reader uses;
// returns the start of the next line.
const char *parseLineSearching(const char *p, const char *end, ParseTarget &target)
{
    const char *e = nullptr;
    const char *next = recording::splitLine(p, end, &e);
    double f[3];
    const recording::LineKind kind = recording::readChannelLine(p, e, f);
    if (kind != recording::LineKind::Sample) {
        if (kind == recording::LineKind::Refused)
            ++target.part.skippedLines;
        return next;
    }
    int code = -1;
    const char *tab2 = recording::findInLine(recording::findInLine(p, e, '\t') + 1, e, '\t');
    if (const char *tab3 = recording::findInLine(tab2 + 1, e, '\t')) {
        const char *tab4 = recording::findInLine(tab3 + 1, e, '\t');
        code = fieldInt(tab3 + 1, tab4 ? tab4 : e);
    }
    target.add(f[0], f[1], f[2], code);
    return next;
}

// Parses the lines of [p, end) into part; only the wanted time columns. Lines
// as the writers write them ("<time 1>\t<time 2>\t<value>[\t<code>]" of plain
// numbers) are read in one pass, each field where the last one ended; any
// other line is read by searching its fields, with the same result.
void parseLines(const char *p, const char *end, bool wantTime1, bool wantTime2, ParsedPart &part)
{
    const size_t estimate = size_t(end - p) / 48 + 1;
    const auto reserve = [estimate](auto &v) {
        v.reserve(estimate);
        platform::prefaultForWrite(v.data(), v.capacity() * sizeof(v[0]));
    };
    if (wantTime1)
        reserve(part.time1);
    if (wantTime2)
        reserve(part.time2);
    reserve(part.value);
    reserve(part.rangeCode);
    ParseTarget target{wantTime1, wantTime2, part};
    while (p < end) {
        double t1 = 0.0, t2 = 0.0, v = 0.0;
        const char *f1 = wantTime1 ? recording::parsePlainDecimalAt(p, end, &t1) : recording::skipPlainDecimal(p, end);
        if (f1 && f1 < end && *f1 == '\t') {
            const char *f2 =
                wantTime2 ? recording::parsePlainDecimalAt(f1 + 1, end, &t2) : recording::skipPlainDecimal(f1 + 1, end);
            if (f2 && f2 < end && *f2 == '\t') {
                const char *f3 = recording::parsePlainDecimalAt(f2 + 1, end, &v);
                const char *next = f3 ? lineEndAt(f3, end) : nullptr;
                const char *f4 = nullptr;
                if (f3 && !next && *f3 == '\t') {
                    f4 = plainIntegerEnd(f3 + 1, end);
                    next = f4 != f3 + 1 ? lineEndAt(f4, end) : nullptr;
                }
                // A line longer than a channel line is left to the rule, which refuses it.
                if (next && size_t(next - p) <= recording::kMaxChannelLine) {
                    target.add(t1, t2, v, f4 ? fieldInt(f3 + 1, f4) : -1);
                    p = next;
                    continue;
                }
            }
        }
        p = parseLineSearching(p, end, target);
    }
}

ParsedPart parse(const char *data, std::size_t size, bool wantTime1, bool wantTime2)
{
    // One thread: the window loads parse a megabyte or two, where threads
    // measured no faster on a busy machine.
    ParsedPart part;
    parseLines(data, data + size, wantTime1, wantTime2, part);
    return part;
}

} // namespace

ParsedPart parsePartBytes(const char *data, std::size_t size)
{
    return parse(data, size, true, true);
}

ParsedPart parsePartBytes(const char *data, std::size_t size, TimeColumn only)
{
    return parse(data, size, only == TimeColumn::Time1, only == TimeColumn::Time2);
}

namespace {

struct CacheEntry
{
    QString path;
    TimeColumn column;
    off_t size;
    dev_t device;
    ino_t inode;
    struct timespec modified;
    struct timespec changed;
    bool fromStart;             // the parsed lines start at the top of the file
    bool toEnd;                 // and reach its end (both: the whole file)
    std::shared_ptr<const ParsedPart> part;
};

struct Cache
{
    std::mutex mutex;
    // Whole files being parsed now, by path and column: a second reader of
    // one waits for that parse instead of doing it again.
    std::set<std::pair<QString, TimeColumn>> parsing;
    std::condition_variable parsed;
    std::list<CacheEntry> entries; // most recently used first
    std::size_t samples = 0;
    std::size_t capacity = 4u << 20;
    std::uint64_t parses = 0;

    void trim()
    {
        while (samples > capacity && !entries.empty()) {
            samples -= entries.back().part->size();
            entries.pop_back();
        }
    }
};

Cache &cache()
{
    static Cache c;
    return c;
}

bool sameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameFile(const CacheEntry &e, const struct stat &st)
{
    return e.size == st.st_size && e.device == st.st_dev && e.inode == st.st_ino && sameTime(e.modified, st.st_mtim)
        && sameTime(e.changed, st.st_ctim);
}

bool holds(const QString &path, TimeColumn column)
{
    Cache &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (const CacheEntry &e : c.entries) {
        if (e.path == path && e.column == column)
            return true;
    }
    return false;
}

// The cached entry of the file and column when `usable` accepts it; a stale
// entry is dropped. Null when there is none.
template <typename Usable>
std::shared_ptr<const ParsedPart> lookUp(const QString &path, TimeColumn column, const struct stat &st,
                                         Usable usable)
{
    Cache &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
        if (it->path != path || it->column != column)
            continue;
        if (sameFile(*it, st)) {
            if (!usable(*it))
                return nullptr;
            c.entries.splice(c.entries.begin(), c.entries, it);
            return it->part;
        }
        c.samples -= it->part->size();
        c.entries.erase(it);
        return nullptr;
    }
    return nullptr;
}

void keepParsed(const QString &path, TimeColumn column, const struct stat &st, bool fromStart, bool toEnd,
                const std::shared_ptr<const ParsedPart> &part)
{
    Cache &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    ++c.parses;
    for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
        if (it->path == path && it->column == column) {
            c.samples -= it->part->size();
            c.entries.erase(it);
            break;
        }
    }
    if (part->size() > c.capacity)
        return;
    c.entries.push_front(
        CacheEntry{path, column, st.st_size, st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, fromStart, toEnd, part});
    c.samples += part->size();
    c.trim();
}

// The cached parse of the file at path when the cache holds one that is
// still that file (the entry itself looked at, a link not followed). A file
// the cache holds nothing of is not looked at: the open that reads it
// refuses a link or anything but a plain file, and its descriptor tells
// which file was read. *notPlain: held, but no plain file stands there now.
template <typename Usable>
std::shared_ptr<const ParsedPart> cachedPart(const QString &path, TimeColumn column, Usable usable, bool *notPlain)
{
    if (!holds(path, column))
        return nullptr;
    struct stat st;
    if (!store::plainFileStatus(path, &st)) {
        *notPlain = true;
        return nullptr;
    }
    return lookUp(path, column, st, usable);
}

// A cached parse serves a window when it holds a line before the window (or
// starts at the top of the file) and the closing line (or reaches its end).
bool coversWindow(const CacheEntry &e, TimeColumn column, double xStart, double xEnd, bool exactEnd)
{
    if (e.fromStart && e.toEnd)
        return true;
    const std::vector<double> &t = e.part->times(column);
    if (t.empty() || !e.part->ascending(column))
        return false;
    if (!e.fromStart && !(t.front() < xStart))
        return false;
    if (e.toEnd)
        return true;
    return exactEnd ? std::binary_search(t.begin(), t.end(), xEnd) : t.back() >= xEnd;
}

// Time of the line starting at p (the column's field); false when the line
// is no sample.
bool lineTime(const char *p, const char *end, TimeColumn column, double *t)
{
    const char *lineEnd = recording::findInLine(p, end, '\n');
    double f[3];
    if (recording::readChannelLine(p, lineEnd ? lineEnd : end, f) != recording::LineKind::Sample)
        return false;
    *t = column == TimeColumn::Time1 ? f[0] : f[1];
    return true;
}

// Reads a part file at offsets, for a binary search over its lines without
// reading it whole.
class PartReader
{
public:
    enum class Line { Ok, None, Damaged };

    PartReader(const QString &path, QString *error)
    {
        m_fd = store::openForReading(path, store::Reach::OwnFile, error);
        if (m_fd >= 0 && ::fstat(m_fd, &info) != 0) {
            if (error)
                *error = path + QStringLiteral(": ") + qt_error_string(errno);
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd >= 0)
            size = size_t(info.st_size);
    }
    ~PartReader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PartReader(const PartReader &) = delete;
    PartReader &operator=(const PartReader &) = delete;

    bool isOpen() const { return m_fd >= 0; }

    // Reads [pos, pos + n) (less at the end of the file).
    bool read(size_t pos, size_t n, std::string &out) const
    {
        n = std::min(n, size - std::min(pos, size));
        out.resize(n);
        return platform::readExactlyAt(m_fd, &out[0], n, pos);
    }

    // Exactly [pos, pos + n) into the thread's kept buffer.
    bool readInto(size_t pos, size_t n, FileBytes *out) const
    {
        if (pos + n > size)
            return false;
        out->reserve(n);
        out->size = n;
        return platform::readExactlyAt(m_fd, out->data, n, pos);
    }

    // The first line starting at or after pos: its start, the start of the
    // next line and its time.
    Line lineFrom(size_t pos, TimeColumn column, size_t *start, size_t *next, double *t);
    // Start of the line before the one starting at pos (0 for the first).
    bool previousLineStart(size_t pos, size_t *start);
    // Start of the first line at or after `from` (a line start) whose time is
    // >= x, for lines in ascending time; size when there is none.
    Line firstAtOrAfter(size_t from, TimeColumn column, double x, size_t *result);

    struct stat info;
    size_t size = 0;

private:
    static constexpr size_t kBlock = 4096;
    int m_fd = -1;
    std::string m_buffer;
};

PartReader::Line PartReader::lineFrom(size_t pos, TimeColumn column, size_t *start, size_t *next, double *t)
{
    size_t s = 0;
    // Where the line at s begins in m_buffer, when the buffer holds it whole.
    size_t inBuffer = std::string::npos;
    if (pos > 0) {
        // The line end at or after pos - 1.
        size_t at = pos - 1;
        for (;;) {
            if (at >= size)
                return Line::None;
            if (!read(at, kBlock, m_buffer))
                return Line::Damaged;
            const size_t nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                s = at + nl + 1;
                // A binary search step reads once where the next line ends in the same block.
                if (m_buffer.find('\n', nl + 1) != std::string::npos || at + m_buffer.size() == size)
                    inBuffer = nl + 1;
                break;
            }
            at += m_buffer.size();
        }
    }
    if (s >= size)
        return Line::None;
    if (inBuffer == std::string::npos) {
        if (!read(s, kBlock, m_buffer))
            return Line::Damaged;
        inBuffer = 0;
    }
    const size_t nl = m_buffer.find('\n', inBuffer);
    if (nl == std::string::npos && s + (m_buffer.size() - inBuffer) < size)
        return Line::Damaged; // a line longer than any part line
    const char *b = m_buffer.data() + inBuffer;
    const char *e = m_buffer.data() + (nl == std::string::npos ? m_buffer.size() : nl);
    if (!lineTime(b, e, column, t))
        return Line::Damaged;
    *start = s;
    *next = nl == std::string::npos ? size : s + (nl - inBuffer) + 1;
    return Line::Ok;
}

bool PartReader::previousLineStart(size_t pos, size_t *start)
{
    if (pos == 0) {
        *start = 0;
        return true;
    }
    const size_t from = pos > kBlock ? pos - kBlock : 0;
    if (!read(from, pos - from, m_buffer))
        return false;
    // m_buffer ends with the line end of the line before.
    const size_t nl = m_buffer.size() >= 2 ? m_buffer.rfind('\n', m_buffer.size() - 2) : std::string::npos;
    if (nl == std::string::npos) {
        if (from != 0)
            return false;
        *start = 0;
    } else {
        *start = from + nl + 1;
    }
    return true;
}

PartReader::Line PartReader::firstAtOrAfter(size_t from, TimeColumn column, double x, size_t *result)
{
    size_t lo = from; // lines starting before lo have a time < x
    size_t hi = size; // the line starting at hi, if any, has a time >= x
    while (lo < hi) {
        size_t s = 0, next = 0;
        double t = 0;
        Line line = lineFrom(lo + (hi - lo) / 2, column, &s, &next, &t);
        if (line == Line::Damaged)
            return line;
        if (line == Line::None || s >= hi) {
            // No line starts in the upper half: step from lo.
            line = lineFrom(lo, column, &s, &next, &t);
            if (line != Line::Ok)
                return Line::Damaged;
            if (t >= x) {
                *result = lo;
                return Line::Ok;
            }
            lo = next;
            continue;
        }
        if (t >= x)
            hi = s;
        else
            lo = next;
    }
    *result = hi;
    return Line::Ok;
}

} // namespace

namespace {

// Why a path that is no plain file is not read: "<file>: <reason>".
std::shared_ptr<const ParsedPart> refused(const QString &path, QString *error)
{
    if (error) {
        const int fd = store::openForReading(path, store::Reach::OwnFile, error);
        if (fd >= 0) {
            ::close(fd); // it became a plain file meanwhile
            *error = path + QStringLiteral(": changed while being read");
        }
    }
    return nullptr;
}

} // namespace

std::shared_ptr<const ParsedPart> PartFileCache::get(const QString &path, TimeColumn column,
                                                     QString *error)
{
    const auto whole = [](const CacheEntry &e) { return e.fromStart && e.toEnd; };
    bool notPlain = false;
    if (auto hit = cachedPart(path, column, whole, &notPlain))
        return hit;
    if (notPlain)
        return refused(path, error);
    Cache &c = cache();
    const std::pair<QString, TimeColumn> key(path, column);
    {
        std::unique_lock<std::mutex> lock(c.mutex);
        while (c.parsing.count(key)) {
            c.parsed.wait(lock, [&] { return !c.parsing.count(key); });
            lock.unlock();
            if (auto hit = cachedPart(path, column, whole, &notPlain))
                return hit;
            if (notPlain)
                return refused(path, error);
            lock.lock();
        }
        c.parsing.insert(key);
    }
    // Whatever way this ends, waiting readers go on.
    struct Done
    {
        Cache &c;
        const std::pair<QString, TimeColumn> &key;
        ~Done()
        {
            {
                std::lock_guard<std::mutex> lock(c.mutex);
                c.parsing.erase(key);
            }
            c.parsed.notify_all();
        }
    } done{c, key};
    FileBytes bytes;
    struct stat readInfo;
    if (!readFile(path, &bytes, &readInfo, error))
        return nullptr;
    auto part = std::make_shared<ParsedPart>(parsePartBytes(bytes.data, bytes.size, column));
    if (std::size_t(readInfo.st_size) == bytes.size)
        keepParsed(path, column, readInfo, true, true, part);
    return part;
}

std::shared_ptr<const ParsedPart> PartFileCache::getWindow(const QString &path, TimeColumn column,
                                                           double xStart, double xEnd, bool exactEnd,
                                                           QString *error)
{
    bool notPlain = false;
    if (auto hit = cachedPart(path, column, [&](const CacheEntry &e) {
            return coversWindow(e, column, xStart, xEnd, exactEnd);
        }, &notPlain))
        return hit;
    if (notPlain)
        return refused(path, error);

    // Binary search in the file for the window's lines, with one line before
    // it, and only those bytes read; parts whose times go back anywhere in the
    // parsed lines, or with damaged lines, are parsed whole instead.
    PartReader reader(path, error);
    if (!reader.isOpen())
        return nullptr;
    size_t first = 0, closing = 0;
    if (reader.firstAtOrAfter(0, column, xStart, &first) != PartReader::Line::Ok
        || reader.firstAtOrAfter(first, column, xEnd, &closing) != PartReader::Line::Ok)
        return get(path, column, error);
    size_t from = 0;
    if (!reader.previousLineStart(first, &from))
        return get(path, column, error);
    size_t to = reader.size;
    if (closing < reader.size) {
        size_t s = 0, next = 0;
        double t = 0;
        if (reader.lineFrom(closing, column, &s, &next, &t) != PartReader::Line::Ok)
            return get(path, column, error);
        if (!exactEnd || t == xEnd)
            to = next;
    }
    FileBytes bytes;
    if (!reader.readInto(from, to - from, &bytes))
        return get(path, column, error);
    auto part = std::make_shared<ParsedPart>(parsePartBytes(bytes.data, bytes.size, column));
    if (!part->ascending(column) || part->skippedLines > 0)
        return get(path, column, error);
    keepParsed(path, column, reader.info, from == 0, to == reader.size, part);
    return part;
}

bool PartFileCache::holdsWindow(const QString &path, TimeColumn column, double xStart, double xEnd,
                                bool exactEnd)
{
    bool notPlain = false;
    return cachedPart(path, column, [&](const CacheEntry &e) {
               return coversWindow(e, column, xStart, xEnd, exactEnd);
           }, &notPlain) != nullptr;
}

std::vector<PartFileCache::FileRead> PartFileCache::filesRead(const QString &prefix)
{
    std::vector<FileRead> files;
    Cache &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (const CacheEntry &e : c.entries) {
        if (!e.path.startsWith(prefix))
            continue;
        FileRead f;
        f.path = e.path;
        f.identity.exists = true;
        f.identity.device = quint64(e.device);
        f.identity.inode = quint64(e.inode);
        f.identity.size = qint64(e.size);
        f.identity.modifiedNs = qint64(e.modified.tv_sec) * 1000000000 + qint64(e.modified.tv_nsec);
        files.push_back(f);
    }
    return files;
}

void PartFileCache::clear()
{
    Cache &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.entries.clear();
    c.samples = 0;
}

void PartFileCache::setCapacity(std::size_t samples)
{
    Cache &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.capacity = samples;
    c.trim();
}

std::uint64_t PartFileCache::parseCount()
{
    Cache &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.parses;
}
