// The description reader of the module client: "#define" lines, "typedef"
// groups with one declaration per parameter, and "//" remark lines.
#include "module/tomax_client.h"
#include "module/tomaxtext.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

using namespace tomaxtext;

namespace {

// Keyword and size in bytes of one parameter type; a parameter takes this many bytes of the image.
struct TypeInfo
{
    const char *keyword;
    int size;
};

// Entry k-1 stands for type code k. GetTypeStr, typeSize and the keyword match in ParseParLine all
// index by that position, so reordering the rows changes which code each keyword reads as.
const TypeInfo TYPES[] = {
    {"TM_CHAR", 1}, {"TM_INT", 2}, {"TM_LONG", 4}, {"TM_FLOAT", 4}, {"TM_UCHAR", 1}, {"TM_UINT", 2}, {"TM_ULONG", 4},
};

// Unknown codes give 0, so AddParameter gives such a parameter an address but moves the image
// cursor by nothing.
int typeSize(int code)
{
    return code >= 1 && code <= 7 ? TYPES[code - 1].size : 0;
}

TM_VALUE zeroValue()
{
    TM_VALUE v;
    v.ul = 0;
    return v;
}

// Gives the full range of each integer type. Unsigned types keep minimum 0. TM_FLOAT and unknown
// codes stay at 0..0 until a "// [min;max]" remark sets them.
void defaultRange(int code, TM_VALUE *minimum, TM_VALUE *maximum)
{
    *minimum = zeroValue();
    *maximum = zeroValue();
    switch (code) {
    case TM_TYPE_CHAR: minimum->c = -128; maximum->c = 127; break;
    case TM_TYPE_INT: minimum->i = -32768; maximum->i = 32767; break;
    case TM_TYPE_LONG: minimum->l = INT32_MIN; maximum->l = INT32_MAX; break;
    case TM_TYPE_FLOAT: minimum->f = 0.0f; maximum->f = 0.0f; break;
    case TM_TYPE_UCHAR: maximum->uc = 255; break;
    case TM_TYPE_UINT: maximum->ui = 65535; break;
    case TM_TYPE_ULONG: maximum->ul = UINT32_MAX; break;
    default: break;
    }
}

// A number from the file into a value of the type. Narrow integers keep the
// low bits (a named value 255 of a TM_CHAR is the byte FF); 32-bit limits
// that a float cannot hold exactly (2^31 - 1, 2^32 - 1) land on the type's end
// instead of wrapping round.
void storeNumber(int type, double v, TM_VALUE *out)
{
    // Floats are stored as given, with no clamping.
    if (type == TM_TYPE_FLOAT) {
        out->f = static_cast<float>(v);
        return;
    }
    // Unknown codes leave *out as it was.
    if (type < 1 || type > 7)
        return;
    // NaN becomes 0, and values beyond about ±9.2e18 are pinned first, so the cast to long long
    // only sees values it can hold.
    long long t = 0;
    if (std::isnan(v))
        t = 0;
    else if (v >= 9.2e18)
        t = INT64_MAX;
    else if (v <= -9.2e18)
        t = INT64_MIN;
    else
        t = static_cast<long long>(v);
    switch (type) {
    // Both char types take the low byte: 300 gives 0x2C (44), and -1 gives 0xFF.
    case TM_TYPE_CHAR: out->uc = static_cast<uint8_t>(static_cast<unsigned long long>(t)); break;
    case TM_TYPE_UCHAR: out->uc = static_cast<uint8_t>(static_cast<unsigned long long>(t)); break;
    case TM_TYPE_INT:
    // Both 16-bit types take the low 16 bits: 70000 gives 70000 - 65536 = 4464.
    case TM_TYPE_UINT: out->ui = static_cast<uint16_t>(static_cast<unsigned long long>(t)); break;
    case TM_TYPE_LONG:
        // Out-of-range values clamp instead of wrapping: -3e9 gives INT32_MIN.
        out->l = t > INT32_MAX ? INT32_MAX : t < INT32_MIN ? INT32_MIN : static_cast<int32_t>(t);
        break;
    case TM_TYPE_ULONG:
        // Values above the range clamp to UINT32_MAX and values below INT32_MIN become 0.
        // Negatives down to INT32_MIN wrap, so -1 gives 0xFFFFFFFF.
        if (t > static_cast<long long>(UINT32_MAX))
            out->ul = UINT32_MAX;
        else if (t < INT32_MIN)
            out->ul = 0;
        else
            out->ul = static_cast<uint32_t>(static_cast<unsigned long long>(t));
        break;
    default: break;
    }
}

// Target names of "// Target = ..." and "TM_TARGET".
void applyTarget(const char *text, int *target, int *reversed)
{
    // A null text (a "// Target" line with no "=") makes the target unknown and leaves *reversed
    // unchanged.
    if (!text) {
        *target = 0;
        return;
    }
    text = skipBlanks(text);
    // Only the start of the text must match, so anything after the name is ignored. An unknown
    // name sets target 0 but leaves the byte order as it was.
    if (startsWith(text, "MICROCHIP_C18")) {
        *target = 1;
        *reversed = 0;
    } else if (startsWith(text, "TASKING_C167")) {
        *target = 2;
        *reversed = 1;
    } else {
        *target = 0;
    }
}

// Gives 0 when the text is not a decimal number and clamps to the int range.
int scanDecimalInt(const char *text)
{
    long long v = 0;
    if (!scanInteger(text, 10, &v))
        return 0;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int(v);
}

// Brackets count as blanks, so "tab[3][N]" splits into the tokens "tab", "3" and "N".
bool isNameSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '[' || c == ']' || c == '\r' || c == '\n';
}

