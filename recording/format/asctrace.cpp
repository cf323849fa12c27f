#include "recording/format/asctrace.h"

#include "recording/import/ascblocks.h"

#include "platform/latin1file.h"
#include "platform/paths.h"
#include "recording/format/linereader.h"
#include "recording/format/rawlogwriter.h"

#include <algorithm>
#include <vector>

#include <charconv>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace recording {

namespace {

// Month names are matched here, not through a locale, so that reading a trace
// never depends on (or changes) the process's locale.
const char *const kMonths[][2] = {
    {"Jan", nullptr}, {"Feb", nullptr}, {"Mar", "Mrz"}, {"Apr", nullptr},
    {"May", "Mai"},   {"Jun", nullptr}, {"Jul", nullptr}, {"Aug", nullptr},
    {"Sep", nullptr}, {"Oct", "Okt"},   {"Nov", nullptr}, {"Dec", "Dez"},
};

bool equalsIgnoringCase(std::string_view a, const char *b)
{
    if (!b || a.size() != std::strlen(b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A number of 1 to maxDigits decimal digits and nothing else; -1 otherwise.
int smallNumber(std::string_view s, std::size_t minDigits, std::size_t maxDigits)
{
    if (s.size() < minDigits || s.size() > maxDigits)
        return -1;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Nibble values of the hexadecimal digits, 0xFF for every other character;
// a table, since random data digits defeat any branch.
struct NibbleTable
{
    std::uint8_t value[256];
    constexpr NibbleTable() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = c >= '0' && c <= '9'   ? std::uint8_t(c - '0')
                       : c >= 'A' && c <= 'F' ? std::uint8_t(c - 'A' + 10)
                       : c >= 'a' && c <= 'f' ? std::uint8_t(c - 'a' + 10)
                                              : std::uint8_t(0xFF);
    }
};
constexpr NibbleTable kNibbles;

inline std::uint8_t nibble(char c)
{
    return kNibbles.value[std::uint8_t(c)];
}

// A plain decimal ("123.456", "-0.5") of at most 15 digits is m / 10^k with
// both exact in a double, so one division gives the correctly rounded value,
// the very value from_chars gives; anything else goes through from_chars.
bool plainDecimal(std::string_view s, double &v)
{
    static const double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char *p = s.data();
    const char *const end = p + s.size();
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    std::uint64_t m = 0;
    int digits = 0, fraction = -1;
    for (; p != end; ++p) {
        const unsigned d = unsigned(*p - '0');
        if (d <= 9) {
            m = m * 10 + d;
            ++digits;
            if (fraction >= 0)
                ++fraction;
        } else if (*p == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 15)
        return false;
    const double x = double(m) / kPowers[fraction > 0 ? fraction : 0];
    v = negative ? -x : x;
    return true;
}

bool wholeNumber(std::string_view s, double &v)
{
    if (plainDecimal(s, v))
        return true;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool wholeInt(std::string_view s, int &v)
{
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

} // namespace

int ascMonthNumber(std::string_view text)
{
    for (int m = 0; m < 12; ++m)
        if (equalsIgnoringCase(text, kMonths[m][0]) || equalsIgnoringCase(text, kMonths[m][1]))
            return m + 1;
    return 0;
}

QDateTime parseAscDateLine(std::string_view line, double *fraction)
{
    constexpr int kMaxFields = 7;
    std::string_view fields[kMaxFields];
    int count = 0;
    for (;;) {
        const std::size_t blank = line.find(' ');
        if (count < kMaxFields)
            fields[count] = line.substr(0, blank);
        ++count;
        if (blank == std::string_view::npos)
            break;
        line.remove_prefix(blank + 1);
    }
    if (count < 6)
        return QDateTime();

    // A 12-hour clock writes its half of the day between time and year.
    int half = -1; // 0 before noon, 1 after
    const std::string_view marker = fields[5];
    if (equalsIgnoringCase(marker, "AM") || equalsIgnoringCase(marker, "vorm."))
        half = 0;
    else if (equalsIgnoringCase(marker, "PM") || equalsIgnoringCase(marker, "nachm."))
        half = 1;
    if (half >= 0 && count < 7)
        return QDateTime();

    const int month = ascMonthNumber(fields[2]);
    const int day = smallNumber(fields[3], 1, 2);
    const std::string_view yearText = fields[half >= 0 ? 6 : 5].substr(0, 4);
    const int year = smallNumber(yearText, 4, 4);

    std::string_view t = fields[4];
    double secondFraction = 0;
    const std::size_t dot = t.find('.');
    if (dot != std::string_view::npos) {
        const std::string_view digits = t.substr(dot + 1);
        if (digits.empty() || digits.size() > 9 || smallNumber(digits, 1, 9) < 0)
            return QDateTime();
        secondFraction = smallNumber(digits, 1, 9) / std::pow(10.0, double(digits.size()));
        t = t.substr(0, dot);
    }
    const std::size_t c1 = t.find(':');
    const std::size_t c2 = c1 == std::string_view::npos ? c1 : t.find(':', c1 + 1);
    if (c2 == std::string_view::npos || month == 0 || day < 0 || year < 0)
        return QDateTime();
    int hour = smallNumber(t.substr(0, c1), 1, 2);
    const int minute = smallNumber(t.substr(c1 + 1, c2 - c1 - 1), 1, 2);
    const int second = smallNumber(t.substr(c2 + 1), 1, 2);
    if (half >= 0) {
        // 12 AM is midnight, 12 PM noon.
        if (hour < 1 || hour > 12)
            return QDateTime();
        hour = hour % 12 + 12 * half;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (hour < 0 || minute < 0 || second < 0 || !date.isValid() || !time.isValid())
        return QDateTime();
    if (fraction)
        *fraction = secondFraction;
    return QDateTime(date, time, Qt::LocalTime);
}

namespace {

// Bit i set where p[i] is a blank; n at most 64.
inline std::uint64_t blankBits(const char *p, std::size_t n)
{
    std::uint64_t bits = 0;
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i blank = _mm_set1_epi8(' ');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        bits |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)))) << i;
    }
    if (i < n && n >= 16) {
        // The rest with the 16 characters that end the text: nothing beyond
        // it is read, and no copy waits for its store.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 16));
        const unsigned last16 = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
        bits |= std::uint64_t(last16 >> (16 - (n - i))) << i;
    } else if (i < n) {
        char rest[16] = {};
        std::memcpy(rest, p + i, n - i);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rest));
        bits |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)))) << i;
    }
