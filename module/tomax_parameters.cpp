// Parameter access of the module client: lookup, value texts read fresh from
// the module, range checks and writes.
#include "module/tomax_client.h"
#include "module/tomaxtext.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace tomaxtext;

namespace {

// One buffer per operation, shared by all clients (GUI thread only).
char g_valueStr[256];
char g_minStr[256];
char g_maxStr[256];
char g_constNameStr[256];
char g_constValueStr[256];
char g_helpLineStr[2048];
// GetValueStr's own result buffer, apart from the per-getter buffers above. Each getter copies out
// of it with copyInto, so a getter's text survives later GetValueStr calls but is overwritten by
// the next call of the same getter.
char g_valueText[64];

// Bytes a type code takes in the module image: INT and UINT are 16-bit; LONG, FLOAT and ULONG are
// 32-bit. An unknown code gives 0, so ImageValue yields 0 and StoreImageValue writes nothing for
// it.
int typeSize(int code)
{
    switch (code) {
    case TM_TYPE_CHAR:
    case TM_TYPE_UCHAR: return 1;
    case TM_TYPE_INT:
    case TM_TYPE_UINT: return 2;
    case TM_TYPE_LONG:
    case TM_TYPE_FLOAT:
    case TM_TYPE_ULONG: return 4;
    default: return 0;
    }
}

// Constant `number` of parameter `index`; nullptr when either is out of range.
const TM_CONSTANT_TYPE *parameterConstant(const ToMaX_Client &client, int index, int number)
{
    // Both the loaded count and the array size bound the index, so a count above MAX_PARAMETERS
    // still cannot reach past Parameters.
    if (index < 0 || index >= client.ParameterCount || index >= ToMaX_Client::MAX_PARAMETERS || number < 0
        || number >= client.Parameters[index].constantCount)
        return nullptr;
    // firstConstant comes from the description, so the sum is checked against the constant table
    // on its own.
    const int c = client.Parameters[index].firstConstant + number;
    if (c < 0 || c >= client.ConstantCount || c >= ToMaX_Client::MAX_CONSTANTS)
        return nullptr;
    return &client.Constants[c];
}

// text must not be null. A longer text is cut to size - 1 bytes, and buffer is returned so a
// getter can return the call directly.
const char *copyInto(char *buffer, std::size_t size, const char *text)
{
    copyText(buffer, size, text, text + std::strlen(text));
    return buffer;
}

// 8 and the limit in *out when v lies outside [minimum, maximum], else 0.
template <typename V, typename L>
int clampToLimits(V v, L minimum, L maximum, L *out)
{
    // V and L differ (a 32-bit value against 8- or 16-bit limits), so the usual arithmetic
    // conversions apply. For a CHAR, value.l = 200 against maximum.c = 100 stores 100 and returns
    // 8.
    if (v < minimum) {
        *out = minimum;
        return 8;
    }
    if (v > maximum) {
        *out = maximum;
        return 8;
    }
    return 0;
}

} // namespace

// Finds the first group whose name matches, then the first parameter of that group with the name;
// -1 on a null name or no match. strncmp is bounded by the array size, so a name that fills its
// whole array without a NUL still compares. A later group with the same name is never searched.
int ToMaX_Client::GetParIndex(const char *groupName, const char *parameterName)
{
    if (!groupName || !parameterName)
        return -1;
    int group = -1;
    for (int g = 0; g < GroupCount && g < MAX_GROUPS; ++g) {
        if (std::strncmp(GroupNames[g], groupName, sizeof GroupNames[g]) == 0) {
            group = g;
            break;
        }
    }
    if (group < 0)
        return -1;
    for (int i = 0; i < ParameterCount && i < MAX_PARAMETERS; ++i) {
        if (Parameters[i].group == group && std::strncmp(Parameters[i].name, parameterName, sizeof Parameters[i].name) == 0)
            return i;
    }
    return -1;
}

