#include "recording/loading/levelloading.h"

#include "recording/output/channelwriter.h"
#include "platform/heap.h"
#include "recording/format/recordingformat.h"
#include "platform/readat.h"
#include "store/filestore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace lod {

namespace {

QString withSlash(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// Nothing at all stands at the path (a link, even a broken one, stands there).
bool isMissing(const QString &path)
{
    return !store::isPresent(path);
}

// A part that could not be read fails the load: the outcome names it, and
// says why when it is there.
LoadOutcome failedOn(LoadOutcome outcome, const QString &path, const QString &why)
{
    outcome.result = LoadResult::Failed;
    outcome.failedPath = path;
    if (!isMissing(path))
        outcome.error = why.isEmpty() ? path + QStringLiteral(": cannot be read") : why;
    return outcome;
}

// Room for `more` elements after the ones v holds; a new array has its
// pages mapped before the old elements are copied in.
template <typename T>
void makeRoom(std::vector<T> &v, size_t more)
{
    if (v.capacity() - v.size() >= more)
        return;
    std::vector<T> bigger;
    bigger.reserve(std::max(v.size() + more, 2 * v.capacity()));
    platform::prefaultForWrite(bigger.data(), bigger.capacity() * sizeof(T));
    bigger.insert(bigger.end(), v.begin(), v.end());
    v.swap(bigger);
}

// Appends samples [from, to) of a part.
void appendRange(const ParsedPart &part, const std::vector<double> &times, size_t from, size_t to, bool invert,
                 Samples &out)
{
    if (from >= to)
        return;
    makeRoom(out.x, to - from);
    makeRoom(out.y, to - from);
    makeRoom(out.rangeCodes, to - from);
    out.x.insert(out.x.end(), times.begin() + long(from), times.begin() + long(to));
    if (invert) {
        for (size_t j = from; j < to; ++j)
            out.y.push_back(-part.value[j]);
    } else {
        out.y.insert(out.y.end(), part.value.begin() + long(from), part.value.begin() + long(to));
    }
    out.rangeCodes.insert(out.rangeCodes.end(), part.rangeCode.begin() + long(from), part.rangeCode.begin() + long(to));
}

// Stores the part's samples with t >= xStart up to the closing sample; true
// when the closing sample was met (nothing more is to be read). With
// sampleBefore, a part whose times ascend and that has no sample up to
// startsBy also gives the last sample before xStart (its last line when all of
// its lines are before). Lines whose times go back have no sample before.
bool appendWindow(const ParsedPart &part, TimeColumn column, double xStart, double xEnd, WindowEnd end, bool invert,
                  bool sampleBefore, double startsBy, Samples &out)
{
    const std::vector<double> &times = part.times(column);
    const size_t n = times.size();
    if (part.ascending(column)) {
        size_t from = size_t(std::lower_bound(times.begin(), times.end(), xStart) - times.begin());
        if (sampleBefore && from > 0 && (from == n || times[from] > startsBy))
            --from;
        const size_t at = size_t(std::lower_bound(times.begin() + long(from), times.end(), xEnd) - times.begin());
        // `at` is the first sample at or after xEnd (from `from` on).
        const bool closes = at < n && (end == WindowEnd::FirstAtOrAfterEnd || times[at] == xEnd);
        appendRange(part, times, from, closes ? at + 1 : n, invert, out);
        return closes;
    }
    // Times going back inside the part: line by line.
    for (size_t j = 0; j < n; ++j) {
        const double t = times[j];
        if (!(t >= xStart))
            continue;
        appendRange(part, times, j, j + 1, invert, out);
        if (end == WindowEnd::FirstAtOrAfterEnd ? t >= xEnd : t == xEnd)
            return true;
    }
    return false;
}

// The parts of a level in part order; empty when the index lists none.
std::vector<const PartFileEntry *> partsInOrder(const PartFileIndex &index, const std::string &stem, int level,
                                                TimeColumn column)
{
    std::vector<const PartFileEntry *> parts;
    const std::vector<PartFileEntry> *listed = index.parts(stem, level, column);
    if (!listed)
        return parts;
    for (const PartFileEntry &e : *listed)
        parts.push_back(&e);
    std::sort(parts.begin(), parts.end(),
              [](const PartFileEntry *a, const PartFileEntry *b) { return a->part < b->part; });
    return parts;
}

// The first and last sample times of a level: from its first part and its
// last readable one (a lost last part ends a level). False when they cannot
// be read.
bool levelEdges(const PartFileIndex &index, const QString &base, const std::string &stem, int level,
                TimeColumn column, double *first, double *last)
{
    const std::vector<const PartFileEntry *> parts = partsInOrder(index, stem, level, column);
    if (parts.empty())
        return false;
    const auto head = PartFileCache::get(recording::joinFolder(base, parts.front()->name), column);
    if (!head || head->size() == 0)
        return false;
    const std::vector<double> &headTimes = head->times(column);
    *first = *std::min_element(headTimes.begin(), headTimes.end());
    for (size_t k = parts.size(); k-- > 0;) {
        const auto tail = k == 0 ? head : PartFileCache::get(recording::joinFolder(base, parts[k]->name), column);
        if (tail && tail->size() > 0) {
            const std::vector<double> &tailTimes = tail->times(column);
            *last = *std::max_element(tailTimes.begin(), tailTimes.end());
            return true;
        }
        if (parts.size() - k >= 2)
            break;
    }
    return false;
}

// Reads [pos, pos + n) of a file.
bool readAt(int fd, std::size_t pos, std::size_t n, std::string &out)
{
    out.resize(n);
    return platform::readExactlyAt(fd, &out[0], n, pos);
}

// The first or last sample time of a part from its head or tail. The bytes
// read are cut to whole lines and given to the loaders' parser, so a damaged
// line at the end is left out as a load leaves it out. Lines longer than the
// bytes read make the read grow, up to a bound no part line comes near.
bool edgeSampleTime(const QString &path, TimeColumn column, bool fromEnd, double *time, QString *error)
{
    QString why;
    const int fd = store::openForReading(path, store::Reach::OwnFile, &why);
    if (fd < 0) {
        if (error)
            *error = why;
        return false;
    }
    struct stat st;
    bool found = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const std::size_t size = std::size_t(st.st_size);
        std::string bytes;
        for (std::size_t want = 512;; want *= 8) {
            const std::size_t n = std::min(want, size);
            // From the end, one byte more before: whether the bytes begin a line.
            const std::size_t from = fromEnd ? size - n - (n < size ? 1 : 0) : 0;
            if (!readAt(fd, from, fromEnd ? size - from : n, bytes))
                break;
            const char *b = bytes.data();
            const char *e = b + bytes.size();
            if (fromEnd && from > 0) {
                const char *nl = static_cast<const char *>(std::memchr(b, '\n', std::size_t(e - b)));
                b = nl ? nl + 1 : e;
            } else if (!fromEnd && n < size) {
                while (e > b && e[-1] != '\n')
                    --e;
            }
            const ParsedPart part = parsePartBytes(b, std::size_t(e - b), column);
            if (part.size() > 0) {
                const std::vector<double> &times = part.times(column);
                *time = fromEnd ? times.back() : times.front();
                found = true;
                break;
            }
            if (n == size || want >= 64 * 1024)
                break;
        }
    }
    ::close(fd);
    return found;
}

// False when the window lies inside the level's edges by more than
// `rounding` at both ends, known from the first line of its first part and
// the last line of its last part alone: the first sample is at most the one,
// the last at least the other. A window in the middle of the recording then
// costs no parse of the coarsest level's parts. True when that cannot be told.
bool mayReachLevelEdge(const PartFileIndex &index, const QString &base, const std::string &stem, int level,
                       TimeColumn column, double xStart, double xEnd, double rounding)
{
    const std::vector<const PartFileEntry *> parts = partsInOrder(index, stem, level, column);
    if (parts.empty())
        return true;
    double head = 0.0;
    double tail = 0.0;
    return !edgeSampleTime(recording::joinFolder(base, parts.front()->name), column, false, &head, nullptr) || !(xStart > head + rounding)
        || !edgeSampleTime(recording::joinFolder(base, parts.back()->name), column, true, &tail, nullptr) || !(xEnd < tail - rounding);
}

} // namespace

