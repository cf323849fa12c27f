// Report, reference and parameter-group files of the module client. Text is
// written as on Windows in text mode: the tables' bytes as they are, CR LF.
#include "module/tomax_client.h"
#include "module/tomaxtext.h"
#include "store/filestore.h"

#include <QDateTime>
#include <QString>

#include <cstring>
#include <string>
#include <vector>

using namespace tomaxtext;

namespace {

// Separator line between the report's sections.
const char *RULE = "-------------------------------------------------------\n";

// The whole content of an article file in the current folder, CR LF read as
// LF; false when it does not open.
bool readArticle(int number, std::string *content)
{
    char name[32];
    std::snprintf(name, sizeof name, "ART_%04d.txt", number);
    // Looked up through the store layer. On failure the caller's string is left unchanged.
    std::FILE *f = store::openStream(QString::fromLatin1(name), store::Reach::UsersFile);
    if (!f)
        return false;
    content->clear();
    char buffer[1024];
    while (readLine(buffer, sizeof buffer, f))
        content->append(buffer);
    std::fclose(f);
    return true;
}

} // namespace

// Gives 4 for a null or empty path, or when any write or the publish fails; otherwise 0. The text
// collects in memory and is published only when every write succeeded.
int ToMaX_Client::CreateReportFile(const char *path)
{
    WholeFile file;
    std::FILE *f = path && *path ? file.stream() : nullptr;
    if (!f)
        return 4;
    bool ok = printText(f, "%sToMaX-Report-File\n%s\n", RULE, RULE);
    // Target codes as applyTarget sets them.
    if (Target == 1)
        ok &= printText(f, "Target = MICROCHIP_C18\n");
    else if (Target == 2)
        ok &= printText(f, "Target = TASKING_C167\n");
    else
        ok &= printText(f, "Target = unknown!\n");
    ok &= printText(f, "Baudrate = %d\n", BaudRate);
    ok &= printText(f, "Signatur = %08X\n\n", DescriptionSignature);

    ok &= printText(f, "%s\nKonstanten:\nNr--Name-----------------------Wert--Bez-------------------\n\n", RULE);
    // Bounded by both the count and the table size.
    for (int i = 0; i < ConstantCount && i < MAX_CONSTANTS; ++i) {
        const TM_CONSTANT_TYPE &c = Constants[i];
        ok &= printText(f, "%03d %-20s %10s  %s\n", i, c.name, GetValueStr(c.type, c.value), c.description);
    }

    ok &= printText(f, "%s\nKommandos:\nNr--Name-----------------Artikel-------Wert--Bez-------------------\n\n", RULE);
    for (int i = 0; i < CommandCount && i < MAX_COMMANDS; ++i) {
        const TM_COMMAND_TYPE &c = Commands[i];
        ok &= printText(f, "%03d %-20s %04d    %10s  %s\n", i, c.name, c.article, GetValueStr(c.type, c.value),
                        c.description);
    }

    ok &= printText(f, "%s\nParameter:\n", RULE);
    for (int i = 0; i < ParameterCount && i < MAX_PARAMETERS; ++i) {
        const TM_PARAMETER_TYPE &p = Parameters[i];
        // A parameter read before any group has index -1 and gets an empty group name.
        const char *group = p.group >= 0 && p.group < MAX_GROUPS ? GroupNames[p.group] : "";
        ok &= printText(f, "Nr--Mem--Typ------------Artikel-Gruppe----------Name-------------------\n");
        // Parameters are numbered from 1, constants and commands from 0; the address is the byte
        // offset in the image, in hex.
        ok &= printText(f, "%03d %04X ", i + 1, unsigned(p.address));
        ok &= printText(f, "%-15s", GetTypeStr(p.type));
        ok &= printText(f, "%04d    %-15s ", p.article, group);
        ok &= printText(f, "%-15s\n\n", p.name);
        ok &= printText(f, "Bezeichnung: %s\n\n", p.description);
        ok &= printText(f, "Min: %s\n", GetValueStr(p.type, p.minimum));
        ok &= printText(f, "Max: %s\n", GetValueStr(p.type, p.maximum));
        if (p.constantCount > 0) {
            ok &= printText(f, "\nWerte:\n");
            for (int n = 0; n < p.constantCount; ++n) {
                const int c = p.firstConstant + n;
                // The value list stops at the first index outside the filled table.
                if (c < 0 || c >= ConstantCount || c >= MAX_CONSTANTS)
                    break;
                ok &= printText(f, "%10s :", GetValueStr(Constants[c].type, Constants[c].value));
                ok &= printText(f, "%s\n", Constants[c].name);
            }
        }
        if (p.help[0])
            ok &= printText(f, "\nHilfe: %s\n", p.help);
        ok &= printText(f, "\n\n");
    }
    return ok && file.publish(path) ? 0 : 4;
}

