// "Dict.lib" lists a recording's part files with their start times; the names
// in it become paths, so they must stay inside the folder.
#include "fuzz/fuzzsupport.h"
#include "recording/loading/partfilelookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = fuzzsupport::freshWorkFolder();
    const QString path = folder + "/Dict.lib";
    if (!fuzzsupport::writeInput(path, data, size))
        return 0;
    fuzzsupport::touchUniquely(path);

    // The queries mix channels 0, 1, 3 and -1, unnamed and named channels with units, whole,
    // narrow and far-off windows, one empty window at 0 to 0, and both time columns.
    struct Query { int channel; const char *unit; bool named; double start, end; bool useTime1; };
    static const Query queries[] = {
        {0, "", false, 0.0, 1e300, true},
        {1, "", false, 0.5, 2.0, true},
        {0, "V", true, -1e300, 1e300, false},
        {3, "A", true, 1372928700.0, 1372928800.0, false},
        {-1, "", false, 0.0, 0.0, true},
    };
    for (const Query &q : queries) {
        const PartFileLookup lookup = lookupChannelPartFiles(folder, q.channel, q.unit, q.named, q.start, q.end,
                                                             q.useTime1);
        // The dictionary was written just above, so every lookup must find it, whatever bytes it
        // holds.
        if (lookup.noDictionary)
            fuzzsupport::fail("the dictionary was not found");
        for (const QString &file : lookup.files) {
            const QString name = file.mid(folder.size() + 1);
            // A file counts as inside only if it starts with the folder and a slash, and the rest
            // is one name other than "." or "..": with folder "/w", "/w/../x" leaves "../x", which
            // holds a slash.
            if (!file.startsWith(folder + "/") || name.contains('/') || name.contains('\\')
                || name == "." || name == "..")
                fuzzsupport::fail("a part path leaves the folder");
        }
    }
    fuzzsupport::checkNothingOutside();
    return 0;
}