std::string partFileName(const std::string &stem, int level, int part)
{
    return stem + '.' + std::to_string(level) + '_' + std::to_string(part);
}

bool firstSampleTime(const QString &path, TimeColumn column, double *time, QString *error)
{
    return edgeSampleTime(path, column, false, time, error);
}

bool lastSampleTime(const QString &path, TimeColumn column, double *time, QString *error)
{
    return edgeSampleTime(path, column, true, time, error);
}

bool level0Edges(const PartFileIndex &index, const QString &folder, const std::string &stem, TimeColumn column,
                 double *first, double *last, QString *error)
{
    const std::vector<const PartFileEntry *> parts = partsInOrder(index, stem, 0, column);
    if (parts.empty())
        return false;
    const QString base = withSlash(folder);
    // The first time from the part itself: the dictionary holds time 1 with
    // fewer decimals than the part files, which can put it after the sample.
    double head = 0.0;
    if (!firstSampleTime(recording::joinFolder(base, parts.front()->name), column, &head, error))
        return false;
    for (std::size_t k = parts.size(); k-- > 0;) {
        const QString path = recording::joinFolder(base, parts[k]->name);
        QString why;
        if (lastSampleTime(path, column, last, &why)) {
            *first = head;
            return true;
        }
        // Only a part that is not there ends the level early.
        if (!why.isEmpty() && !isMissing(path)) {
            if (error)
                *error = why;
            return false;
        }
        if (parts.size() - k >= 2)
            break;
    }
    return false;
}

