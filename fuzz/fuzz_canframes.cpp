// Frames as an adapter might deliver them (any id, DLC 0 to 255, any bytes)
// through the live decoder with a fixed DBC and probes, and through the ID
// list. Every 13 input bytes are one frame: id (4, little-endian), DLC, 8 data
// bytes. The series must stay bounded and parallel; the trace lines are
// written to a fresh folder per input.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "can/cancommunication.h"
#include "can/dbcreader.h"
#include "fuzz/fuzzsupport.h"

namespace {

const char kDbc[] = "BO_ 419 LoggerFrame: 8 Logger\n"
                    " SG_ Current : 0|16@1- (0.5,0) [0|0] \"A\" X\n"
                    " SG_ Temperature : 16|8@1- (1,0) [0|0] \"C\" X\n"
                    " SG_ Timestamp : 32|32@1+ (0.001,0) [0|0] \"s\" X\n"
                    "\n"
                    "BO_ 420 FloatFrame: 8 Logger\n"
                    " SG_ Pressure : 0|32@1- (1,0) [0|0] \"bar\" X\n"
                    " SG_ Wide : 0|64@1- (1,0) [0|0] \"\" X\n"
                    "\n"
                    "BO_ 421 Pages: 8 Logger\n"
                    " SG_ Page M : 24|8@1+ (1,0) [0|255] \"\" X\n"
                    " SG_ Cell m2 : 0|16@1+ (0.001,0) [0|65.535] \"V\" X\n"
                    " SG_ Motor : 7|12@0- (0.25,-100) [0|0] \"rpm\" X\n"
                    "\n"
                    "BO_ 2565603072 Extended: 8 Logger\n"
                    " SG_ Speed : 0|16@1+ (0.01,-10) [0|0] \"km/h\" X\n"
                    " SG_ Odd : 60|4@1+ (1,0) [0|0] \"\" X\n"
                    "\n"
                    "SIG_VALTYPE_ 420 Pressure : 1;\n"
                    "SIG_VALTYPE_ 420 Wide : 2;\n";

CANCommunication &acquisition()
{
    static CANCommunication *can = [] {
        auto *c = new CANCommunication("", "fuzz");
        c->setTraceFlushInterval(std::chrono::hours(1));
        c->setSignalList(can::parseDbcText(kDbc), "0.001");
        for (const char *p : {"Current", "Temperature", "Pressure", "Wide", "Cell", "Motor", "Speed", "Odd", "Page"})
            c->addProbe(p);
        return c;
    }();
    return *can;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CANCommunication &can = acquisition();
    const QString work = fuzzsupport::freshWorkFolder();
    can.setTraceFile(work, "trace", "1", true);
    can.setRecording(true);
    for (size_t at = 0; at + 13 <= size; at += 13) {
        CanFrame f;
        std::memcpy(&f.id, data + at, 4);
        f.dlc = data[at + 4];
        std::memcpy(f.data, data + at + 5, 8);
        can.handleFrame(f);
        can.updateIdList(f);
    }
    can.setRecording(false);
    if (can.idCount() > CANCommunication::kIdMaxAge)
        std::abort();
    for (int p = 0; p < can.probeCount(); ++p) {
        const auto times = can.probeTimes(p), values = can.probeValues(p);
        if (times.size() != values.size() || times.size() > CANCommunication::kMaxCapacity + 1)
            std::abort();
    }
    fuzzsupport::checkNothingOutside();
    return 0;
}
