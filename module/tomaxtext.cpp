/*
 * Implements the module client's file and text helpers. Paths move between QString and wide text
 * through UTF-16 surrogate pairs. WholeFile collects output in an open_memstream buffer and hands
 * it to store::replaceUsersFile only in publish. readLine, writeText and printText turn CR LF on
 * disk into LF in memory and back, and scanInteger and scanDouble read numbers free of the locale,
 * saturating instead of overflowing.
 */
#include "module/tomaxtext.h"

#include "store/filestore.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tomaxtext {

std::FILE *openWide(const wchar_t *path)
{
    // A null or empty path gives nullptr before any conversion.
    if (!path || !*path)
        return nullptr;
    return store::openStream(pathOfWide(path), store::Reach::UsersFile);
}

// open_memstream may fail and leave m_stream null; stream() then returns null and publish returns
// false.
WholeFile::WholeFile()
    : m_stream(::open_memstream(&m_data, &m_size))
{
}

WholeFile::~WholeFile()
{
    if (m_stream)
        std::fclose(m_stream);
    // The buffer belongs to this object even after fclose, and free of a null m_data does nothing.
    std::free(m_data);
}

bool WholeFile::publish(const QString &path)
{
    if (!m_stream)
        return false;
    // The flush result and the error flag are both checked before fclose. After fclose, m_data and
    // m_size describe the full text.
    const bool held = std::fflush(m_stream) == 0 && !std::ferror(m_stream);
    const bool closed = std::fclose(m_stream) == 0;
    // Cleared so the destructor does not close the stream again and a second publish returns
    // false.
    m_stream = nullptr;
    const QByteArray bytes(m_data ? m_data : "", int(m_size));
    // A name in the current folder is put in place by its full path, as the
    // store tells every rename of a folder apart.
    return held && closed && store::replaceUsersFile(QFileInfo(path).absoluteFilePath(), bytes);
}

bool WholeFile::publish(const char *path)
{
    return path && *path && publish(QFile::decodeName(path));
}

std::wstring widePath(const QString &path)
{
    std::wstring out;
    out.reserve(std::size_t(path.size()));
    for (int i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        // A valid pair becomes one code point (U+D83D U+DE00 gives 0x1F600). A lone surrogate is
        // kept as its own unit.
        if (c.isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()) {
            out.push_back(wchar_t(QChar::surrogateToUcs4(c, path.at(i + 1))));
            ++i;
        } else {
            out.push_back(wchar_t(c.unicode()));
        }
    }
    return out;
}

QString pathOfWide(const wchar_t *path)
{
    QString out;
    for (const wchar_t *p = path; p && *p; ++p) {
        const char32_t code = char32_t(*p);
        // Codes above 0xFFFF up to 0x10FFFF become a surrogate pair. Any other code, a lone
        // surrogate included, is kept as one unit cut to 16 bits.
        if (code > 0xFFFF && code <= 0x10FFFF) {
            out.append(QChar(QChar::highSurrogate(code)));
            out.append(QChar(QChar::lowSurrogate(code)));
        } else {
            out.append(QChar(ushort(code)));
        }
    }
    return out;
}

bool readLine(char *buffer, int size, std::FILE *f)
{
    if (!std::fgets(buffer, size, f))
        return false;
    std::size_t n = std::strlen(buffer);
    // Only a CR right before the final LF is dropped. A line cut by the buffer size, or a CR
    // alone, stays as read.
    if (n >= 2 && buffer[n - 2] == '\r' && buffer[n - 1] == '\n') {
        buffer[n - 2] = '\n';
        buffer[n - 1] = '\0';
    }
    return true;
}

bool writeText(std::FILE *f, const char *text, std::size_t length)
{
    if (!f)
        return false;
    std::string out;
    out.reserve(length + length / 16 + 2);
    for (std::size_t i = 0; i < length; ++i) {
        // Each LF gains a CR, even one that already follows a CR, so "\r\n" is written as
        // "\r\r\n". The whole text goes out in one fwrite.
        if (text[i] == '\n')
            out += '\r';
        out += text[i];
    }
    return std::fwrite(out.data(), 1, out.size(), f) == out.size();
}

bool writeText(std::FILE *f, const std::string &text)
{
    return writeText(f, text.data(), text.size());
}

bool printText(std::FILE *f, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf only measures and uses up its va_list, so it gets a copy, and the second
    // formats from the original.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        va_end(args);
        return false;
    }
    std::vector<char> buffer(std::size_t(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    return writeText(f, buffer.data(), std::size_t(n));
}

bool startsWith(const char *text, const char *prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool startsWithNoCase(const char *text, const char *prefix)
{
    for (; *prefix; ++text, ++prefix) {
        if (!*text || std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

const char *skipBlanks(const char *p)
{
    // Passes only space and tab, unlike skipSpace below, which also passes line ends.
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

namespace {
const char *skipSpace(const char *p)
{
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}
} // namespace

bool scanInteger(const char *text, int base, long long *value, const char **end)
{
    const char *p = skipSpace(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // "0x" is skipped only when a hex digit follows, so "0x" alone reads as 0 and ends at the "x".
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2])))
        p += 2;
    unsigned long long magnitude = 0;
    bool overflow = false;
    const char *digits = p;
    for (;; ++p) {
        int d;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        if (d >= base)
            break;
        // After an overflow, digits are still consumed but magnitude stays put, so the end pointer
        // still lands after the whole number.
        if (magnitude > (ULLONG_MAX - unsigned(d)) / unsigned(base))
            overflow = true;
        else
            magnitude = magnitude * unsigned(base) + unsigned(d);
    }
    if (p == digits)
        return false;
    if (end)
        *end = p;
    // 0 - magnitude wraps around as unsigned, so "-9223372036854775808" gives LLONG_MIN. Larger
    // magnitudes and any overflow saturate to LLONG_MIN or LLONG_MAX.
    if (negative)
        *value = overflow || magnitude > (unsigned long long)LLONG_MAX + 1 ? LLONG_MIN : (long long)(0 - magnitude);
    else
        *value = overflow || magnitude > (unsigned long long)LLONG_MAX ? LLONG_MAX : (long long)magnitude;
    return true;
}

bool scanDouble(const char *text, double *value, const char **end)
{
    const char *p = skipSpace(text);
    // from_chars takes no '+', so it is skipped here; "+-1" keeps its '+' and fails.
    if (*p == '+' && p[1] != '-')
        ++p;
    double v = 0;
    const auto r = std::from_chars(p, p + std::strlen(p), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond a double: the end of the scale, or 0 for a tiny exponent.
        const char *e = std::strpbrk(p, "eE");
        // A negative exponent inside the matched number means underflow: "1e-400" gives 0, and
        // "-1e400" gives -HUGE_VAL.
        const bool tiny = e && e < r.ptr && e[1] == '-';
        v = tiny ? 0.0 : HUGE_VAL;
        if (*p == '-')
            v = -v;
    } else if (r.ec != std::errc()) {
        return false;
    }
    if (end)
        *end = r.ptr;
    *value = v;
    return true;
}

void copyText(char *out, std::size_t size, const char *from, const char *to)
{
    if (size == 0)
        return;
    // A reversed range copies nothing, and size 0 writes nothing at all.
    std::size_t n = to > from ? std::size_t(to - from) : 0;
    if (n > size - 1)
        n = size - 1;
    std::memcpy(out, from, n);
    out[n] = '\0';
}

std::string withoutLineEnd(const char *text)
{
    return std::string(text, std::strcspn(text, "\r\n"));
}

} // namespace tomaxtext