LoadOutcome loadWindow(const PartFileIndex &index, const QString &folder, const std::string &stem, int level,
                       double xStart, double xEnd, TimeColumn column, WindowEnd end, bool invert, Samples &out,
                       WindowStart start)
{
    LoadOutcome outcome;
    if (std::isnan(xStart) || std::isnan(xEnd))
        return outcome; // no window
    const QString base = withSlash(folder);
    // A coarser level's samples are block extremes: its first and last lie up
    // to a block (and the dropped rest of one) inside this level's. A window
    // taken from what a coarser level showed, reaching its first or last
    // sample, reaches the recording's edge: it is opened there, or this
    // level's first and last samples would be cut off.
    const std::vector<int> levels = index.levelsOf(stem);
    double coarseFirst = 0.0;
    double coarseLast = 0.0;
    // A window from a stored view (six decimals) may miss an edge by half a
    // microsecond; so may its start miss the sample the view began with.
    const double rounding = 0.5e-6;
    const double startsBy = xStart + rounding;
    // The part files are those of the window as given: one that begins at
    // the start holds the sample there, the part before it is not read.
    double selectFrom = xStart;
    if (start == WindowStart::LastAtOrBeforeStart)
        xStart -= rounding;
    if (!levels.empty() && levels.back() > level
        && mayReachLevelEdge(index, base, stem, levels.back(), column, xStart, xEnd, rounding)
        && levelEdges(index, base, stem, levels.back(), column, &coarseFirst, &coarseLast)) {
        if (xStart <= coarseFirst + rounding)
            selectFrom = xStart = -std::numeric_limits<double>::infinity();
        if (xEnd >= coarseLast - rounding)
            xEnd = std::numeric_limits<double>::infinity();
    }
    const std::vector<const PartFileEntry *> selected = index.selectWindow(stem, level, selectFrom, xEnd, column);
    if (selected.empty())
        return outcome; // no part of the stem at this level
    const size_t before = out.size();
    bool closed = false;
    for (const PartFileEntry *entry : selected) {
        const QString path = recording::joinFolder(base, entry->name);
        QString why;
        const auto part =
            PartFileCache::getWindow(path, column, xStart, xEnd, end == WindowEnd::ExactlyAtEnd, &why);
        if (!part) {
            // A lost last part ends the level, as for a whole level: the
            // window shows the samples that are left.
            if (entry->part > 0 && isMissing(path) && isMissing(recording::joinFolder(base, partFileName(stem, level, entry->part + 1))))
                break;
            return failedOn(outcome, path, why);
        }
        outcome.skippedLines += part->skippedLines;
        const bool sampleBefore = start == WindowStart::LastAtOrBeforeStart && out.size() == before;
        closed = appendWindow(*part, column, xStart, xEnd, end, invert, sampleBefore, startsBy, out);
        // The sample before came from the part before, yet this part's first
        // sample lies within half a microsecond of the start: it comes first.
        if (start == WindowStart::LastAtOrBeforeStart && out.size() >= before + 2 && out.x[before] < xStart
            && out.x[before + 1] >= xStart && out.x[before + 1] <= startsBy) {
            out.x.erase(out.x.begin() + long(before));
            out.y.erase(out.y.begin() + long(before));
            out.rangeCodes.erase(out.rangeCodes.begin() + long(before));
        }
        if (closed)
            break;
    }
    // An end between the last selected part's last sample and the next part's
    // first: that first sample closes the window, or the curve stops short.
    const std::vector<PartFileEntry> *listed = index.parts(stem, level, column);
    const bool endsShort = out.size() == before || out.x.back() < xEnd;
    if (!closed && endsShort && xEnd < std::numeric_limits<double>::infinity() && listed && !listed->empty()
        && selected.back() >= listed->data() && selected.back() < listed->data() + listed->size() - 1) {
        const PartFileEntry &next = *(selected.back() + 1);
        const QString path = recording::joinFolder(base, next.name);
        QString why;
        const auto part = PartFileCache::getWindow(path, column, xEnd, xEnd, false, &why);
        if (part) {
            outcome.skippedLines += part->skippedLines;
            const std::vector<double> &times = part->times(column);
            const size_t at = size_t(std::find_if(times.begin(), times.end(), [&](double t) { return t >= xEnd; })
                                     - times.begin());
            if (at < times.size())
                appendRange(*part, times, at, at + 1, invert, out);
        } else if (!isMissing(path)) {
            return failedOn(outcome, path, why);
        }
    }
    outcome.result = LoadResult::Loaded;
    return outcome;
}