// Assembles the parameter's bytes from Image, starting at its address: normally the first byte is
// least significant, and with ReversedByteOrder the most. Bytes 0x12, 0x34 of a UINT give 0x3412,
// or 0x1234 reversed. An address whose bytes would leave Image gives 0, and the union's unused
// bytes stay 0 from v.ul.
TM_VALUE ToMaX_Client::ImageValue(const TM_PARAMETER_TYPE &p) const
{
    TM_VALUE v;
    v.ul = 0;
    const int size = typeSize(p.type);
    if (p.address < 0 || p.address + size > IMAGE_BYTES)
        return v;
    uint32_t assembled = 0;
    for (int i = 0; i < size; ++i) {
        const int byteIndex = ReversedByteOrder ? size - 1 - i : i;
        assembled |= uint32_t(Image[p.address + i]) << (8 * byteIndex);
    }
    if (size == 1)
        v.uc = uint8_t(assembled);
    else if (size == 2)
        v.ui = uint16_t(assembled);
    else
        v.ul = assembled;
    return v;
}

// Inverse of ImageValue, with the same byte order and bounds. An out-of-range address or an
// unknown type leaves Image unchanged.
void ToMaX_Client::StoreImageValue(const TM_PARAMETER_TYPE &p, TM_VALUE v)
{
    const int size = typeSize(p.type);
    if (p.address < 0 || p.address + size > IMAGE_BYTES)
        return;
    const uint32_t bits = size == 1 ? v.uc : size == 2 ? v.ui : v.ul;
    for (int i = 0; i < size; ++i) {
        const int byteIndex = ReversedByteOrder ? size - 1 - i : i;
        Image[p.address + i] = uint8_t(bits >> (8 * byteIndex));
    }
}

const char *ToMaX_Client::GetParValueStr(int index)
{
    g_valueStr[0] = '\0';
    if (index < 0 || index >= ParameterCount || index >= MAX_PARAMETERS)
        return g_valueStr;
    const TM_PARAMETER_TYPE &p = Parameters[index];
    // A nonzero ReadMem result gives the empty text and leaves LastError untouched here; only a
    // successful read resets it.
    if (ReadMem(unsigned(p.address), typeSize(p.type)) != 0)
        return g_valueStr;
    LastError = 0;
    return copyInto(g_valueStr, sizeof g_valueStr, GetValueStr(p.type, ImageValue(p)));
}

const char *ToMaX_Client::GetParValueStr(const char *groupName, const char *parameterName)
{
    const int index = GetParIndex(groupName, parameterName);
    if (index < 0) {
        g_valueStr[0] = '\0';
        return g_valueStr;
    }
    return GetParValueStr(index);
}

int ToMaX_Client::SetParValue(int index, const char *text)
{
    if (index < 0 || index >= ParameterCount || index >= MAX_PARAMETERS) {
        // The low 16 bits of the index go into the error code, so index -1 adds 0xFFFF.
        LastError = ERR_PARAMETER_INDEX | (index & 0xFFFF);
        return 7;
    }
    const TM_PARAMETER_TYPE &p = Parameters[index];
    TM_VALUE value;
    value.ul = 0;
    // A text without a number would write an arbitrary value: refused, the
    // image stays as it was.
    if (!ParseValue(p.type, text, &value))
        return 7;
    // The clamp's result is ignored. A value beyond the limits is written as the nearest limit,
    // and the call still returns 0 when WriteMem succeeds.
    CheckValueMinMax(p.type, value, p.minimum, p.maximum);
    // StoreImageValue puts the bytes into Image before WriteMem is called for the same address and
    // size.
    StoreImageValue(p, value);
    return WriteMem(unsigned(p.address), typeSize(p.type)) == 0 ? 0 : 7;
}

int ToMaX_Client::SetParValue(const char *groupName, const char *parameterName, const char *text)
{
    const int index = GetParIndex(groupName, parameterName);
    // An unknown name returns 8, unlike the 7 of a bad index, and sets no LastError.
    if (index < 0)
        return 8;
    return SetParValue(index, text);
}