#else
    for (; i < n; ++i)
        bits |= std::uint64_t(p[i] == ' ') << i;
#endif
    return bits;
}

// Set bits, without a call into the compiler's library where the target has
// no instruction for it.
inline int bitCount(std::uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((x * 0x0101010101010101ull) >> 56);
}

} // namespace

bool parseAscFrameLine(std::string_view line, AscFrame &frame)
{
    // Fields are runs of non-blanks: their starts and ends come from a bit
    // mask of the blanks, 64 characters at a time, without a branch per character.
    // Time, channel, identifier, "Rx", "d", length code and the data bytes;
    // some tools add a "Length = ..." trailer, others end with the data.
    // Room for every field: the loops below need no bound of their own.
    constexpr int kMinFields = 6, kMaxFields = 23, kKept = 14;
    std::size_t starts[kMaxFields], ends[kMaxFields];
    int count = 0, ended = 0;
    const char *const text = line.data();
    const std::size_t n = line.size();
    std::uint64_t inField = 0; // the character before the window is no blank
    for (std::size_t at = 0; at < n; at += 64) {
        const std::size_t width = std::min<std::size_t>(64, n - at);
        const std::uint64_t valid = width == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << width) - 1;
        const std::uint64_t blanks = blankBits(text + at, width);
        const std::uint64_t filled = ~blanks & valid;
        const std::uint64_t before = (filled << 1) | inField;
        std::uint64_t first = filled & ~before; // a field starts
        std::uint64_t last = blanks & before;   // a field ended before this blank
        const int firstNew = count;
        count += bitCount(first);
        if (count > kMaxFields)
            return false;
        for (int k = firstNew; first; ++k, first &= first - 1)
            starts[k] = at + std::size_t(__builtin_ctzll(first));
        // A field ends only after it started: no more ends than starts.
        for (; last; ++ended, last &= last - 1)
            ends[ended] = at + std::size_t(__builtin_ctzll(last));
        inField = (filled >> (width - 1)) & 1;
    }
    if (count < kMinFields)
        return false;
    if (ended < count)
        ends[ended++] = n; // the line ends in a field
    for (int k = count; k < kKept; ++k)
        starts[k] = ends[k] = n; // fields the line does not have are empty
    const auto field = [&](int k) { return std::string_view(text + starts[k], ends[k] - starts[k]); };
    if (field(3) != "Rx")
        return false;
    const std::string_view timeText = field(0);
    const std::string_view identifier = field(2);
    const std::string_view dlcText = field(5);

    if (!wholeNumber(timeText, frame.time))
        frame.time = 0;
    frame.identifier = identifier;

    // Only the bytes of the length code are data; text after a short frame is not.
    int dlc = 8;
    if (dlcText.size() == 1 && dlcText[0] >= '0' && dlcText[0] <= '9')
        dlc = std::min(dlcText[0] - '0', 8);
    else if (!wholeInt(dlcText, dlc) || dlc < 0 || dlc > 8)
        dlc = 8;
    // A line cut short of its data bytes is no frame.
    if (count < kMinFields + dlc)
        return false;
    frame.digitCount = 0;
    std::uint8_t data[8] = {};
    unsigned available = 0;
    for (int b = 0; b < dlc; ++b) {
        const std::string_view byte = field(6 + b);
        if (byte.size() != 2)
            break;
        const std::uint8_t high = nibble(byte[0]), low = nibble(byte[1]);
        frame.digits[2 * b] = high;
        frame.digits[2 * b + 1] = low;
        frame.digitCount = 2 * b + 2;
        if ((high | low) <= 15) {
            data[b] = std::uint8_t(high << 4 | low);
            available |= 1u << b;
        }
    }
    std::memcpy(frame.data, data, sizeof data);
    frame.availableBytes = available;
    frame.bits = candecode::FrameBits(data);
    frame.idValid = candecode::parseMessageId(frame.identifier, frame.id);

    frame.rangeCode = 0;
    if (frame.digitCount >= 8) {
        const char c = field(9)[1];
        if (c >= '0' && c <= '9')
            frame.rangeCode = c - '0';
        else if (c == 'A' || c == 'a')
            frame.rangeCode = 10;
        else if (c == 'B' || c == 'b')
            frame.rangeCode = 11;
        else if (c == 'C' || c == 'c')
            frame.rangeCode = 12;
    }
    return true;
}

