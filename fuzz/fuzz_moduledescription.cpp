// A module description file comes from outside: whatever it holds, the reader
// ends with tables inside their fixed sizes, consistent addresses, and files
// only in the current folder under their own names.
#include <QDir>
#include <QRegularExpression>

#include <cstring>
#include <memory>

#include "fuzz/fuzzsupport.h"
#include "module/tomax_client.h"

namespace {

// Maps the type codes 1 to 7 to byte widths and anything else to -1; slot 0 is never used, so type
// 0 also counts as having no type. For example, type 3 gives 4.
int typeSize(int type)
{
    static const int sizes[] = {0, 1, 2, 4, 4, 1, 2, 4};
    return type >= 1 && type <= 7 ? sizes[type] : -1;
}

void checkText(const char *text, std::size_t size, const char *what)
{
    // strnlen returns `size` when the buffer has no zero byte, so a text filling all 8 bytes of an
    // 8-byte field gives 8 and fails.
    if (strnlen(text, size) >= size)
        fuzzsupport::fail(what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The client is static, so every input is read into the same tables the previous input left
    // behind.
    static std::unique_ptr<ToMaX_Client> client = std::make_unique<ToMaX_Client>();
    const QString work = fuzzsupport::freshWorkFolder();
    const QString input = QStringLiteral("0x00010A06_0.tmf");
    if (!fuzzsupport::writeInput(work + "/" + input, data, size))
        return 0;
    // Article and log files go to the current folder; the fuzzer's own
    // paths are relative to the one it started in.
    const QString startFolder = QDir::currentPath();
    QDir::setCurrent(work);
    // Only the low bit of the first byte sets the article mode. The second byte modulo 12, minus
    // 1, sets the log level from -1 to 10: byte 25 gives 1, then 0. Without a second byte the
    // level is -1.
    const int articleMode = size > 0 ? data[0] & 1 : 0;
    const int logLevel = size > 1 ? int(data[1] % 12) - 1 : -1;
    const std::wstring path = (work + "/" + input).toStdWString();
    // The reader must return 0 for any bytes whatever; a non-zero result stops the process.
    if (client->Read_Desc_File(path.c_str(), articleMode, logLevel) != 0)
        fuzzsupport::fail("a readable file gave an error");

    ToMaX_Client &c = *client;
    if (c.ParameterCount < 0 || c.ParameterCount > ToMaX_Client::MAX_PARAMETERS || c.ConstantCount < 0
        || c.ConstantCount > ToMaX_Client::MAX_CONSTANTS || c.CommandCount < 0
        || c.CommandCount > ToMaX_Client::MAX_COMMANDS || c.GroupCount < 0 || c.GroupCount > ToMaX_Client::MAX_GROUPS)
        fuzzsupport::fail("a count beyond its table");
    // This sums the type widths, so each parameter must start where the previous one ended: types
    // 1 then 3 need addresses 0 and 1, and a total of 5 must equal ImageSize.
    unsigned address = 0;
    for (int i = 0; i < c.ParameterCount; ++i) {
        const TM_PARAMETER_TYPE &p = c.Parameters[i];
        if (typeSize(p.type) <= 0)
            fuzzsupport::fail("a parameter without a type");
        if (unsigned(p.address) != address)
            fuzzsupport::fail("addresses not consecutive");
        address += unsigned(typeSize(p.type));
        if (p.group < 0 || p.group >= c.GroupCount)
            fuzzsupport::fail("a parameter outside the groups");
        // A parameter with no named values needs no valid first index; any others must lie wholly
        // inside the constant table.
        if (p.constantCount < 0 || (p.constantCount > 0 && (p.firstConstant < 0 || p.firstConstant + p.constantCount > c.ConstantCount)))
            fuzzsupport::fail("named values outside the constant table");
        checkText(p.name, sizeof p.name, "parameter name not ended");
        checkText(p.description, sizeof p.description, "description not ended");
        checkText(p.help, sizeof p.help, "help not ended");
        // The texts the pages ask for.
        c.GetParTypeStr(i);
        c.GetParMinStr(i);
        c.GetParMaxStr(i);
        // The loop runs to the count itself, so the getters are also asked for one index past the
        // last.
        for (int n = 0; n <= c.GetParConstCnt(i); ++n) {
            c.GetParConstNameStr(i, n);
            c.GetParConstValueStr(i, n);
        }
        for (int n = 0; n <= c.GetParHelpLineCnt(i); ++n)
            checkText(c.GetParHelpLineStr(i, n), 2048, "help line not ended");
    }
    if (address != c.ImageSize || c.ImageSize > unsigned(ToMaX_Client::IMAGE_BYTES))
        fuzzsupport::fail("image size");
    for (int i = 0; i < c.ConstantCount; ++i)
        checkText(c.Constants[i].name, sizeof c.Constants[i].name, "constant name not ended");
    for (int i = 0; i < c.CommandCount; ++i)
        checkText(c.Commands[i].name, sizeof c.Commands[i].name, "command name not ended");
    for (int g = 0; g < c.GroupCount; ++g)
        checkText(c.GroupNames[g], sizeof c.GroupNames[g], "group name not ended");

    // The report and reference files are written only when the third byte is odd.
    if (size > 2 && (data[2] & 1)) {
        if (c.CreateReportFile("report.txt") != 0 || c.CreateReferenceFile("reference.txt") != 0)
            fuzzsupport::fail("report files");
    }
    // The start folder comes back before the listing, as the fuzzer's own paths are relative to
    // it.
    QDir::setCurrent(startFolder);

    // Only the input, the log, the two reports and article files with at least four digits may
    // exist; any other name must have come from the input.
    static const QRegularExpression allowed(
        QStringLiteral("^(0x00010A06_0\\.tmf|Desc_File_Log\\.txt|report\\.txt|reference\\.txt|ART_\\d{4,}\\.txt)$"));
    for (const QString &name : QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (!allowed.match(name).hasMatch())
            fuzzsupport::fail("a file under a name from the input");
    }
    fuzzsupport::checkNothingOutside();
    return 0;
}