// Puts a "#define" into the next entry of a table of `capacity` entries
// (commands and named constants share the layout) as a TM_INT. Gives the
// entry, or nullptr when the table was already full; *full: nothing more fits.
TM_CONSTANT_TYPE *storeDefine(TM_CONSTANT_TYPE *table, int *count, int capacity, const std::string &name,
                              const std::string &description, int32_t value, bool *full)
{
    *full = *count >= capacity;
    // A full table stores nothing. ReadDefine then stops the whole read.
    if (*full)
        return nullptr;
    TM_CONSTANT_TYPE &entry = table[*count];
    // The entry is cleared first, so description and name stay terminated and all value bytes
    // other than i stay zero.
    std::memset(&entry, 0, sizeof entry);
    copyText(entry.name, sizeof entry.name, name.data(), name.data() + name.size());
    copyText(entry.description, sizeof entry.description, description.data(), description.data() + description.size());
    entry.type = TM_TYPE_INT;
    // Only the low 16 bits are kept, read as signed: 0x12345 gives 0x2345, and 40000 gives -25536.
    entry.value.i = int16_t(uint16_t(uint32_t(value)));
    *full = ++*count >= capacity;
    return &entry;
}

} // namespace

// Gives "?" for any code outside 1..7.
const char *ToMaX_Client::GetTypeStr(int code)
{
    return code >= 1 && code <= 7 ? TYPES[code - 1].keyword : "?";
}

// The previous article is published first. Number 7 gives "ART_0007.txt", and the text collects in
// memory until CloseArtikelFile publishes it under that name.
void ToMaX_Client::OpenArtikelFile(int number)
{
    CloseArtikelFile();
    char name[32];
    std::snprintf(name, sizeof name, "ART_%04d.txt", number);
    m_article = std::make_unique<WholeFile>();
    m_articleName = name;
    m_articleFile = m_article->stream();
}

void ToMaX_Client::CloseArtikelFile()
{
    // An article that cannot be written is left out: the reference file
    // goes on without it.
    if (m_article)
        m_article->publish(m_articleName.c_str());
    // The stream belongs to the released file, so the pointer is cleared along with it. Comment
    // lines read afterwards are not written anywhere.
    m_article.reset();
    m_articleFile = nullptr;
}

