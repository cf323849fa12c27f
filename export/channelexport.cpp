/*
 * Exports plot curves from a recording into text or DIAdem files, all staged in one
 * store::ExportSet so that they take their places together or not at all. exportText and
 * exportDiadem pick the curves, then either stream every level-0 part file of each curve through
 * PartReader and parseChannelLine (all points) or walk the samples the curves hold (shown points).
 * Lines are formatted by TextLine or writePair into buffered StagedFile objects. Progress advances
 * in bytes read or samples walked, and its abort flag is polled every 65536 lines or samples. Only
 * finishExport calls the Staging's commit, so every earlier return leaves the set uncommitted.
 */
#include "export/channelexport.h"

#include "recording/format/fixedformat.h"
#include "recording/format/partline.h"
#include "recording/loading/partfilelookup.h"
#include "store/exportset.h"
#include "store/filestore.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <unistd.h>

namespace channelexport {

namespace {

// One MiB: the size of each write buffer and each read buffer, and so the longest part-file line
// PartReader can return.
const size_t kBufferSize = 1 << 20;

// ---- Output as one set of files, put in place all or none.

class StagedFile
{
public:
    // The set must outlive this file; nothing is added to it until create is called.
    StagedFile(store::ExportSet &set, const QString &finalPath)
        : m_set(set), m_finalPath(finalPath)
    {
    }

    // A new file of the set (held by the set while the export lives).
    bool create()
    {
        // A negative member index means the set refused the path; no buffer is allocated then.
        m_member = m_set.add(m_finalPath, store::ExportSet::AnyEntry);
        if (m_member < 0)
            return false;
        m_buffer.reset(new char[kBufferSize]);
        return true;
    }

    // Returns room for at least `bytes` in the buffer, flushing first when less is left; `bytes`
    // must not exceed kBufferSize. The caller fills the returned space and passes its end to
    // commit. A failed flush is only remembered in m_failed and shows up in finish.
    char *reserve(size_t bytes)
    {
        if (kBufferSize - m_length < bytes)
            flush();
        return m_buffer.get() + m_length;
    }
    // `end` must lie within the room reserve returned; the length is taken from it, not added.
    void commit(char *end) { m_length = size_t(end - m_buffer.get()); }
    void write(const char *data, size_t size)
    {
        // Copies in chunks, flushing whenever the buffer is full: a 2.5 MiB block causes two
        // flushes and leaves half a MiB buffered.
        while (size > 0) {
            if (m_length == kBufferSize)
                flush();
            const size_t n = std::min(size, kBufferSize - m_length);
            std::memcpy(m_buffer.get() + m_length, data, n);
            m_length += n;
            data += n;
            size -= n;
        }
    }

    bool flush()
    {
        // After the first failure later data is dropped, but the length is still reset so reserve
        // and write keep having room.
        if (m_length > 0 && !m_failed && !m_set.write(m_member, m_buffer.get(), qint64(m_length)))
            m_failed = true;
        m_length = 0;
        return !m_failed;
    }

    // Writes the rest and hands the file to the set; false when any write failed.
    bool finish()
    {
        // The file must not be written after finish: the buffer is released.
        flush();
        m_buffer.reset();
        // The set's finish is called even after a failed write, so the member is always closed out
        // in the set.
        if (!m_set.finish(m_member))
            m_failed = true;
        return !m_failed;
    }

    const QString &finalPath() const { return m_finalPath; }

private:
    store::ExportSet &m_set;
    QString m_finalPath;
    int m_member = -1;
    std::unique_ptr<char[]> m_buffer;
    size_t m_length = 0;
    bool m_failed = false;
};

// Every file of one export; none is put in place unless all are.
class Staging
{
public:
    StagedFile *create(const QString &finalPath)
    {
        // The StagedFile stays in m_files even when its create fails, so every pointer handed out
        // lives as long as the Staging; nullptr tells the caller to read error().
        m_files.emplace_back(new StagedFile(m_set, finalPath));
        if (!m_files.back()->create())
            return nullptr;
        return m_files.back().get();
    }