// Writes one section per parameter and per command, each opened by a "##" marker line, and gets 0
// or 4 the same way as the report.
int ToMaX_Client::CreateReferenceFile(const char *path)
{
    WholeFile file;
    std::FILE *f = path && *path ? file.stream() : nullptr;
    if (!f)
        return 4;
    bool ok = true;
    std::string article;
    for (int i = 0; i < ParameterCount && i < MAX_PARAMETERS; ++i) {
        const TM_PARAMETER_TYPE &p = Parameters[i];
        // A group header is written whenever the group differs from the previous parameter's; the
        // reading order keeps a group's parameters together.
        if (i == 0 || p.group != Parameters[i - 1].group) {
            const char *group = p.group >= 0 && p.group < MAX_GROUPS ? GroupNames[p.group] : "";
            ok &= printText(f, "##//## ----------- Neue Gruppe ----------------------------\n");
            ok &= printText(f, "##GROUP##Die Parameter der Gruppe %s\n\n", group);
        }
        ok &= printText(f, "##//## ----------- Neuer Parameter ----------------------------\n");
        ok &= printText(f, "##PAR##Parameter %s\n\n", p.name);
        ok &= printText(f, "Allgemeines:\n");
        ok &= printText(f, "\tBedeutung:\t%s\n", p.description);
        ok &= printText(f, "\tTyp:      \t%s\n", GetTypeStr(p.type));
        ok &= printText(f, "\tMinimum:  \t%s\n", GetValueStr(p.type, p.minimum));
        ok &= printText(f, "\tMaximum:  \t%s\n\n", GetValueStr(p.type, p.maximum));

        // The help lines become one paragraph.
        const std::string help(p.help, strnlen(p.help, 2047));
        std::vector<std::string> lines;
        std::size_t from = 0;
        // Splits on "\n" and drops empty pieces; "<=" takes a last piece with no line end.
        // "a\n\nb" gives "a" and "b".
        while (from <= help.size()) {
            std::size_t lf = help.find('\n', from);
            if (lf == std::string::npos)
                lf = help.size();
            if (lf > from)
                lines.push_back(help.substr(from, lf - from));
            from = lf + 1;
        }
        if (!lines.empty()) {
            ok &= printText(f, "Kurzbeschreibung:\n");
            for (std::size_t n = 0; n < lines.size(); ++n) {
                const char *text = skipBlanks(lines[n].c_str());
                // The first line is indented with a tab, and all lines end with a blank, so they
                // run on as one paragraph.
                ok &= printText(f, n == 0 ? "\t%s " : "%s ", text);
            }
            ok &= printText(f, "\n\n");
        }

        if (p.constantCount > 0) {
            ok &= printText(f, "Vordefinierte Konstanten:\n");
            for (int n = 0; n < p.constantCount; ++n) {
                const int c = p.firstConstant + n;
                if (c < 0 || c >= ConstantCount || c >= MAX_CONSTANTS)
                    break;
                ok &= printText(f, "\t%s: \t", GetValueStr(Constants[c].type, Constants[c].value));
                ok &= printText(f, "%s\n", Constants[c].name);
            }
            ok &= printText(f, "\n");
        }

        // Array elements share an article, so each element repeats it.
        if (readArticle(p.article, &article)) {
            ok &= writeText(f, article);
            ok &= printText(f, "\n\n");
        }
    }

    ok &= printText(f, "##//## ----------- Kommandos ----------------------------\n");
    ok &= printText(f, "##GROUP##Definierte Kommandos\n\n");
    for (int i = 0; i < CommandCount && i < MAX_COMMANDS; ++i) {
        const TM_COMMAND_TYPE &c = Commands[i];
        ok &= printText(f, "##//## ----------- Neues Kommando ----------------------------\n");
        ok &= printText(f, "##CMD##Kommando %s\n\n", c.name);
        ok &= printText(f, "Allgemeines:\n");
        ok &= printText(f, "\tBedeutung:\t%s\n\n", c.description);
        if (readArticle(c.article, &article)) {
            // An empty article still gets the blank lines, but no heading.
            if (!article.empty()) {
                ok &= printText(f, "Beschreibung:\n");
                ok &= writeText(f, article);
            }
            ok &= printText(f, "\n\n");
        }
    }
    return ok && file.publish(path) ? 0 : 4;
}