// Converts by the type ParseParLine set, so it only works after a declaration was read. The float
// arguments cannot hold every 32-bit integer exactly.
int ToMaX_Client::Set_New_Par_Min_Max(float minimum, float maximum)
{
    storeNumber(m_newPar.type, minimum, &m_newPar.minimum);
    storeNumber(m_newPar.type, maximum, &m_newPar.maximum);
    return 0;
}

// An out-of-range index is ignored. The constant's own type decides the conversion, so it must be
// set first.
int ToMaX_Client::SetKonstVal(int constant, float value)
{
    if (constant < 0 || constant >= MAX_CONSTANTS)
        return 0;
    storeNumber(Constants[constant].type, value, &Constants[constant].value);
    return 0;
}

// Gives 3 and marks the description as cut when the parameter table or the image is full.
// Otherwise the entry takes the current group and the image cursor as its address, and both the
// cursor and ImageSize grow by the type's size.
int ToMaX_Client::AddParameter(TM_PARAMETER_TYPE *parameter)
{
    const unsigned size = unsigned(typeSize(parameter->type));
    // The tables and the image have fixed sizes: what does not fit is left out.
    if (ParameterCount >= MAX_PARAMETERS || ImageCursor >= unsigned(IMAGE_BYTES)
        || size > unsigned(IMAGE_BYTES) - ImageCursor) {
        DescriptionCut = 1;
        return 3;
    }
    TM_PARAMETER_TYPE &entry = Parameters[ParameterCount];
    entry = *parameter;
    entry.group = m_groupIndex;
    entry.address = int(ImageCursor);
    ++ParameterCount;
    ImageCursor += size;
    ImageSize += size;
    return 0;
}

int ToMaX_Client::Add_New_Par()
{
    // Takes the article number that is current now. In article mode ReadDescGroupLine advanced it
    // just before the declaration, so the comment block after a declaration becomes its article.
    m_newPar.article = ArticleCounter;
    if (m_newParDimCount == 0) {
        m_newPar.arrayCount = 0;
        AddParameter(&m_newPar);
    } else {
        // ParseParLine has already kept this product at or below MAX_PARAMETERS.
        int count = 1;
        for (int d = 0; d < m_newParDimCount; ++d)
            count *= m_newParDims[d];
        m_newPar.arrayCount = count;
        // Five counters, matching the five dimensions ParseParLine allows.
        int index[5] = {};
        TM_PARAMETER_TYPE element;
        for (int k = 0; k < count; ++k) {
            element = m_newPar;
            // Dimensions 2 and 3 give tab[0][0], tab[0][1], tab[0][2], tab[1][0] and so on: each
            // element is its own parameter with its own address.
            std::string name = m_newPar.name;
            for (int d = 0; d < m_newParDimCount; ++d)
                name += "[" + std::to_string(index[d]) + "]";
            copyText(element.name, sizeof element.name, name.data(), name.data() + name.size());
            // Elements added before the table or image filled up stay in it; the rest are dropped.
            if (AddParameter(&element) != 0)
                break;
            // Row-major: the last index runs fastest.
            for (int d = m_newParDimCount - 1; d >= 0; --d) {
                if (++index[d] < m_newParDims[d])
                    break;
                index[d] = 0;
            }
        }
    }
    // Pending is cleared even when nothing was added, so a declaration is added at most once.
    m_newParPending = 0;
    return 0;
}

