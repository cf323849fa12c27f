// DBC files from other tools: every record the reader makes is prepared for
// decoding and decodes a few frames, short ones included.
#include <cmath>
#include <cstdlib>

#include "can/dbcreader.h"
#include "fuzz/fuzzsupport.h"
#include "recording/format/candecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    const DbcSignalList list = can::parseDbcText(text);
    static const std::uint8_t frames[3][8] = {
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x11, 0x22, 0x33, 0x02, 0x10, 0, 0, 0x80}, {}};
    for (const DbcSignalPtr &s : list) {
        if (!s)
            std::abort();
        const candecode::SignalDecoder dec(*s);
        for (const auto &f : frames)
            for (int dlc : {0, 3, 8}) {
                double raw = 0;
                if (dec.decode(f, candecode::bytesOfDlc(dlc), raw)) {
                    // Only usable layouts decode, and only from bytes that are there.
                    if (!dec.usable() || (dec.neededBytes() & ~candecode::bytesOfDlc(dlc)) != 0)
                        std::abort();
                    (void)dec.value(raw);
                }
            }
    }
    return 0;
}