bool ascFrameTimeInRange(double seconds)
{
    // 2^48 s x 32768 ticks/s = 2^63: the tick's 64-bit conversion holds it,
    // with one second to spare for the fraction of the date line.
    return std::isfinite(seconds) && std::fabs(seconds) < 281474976710655.0;
}

AscSignalDecoder::AscSignalDecoder(const DbcSignal &signal)
    : m_decoder(signal)
{
}

namespace {

std::string latin1(const QString &s)
{
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), std::size_t(b.size()));
}

std::string tracePath(const QString &stored)
{
    return platform::toLatin1Name(platform::nativePath(stored));
}

constexpr std::int32_t kMax24 = (1 << 23) - 1;
constexpr std::int32_t kMin24 = -(1 << 23);

} // namespace

std::string ascRawLogPath(const std::string &folder, const QString &firstTrace)
{
    QString base = firstTrace;
    const int slash = std::max(base.lastIndexOf('\\'), base.lastIndexOf('/'));
    base = base.mid(slash + 1);
    const int dot = base.lastIndexOf('.');
    if (dot >= 0)
        base.truncate(dot);
    return joinFolder(folder, latin1(base) + "d.log");
}

void rawLogScale(double factor, std::int32_t &numerator, std::int32_t &divisor)
{
    // factor x 1e8 over 1e8; a factor too large for that gives up decimals
    // instead of wrapping around.
    double div = 100000000.0;
    while (div > 1 && std::fabs(std::round(factor * div)) > 2147483647.0)
        div /= 10;
    double num = std::round(factor * div);
    if (!std::isfinite(num) || std::fabs(num) > 2147483647.0)
        num = 0;
    numerator = std::int32_t(num);
    divisor = std::int32_t(div);
}

