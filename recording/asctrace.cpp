/*
 * Reads ASC CAN trace text: the first line of a trace gives the base date, and later lines that
 * parse as received frames are decoded into each chosen signal's samples, which go to m_out and,
 * when asked, into a raw log copy. run first opens the traces in turn until one has a valid date
 * line, then reads every file again from its second line and decodes each frame for every channel
 * in order. The helpers parse fields without locale or exceptions. Most failures are counted in
 * the result without stopping the import; only a failed sample write or an abort stops it.
 */
#include "recording/asctrace.h"

#include "platform/latin1file.h"
#include "platform/paths.h"
#include "recording/linereader.h"
#include "recording/rawlogwriter.h"

#include <vector>

#include <charconv>
#include <cmath>
#include <cstring>

namespace recording {

namespace {

// Month names are matched here, not through a locale, so that reading a trace
// never depends on (or changes) the process's locale.
const char *const kMonths[][2] = {
    {"Jan", nullptr}, {"Feb", nullptr}, {"Mar", "Mrz"}, {"Apr", nullptr},
    {"May", "Mai"},   {"Jun", nullptr}, {"Jul", nullptr}, {"Aug", nullptr},
    {"Sep", nullptr}, {"Oct", "Okt"},   {"Nov", nullptr}, {"Dec", "Dez"},
};

// Compares ASCII letters case-insensitively; a null b, which the month table holds for months
// without a second spelling, never matches.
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
    // The length is checked first, so an empty field is refused; no call here passes maxDigits
    // above 9, so v cannot overflow an int.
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

std::uint8_t nibble(char c)
{
    if (c >= '0' && c <= '9')
        return std::uint8_t(c - '0');
    if (c >= 'A' && c <= 'F')
        return std::uint8_t(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return std::uint8_t(c - 'a' + 10);
    // 0xFF marks a non-hex character; parseAscFrameLine later treats any nibble above 15 as a byte
    // that is absent.
    return 0xFF;
}

bool wholeNumber(std::string_view s, double &v)
{
    // from_chars has to consume the whole field, so "1.5x" and an empty field both fail;
    // chars_format::general accepts the fixed and the exponent form.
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
    // Each month checks its English spelling and, where the table has one, its second spelling:
    // "mar" and "MRZ" both give 3.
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
    // Splits at every single blank, so two blanks in a row give an empty field and shift the later
    // fields; fields past the seventh are counted but not stored.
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
    // With a half-day marker the year moves to field 6, so seven fields are then required.
    if (half >= 0 && count < 7)
        return QDateTime();

    const int month = ascMonthNumber(fields[2]);
    const int day = smallNumber(fields[3], 1, 2);
    // Only the first four characters of the year field are read, so text directly after the year
    // does not matter.
    const std::string_view yearText = fields[half >= 0 ? 6 : 5].substr(0, 4);
    const int year = smallNumber(yearText, 4, 4);

    std::string_view t = fields[4];
    double secondFraction = 0;
    const std::size_t dot = t.find('.');
    if (dot != std::string_view::npos) {
        const std::string_view digits = t.substr(dot + 1);
        if (digits.empty() || digits.size() > 9 || smallNumber(digits, 1, 9) < 0)
            return QDateTime();
        // The fraction digits are read as an integer and then scaled: ".250" gives 250 / 10^3 =
        // 0.25.
        secondFraction = smallNumber(digits, 1, 9) / std::pow(10.0, double(digits.size()));
        t = t.substr(0, dot);
    }
    const std::size_t c1 = t.find(':');
    const std::size_t c2 = c1 == std::string_view::npos ? c1 : t.find(':', c1 + 1);
    // Both colons must be present; a month, day or year that failed to parse also ends the parse
    // here.
    if (c2 == std::string_view::npos || month == 0 || day < 0 || year < 0)
        return QDateTime();
    int hour = smallNumber(t.substr(0, c1), 1, 2);
    const int minute = smallNumber(t.substr(c1 + 1, c2 - c1 - 1), 1, 2);
    const int second = smallNumber(t.substr(c2 + 1), 1, 2);
    if (half >= 0) {
        // 12 AM is midnight, 12 PM noon.
        if (hour < 1 || hour > 12)
            return QDateTime();
        // 12 AM gives 12 % 12 + 0 = 0, 12 PM gives 0 + 12 = 12, and 3 PM gives 3 + 12 = 15.
        hour = hour % 12 + 12 * half;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // smallNumber returns -1 for a missing or non-numeric hour, minute or second, and QDate and
    // QTime reject out-of-range values such as day 31 in April.
    if (hour < 0 || minute < 0 || second < 0 || !date.isValid() || !time.isValid())
        return QDateTime();
    // fraction may be null and is written only when the line parsed.
    if (fraction)
        *fraction = secondFraction;
    return QDateTime(date, time, Qt::LocalTime);
}

bool parseAscFrameLine(std::string_view line, AscFrame &frame)
{
    constexpr int kMinFields = 14, kMaxFields = 23;
    std::string_view fields[kMaxFields];
    int count = 0;
    std::size_t i = 0;
    const std::size_t n = line.size();
    // Unlike the date line, a run of blanks counts as one separator here; a 24th field makes the
    // line no frame rather than being dropped.
    while (i < n) {
        while (i < n && line[i] == ' ')
            ++i;
        if (i == n)
            break;
        const std::size_t start = i;
        while (i < n && line[i] != ' ')
            ++i;
        if (count == kMaxFields)
            return false;
        fields[count++] = line.substr(start, i - start);
    }
    // The 14-field minimum guarantees fields 6..13, so the loop below can read eight data fields
    // without going out of range.
    if (count < kMinFields || fields[3] != "Rx")
        return false;

    // A time that does not parse becomes 0 instead of refusing the line.
    if (!wholeNumber(fields[0], frame.time))
        frame.time = 0;
    frame.identifier = fields[2];

    // Only the bytes of the length code are data; text after a short frame is not.
    int dlc = 8;
    // A length field outside 0..8, or one that is no number, falls back to 8, so all eight data
    // fields are read.
    if (!wholeInt(fields[5], dlc) || dlc < 0 || dlc > 8)
        dlc = 8;
    frame.digitCount = 0;
    for (int b = 0; b < dlc; ++b) {
        const std::string_view byte = fields[6 + b];
        // A field that is not two characters long ends the data, and digitCount keeps the bytes
        // read before it.
        if (byte.size() != 2)
            break;
        frame.digits[2 * b] = nibble(byte[0]);
        frame.digits[2 * b + 1] = nibble(byte[1]);
        frame.digitCount = 2 * b + 2;
    }

    frame.idValid = candecode::parseMessageId(frame.identifier, frame.id);
    frame.availableBytes = 0;
    for (int b = 0; b < 8; ++b) {
        // A byte counts only when both of its digits were read and both are hex; for example, data
        // "1A zz 03" gives bytes 0 and 2 and availableBytes 0b101.
        const bool present = 2 * b + 1 < frame.digitCount && frame.digits[2 * b] <= 15 && frame.digits[2 * b + 1] <= 15;
        frame.data[b] = present ? std::uint8_t(frame.digits[2 * b] << 4 | frame.digits[2 * b + 1]) : 0;
        if (present)
            frame.availableBytes |= 1u << b;
    }

    frame.rangeCode = 0;
    // A digitCount of at least 8 means byte 3 was read as two characters; its second character is
    // taken as one hex digit, and D to F or any non-hex character leave the code at 0.
    if (frame.digitCount >= 8) {
        const char c = fields[9][1];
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

// The signed 24-bit range: a raw value inside it goes into a short sample record, anything else
// into a long one.
constexpr std::int32_t kMax24 = (1 << 23) - 1;
constexpr std::int32_t kMin24 = -(1 << 23);

} // namespace

std::string ascRawLogPath(const std::string &folder, const QString &firstTrace)
{
    // Drops the folder, after either kind of slash, and the last extension, then appends "d.log":
    // "trace.asc" becomes "traced.log" in the given folder.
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
    // Factor 0.5 gives 50000000 / 100000000; factor 100 gives 10^10 at div 1e8, which is too
    // large, so div falls to 1e7 and the result is 1e9 / 1e7.
    while (div > 1 && std::fabs(std::round(factor * div)) > 2147483647.0)
        div /= 10;
    double num = std::round(factor * div);
    // A non-finite factor, or one beyond int32 even at div 1, gives numerator 0.
    if (!std::isfinite(num) || std::fabs(num) > 2147483647.0)
        num = 0;
    numerator = std::int32_t(num);
    divisor = std::int32_t(div);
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
    std::uint64_t fileMB = 0;
    for (const QString &f : files) {
        paths.push_back(tracePath(f));
        fileMB += fileSizeMB(paths.back());
    }
    storeFileMB(fileMB);

    // At most kChannelSlots signals are decoded; any further signals in the list are ignored.
    const int channelCount = std::min(signalList.size(), kChannelSlots);
    std::vector<AscSignalDecoder> decoders;
    for (int i = 0; i < channelCount; ++i) {
        const DbcSignal &sig = *signalList[i];
        decoders.emplace_back(sig);
        m_out.names[size_t(i)] = latin1(sig.name);
        m_out.units[size_t(i)] = latin1(sig.unit);
        replaceControlBytes(m_out.names[size_t(i)]);
        replaceControlBytes(m_out.units[size_t(i)]);
    }

    // The base time is the date of the first trace; when that has none, the
    // next trace's, so samples never count from an undefined moment.
    QDateTime base;
    double baseFraction = 0; // of a second, kept beside the whole seconds
    LineReader reader;
    for (const std::string &path : paths) {
        std::string_view first;
        // Only the first line of each file is tried as the date line.
        if (reader.open(path) && reader.next(first))
            base = parseAscDateLine(first, &baseFraction);
        reader.close();
        if (base.isValid())
            break;
    }
    // When no file had a date, a fixed fallback date is used and noDate is set, which later makes
    // the result AscIncomplete.
    if (!base.isValid()) {
        result.noDate = true;
        base = QDateTime(QDate(1970, 11, 11), QTime(11, 11, 11), Qt::LocalTime);
        baseFraction = 0;
    }
    // Whole seconds since the epoch plus the fraction; each sample's second time is this plus the
    // frame's relative time.
    result.baseTime = double(base.toSecsSinceEpoch()) + baseFraction;

    RawLogWriter rawLog;
    std::FILE *rawFile = nullptr;
    if (writeRawLog) {
        result.rawLogPath = ascRawLogPath(m_out.folder(), files.value(0));
        rawFile = platform::fopenLatin1(result.rawLogPath, "wb");
        if (!rawFile) {
            result.rawLogFailed = true;
        } else {
            const QDate d = base.date();
            const QTime t = base.time();
            // The raw log's time record takes whole seconds only.
            rawLog.time(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
            // Escape pairing off before the set-up records, so that no payload
            // byte pair of theirs can be misread.
            rawLog.breakRecord(1);
            for (int i = 0; i < channelCount; ++i) {
                std::int32_t num, div;
                rawLogScale(decoders[size_t(i)].scale(), num, div);
                rawLog.scale(i, num, div, m_out.units[size_t(i)]);
                rawLog.name(i, m_out.names[size_t(i)]);
            }
        }
    }

    LineProgress progress(onProgress, int(fileMB));
    bool writerFailed = false;
    bool stop = false;
    AscFrame frame;

    for (const std::string &path : paths) {
        if (stop)
            break;
        std::string_view line;
        if (!reader.open(path)) {
            ++result.unreadableFiles;
            continue;
        }
        // The first line is skipped as the date line whether or not it held a date.
        reader.next(line); // the date line
        while (!stop && reader.next(line)) {
            progress.update(result.lines);

            const bool isFrame = parseAscFrameLine(line, frame);
            // A frame whose time is out of range is counted and skipped, so the tick conversion
            // below cannot overflow.
            if (isFrame && !ascFrameTimeInRange(frame.time)) {
                ++result.refusedFrames;
            } else if (isFrame) {
                for (int k = 0; k < channelCount; ++k) {
                    const AscSignalDecoder &dec = decoders[size_t(k)];
                    double raw;
                    if (!dec.decode(frame, raw))
                        continue;
                    // A non-zero return stops the whole import as a write failure, and that sample
                    // is not copied into the raw log.
                    if (m_out.addSample(k, frame.time, result.baseTime + frame.time, dec.value(raw),
                                        frame.rangeCode) != 0) {
                        writerFailed = stop = true;
                        break;
                    }
                    // Non-finite values and times are neither copied to the raw log nor counted in
                    // samplesWritten.
                    if (!std::isfinite(raw) || !std::isfinite(frame.time))
                        continue;
                    raw = dec.rawLogValue(raw);
                    ++result.samplesWritten;
                    if (rawFile) {
                        const double whole = std::trunc(raw);
                        // The copy's time record holds whole seconds: the fraction goes into the tick.
                        const std::uint32_t tick = std::uint32_t(std::int64_t((baseFraction + frame.time) * 32768.0));
                        // A value outside 24 bits is clamped to int32 and goes into a long record,
                        // which carries no range code.
                        if (whole >= kMin24 && whole <= kMax24)
                            rawLog.sample(k, std::int32_t(whole), frame.rangeCode, tick);
                        else
                            rawLog.longSample(k, std::int32_t(std::max(-2147483648.0, std::min(2147483647.0, whole))),
                                              tick);
                    }
                }
                // The raw log is drained whenever 64 KiB have built up; a failed drain marks the
                // copy failed, but reading goes on.
                if (rawFile && rawLog.bytes().size() >= 64 * 1024 && !rawLog.drainTo(rawFile))
                    result.rawLogFailed = true;
            }
            ++result.lines;
            if (aborted()) {
                result.aborted = true;
                stop = true;
            }
        }
        // A read error counts the file as unreadable even when some of its lines were read.
        if (reader.readError())
            ++result.unreadableFiles;
        reader.close();
    }

    if (rawFile) {
        if (!rawLog.drainTo(rawFile))
            result.rawLogFailed = true;
        if (std::fclose(rawFile) != 0)
            result.rawLogFailed = true;
    }
    result.sizeMB = progress.estimate();

    // closeOutput runs in every case, after an abort or a failed write too.
    if (!closeOutput(language))
        writerFailed = true;
    result.skippedSamples = m_out.skippedSamples();

    // A write failure outranks every other outcome; an abort on its own still gives AscOk.
    if (writerFailed)
        result.code = AscWriteFailed;
    else if (result.unreadableFiles > 0 || result.noDate || result.rawLogFailed)
        result.code = AscIncomplete;
    else
        result.code = AscOk;
    return result;
}

} // namespace recording