const char *ToMaX_Client::GetParTypeStr(int index)
{
    if (index < 0 || index >= ParameterCount || index >= MAX_PARAMETERS)
        return "?";
    return GetTypeStr(Parameters[index].type);
}

const char *ToMaX_Client::GetParMinStr(int index)
{
    g_minStr[0] = '\0';
    if (index < 0 || index >= ParameterCount || index >= MAX_PARAMETERS)
        return g_minStr;
    // The limits come from the description, not from the module. The copy keeps them apart from
    // GetValueStr's shared buffer.
    return copyInto(g_minStr, sizeof g_minStr, GetValueStr(Parameters[index].type, Parameters[index].minimum));
}

const char *ToMaX_Client::GetParMaxStr(int index)
{
    g_maxStr[0] = '\0';
    if (index < 0 || index >= ParameterCount || index >= MAX_PARAMETERS)
        return g_maxStr;
    return copyInto(g_maxStr, sizeof g_maxStr, GetValueStr(Parameters[index].type, Parameters[index].maximum));
}

int ToMaX_Client::GetParConstCnt(int index)
{
    if (index < 0 || index >= ParameterCount || index >= MAX_PARAMETERS)
        return 0;
    // constantCount as the description holds it, not checked against the constant table.
    return Parameters[index].constantCount;
}

const char *ToMaX_Client::GetParConstNameStr(int index, int number)
{
    const TM_CONSTANT_TYPE *constant = parameterConstant(*this, index, number);
    // A missing constant gives the literal "-", not a buffer.
    return constant ? copyInto(g_constNameStr, sizeof g_constNameStr, constant->name) : "-";
}

const char *ToMaX_Client::GetParConstValueStr(int index, int number)
{
    const TM_CONSTANT_TYPE *constant = parameterConstant(*this, index, number);
    return constant ? copyInto(g_constValueStr, sizeof g_constValueStr, GetValueStr(constant->type, constant->value))
                    : "-";
}

int ToMaX_Client::GetParHelpLineCnt(int index)
{
    if (index < 0 || index >= ParameterCount || index >= MAX_PARAMETERS)
        return 0;
    const char *help = Parameters[index].help;
    // Counts the LF characters within the bounded help text, so a last line without an LF is not
    // counted: "a\nb" gives 1, and an empty help gives 0.
    const std::size_t n = strnlen(help, sizeof Parameters[index].help);
    int lines = 0;
    for (std::size_t i = 0; i < n; ++i)
        lines += help[i] == '\n';
    return lines;
}

const char *ToMaX_Client::GetParHelpLineStr(int index, int line)
{
    g_helpLineStr[0] = '\0';
    if (index < 0 || index >= ParameterCount || index >= MAX_PARAMETERS || line < 0)
        return g_helpLineStr;
    const char *p = Parameters[index].help;
    const char *end = p + strnlen(p, sizeof Parameters[index].help);
    // Line n begins after the nth LF. Past the last LF the result is empty.
    for (int skipped = 0; skipped < line; ++skipped) {
        p = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!p)
            return g_helpLineStr;
        ++p;
    }
    // An empty line gives the next line that has text.
    while (p < end && *p == '\n')
        ++p;
    const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
    copyText(g_helpLineStr, sizeof g_helpLineStr, p, lineEnd ? lineEnd : end);
    return g_helpLineStr;
}