namespace {

// The signals of every identifier, found with one look-up per frame; a
// frame's samples come in the order of the signals.
class DecoderTable
{
public:
    DecoderTable() = default;
    explicit DecoderTable(const std::vector<AscSignalDecoder> &decoders)
    {
        for (int k = 0; k < int(decoders.size()); ++k) {
            if (!decoders[size_t(k)].usable())
                continue;
            const std::uint32_t id = decoders[size_t(k)].messageId();
            Entry *e = find(id);
            if (!e->used) {
                e->used = true;
                e->id = id;
            }
            e->slots[e->count++] = std::uint8_t(k);
        }
    }

    struct Entry
    {
        std::uint32_t id = 0;
        bool used = false;
        int count = 0;
        std::uint8_t slots[kChannelSlots] = {};
    };

    // The entry of an identifier; null when no signal has it.
    const Entry *signalsOf(std::uint32_t id) const
    {
        for (std::size_t i = hash(id);; i = (i + 1) & (kSize - 1)) {
            const Entry &e = m_entries[i];
            if (!e.used)
                return nullptr;
            if (e.id == id)
                return &e;
        }
    }

private:
    // Twice the signals at most: an empty entry always ends a probe.
    static constexpr std::size_t kSize = 2 * kChannelSlots;
    static std::size_t hash(std::uint32_t id) { return (id * 2654435761u) >> 26 & (kSize - 1); }

    Entry *find(std::uint32_t id)
    {
        for (std::size_t i = hash(id);; i = (i + 1) & (kSize - 1)) {
            Entry &e = m_entries[i];
            if (!e.used || e.id == id)
                return &e;
        }
    }

    Entry m_entries[kSize];
};

// Samples that go into the raw-log copy: its records hold 24 bits, or 32 in a long record.
void copySample(RawLogWriter &rawLog, int slot, double raw, int rangeCode, std::uint32_t tick)
{
    const double whole = std::trunc(raw);
    if (whole >= kMin24 && whole <= kMax24)
        rawLog.sample(slot, std::int32_t(whole), rangeCode, tick);
    else
        rawLog.longSample(slot, std::int32_t(std::max(-2147483648.0, std::min(2147483647.0, whole))), tick);
}

// The copy's time record holds whole seconds: the fraction goes into the tick.
std::uint32_t rawLogTick(double baseFraction, double time)
{
    return std::uint32_t(std::int64_t((baseFraction + time) * 32768.0));
}

// Blocks in flight beyond one per thread, and at most: enough to keep the
// threads busy, few enough that a trace of short frames with many signals
// stays well inside the memory bound.
constexpr int kSpareBlocks = 4;
constexpr int kMaxBlocks = 12;
// Samples handed to the writers at once, at most (and a frame's more): a
// chunk of the pool, so that a batch is one hand-over.
constexpr std::uint32_t kBatchSamples = 32768;

} // namespace

// One run of the job: the chosen signals' decoders, the trace's base time,
// the raw-log copy and the counts, shared by the reading on one thread and on
// the pool.
class AscTraceImport::Pass
{
public:
    Pass(AscTraceImport &job, AscImportResult &result) : m_job(job), m_out(job.m_out), m_result(result) {}

    void prepareChannels(const DbcSignalList &signalList);
    void findBaseTime(const std::vector<std::string> &paths);
    void openRawLog(const QString &firstTrace, bool writeRawLog);
    // sizes: of the files as the progress counts them, in the order of paths.
    void readOnOneThread(const std::vector<std::string> &paths, const std::vector<std::int64_t> &sizes,
                         ReadProgress &progress);
    void readOnPool(const std::vector<std::string> &paths, const std::vector<std::int64_t> &sizes,
                    ReadProgress &progress);
    // Closes the copy and the output; the result's code.
    void finish(const std::string &language, int sizeMB);

private:
    // Calls sample(slot, raw) for every signal a frame line gives, in slot
    // order, until it returns false; a refused frame time is counted.
    template <class Sample>
    void decodeLine(std::string_view line, AscFrame &frame, std::int64_t &refused, Sample &&sample) const;
    // On a thread of the pool: a block's samples and raw-log records.
    void parseBlock(AscBlock &block, bool pairing) const;
    // On the calling thread, in file order; false when the job is to stop.
    // `before`: the bytes of the files before the block's.
    bool consumeBlock(AscBlock &block, std::int64_t before, ReadProgress &progress);
    void stopWhenAborted()
    {
        if (!m_stop && m_job.aborted()) {
            m_result.aborted = true;
            m_stop = true;
        }
    }