// A line without ";" is ignored and gives 0. Otherwise 1 means an unknown type keyword or no ";"
// after it, 2 means more than five dimensions, and 8 means a bad size. The new parameter becomes
// pending only when the result is 0.
int ToMaX_Client::ParseParLine(char *line)
{
    if (!std::strchr(line, ';'))
        return 0;
    // Clears the last declaration, which must already have been added; the remark lines that
    // follow refer to this new one.
    std::memset(&m_newPar, 0, sizeof m_newPar);
    m_newParPending = 0;
    m_newParDimCount = 0;

    const char *p = skipBlanks(line);
    const char *keywordStart = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
        ++p;
    const std::string keyword(keywordStart, p);
    // The ";" is searched only after the keyword.
    const char *semicolon = std::strchr(p, ';');
    if (!semicolon)
        return 1;
    const char *namePart = skipBlanks(p);
    // Blank skipping can run past a ";" that directly follows the keyword; the name part is then
    // empty.
    if (namePart > semicolon)
        namePart = semicolon;

    // The description: after the first "/" behind the ";".
    char description[255] = {};
    // "speed; // Motor speed" gives "Motor speed": all slashes and blanks after the first "/" are
    // skipped.
    if (const char *slash = std::strchr(semicolon + 1, '/')) {
        const char *d = slash;
        while (*d == '/' || *d == ' ' || *d == '\t')
            ++d;
        const std::string text = withoutLineEnd(d);
        copyText(description, sizeof description, text.data(), text.data() + text.size());
    }

    // Name and dimensions, split at blanks and brackets.
    char name[255] = {};
    bool haveName = false;
    const char *q = namePart;
    while (q < semicolon) {
        while (q < semicolon && isNameSeparator(*q))
            ++q;
        if (q >= semicolon)
            break;
        const char *tokenStart = q;
        while (q < semicolon && !isNameSeparator(*q))
            ++q;
        const std::string token(tokenStart, q);
        if (!haveName) {
            copyText(name, sizeof name, token.data(), token.data() + token.size());
            haveName = true;
            continue;
        }
        // A sixth size gives 2.
        if (m_newParDimCount == 5)
            return 2;
        long long size = 0;
        // A size is either a decimal number or the name of a constant read earlier, such as
        // "tab[N]" after "#define N 4"; it takes that constant's 16-bit value.
        if (!scanInteger(token.c_str(), 10, &size))
            size = 0;
        if (size == 0) {
            for (int c = 0; c < ConstantCount && c < MAX_CONSTANTS; ++c) {
                if (std::strncmp(Constants[c].name, token.c_str(), sizeof Constants[c].name) == 0) {
                    size = Constants[c].value.i;
                    break;
                }
            }
        }
        // A size of 0 or below, or more elements than the table holds, cannot
        // be laid out: the declaration is dropped.
        if (size <= 0 || size > MAX_PARAMETERS) {
            // Only a size that is too large marks the description as cut; zero or negative sizes
            // do not.
            DescriptionCut |= size > MAX_PARAMETERS;
            return 8;
        }
        m_newParDims[m_newParDimCount++] = int(size);
        // The element count is checked after each dimension, so 10 by 10 is dropped when the table
        // holds fewer than 100 entries.
        long long product = 1;
        for (int d = 0; d < m_newParDimCount; ++d)
            product *= m_newParDims[d];
        if (product > MAX_PARAMETERS) {
            m_newParDimCount = 0;
            DescriptionCut = 1;
            return 8;
        }
    }

    int type = 0;
    for (int t = 1; t <= 7; ++t) {
        // Matches ignore case but need the same length: "tm_int" is TM_INT, and "TM_INTX" is
        // nothing.
        if (keyword.size() == std::strlen(TYPES[t - 1].keyword) && startsWithNoCase(keyword.c_str(), TYPES[t - 1].keyword))
            type = t;
    }
    if (type == 0) {
        m_newParDimCount = 0;
        return 1;
    }
    m_newPar.type = type;
    // Type and default range come before the remarks, because "// [" and "// #" convert by this
    // type.
    defaultRange(type, &m_newPar.minimum, &m_newPar.maximum);
    std::memcpy(m_newPar.name, name, sizeof name);
    std::memcpy(m_newPar.description, description, sizeof description);
    // Pending until the next declaration line, the next line outside a group, or the end of the
    // file calls Add_New_Par.
    m_newParPending = 1;
    return 0;
}

