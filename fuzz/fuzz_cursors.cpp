// Part files are plain text on the card; the export cursors read them line by
// line within a time window.
#include <algorithm>
#include <cmath>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "recording/loading/channelcursors.h"

namespace {

// Every cursor must end: each call reads a line or ends, so more calls than
// lines (plus one per part) mean it is stuck.
template <class Cursor>
void readToEnd(Cursor &cursor, long maxCalls)
{
    if (!cursor.seekToStart())
        return;
    long calls = 0;
    while (!cursor.atEnd()) {
        if (++calls > maxCalls)
            fuzzsupport::fail("a cursor does not end");
        if (cursor.readNextLine() == 1)
            (void)cursor.time();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = fuzzsupport::freshWorkFolder();
    // The input is part 0 and, from its middle on, part 1; part 2 is missing as
    // a trailing part that was never written.
    const QString parts[3] = {folder + "/CHANNEL_1.0_0", folder + "/CHANNEL_1.0_1", folder + "/CHANNEL_1.0_2"};
    if (!fuzzsupport::writeInput(parts[0], data, size) || !fuzzsupport::writeInput(parts[1], data + size / 2, size - size / 2))
        return 0;
    const long maxCalls = long(std::count(data, data + size, '\n')) * 2 + 10;

    // Windows: everything, from the first line's times, and an empty one.
    double first[3] = {0, 0, 0};
    const std::string text(reinterpret_cast<const char *>(data), std::min<size_t>(size, 256));
    cursordetail::parseFields(text.substr(0, text.find('\n')), first);
    struct Window { double start, end; bool useColumn0; };
    const Window windows[] = {
        {-HUGE_VAL, HUGE_VAL, true},
        {first[0], first[0] + 0.5, true},
        {first[1], first[1] + 2.0, false},
        {1.0, 0.0, true},
    };
    for (const Window &w : windows) {
        AscChannelCursor asc(w.useColumn0, true);
        TextChannelCursor textCursor("Current", w.useColumn0);
        DiademChannelCursor diadem("Current", w.useColumn0, false);
        for (const QString &p : parts) {
            asc.addFile(p, w.start, w.end, 1);
            textCursor.addFile(p, w.start, w.end);
            diadem.addFile(p, w.start, w.end);
        }
        readToEnd(asc, maxCalls);
        readToEnd(textCursor, maxCalls);
        readToEnd(diadem, maxCalls);
        (void)diadem.findLastTime();
    }
    fuzzsupport::checkNothingOutside();
    return 0;
}