LoadOutcome loadWholeLevel(const QString &folder, const std::string &stem, int level, int partCount,
                           TimeColumn column, bool invert, Samples &out)
{
    LoadOutcome outcome;
    const QString base = withSlash(folder);
    for (int p = 0; p < std::max(1, partCount); ++p) {
        const QString path = recording::joinFolder(base, partFileName(stem, level, p));
        QString why;
        const auto part = PartFileCache::get(path, column, &why);
        if (!part) {
            // The stored part count can be one more than the files (a level of
            // 65535 lines): a missing last part ends the level.
            if (p > 0 && isMissing(path) && isMissing(recording::joinFolder(base, partFileName(stem, level, p + 1))))
                break;
            return failedOn(outcome, path, why);
        }
        outcome.skippedLines += part->skippedLines;
        const std::vector<double> &times = part->times(column);
        appendRange(*part, times, 0, times.size(), invert, out);
    }
    outcome.result = LoadResult::Loaded;
    return outcome;
}

int levelAfterStep(int level, WindowStep step, int overviewLevel)
{
    switch (step) {
    case WindowStep::Finer:
        return std::max(0, level - 1);
    case WindowStep::Coarser:
        return std::min(overviewLevel, level + 1);
    default:
        return level;
    }
}

int rescaleLevel(int level, int visibleCount)
{
    if (level <= 0)
        return 0;
    long long product = std::max(0, visibleCount);
    for (int k = 1;; ++k) {
        product *= 16; // product was below 100000, so this cannot overflow
        if (product >= 100000)
            return k == 1 ? level - 1 : level - (k - 1);
        if (level - k <= 0)
            return 0;
    }
}

int overviewLevelForSamples(long long samples)
{
    return recording::coarsestLevelForSamples(samples);
}

} // namespace lod