// Handles three forms: "// [min;max]" sets the range, "// #value:name" adds a named value, and any
// other line is appended to the help text.
int ToMaX_Client::ParseRemLine(char *line)
{
    if (startsWith(line, "// [")) {
        double minimum = 0;
        double maximum = 0;
        const char *p = line + 4;
        const char *end = nullptr;
        // A range that fails to parse does not return here and falls through into the help text.
        if (scanDouble(p, &minimum, &end)) {
            p = end;
            while (*p == ' ' || *p == '\t' || *p == ';')
                ++p;
            // Both numbers and the closing "]" are required, and NaN is rejected. The separator
            // may be blanks, tabs or ";".
            if (scanDouble(p, &maximum, &end) && *skipBlanks(end) == ']' && !std::isnan(minimum) && !std::isnan(maximum)) {
                Set_New_Par_Min_Max(float(minimum), float(maximum));
                return 0;
            }
        }
    } else if (startsWith(line, "// #") && std::strchr(line + 4, ':')) {
        // Named values share the constant table; once it is full they are left out.
        if (ConstantCount >= MAX_CONSTANTS) {
            DescriptionCut = 1;
            return 0;
        }
        const char *colon = std::strchr(line + 4, ':');
        const std::string valueText(static_cast<const char *>(line + 4), colon);
        double value = 0;
        // A value containing an "x" is read in base 16 and kept as its low 32 bits, unsigned.
        // Other values are read as decimals, and 0 is used when that fails.
        if (valueText.find('x') != std::string::npos) {
            long long v = 0;
            if (scanInteger(valueText.c_str(), 16, &v))
                value = double(uint32_t(static_cast<unsigned long long>(v)));
        } else if (!scanDouble(valueText.c_str(), &value)) {
            value = 0;
        }
        TM_CONSTANT_TYPE &entry = Constants[ConstantCount];
        std::memset(&entry, 0, sizeof entry);
        // The constant takes the pending parameter's type, so SetKonstVal below stores it exactly
        // as it would the parameter's own value.
        entry.type = m_newPar.type;
        SetKonstVal(ConstantCount, float(value));
        const std::string name = withoutLineEnd(colon + 1);
        copyText(entry.name, sizeof entry.name, name.data(), name.data() + name.size());
        // The report and the reference file read constantCount entries starting at firstConstant.
        if (m_newPar.constantCount == 0)
            m_newPar.firstConstant = ConstantCount;
        ++m_newPar.constantCount;
        ++ConstantCount;
        return 0;
    }
    // Everything after "//" is appended, including its leading blank. A remark that would not fit
    // whole is dropped, not cut.
    const char *text = line + 2;
    const std::size_t have = std::strlen(m_newPar.help);
    const std::size_t add = std::strlen(text);
    if (have + add + 2 < sizeof m_newPar.help)
        std::memcpy(m_newPar.help + have, text, add + 1);
    return 0;
}

void ToMaX_Client::ReadDefine(char *line, int articleMode, bool *stop)
{
    // Skips the seven characters of "#define".
    const char *p = skipBlanks(line + 7);
    const char *nameStart = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
        ++p;
    const std::string name(nameStart, p);
    p = skipBlanks(p);
    const char *valueStart = p;
    // The value ends at a blank or a "/", so "#define N 4// four" gives "4" and the description
    // "four".
    while (*p && *p != ' ' && *p != '\t' && *p != '/' && *p != '\r' && *p != '\n')
        ++p;
    const std::string valueText(valueStart, p);
    if (name.empty() || valueText.empty())
        return;
    while (*p == '/' || *p == ' ')
        ++p;
    const std::string description = withoutLineEnd(p);

    long long value = 0;
    const bool hex = valueText.find('x') != std::string::npos;
    if (!scanInteger(valueText.c_str(), hex ? 16 : 10, &value))
        value = 0;
    // Keeps the low 32 bits of whatever was scanned.
    const int32_t value32 = int32_t(uint32_t(static_cast<unsigned long long>(value)));

    bool full = false;
    // "CMD_" in any case makes a command. In article mode the command takes the article that is
    // open now, and the next one is opened. With the counter at 3, the command gets 3, ART_0003 is
    // published and ART_0004 starts, so the comment block before a command becomes its article.
    if (startsWithNoCase(name.c_str(), "CMD_")) {
        TM_COMMAND_TYPE *cmd = storeDefine(Commands, &CommandCount, MAX_COMMANDS, name, description, value32, &full);
        if (cmd && articleMode) {
            cmd->article = ArticleCounter++;
            OpenArtikelFile(ArticleCounter);
        }
    } else if (startsWith(name.c_str(), "TM_BAUDRATE")) {
        // Only decimal, unlike the other values.
        BaudRate = scanDecimalInt(valueText.c_str());
    } else if (startsWith(name.c_str(), "TM_TARGET")) {
        applyTarget(valueText.c_str(), &Target, &ReversedByteOrder);
    } else if (startsWith(name.c_str(), "TM_SIGNATURE")) {
        DescriptionSignature = uint32_t(value32);
    } else {
        // Every other name, including other "TM_" names, becomes a named constant.
        storeDefine(Constants, &ConstantCount, MAX_CONSTANTS, name, description, value32, &full);
    }
    // The define that fills the last slot is still stored, but reading stops after it.
    if (full)
        *stop = DescriptionCut = true;
}

