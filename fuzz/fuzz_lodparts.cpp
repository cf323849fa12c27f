// The level-of-detail loaders read "Dict.lib" into the part-file index and the
// part files of a window; the polarity inversion rewrites part files. Input:
// two bytes giving the length of the dictionary, the dictionary, then the
// bytes of the part file CHANNEL_0.0_0.
#include "fuzz/fuzzsupport.h"
#include "recording/loading/levelloading.h"
#include "recording/loading/partfileindex.h"
#include "recording/output/polarityinversion.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t dictSize = std::min(size - 2, size_t(data[0]) << 8 | data[1]);
    const QString folder = fuzzsupport::freshWorkFolder();
    if (!fuzzsupport::writeInput(folder + "/Dict.lib", data + 2, dictSize)
        || !fuzzsupport::writeInput(folder + "/CHANNEL_0.0_0", data + 2 + dictSize, size - 2 - dictSize))
        return 0;
    fuzzsupport::touchUniquely(folder + "/CHANNEL_0.0_0");

    PartFileIndex index;
    index.build(folder);
    for (const char *stem : {"CHANNEL_0", "CHANNEL_0_V", "CHANNEL_1"}) {
        for (int level : index.levelsOf(stem)) {
            const auto *parts = index.parts(stem, level, TimeColumn::Time1);
            if (!parts)
                fuzzsupport::fail("a listed level has no parts");
            for (const PartFileEntry &e : *parts) {
                if (e.name.find('/') != std::string::npos || e.name.find('\\') != std::string::npos
                    || e.name.find("..") != std::string::npos || !std::isfinite(e.time1) || !std::isfinite(e.time2))
                    fuzzsupport::fail("a bad part name or time in the index");
            }
        }
    }

    const std::string part(reinterpret_cast<const char *>(data) + 2 + dictSize, size - 2 - dictSize);
    const ParsedPart parsed = parsePartBytes(part.data(), part.size());
    if (parsed.time1.size() != parsed.size() || parsed.time2.size() != parsed.size()
        || parsed.rangeCode.size() != parsed.size())
        fuzzsupport::fail("parsed columns differ in length");
    for (size_t i = 0; i < parsed.size(); ++i) {
        if (!std::isfinite(parsed.time1[i]) || !std::isfinite(parsed.time2[i]) || !std::isfinite(parsed.value[i]))
            fuzzsupport::fail("a non-finite sample");
    }

    // Whatever the index holds, the window loads end and keep to the window.
    PartFileIndex own;
    own.insert("CHANNEL_0.0_0", parsed.size() ? parsed.time2[0] : 0.0, parsed.size() ? parsed.time1[0] : 0.0);
    for (const auto *ix : {&index, &own}) {
        for (const double start : {-1e300, 0.0, 1.5}) {
            lod::Samples samples;
            const lod::LoadOutcome o = lod::loadWindow(*ix, folder, "CHANNEL_0", 0, start, start + 10,
                                                       TimeColumn::Time1, lod::WindowEnd::FirstAtOrAfterEnd, true,
                                                       samples);
            if (samples.x.size() != samples.y.size() || samples.x.size() != samples.rangeCodes.size())
                fuzzsupport::fail("loaded columns differ in length");
            for (double x : samples.x) {
                if (!(x >= start))
                    fuzzsupport::fail("a sample before the window");
            }
            (void)o;
        }
    }

    // The inversion negates exactly the samples the plot reads and leaves the
    // lines it skips; toggling the sign is its own inverse once a "+" is gone.
    std::string once, twice, thrice;
    const polarity::InvertedText inverted = polarity::invertValueColumn(part.data(), part.size(), once);
    if (inverted.changed != (long long)parsed.size() || inverted.refused != parsed.skippedLines)
        fuzzsupport::fail("the inversion and the plot take different lines");
    if (inverted.tooLongLine == 0) {
        const ParsedPart negated = parsePartBytes(once.data(), once.size());
        if (negated.size() != parsed.size() || negated.time1 != parsed.time1 || negated.time2 != parsed.time2)
            fuzzsupport::fail("the inverted part holds other samples");
        for (size_t i = 0; i < parsed.size(); ++i) {
            if (negated.value[i] != -parsed.value[i])
                fuzzsupport::fail("a value not negated");
        }
    }
    polarity::invertValueColumn(once.data(), once.size(), twice);
    polarity::invertValueColumn(twice.data(), twice.size(), thrice);
    if (thrice != once)
        fuzzsupport::fail("two sign toggles change the text");
    fuzzsupport::checkNothingOutside();
    return 0;
}
