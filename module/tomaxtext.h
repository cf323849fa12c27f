#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

class QString;

// Text helpers of the module client's files: paths given as wide text, lines
// read and written as Windows text mode does (CR LF on disk, LF in memory),
// and numbers read the way the C library's scanf reads them, but locale-free
// and without undefined overflow.
namespace tomaxtext {

// A file the user named, open for reading ("rb"); nullptr when it cannot be.
std::FILE *openWide(const wchar_t *path);

// A file's text written into memory through stream() and put in place under
// its name whole once complete (a new file, synced and renamed over the old
// one): a write that fails or stops halfway never leaves half a file.
class WholeFile
{
public:
    WholeFile();
    ~WholeFile();
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    std::FILE *stream() const { return m_stream; }
    // False when the text could not be held or the file not be written.
    bool publish(const QString &path);
    bool publish(const char *path);

private:
    std::FILE *m_stream = nullptr;
    char *m_data = nullptr;
    std::size_t m_size = 0;
};
// A path as the client's wide text and back, one code unit for each UTF-16
// unit except a surrogate pair: a byte of a name that is no UTF-8 (carried as
// a lone surrogate) stays itself, where toStdWString would make it U+FFFD.
std::wstring widePath(const QString &path);
QString pathOfWide(const wchar_t *path);

// fgets that turns a CR LF end into LF; false at the end of the file.
bool readLine(char *buffer, int size, std::FILE *f);

// Writes the text, each LF as CR LF; false when the write failed.
bool writeText(std::FILE *f, const char *text, std::size_t length);
bool writeText(std::FILE *f, const std::string &text);
bool printText(std::FILE *f, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

bool startsWith(const char *text, const char *prefix);
bool startsWithNoCase(const char *text, const char *prefix);
const char *skipBlanks(const char *p);

// Leading blanks, an optional sign, then digits of the base ("0x" allowed for
// 16). False when no digit follows; values beyond 64 bits saturate.
bool scanInteger(const char *text, int base, long long *value, const char **end = nullptr);
// Leading blanks, an optional sign, then a decimal number ("1.5", "-2e3").
bool scanDouble(const char *text, double *value, const char **end = nullptr);

// Copies at most size - 1 bytes of [from, to) and ends the copy with NUL.
void copyText(char *out, std::size_t size, const char *from, const char *to);
// The text without its line end (from the first CR or LF on).
std::string withoutLineEnd(const char *text);

} // namespace tomaxtext