// Where the description reader stands in the file.
struct ToMaX_Client::DescriptionReading
{
    enum State { TOP, WAIT_BRACE, GROUP, COMMENT };
    int articleMode = 0;
    State state = TOP;
    // The state a comment block goes back to when it ends.
    State returnState = TOP;
    // Groups beyond the table's 20 are read to their "}" but not kept.
    bool skipGroup = false;
    bool stop = false;
};

// The tables, the parse state and what the last description named are no
// longer true of the next one.
void ToMaX_Client::ResetDescription(int articleMode)
{
    // Read_Desc_File has set the counter to 1, so in article mode ART_0001 collects the comments
    // before the first command or declaration.
    CloseArtikelFile();
    if (articleMode)
        OpenArtikelFile(ArticleCounter);
    DescriptionCut = 0;

    for (int &level : UserLevels)
        level = 0;
    // -1 so the first group opened gets index 0.
    m_groupIndex = -1;
    ConstantCount = 0;
    ParameterCount = 0;
    CommandCount = 0;
    GroupCount = 0;
    m_newParPending = 0;
    m_newParDimCount = 0;
    std::memset(&m_newPar, 0, sizeof m_newPar);
    ImageSize = 0;
    ImageCursor = 0;
    ReversedByteOrder = 0;
    Target = 0;
    DescriptionSignature = 0;
    std::memset(GroupNames, 0, sizeof GroupNames);
}

// "// USER_LEVEL = n": the lines after it belong to user level n.
void ToMaX_Client::ReadUserLevel(const char *line, int *userLevel)
{
    // A line without "=" changes nothing.
    const char *eq = std::strchr(line, '=');
    if (!eq)
        return;
    const char *n = eq;
    while (*n == ' ' || *n == '\t' || *n == '=')
        ++n;
    *userLevel = scanDecimalInt(n);
    // Levels outside 0..9 are taken as the current level but not marked.
    if (*userLevel >= 0 && *userLevel <= 9)
        UserLevels[*userLevel] = 1;
}

void ToMaX_Client::OpenDescGroup(DescriptionReading &r)
{
    // A skipped group still enters GROUP, so its lines are passed over until its "}".
    if (m_groupIndex + 1 >= MAX_GROUPS) {
        r.skipGroup = true;
        DescriptionCut = 1;
    } else {
        ++m_groupIndex;
        r.skipGroup = false;
    }
    r.state = DescriptionReading::GROUP;
}

// Outside a group: settings, defines and the start of a group or comment.
void ToMaX_Client::ReadDescTopLine(DescriptionReading &r, char *line)
{
    // The pending parameter is added before this line can open a new group, so it keeps the index
    // of the group it was declared in.
    if (m_newParPending)
        Add_New_Par();
    if (r.articleMode && startsWith(line, "/*")) {
        r.returnState = DescriptionReading::TOP;
        r.state = DescriptionReading::COMMENT;
    } else if (startsWithNoCase(line, "// Baudrate")) {
        // Without an "=" the baud rate stays as it was.
        if (const char *eq = std::strchr(line, '='))
            BaudRate = scanDecimalInt(eq + 1);
    } else if (startsWithNoCase(line, "// Target")) {
        const char *eq = std::strchr(line, '=');
        // Without an "=" the target becomes unknown.
        applyTarget(eq ? eq + 1 : nullptr, &Target, &ReversedByteOrder);
    } else if (startsWithNoCase(line, "#define")) {
        ReadDefine(line, r.articleMode, &r.stop);
    } else if (startsWithNoCase(line, "typedef")) {
        // The "{" may be on the typedef line or on a later one.
        if (std::strchr(line, '{'))
            OpenDescGroup(r);
        else
            r.state = DescriptionReading::WAIT_BRACE;
    }
}