// Gives 8 for a bad group index, and 4 for a missing path or a failed write. After a remark line
// with the signature and the time, one "group,name,value" line is written per parameter of the
// group.
int ToMaX_Client::SaveParameterGroup(int group, const wchar_t *path)
{
    if (group < 0 || group >= GroupCount || group >= MAX_GROUPS)
        return 8;
    WholeFile file;
    std::FILE *f = path && *path ? file.stream() : nullptr;
    if (!f)
        return 4;
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    bool ok = printText(f, "// Signatur: 0x%08X, Datum: %02d.%02d.%04d, Zeit: %02d:%02d,%02d\n", DescriptionSignature,
                        d.day(), d.month(), d.year(), t.hour(), t.minute(), t.second());
    for (int i = 0; i < ParameterCount && i < MAX_PARAMETERS; ++i) {
        if (Parameters[i].group != group)
            continue;
        // The value read from the module; empty when the read fails.
        const std::string value = GetParValueStr(i);
        ok &= printText(f, "%s,%s,%s\n", GroupNames[group], Parameters[i].name, value.c_str());
    }
    // The wide path is converted before publishing.
    return ok && file.publish(pathOfWide(path)) ? 0 : 4;
}

// Gives 8 with LastError set for a bad group, 4 when the file does not open, and 11 when no line
// names this group. It gives 7 when a value is not confirmed after five writes, and 0 otherwise.
int ToMaX_Client::LoadParameterGroup(int group, const wchar_t *path)
{
    if (group < 0 || group >= GroupCount || group >= MAX_GROUPS) {
        LastError = ERR_GROUP_INDEX | (group & 0xFFFF);
        return 8;
    }
    std::FILE *f = openWide(path);
    if (!f)
        return 4;
    int result = 11;
    char line[1020];
    const char *separators = " ,\t\r\n";
    // Remark lines are skipped, so the header SaveParameterGroup writes is not read as a value.
    while (readLine(line, sizeof line, f)) {
        if (startsWith(line, "//"))
            continue;
        char *save = nullptr;
        // Blanks count as separators, so a value is cut at its first blank or comma.
        const char *groupName = strtok_r(line, separators, &save);
        const char *parameterName = groupName ? strtok_r(nullptr, separators, &save) : nullptr;
        const char *valueText = parameterName ? strtok_r(nullptr, separators, &save) : nullptr;
        if (!valueText)
            continue;
        if (std::strncmp(groupName, GroupNames[group], sizeof GroupNames[group]) != 0)
            continue;
        result = 0;
        const int index = GetParIndex(groupName, parameterName);
        // Written until the module gives the text back, at most five times.
        int writes = 0;
        // The value is read before each write, so a value the module already holds is not written.
        // The text must match exactly, so a value the module gives back in another form never
        // matches.
        while (std::strcmp(GetParValueStr(groupName, parameterName), valueText) != 0) {
            if (writes == 5) {
                LastError |= index >= 0 ? (index & 0xFFFF) : 0xFFFF;
                std::fclose(f);
                return 7;
            }
            // An unknown name is never written, so it ends in 7 with 0xFFFF in LastError.
            if (index >= 0)
                SetParValue(index, valueText);
            ++writes;
        }
    }
    std::fclose(f);
    return result;
}
