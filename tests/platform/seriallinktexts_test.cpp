// What the serial link and the platform layer print or show is in our own
// words: no text names a Windows API function a Linux user cannot look up.
#include "common/testutil.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The string literals of C++ source, comments and character literals left out.
QStringList stringLiterals(const QByteArray &source)
{
    QStringList out;
    // A state machine over bytes. Code looks for the start of a string, a character literal or a
    // comment, and each other state only looks for its own end.
    enum { Code, String, Char, LineComment, BlockComment } state = Code;
    QByteArray literal;
    for (int i = 0; i < source.size(); ++i) {
        const char c = source[i];
        const char next = i + 1 < source.size() ? source[i + 1] : '\0';
        switch (state) {
        case Code:
            if (c == '/' && next == '/') {
                state = LineComment;
                ++i;
            } else if (c == '/' && next == '*') {
                state = BlockComment;
                ++i;
            } else if (c == '"') {
                state = String;
                literal.clear();
            } else if (c == '\'') {
                state = Char;
            }
            break;
        case String:
            // An escape and the character after it are kept together as written, so an escaped
            // quote neither ends the literal nor loses its backslash.
            if (c == '\\' && next != '\0') {
                literal += c;
                literal += next;
                ++i;
            } else if (c == '"' || c == '\n') {
                out << QString::fromLatin1(literal);
                state = Code;
            } else {
                literal += c;
            }
            break;
        case Char:
            // Skipping the character after a backslash lets '\'' end at its real closing quote,
            // and a '"' in a character literal never opens a string.
            if (c == '\\')
                ++i;
            else if (c == '\'' || c == '\n')
                state = Code;
            break;
        case LineComment:
            if (c == '\n')
                state = Code;
            break;
        case BlockComment:
            if (c == '*' && next == '/') {
                state = Code;
                ++i;
            }
            break;
        }
    }
    return out;
}

const QRegularExpression &windowsApiName()
{
    // Matches a whole word only, with an optional A or W suffix. "WriteFile (in Writer)" names
    // WriteFile, while Writer alone does not match WriterProc.
    static const QRegularExpression re(QStringLiteral(
        "\\b(CreateFile|ReadFile|WriteFile|CloseHandle|SetCommState|GetCommState|SetCommTimeouts|GetCommTimeouts"
        "|SetCommMask|WaitCommEvent|EscapeCommFunction|PurgeComm|ClearCommError|GetCommModemStatus|SetupComm"
        "|GetOverlappedResult|WaitForMultipleObjects|WaitForSingleObject|CreateThread|CreateEvent|SetEvent"
        "|HeapAlloc|HeapFree|HeapCreate|GetLastError|ReaderAndStatusProc|WriterProc)[AW]?\\b"));
    return re;
}

} // namespace

TEST(SerialLinkTexts, TheScannerSeesLiteralsOnly)
{
    const QByteArray source = "f(\"first \\\"quoted\\\" SetCommState\"); // \"CreateFile\"\n"
                              "/* \"ReadFile\" */ char q = '\"'; g(\"WriteFile (in Writer)\");\n"
                              "h(\"ok\");";
    const QStringList literals = stringLiterals(source);
    // Only the three real literals come out; the quoted words inside the line comment and the
    // block comment are skipped.
    EXPECT_EQ(literals, QStringList({QStringLiteral("first \\\"quoted\\\" SetCommState"),
                                     QStringLiteral("WriteFile (in Writer)"), QStringLiteral("ok")}));
    QStringList named;
    for (const QString &l : literals) {
        const auto m = windowsApiName().match(l);
        if (m.hasMatch())
            named << m.captured(1);
    }
    EXPECT_EQ(named, QStringList({QStringLiteral("SetCommState"), QStringLiteral("WriteFile")}));
    EXPECT_FALSE(windowsApiName().match(QStringLiteral("cannot open /dev/ttyUSB0: Permission denied")).hasMatch());
}

TEST(SerialLinkTexts, NoTextOfThePlatformLayerOrTheModuleLinkNamesAWindowsApi)
{
    QStringList found;
    int files = 0;
    for (const char *folder : {"platform", "module"}) {
        QDirIterator it(QStringLiteral(EVRIN_SOURCE_DIR "/%1").arg(QLatin1String(folder)), {"*.cpp", "*.h"},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++files;
            for (const QString &literal : stringLiterals(testutil::readFile(path))) {
                if (windowsApiName().match(literal).hasMatch())
                    found << path.mid(int(sizeof(EVRIN_SOURCE_DIR))) + QStringLiteral(": \"") + literal + '"';
            }
        }
    }
    // Guards against a wrong source folder, where finding no files would otherwise pass with
    // nothing found.
    EXPECT_GT(files, 10);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