// Inside a group: its end with the group's name, remarks, comments and
// one declaration per parameter.
void ToMaX_Client::ReadDescGroupLine(DescriptionReading &r, char *line)
{
    char *rest = const_cast<char *>(skipBlanks(line));
    // A "}" anywhere on the line ends the group, even inside a remark. "} Motor;" names the group
    // "Motor". A pending parameter is not added here, but at the next line outside the group, with
    // this group's index.
    if (const char *brace = std::strchr(line, '}')) {
        if (!r.skipGroup) {
            const char *n = skipBlanks(brace + 1);
            const std::size_t len = std::strcspn(n, "; \t\r\n");
            copyText(GroupNames[m_groupIndex], sizeof GroupNames[m_groupIndex], n, n + len);
        }
        r.skipGroup = false;
        r.state = DescriptionReading::TOP;
    } else if (startsWith(rest, "//")) {
        if (!r.skipGroup)
            ParseRemLine(rest);
    } else if (startsWith(line, "/*")) {
        if (r.articleMode) {
            r.returnState = DescriptionReading::GROUP;
            r.state = DescriptionReading::COMMENT;
        }
    } else if (!r.skipGroup) {
        // Any other line, blank ones included, ends the pending parameter and in article mode
        // takes the next article number.
        if (m_newParPending)
            Add_New_Par();
        if (r.articleMode)
            OpenArtikelFile(++ArticleCounter);
        ParseParLine(rest);
    }
}

// A comment block goes into the article file, its lines joined.
void ToMaX_Client::ReadDescCommentLine(DescriptionReading &r, const char *line)
{
    if (startsWith(line, "*/")) {
        writeText(m_articleFile, "\n", 1);
        r.state = r.returnState;
        return;
    }
    const std::string text = withoutLineEnd(line);
    // An empty line becomes a paragraph break; other lines are joined with a blank.
    if (text.empty())
        writeText(m_articleFile, "\n", 1);
    else
        writeText(m_articleFile, text + " ");
}

// Gives 4, with LastError set, when the file does not open, and 0 otherwise. Tables that filled up
// are only marked in DescriptionCut.
int ToMaX_Client::Read_Desc_File(const wchar_t *path, int articleMode, int /*logLevel*/)
{
    ArticleCounter = 1;
    LastError = 0;
    std::FILE *in = openWide(path);
    if (!in) {
        LastError = ERR_DESCRIPTION_OPEN;
        return 4;
    }
    ResetDescription(articleMode);

    DescriptionReading r;
    r.articleMode = articleMode;
    int userLevel = 0;
    char line[1024];
    while (!r.stop && readLine(line, sizeof line, in)) {
        // User levels are recognised in every state, even inside comment blocks and skipped
        // groups.
        if (startsWithNoCase(line, "// USER_LEVEL")) {
            ReadUserLevel(line, &userLevel);
            continue;
        }
        switch (r.state) {
        case DescriptionReading::TOP: ReadDescTopLine(r, line); break;
        case DescriptionReading::WAIT_BRACE:
            if (std::strchr(line, '{'))
                OpenDescGroup(r);
            break;
        case DescriptionReading::GROUP: ReadDescGroupLine(r, line); break;
        case DescriptionReading::COMMENT: ReadDescCommentLine(r, line); break;
        }
    }
    // The last declaration of the file is still pending here.
    if (m_newParPending)
        Add_New_Par();
    // Counts only the groups that were kept.
    GroupCount = m_groupIndex + 1;
    std::fclose(in);
    // Publishes the last article file.
    CloseArtikelFile();
    return 0;
}