    // Puts every file in place, or none; the result says which failed.
    bool commit(Result *result)
    {
        using store::ExportSet;
        const ExportSet::Outcome outcome = m_set.commit();
        // CommittedNotDurable still counts as success: the files are listed, and diskError carries
        // the disk's report.
        if (outcome == ExportSet::Committed || outcome == ExportSet::CommittedNotDurable) {
            result->files = m_set.paths();
            if (outcome == ExportSet::CommittedNotDurable)
                result->diskError = m_set.errorString();
            return true;
        }
        // Every other outcome is a failure: the file list is cleared, and unsettled is set only
        // for the Unsettled outcome.
        result->status = Result::Status::WriteFailed;
        result->path = m_set.failedPath();
        result->error = m_set.errorString();
        result->unsettled = outcome == ExportSet::Unsettled;
        result->files.clear();
        return false;
    }

    // Why the last file could not be made or written.
    QString error() const { return m_set.errorString(); }

private:
    store::ExportSet m_set;
    std::vector<std::unique_ptr<StagedFile>> m_files;
};

// ---- Part files, read in large blocks.

class PartReader
{
public:
    ~PartReader() { close(); }

    // Only a plain file: a link, a pipe or a folder is refused without
    // blocking, `error` says why.
    bool open(const QString &path, QString *error)
    {
        // The buffer is kept across parts, while position, end-of-file state and line number
        // restart for each file.
        close();
        m_fd = store::openPlain(path, error);
        if (!m_buffer)
            m_buffer.reset(new char[kBufferSize]);
        m_begin = m_end = 0;
        m_eof = false;
        m_lineNumber = 0;
        return m_fd >= 0;
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // The next non-empty line without its end: 1; 0 at the end of the file;
    // -1 when the file cannot be read or a line does not fit the buffer.
    int next(const char **begin, const char **end, long long *bytesRead)
    {
        for (;;) {
            const char *base = m_buffer.get();
            // Looks for the next line end only in the unread bytes [m_begin, m_end).
            const char *nl = static_cast<const char *>(std::memchr(base + m_begin, '\n', m_end - m_begin));
            if (!nl && m_eof && m_begin < m_end)
                nl = base + m_end; // last line without an end
            if (nl) {
                const char *b = base + m_begin;
                const char *e = nl;
                m_begin = size_t(nl - base) + (nl < base + m_end ? 1 : 0);
                ++m_lineNumber;
                // CR LF endings lose their CR as well.
                if (e > b && e[-1] == '\r')
                    --e;
                // Empty lines, and lines holding only "\r", are skipped but still counted, so
                // lineNumber matches the line numbers of the file.
                if (e == b)
                    continue;
                *begin = b;
                *end = e;
                return 1;
            }
            if (m_eof)
                return 0;
            // A full buffer without a line end: the line is longer than kBufferSize.
            if (m_begin == 0 && m_end == kBufferSize)
                return -1;
            // The partial line moves to the front and the rest of the buffer is filled; pointers
            // returned by earlier calls are invalid from here on.
            std::memmove(m_buffer.get(), base + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
            const ssize_t n = ::read(m_fd, m_buffer.get() + m_end, kBufferSize - m_end);
            if (n < 0) {
                // An interrupted read is retried.
                if (errno == EINTR)
                    continue;
                return -1;
            }
            // A zero read marks the end; the next pass returns the rest as the last line or
            // reports 0.
            if (n == 0)
                m_eof = true;
            m_end += size_t(n);
            *bytesRead += n;
        }
    }

    long long lineNumber() const { return m_lineNumber; }

private:
    int m_fd = -1;
    std::unique_ptr<char[]> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_eof = false;
    long long m_lineNumber = 0;
};

// Time (column 0 or 1) and value of a channel line, by the rule every reader
// of part files uses: 1 a sample, 0 a blank line, -1 a line that is none.
int parseChannelLine(const char *b, const char *e, bool column0, double *time, double *value)
{
    // readChannelLine fills three fields: the time in the first or second, the value in the third.
    double f[3];
    switch (recording::readChannelLine(b, e, f)) {
    case recording::LineKind::Sample:
        *time = column0 ? f[0] : f[1];
        *value = f[2];
        return 1;
    case recording::LineKind::Blank:
        return 0;
    case recording::LineKind::Refused:
        break;
    }
    return -1;
}

// The offset of a zone at t, kept for the span in which it holds.
class ZoneOffsets
{
public:
    // m_from 1 and m_to 0 start with an empty span, so the first call always computes the offset.
    explicit ZoneOffsets(const QTimeZone &zone) : m_zone(zone) {}

    int at(double t)
    {
        // The offset is reused while t stays in [m_from, m_to); an earlier t than m_from
        // recomputes it.
        if (t >= m_from && t < m_to)
            return m_offset;
        // Flooring to milliseconds keeps negative times on the right side: t = -0.0005 becomes -1
        // ms, not 0.
        const qint64 ms = qint64(std::floor(t * 1000.0));
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        // An invalid zone gives offset 0, the same as UTC.
        m_offset = m_zone.isValid() ? m_zone.offsetFromUtc(utc) : 0;
        m_from = t;
        // With no known later transition the span stays open to infinity.
        m_to = std::numeric_limits<double>::infinity();
        if (m_zone.isValid() && m_zone.hasTransitions()) {
            const QTimeZone::OffsetData next = m_zone.nextTransition(utc);
            if (next.atUtc.isValid())
                m_to = double(next.atUtc.toMSecsSinceEpoch()) / 1000.0;
        }
        return m_offset;
    }

private:
    QTimeZone m_zone;
    int m_offset = 0;
    double m_from = 1.0;
    double m_to = 0.0;
};

char *fixed(char *p, double v, int precision)
{
    return recording::formatFixed(p, v, precision);
}

void decimalCommaIn(char *b, char *e)
{
    // Only the first dot in [b, e) becomes a comma; the caller passes one formatted number at a
    // time.
    char *dot = static_cast<char *>(std::memchr(b, '.', size_t(e - b)));
    if (dot)
        *dot = ',';
}

// One text line formatter for the options of a job.
struct TextLine
{
    const Job &job;
    // Shared by every line of the job, so the zone offset is looked up once per span of equal
    // offset.
    ZoneOffsets offsets;

    explicit TextLine(const Job &j) : job(j), offsets(j.zone) {}

    void write(StagedFile *f, double time, double value)
    {
        // One reservation covers both numbers, the delimiter and CR LF.
        char *p = f->reserve(1024 + size_t(job.delimiter.size()));
        char *b = p;
        if (job.xInSeconds)
            p = fixed(p, time, 6);
        else
            p = fixed(p, (time + offsets.at(time)) / 86400.0 + 25569.0, 8);
        if (job.decimalComma)
            decimalCommaIn(b, p);
        std::memcpy(p, job.delimiter.constData(), size_t(job.delimiter.size()));
        p += job.delimiter.size();
        // b moves past the delimiter so the decimal comma can only touch the value, never a '.'
        // inside the delimiter.
        b = p;
        p = fixed(p, value, 6);
        if (job.decimalComma)
            decimalCommaIn(b, p);
        *p++ = '\r';
        *p++ = '\n';
        f->commit(p);
    }
};

// Split text files of one curve: base_0.txt, base_1.txt, ...
class SplitText
{
public:
    SplitText(Staging &staging, const QString &folder, const QString &base, long long linesPerFile)
        : m_staging(staging), m_folder(folder), m_base(base), m_linesPerFile(linesPerFile)
    {
    }

    // The file for the next line, a new one every linesPerFile lines.
    StagedFile *fileForLine(Result *result)
    {
        if (m_file && m_lines < m_linesPerFile) {
            ++m_lines;
            return m_file;
        }
        if (!finish(result))
            return nullptr;
        if (!openNext(result))
            return nullptr;
        ++m_lines;
        return m_file;
    }

    bool openNext(Result *result)
    {
        // m_index grows with every file opened, so names run from _0 without gaps.
        const QString path = m_folder + QLatin1Char('/') + m_base + QLatin1Char('_') + QString::number(m_index++)
                             + QStringLiteral(".txt");
        m_file = m_staging.create(path);
        m_lines = 0;
        if (!m_file) {
            result->status = Result::Status::WriteFailed;
            result->path = path;
            result->error = m_staging.error();
        }
        return m_file != nullptr;
    }

    // Without an open file this succeeds and does nothing; afterwards m_file is null, so the next
    // fileForLine opens a new file.
    bool finish(Result *result)
    {
        if (m_file && !m_file->finish()) {
            result->status = Result::Status::WriteFailed;
            result->path = m_file->finalPath();
            result->error = m_staging.error();
            return false;
        }
        m_file = nullptr;
        return true;
    }

private:
    Staging &m_staging;
    QString m_folder;
    QString m_base;
    long long m_linesPerFile;
    StagedFile *m_file = nullptr;
    long long m_lines = 0;
    int m_index = 0;
};

// The level-0 parts of each curve's range, chosen before anything is written.
struct ChosenParts
{
    std::vector<QStringList> files;
    std::vector<long long> bytesUpTo; // sizes of the parts of curves 0..k
    // Total bytes of every chosen part: the progress total of an all-points export.
    long long bytes = 0;
};

bool chooseParts(const Job &job, const std::vector<const Curve *> &curves, ChosenParts *chosen, Result *result)
{
    // An empty dictionary file name means the recording folder has no dictionary.
    if (job.dictionary.file.isEmpty()) {
        result->status = Result::Status::NoDictionary;
        result->path = job.recordFolder;
        return false;
    }
    const auto entries = job.dictionary.entries;
    // A dictionary name without entries means it could not be loaded; its error is passed on.
    if (!entries) {
        result->status = Result::Status::PartFileMissing;
        result->path = job.dictionary.file;
        result->error = job.dictionary.error;
        return false;
    }
    for (const Curve *c : curves) {
        // Every recorded sample: all level-0 parts, whatever range the curve
        // holds (a curve loaded from a coarser level starts and ends inside
        // the recording).
        const QStringList files = allChannelPartFiles(*entries, job.recordFolder, c->channel, c->unit,
                                                      job.namedChannelFiles);
        if (files.isEmpty()) {
            result->status = Result::Status::NoPartFiles;
            result->path = c->title;
            return false;
        }
        for (const QString &f : files)
            chosen->bytes += QFileInfo(f).size();
        chosen->files.push_back(files);
        chosen->bytesUpTo.push_back(chosen->bytes);
    }
    return true;
}

// Streams every line of a curve's parts, first to last, into sink(time,
// value). The time is column 0 or 1 by the job's axis; values are negated for
// an inverted curve.
template <typename Sink>
bool streamCurve(const Job &job, const Curve &curve, const QStringList &parts, Progress &progress, Result *result,
                 long long *lines, Sink sink)
{
    // An inverted curve writes its values negated, as the plot shows them.
    const double sign = curve.inverted ? -1.0 : 1.0;
    PartReader reader;
    *lines = 0;
    for (const QString &part : parts) {
        QString why;
        if (!reader.open(part, &why)) {
            result->status = Result::Status::PartFileMissing;
            result->path = part;
            // The reason is given only when the file is there but cannot be opened; a missing file
            // leaves error empty.
            if (store::standingOf(part) != store::Standing::Missing)
                result->error = why;
            return false;
        }
        const char *b = nullptr;
        const char *e = nullptr;
        long long read = 0;
        long long sinceCheck = 0;
        for (;;) {
            const int got = reader.next(&b, &e, &read);
            // Progress counts bytes read, the same unit as the total from chooseParts.
            if (read > 0) {
                progress.done += read;
                read = 0;
            }
            // A read error or an overlong line is reported as BadLine at the number of lines read
            // so far.
            if (got < 0) {
                result->status = Result::Status::BadLine;
                result->path = part;
                result->line = reader.lineNumber();
                return false;
            }
            if (got == 0)
                break;
            // The abort flag is polled once every 65536 non-empty lines, and again after each
            // part.
            if (++sinceCheck == 65536) {
                sinceCheck = 0;
                if (progress.abort.load()) {
                    result->status = Result::Status::Aborted;
                    return false;
                }
            }
            double time = 0.0;
            double value = 0.0;
            const int parsed = parseChannelLine(b, e, job.xInSeconds, &time, &value);
            // Blank lines are skipped and not counted.
            if (parsed == 0)
                continue;
            if (parsed < 0) {
                result->status = Result::Status::BadLine;
                result->path = part;
                result->line = reader.lineNumber();
                return false;
            }
            // A sink returning false has already filled in the result.
            if (!sink(time, sign * value))
                return false;
            ++*lines;
        }
        if (progress.abort.load()) {
            result->status = Result::Status::Aborted;
            return false;
        }
    }
    return true;
}

std::vector<const Curve *> curvesOf(const Job &job, bool withTemporary)
{
    std::vector<const Curve *> out;
    for (const Curve &c : job.curves) {
        // Curves without samples or with x and y of different lengths are left out; temporary
        // curves only with withTemporary.
        if (c.x.empty() || c.x.size() != c.y.size())
            continue;
        if (c.temporary && !withTemporary)
            continue;
        out.push_back(&c);
    }
    return out;
}

// The samples the curves hold, at least 1: the progress total of their export.
long long heldSampleTotal(const std::vector<const Curve *> &curves)
{
    long long total = 0;
    for (const Curve *c : curves)
        total += (long long)c->x.size();
    // At least 1, so a set of empty curves still gives a positive total.
    return std::max(1LL, total);
}

// Progress by 65536 samples; false (the result says so) once an abort is asked.
bool countHeldSample(size_t j, Progress &progress, Result *result)
{
    // Advances only at j = 65535, 131071, ..., by 65536 each time, so done lags by up to 65535
    // samples per curve.
    if ((j & 0xffff) != 0xffff)
        return true;
    progress.done += 0x10000;
    if (!progress.abort.load())
        return true;
    result->status = Result::Status::Aborted;
    return false;
}

// A curve of the export without a line to write.
Result &noData(Result &result, const Curve &curve)
{
    result.status = Result::Status::NoData;
    result.path = curve.title;
    return result;
}

// The export of every recorded point: the level-0 parts of all curves are
// chosen first, then each curve is written by writeCurve(k, its parts, &lines)
// and, once it has lines, completed by completeCurve(k, lines). False (the
// result says why) when a step failed or a curve had no line.
template <typename WriteCurve, typename CompleteCurve>
bool exportRecordedPoints(const Job &job, const std::vector<const Curve *> &curves, Progress &progress,
                          Result *result, WriteCurve writeCurve, CompleteCurve completeCurve)
{
    ChosenParts chosen;
    if (!chooseParts(job, curves, &chosen, result))
        return false;
    // The total is in bytes of part files.
    progress.total = std::max(1LL, chosen.bytes);
    for (size_t k = 0; k < curves.size(); ++k) {
        long long lines = 0;
        if (!writeCurve(k, chosen.files[k], &lines))
            return false;
        // Replaces the running byte count by the exact cumulative size, so progress stays right
        // whatever was read.
        progress.done = chosen.bytesUpTo[k];
        // Any curve without a line fails the whole export with NoData.
        if (lines == 0) {
            noData(*result, *curves[k]);
            return false;
        }
        // completeCurve sees the final line count, which DIAdem needs in its header before it can
        // be written.
        if (!completeCurve(k, lines))
            return false;
        result->counts.push_back(lines);
    }
    return true;
}


// The end of an export: unless it was aborted, the staged files take their places.
Result finishExport(Staging &staging, Progress &progress, Result &result)
{
    // Checked before the commit, so an abort asked during the last curve still puts nothing in
    // place.
    if (progress.abort.load()) {
        result.status = Result::Status::Aborted;
        return result;
    }
    // Progress reaches its total only after a successful commit.
    if (staging.commit(&result))
        progress.done = progress.total.load();
    return result;
}

quint64 bitsOf(double d)
{
    quint64 u;
    // The raw bit pattern of the double, eight bytes.
    std::memcpy(&u, &d, 8);
    return u;
}

void writePair(StagedFile *f, double time, double value)
{
    // Sixteen bytes per pair: time, then value, each as a little-endian IEEE double.
    char *p = f->reserve(16);
    const quint64 t = qToLittleEndian(bitsOf(time));
    const quint64 v = qToLittleEndian(bitsOf(value));
    std::memcpy(p, &t, 8);
    std::memcpy(p + 8, &v, 8);
    f->commit(p + 16);
}

} // namespace


QString safeFileTitle(const QString &title)
{
    QString out;
    out.reserve(title.size());
    for (const QChar c : title) {
        const ushort u = c.unicode();
        // Control characters, DEL and the characters listed become "_"; everything else, including
        // non-ASCII letters, stays.
        if (u < 0x20 || u == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('"') || c == QLatin1Char('<')
            || c == QLatin1Char('>') || c == QLatin1Char('|'))
            out += QLatin1Char('_');
        else
            out += c;
    }
    // Runs after the replacements, left to right without overlap: "..." becomes "__.".
    out.replace(QStringLiteral(".."), QStringLiteral("__"));
    // A name holds 255 bytes; the file index, "_Ch<n>", the suffix and the
    // temporary name's additions need the rest.
    while (QFile::encodeName(out).size() > kMaxTitleBytes) {
        // Drops one UTF-16 unit at a time, or a surrogate pair together, so no half character is
        // left.
        int cut = out.size() - 1;
        if (cut > 0 && out.at(cut).isLowSurrogate() && out.at(cut - 1).isHighSurrogate())
            --cut;
        out.truncate(cut);
    }
    // A title cut to nothing becomes "_".
    if (out.isEmpty())
        out = QStringLiteral("_");
    return out;
}

QStringList textBaseNames(const std::vector<const Curve *> &curves)
{
    QStringList names;
    for (const Curve *c : curves) {
        QString name = safeFileTitle(c->title);
        // A duplicate gets "_Ch<index>", then "_Ch<index>_2", "_3", ...: two curves titled "Temp"
        // with index 1 and 3 give "Temp" and "Temp_Ch3".
        if (names.contains(name)) {
            const QString plain = name;
            name = plain + QStringLiteral("_Ch") + QString::number(c->index);
            for (int n = 2; names.contains(name); ++n)
                name = plain + QStringLiteral("_Ch") + QString::number(c->index) + QLatin1Char('_') + QString::number(n);
        }
        names << name;
    }
    return names;
}

double daySerial(double t, const QTimeZone &zone)
{
    // A fresh ZoneOffsets, so each call looks the offset up again.
    ZoneOffsets offsets(zone);
    return (t + offsets.at(t)) / 86400.0 + 25569.0;
}

namespace {

// A header value on one line: line breaks and other control characters
// would start a field of their own.
QByteArray headerText(QByteArray text)
{
    // "a\nb" becomes "a b".
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return text;
}

} // namespace

QByteArray diademHeader(const QString &base, long long count, bool xInSeconds, const QDateTime &now,
                        const QString &title, const std::string &unit)
{
    // The base goes into the name and file fields as Latin-1.
    const QByteArray b = base.toLatin1();
    // The value channel as the time channel is described ("t (s)", "s"): its
    // name with the unit, and the unit; the title's own " [unit]" is not
    // repeated.
    const QByteArray u = headerText(QByteArray::fromStdString(unit));
    QByteArray name = headerText(title.toLatin1());
    const QByteArray titled = " [" + u + ']';
    // "Pressure [bar]" with unit "bar" becomes "Pressure", and the comment "Pressure (bar)"; a
    // title that is only " [bar]" is kept whole.
    if (!u.isEmpty() && name.endsWith(titled) && name.size() > titled.size())
        name.chop(titled.size());
    // Without a unit the comment stays empty.
    const QByteArray comment = u.isEmpty() ? QByteArray() : name + " (" + u + ')';
    const QByteArray n = QByteArray::number(count);
    QByteArray h;
    h += "DIAEXTENDED {@:ENGLISH\n#BEGINGLOBALHEADER\n1,Windows 32Bit\n2,{@R:8.00 {@V:8.00.981 {@F:4.00\n"
         "101,\n102,\n103,Evrin-Logger\n";
    // The date and time fields come from the job's `now`.
    h += "104," + now.date().toString(QStringLiteral("dd.MM.yyyy")).toLatin1() + '\n';
    h += "105," + now.time().toString(QStringLiteral("hh.mm.ss")).toLatin1() + '\n';
    h += "110,#dd.mm.yyyy hh:nn:ss\n111,9.9E+300\n112,High -> Low\n#ENDGLOBALHEADER\n\n";
    h += "#BEGINCHANNELHEADER\n200,Time\n201,t (s)\n202,s\n210,EXPLICIT\n";
    // Both channels point to the same ".tds" file, which writePair fills as pairs.
    h += "211," + b + ".tds\n";
    h += "213,BLOCK\n214,REAL64\n";
    h += "220," + n + '\n';
    h += "221,1\n222,2\n240,0\n241,1\n250,0\n253,increasing\n";
    // Seconds axis: the time channel is plain numeric; date axis: time.
    h += xInSeconds ? "260,Numeric\n" : "260,Time\n";
    h += "#ENDCHANNELHEADER\n\n#BEGINCHANNELHEADER\n";
    h += "200," + b + '\n';
    h += "201," + comment + '\n';
    h += "202," + u + '\n';
    h += "210,EXPLICIT\n";
    h += "211," + b + ".tds\n";
    h += "213,BLOCK\n214,REAL64\n";
    h += "220," + n + '\n';
    h += "221,2\n222,2\n240,0\n241,1\n253,not monotone\n260,Numeric\n#ENDCHANNELHEADER\n";
    return h;
}

Result exportText(const Job &job, Progress &progress)
{
    Result result;
    const bool all = job.source == Source::AllPoints;
    // Shown points take every curve, including temporary and empty ones; all points use only
    // curves with part files.
    const std::vector<const Curve *> curves = all ? curvesOf(job, false) : [&job] {
        std::vector<const Curve *> every;
        for (const Curve &c : job.curves)
            every.push_back(&c);
        return every;
    }();
    if (curves.empty()) {
        result.status = Result::Status::NothingToExport;
        return result;
    }
    const QStringList bases = textBaseNames(curves);
    // At least one line per file, so a zero or negative setting cannot stop files from filling.
    const long long perFile = std::max(1LL, job.linesPerFile);
    Staging staging;
    TextLine line(job);

    if (all) {
        const bool ok = exportRecordedPoints(
            job, curves, progress, &result,
            [&](size_t k, const QStringList &parts, long long *lines) {
                SplitText out(staging, job.destFolder, bases.at(int(k)), perFile);
                // The first file is opened before any line, so each curve has at least base_0.
                return out.openNext(&result)
                       && streamCurve(job, *curves[k], parts, progress, &result, lines,
                                      [&](double time, double value) {
                                          StagedFile *f = out.fileForLine(&result);
                                          if (!f)
                                              return false;
                                          line.write(f, time, value);
                                          return true;
                                      })
                       && out.finish(&result);
            },
            [](size_t, long long) { return true; });
        if (!ok)
            return result;
    } else {
        // The total is in held samples.
        progress.total = heldSampleTotal(curves);
        for (size_t k = 0; k < curves.size(); ++k) {
            const Curve &c = *curves[k];
            SplitText out(staging, job.destFolder, bases.at(int(k)), perFile);
            if (!out.openNext(&result))
                return result;
            long long lines = 0;
            const size_t n = std::min(c.x.size(), c.y.size());
            for (size_t j = 0; j < n; ++j) {
                // Counted before the range test, so skipped samples still advance progress.
                if (!countHeldSample(j, progress, &result))
                    return result;
                const double x = c.x[j];
                // Inclusive range; a NaN x fails both comparisons and is skipped.
                if (!(x >= job.shownLower && x <= job.shownUpper))
                    continue;
                StagedFile *f = out.fileForLine(&result);
                if (!f)
                    return result;
                line.write(f, x, c.y[j]);
                ++lines;
            }
            if (!out.finish(&result))
                return result;
            // A curve with no sample in range still gets an empty file and a count of 0, not
            // NoData.
            result.counts.push_back(lines);
        }
    }
    return finishExport(staging, progress, result);
}

Result exportDiadem(const Job &job, Progress &progress)
{
    Result result;
    const bool all = job.source == Source::AllPoints;
    // Shown points are written with kDiademEpoch added, which fits only the date axis.
    if (!all && job.xInSeconds) {
        result.status = Result::Status::SecondsAxis;
        return result;
    }
    // Shown points include temporary curves, all points do not.
    const std::vector<const Curve *> curves = curvesOf(job, !all);
    if (curves.empty()) {
        result.status = Result::Status::NothingToExport;
        return result;
    }
    Staging staging;
    // DIAdem bases always carry "_Ch<index>", unlike text bases.
    auto baseOf = [](const Curve &c) { return safeFileTitle(c.title) + QStringLiteral("_Ch") + QString::number(c.index); };
    auto writeFailed = [&result, &staging](const QString &path) {
        result.status = Result::Status::WriteFailed;
        result.path = path;
        result.error = staging.error();
        return false;
    };
    auto writeHeader = [&](const Curve &curve, long long count) {
        const QString base = baseOf(curve);
        const QString path = job.destFolder + QLatin1Char('/') + base + QStringLiteral(".dat");
        StagedFile *h = staging.create(path);
        if (h) {
            const QByteArray text =
                diademHeader(base, count, all && job.xInSeconds, job.now, curve.title, curve.unit);
            h->write(text.constData(), size_t(text.size()));
        }
        // writeFailed always returns false, so this is true only when the header file was made and
        // finished.
        return (h && h->finish()) || writeFailed(path);
    };
    // The curve's ".tds" file, its pairs written by fill.
    auto writeData = [&](const Curve &curve, const std::function<bool(StagedFile *)> &fill) {
        const QString path = job.destFolder + QLatin1Char('/') + baseOf(curve) + QStringLiteral(".tds");
        StagedFile *data = staging.create(path);
        if (!data)
            return writeFailed(path);
        // When fill fails it has already set the result, so writeFailed is not called for it.
        return fill(data) && (data->finish() || writeFailed(path));
    };

    if (all) {
        // On the date axis seconds since 1970 move to DIAdem's scale; on the seconds axis they
        // stay as read.
        const double shift = job.xInSeconds ? 0.0 : kDiademEpoch;
        const bool ok = exportRecordedPoints(
            job, curves, progress, &result,
            [&](size_t k, const QStringList &parts, long long *pairs) {
                return writeData(*curves[k], [&](StagedFile *data) {
                    return streamCurve(job, *curves[k], parts, progress, &result, pairs,
                                       [&](double time, double value) {
                                           writePair(data, time + shift, value);
                                           return true;
                                       });
                });
            },
            [&](size_t k, long long pairs) { return writeHeader(*curves[k], pairs); });
        if (!ok)
            return result;
    } else {
        progress.total = heldSampleTotal(curves);
        for (const Curve *c : curves) {
            const bool ok = writeData(*c, [&](StagedFile *data) {
                // Every held sample is written: no shown-range filter and no check that y is as
                // long as x.
                for (size_t j = 0; j < c->x.size(); ++j) {
                    writePair(data, c->x[j] + kDiademEpoch, c->y[j]);
                    if (!countHeldSample(j, progress, &result))
                        return false;
                }
                return true;
            });
            // The header gets the held sample count as its pair count.
            if (!ok || !writeHeader(*c, (long long)c->x.size()))
                return result;
            result.counts.push_back((long long)c->x.size());
        }
    }
    return finishExport(staging, progress, result);
}

} // namespace channelexport