    AscTraceImport &m_job;
    RecordingOutput &m_out;
    AscImportResult &m_result;
    int m_channelCount = 0;
    std::vector<AscSignalDecoder> m_decoders;
    DecoderTable m_table;
    QDateTime m_base;
    double m_baseFraction = 0; // of a second, kept beside the whole seconds
    LineReader m_reader;
    RawLogWriter m_rawLog;
    std::FILE *m_rawFile = nullptr;
    bool m_writerFailed = false;
    bool m_stop = false;
};

void AscTraceImport::Pass::prepareChannels(const DbcSignalList &signalList)
{
    m_channelCount = std::min(signalList.size(), kChannelSlots);
    // Two messages' signals of one name become two channels of distinct names.
    const QStringList labels = signalLabels(signalList.mid(0, m_channelCount));
    for (int i = 0; i < m_channelCount; ++i) {
        const DbcSignal &sig = *signalList[i];
        m_decoders.emplace_back(sig);
        m_out.names[size_t(i)] = latin1(labels[i]);
        m_out.units[size_t(i)] = latin1(sig.unit());
        replaceControlBytes(m_out.names[size_t(i)]);
        replaceControlBytes(m_out.units[size_t(i)]);
    }
    m_table = DecoderTable(m_decoders);
}

void AscTraceImport::Pass::findBaseTime(const std::vector<std::string> &paths)
{
    // The base time is the date of the first trace; when that has none, the
    // next trace's, so samples never count from an undefined moment.
    for (const std::string &path : paths) {
        std::string_view first;
        if (m_reader.open(path) && m_reader.next(first))
            m_base = parseAscDateLine(first, &m_baseFraction);
        m_reader.close();
        if (m_base.isValid())
            break;
    }
    if (!m_base.isValid()) {
        m_result.noDate = true;
        m_base = QDateTime(QDate(1970, 11, 11), QTime(11, 11, 11), Qt::LocalTime);
        m_baseFraction = 0;
    }
    m_result.baseTime = double(m_base.toSecsSinceEpoch()) + m_baseFraction;
}

