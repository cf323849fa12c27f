// Field texts are typed by the user and value texts come from a description
// and a configuration file: the conversions between them must hold every
// result to its range and never read or write outside their texts.
#include "fuzz/fuzzsupport.h"
#include "module/parameterconversion.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char *const TYPES[] = {"TM_CHAR", "TM_INT", "TM_LONG", "TM_FLOAT", "TM_UCHAR", "TM_UINT", "TM_ULONG", "tm_uint", "?"};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const std::string type = TYPES[data[0] % (sizeof TYPES / sizeof *TYPES)];
    const bool clamp = data[1] & 1;
    // The rest: value, minimum, maximum and field text, split at '|'.
    std::vector<std::string> parts(4);
    size_t part = 0;
    for (size_t i = 2; i < size; ++i) {
        if (data[i] == '|' && part < 3)
            ++part;
        else
            parts[part] += char(data[i]);
    }
    const std::string &value = parts[0], &minimum = parts[1], &maximum = parts[2], &field = parts[3];

    const std::string shown = paramconv::showText(type, value, minimum, maximum, clamp);
    check(!shown.empty() && shown.size() <= 11);

    std::string stored;
    const bool taken = paramconv::storeText(type, field, minimum, maximum, clamp, &stored);
    check(taken == (field.size() <= paramconv::MAX_FIELD_TEXT));
    if (!taken)
        return 0;
    char *end = nullptr;
    const long long v = std::strtoll(stored.c_str(), &end, 10);
    check(end && *end == '\0' && !stored.empty());
    const long long lo = paramconv::readValueText(type, minimum), hi = paramconv::readValueText(type, maximum);
    if (clamp && lo <= hi)
        check(v >= lo && v <= hi);

    // What a field shows is stored as the same value when it is in range.
    const bool unsignedHex = type == "TM_UINT" || type == "TM_ULONG";
    if (clamp && unsignedHex && lo >= 0 && lo <= hi && hi <= (type == "TM_UINT" ? 0xFFFFLL : 0xFFFFFFFFLL)) {
        std::string back;
        check(paramconv::storeText(type, shown, minimum, maximum, true, &back));
        const long long held = std::max(lo, std::min(hi, paramconv::readValueText(type, value)));
        check(back == std::to_string(held));
    }
    return 0;
}