// Every integer type prints through %d after widening its own member, so a UCHAR 200 prints 200
// and a ULONG 4294967295 prints -1. The result stays in g_valueText only until the next call.
const char *ToMaX_Client::GetValueStr(int type, TM_VALUE value)
{
    switch (type) {
    case TM_TYPE_CHAR: std::snprintf(g_valueText, sizeof g_valueText, "%d", int(value.c)); break;
    case TM_TYPE_INT: std::snprintf(g_valueText, sizeof g_valueText, "%d", int(value.i)); break;
    // A TM_ULONG shows as a signed number, as the group files hold it.
    case TM_TYPE_LONG:
    case TM_TYPE_ULONG: std::snprintf(g_valueText, sizeof g_valueText, "%d", int(value.l)); break;
    // to_chars leaves the last byte for the NUL; if it fails, the text is empty.
    case TM_TYPE_FLOAT: {
        // "%f", whatever the numeric locale.
        const auto r = std::to_chars(g_valueText, g_valueText + sizeof g_valueText - 1, double(value.f),
                                     std::chars_format::fixed, 6);
        *(r.ec == std::errc() ? r.ptr : g_valueText) = '\0';
        break;
    }
    case TM_TYPE_UCHAR: std::snprintf(g_valueText, sizeof g_valueText, "%d", int(value.uc)); break;
    case TM_TYPE_UINT: std::snprintf(g_valueText, sizeof g_valueText, "%d", int(value.ui)); break;
    default: g_valueText[0] = '\0'; break;
    }
    return g_valueText;
}

bool ToMaX_Client::ParseValue(int type, const char *text, TM_VALUE *value)
{
    if (!text)
        return false;
    switch (type) {
    case TM_TYPE_CHAR:
    case TM_TYPE_INT:
    case TM_TYPE_LONG:
    case TM_TYPE_UCHAR:
    case TM_TYPE_UINT:
    case TM_TYPE_ULONG: {
        // Read in 64 bits and kept as 32: "4294967295" reaches a TM_ULONG.
        long long v = 0;
        // One range serves every integer type, whatever its width. "300" passes for a CHAR and is
        // cut later by CheckValueMinMax, and "-1" is stored as 0xFFFFFFFF. scanInteger saturates,
        // so a longer number fails here too.
        if (!scanInteger(text, 10, &v) || v > 4294967295LL || v < -2147483648LL)
            return false;
        value->ul = uint32_t(static_cast<unsigned long long>(v));
        return true;
    }
    case TM_TYPE_FLOAT: {
        double v = 0;
        // The finiteness test runs on the float that will be stored, so texts for inf and nan are
        // refused.
        if (!scanDouble(text, &v) || !std::isfinite(float(v)))
            return false;
        value->f = float(v);
        return true;
    }
    default:
        // An unknown type accepts any text and leaves *value untouched.
        return true;
    }
}

TM_VALUE ToMaX_Client::SetValue(int type, const char *text)
{
    TM_VALUE value;
    value.ul = 0;
    // A refused text gives 0, which cannot be told apart from a parsed 0.
    ParseValue(type, text, &value);
    return value;
}

int ToMaX_Client::CheckValueMinMax(int type, TM_VALUE &value, TM_VALUE minimum, TM_VALUE maximum)
{
    // The value as read from the text (32 bits) against the limits in the
    // type's width; only the type's bytes take the limit.
    switch (type) {
    // Signed types compare value.l and unsigned ones value.ul. A UCHAR given "-5" holds 4294967291
    // and is set to maximum.uc. Returns 8 when the value was clamped, else 0, and 0 for unknown
    // types.
    case TM_TYPE_CHAR:
        return clampToLimits(value.l, minimum.c, maximum.c, &value.c);
    case TM_TYPE_INT:
        return clampToLimits(value.l, minimum.i, maximum.i, &value.i);
    case TM_TYPE_LONG:
        return clampToLimits(value.l, minimum.l, maximum.l, &value.l);
    case TM_TYPE_FLOAT:
        return clampToLimits(value.f, minimum.f, maximum.f, &value.f);
    case TM_TYPE_UCHAR:
        return clampToLimits(value.ul, minimum.uc, maximum.uc, &value.uc);
    case TM_TYPE_UINT:
        return clampToLimits(value.ul, minimum.ui, maximum.ui, &value.ui);
    case TM_TYPE_ULONG:
        return clampToLimits(value.ul, minimum.ul, maximum.ul, &value.ul);
    default:
        return 0;
    }
}