void AscTraceImport::Pass::openRawLog(const QString &firstTrace, bool writeRawLog)
{
    if (!writeRawLog)
        return;
    m_result.rawLogPath = ascRawLogPath(m_out.folder(), firstTrace);
    m_rawFile = platform::fopenLatin1(m_result.rawLogPath, "wb");
    if (!m_rawFile) {
        m_result.rawLogFailed = true;
        return;
    }
    const QDate d = m_base.date();
    const QTime t = m_base.time();
    m_rawLog.time(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    // Escape pairing off before the set-up records, so that no payload
    // byte pair of theirs can be misread.
    m_rawLog.breakRecord(1);
    for (int i = 0; i < m_channelCount; ++i) {
        std::int32_t num, div;
        rawLogScale(m_decoders[size_t(i)].scale(), num, div);
        m_rawLog.scale(i, num, div, m_out.units[size_t(i)]);
        m_rawLog.name(i, m_out.names[size_t(i)]);
    }
}

template <class Sample>
void AscTraceImport::Pass::decodeLine(std::string_view line, AscFrame &frame, std::int64_t &refused,
                                      Sample &&sample) const
{
    if (!parseAscFrameLine(line, frame))
        return;
    if (!ascFrameTimeInRange(frame.time)) {
        ++refused;
        return;
    }
    if (!frame.idValid)
        return;
    const DecoderTable::Entry *e = m_table.signalsOf(frame.id);
    if (!e)
        return;
    // The table holds usable signals of this identifier only.
    for (int i = 0; i < e->count; ++i) {
        const int k = e->slots[i];
        double raw;
        if (m_decoders[size_t(k)].decodeFields(frame, raw) && !sample(k, raw))
            return;
    }
}

void AscTraceImport::Pass::readOnOneThread(const std::vector<std::string> &paths,
                                           const std::vector<std::int64_t> &sizes, ReadProgress &progress)
{
    AscFrame frame;
    LineReader &reader = m_reader;
    std::int64_t before = 0;
    for (std::size_t f = 0; f < paths.size(); before += sizes[f++]) {
        if (m_stop)
            break;
        std::string_view line;
        if (!reader.open(paths[f])) {
            ++m_result.unreadableFiles;
            continue;
        }
        reader.next(line); // the date line
        while (!m_stop && reader.next(line)) {
            progress.update(before + reader.bytesRead());
            decodeLine(line, frame, m_result.refusedFrames, [&](int k, double raw) {
                const AscSignalDecoder &dec = m_decoders[size_t(k)];
                const double value = dec.value(raw);
                if (m_out.addSample(k, frame.time, m_result.baseTime + frame.time, value, frame.rangeCode) != 0) {
                    m_writerFailed = m_stop = true;
                    return false;
                }
                // The writer skips what is no finite value (a float's inf or
                // nan, or a factor that overflows): it is counted there only.
                if (!std::isfinite(value))
                    return true;
                ++m_result.samplesWritten;
                if (m_rawFile)
                    copySample(m_rawLog, k, dec.rawLogValue(raw), frame.rangeCode,
                               rawLogTick(m_baseFraction, frame.time));
                return true;
            });
            if (m_rawFile && m_rawLog.bytes().size() >= 64 * 1024 && !m_rawLog.drainTo(m_rawFile))
                m_result.rawLogFailed = true;
            ++m_result.lines;
            stopWhenAborted();
        }
        // A trace of its date line alone was read too.
        progress.update(before + reader.bytesRead());
        if (reader.readError())
            ++m_result.unreadableFiles;
        reader.close();
    }
}

void AscTraceImport::Pass::parseBlock(AscBlock &block, bool pairing) const
{
    AscFrame frame;
    RawLogWriter copy;
    copy.setEscapePairing(pairing);
    copy.swapBytes(block.rawLog);
    copy.clear();
    block.batchCount = 0;
    block.lines = block.refusedFrames = 0;
    AscBatch *batch = nullptr;
    const bool rawLog = m_rawFile != nullptr;
    forEachLine(block.text, [&](std::string_view line) {
        ++block.lines;
        bool first = true;
        std::int64_t copied = 0; // of the frame
        RecordingOutput::SampleBatch *rows = nullptr;
        decodeLine(line, frame, block.refusedFrames, [&](int k, double raw) {
            if (first) {
                first = false;
                if (!batch || batch->rows.size() >= kBatchSamples) {
                    if (block.batchCount == block.batches.size())
                        block.batches.emplace_back(new AscBatch);
                    batch = block.batches[block.batchCount++].get();
                    batch->copiedSamples = 0;
                }
                rows = &batch->rows;
                rows->setTimes(frame.time, m_result.baseTime + frame.time);
            }
            const AscSignalDecoder &dec = m_decoders[size_t(k)];
            const double value = dec.value(raw);
            rows->add(k, value, frame.rangeCode);
            if (std::isfinite(value)) {
                ++copied;
                if (rawLog)
                    copySample(copy, k, dec.rawLogValue(raw), frame.rangeCode, rawLogTick(m_baseFraction, frame.time));
            }
            return true;
        });
        // A frame's samples all went into one batch.
        if (!first) {
            batch->copiedSamples += copied;
            batch->rawLogEnd = std::uint32_t(copy.bytes().size());
        }
    });
    copy.swapBytes(block.rawLog);
    // The times as well, here rather than in a task of the pool.
    for (std::size_t i = 0; i < block.batchCount; ++i)
        block.batches[i]->rows.formatTimes();
}

bool AscTraceImport::Pass::consumeBlock(AscBlock &block, std::int64_t before, ReadProgress &progress)
{
    std::size_t rawLogBytes = 0;
    for (std::size_t i = 0; i < block.batchCount; ++i) {
        AscBatch &batch = *block.batches[i];
        if (m_out.addBatch(batch.rows) != 0) {
            m_writerFailed = m_stop = true;
            break;
        }
        m_result.samplesWritten += batch.copiedSamples;
        rawLogBytes = batch.rawLogEnd;
    }
    if (m_rawFile && rawLogBytes > 0 && std::fwrite(block.rawLog.data(), 1, rawLogBytes, m_rawFile) != rawLogBytes)
        m_result.rawLogFailed = true;
    m_result.refusedFrames += block.refusedFrames;
    m_result.lines += block.lines;
    progress.update(before + block.end);
    stopWhenAborted();
    return !m_stop;
}

void AscTraceImport::Pass::readOnPool(const std::vector<std::string> &paths, const std::vector<std::int64_t> &sizes,
                                      ReadProgress &progress)
{
    // Blocks of lines are decoded on the threads; the samples and the
    // raw-log records reach the writers in file order, as on one thread.
    const bool pairing = m_rawLog.escapePairing();
    // The set-up records first.
    if (m_rawFile && !m_rawLog.drainTo(m_rawFile))
        m_result.rawLogFailed = true;
    const int threads = m_out.threadCount();
    // The blocks are parsed on the output's threads: parsing and writing share the cores.
    AscBlockPipeline pipeline([this](std::function<void()> task) { return m_out.runTask(std::move(task)); },
                              m_job.m_blockBytes, std::min(kMaxBlocks, threads + kSpareBlocks),
                              [this, pairing](AscBlock &block) { parseBlock(block, pairing); });
    std::int64_t before = 0;
    const auto consume = [this, &before, &progress](AscBlock &block) { return consumeBlock(block, before, progress); };
    for (std::size_t f = 0; f < paths.size(); before += sizes[f++]) {
        if (m_stop)
            break;
        std::FILE *file = platform::fopenLatin1(paths[f], "rb");
        if (!file) {
            ++m_result.unreadableFiles;
            continue;
        }
        if (!pipeline.run(file, true, consume))
            ++m_result.unreadableFiles;
        else if (!m_stop)
            progress.update(before + pipeline.bytesRead()); // a trace of its date line alone too
        std::fclose(file);
    }
}

void AscTraceImport::Pass::finish(const std::string &language, int sizeMB)
{
    if (m_rawFile) {
        if (!m_rawLog.drainTo(m_rawFile))
            m_result.rawLogFailed = true;
        if (std::fclose(m_rawFile) != 0)
            m_result.rawLogFailed = true;
        m_rawFile = nullptr;
    }
    m_result.sizeMB = sizeMB;

    if (!m_job.closeOutput(language))
        m_writerFailed = true;
    m_result.skippedSamples = m_out.skippedSamples();

    if (m_writerFailed)
        m_result.code = AscWriteFailed;
    else if (m_result.unreadableFiles > 0 || m_result.noDate || m_result.rawLogFailed)
        m_result.code = AscIncomplete;
    else
        m_result.code = AscOk;
}

AscImportResult AscTraceImport::run(const DbcSignalList &signalList, const QStringList &files, bool writeRawLog,
                                    const std::string &language)
{
    AscImportResult result;
    if (signalList.isEmpty()) {
        result.code = AscNoSignals;
        result.sizeMB = 100;
        return result;
    }

    std::vector<std::string> paths;
    std::vector<std::int64_t> sizes;
    std::int64_t total = 0;
    for (const QString &f : files) {
        paths.push_back(tracePath(f));
        sizes.push_back(fileBytes(paths.back()));
        total += sizes.back();
    }
    storeFileMB(std::uint64_t(ReadProgress::megabytesOf(total)));

    Pass pass(*this, result);
    pass.prepareChannels(signalList);
    pass.findBaseTime(paths);
    pass.openRawLog(files.value(0), writeRawLog);

    ReadProgress progress(onProgress, total);
    if (m_out.threadCount() <= 1)
        pass.readOnOneThread(paths, sizes, progress);
    else
        pass.readOnPool(paths, sizes, progress);
    progress.finish();
    pass.finish(language, progress.megabytes());
    return result;
}

} // namespace recording
