// Live CAN decoding speed: frames of a logger DBC through handleFrame (8
// probes, trace lines queued and written), then the same frames replayed as
// fast as the simulated bus delivers them through the receive thread.
// Reports frames per second; a full 1 Mbit/s bus carries about 8,000.
#include "can/cancommunication.h"
#include "can/dbcreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <clocale>
#include <cstdio>
#include <string>
#include <thread>

namespace {

const char kDbc[] = "BO_ 419 LoggerFrame: 8 Logger\n"
                    " SG_ Current : 0|16@1- (0.5,0) [0|0] \"A\" X\n"
                    " SG_ Temperature : 16|8@1- (1,0) [0|0] \"C\" X\n"
                    " SG_ Timestamp : 32|32@1+ (0.001,0) [0|0] \"s\" X\n"
                    "\n"
                    "BO_ 420 Second: 8 Logger\n"
                    " SG_ Voltage : 0|16@1- (0.001,0) [0|0] \"V\" X\n"
                    " SG_ Page M : 24|8@1+ (1,0) [0|255] \"\" X\n"
                    " SG_ Cell m2 : 8|16@0+ (0.001,0) [0|0] \"V\" X\n"
                    "\n"
                    "BO_ 2565603072 Extended: 8 Logger\n"
                    " SG_ Speed : 0|16@1+ (0.01,-10) [0|0] \"km/h\" X\n"
                    " SG_ Load : 16|8@1+ (0.5,0) [0|0] \"%\" X\n"
                    "\n";

// Frame i takes one of five ids in turn. The first three are the ids of the messages in kDbc,
// written in hex; the last two match none of them, so 3 of every 5 frames carry probes. The data
// bytes follow i, so the values change from frame to frame; byte 7 is always 0.
CanFrame frameNumber(std::uint32_t i)
{
    static const std::uint32_t ids[] = {0x1A3, 0x1A4, 0x98EBFF00, 0x300, 0x301};
    CanFrame f;
    f.id = ids[i % 5];
    f.dlc = 8;
    f.data[0] = std::uint8_t(i);
    f.data[1] = std::uint8_t(i >> 8);
    f.data[2] = std::uint8_t(i >> 3);
    f.data[3] = std::uint8_t(i % 4);
    f.data[4] = std::uint8_t(i);
    f.data[5] = std::uint8_t(i >> 8);
    f.data[6] = std::uint8_t(i >> 16);
    f.data[7] = 0;
    return f;
}

void setUp(CANCommunication &can, const QString &folder)
{
    can.setSignalList(can::parseDbcText(kDbc), "0.000125");
    for (const char *p : {"Current", "Temperature", "Timestamp", "Voltage", "Cell", "Speed", "Load", "Page"})
        can.addProbe(p);
    can.setTraceFile(folder, "bench", "1000", true);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // Arguments: the work folder, then the number of frames, 1,000,000 by default.
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/bench-can-data";
    const long frames = argc > 2 ? std::stol(argv[2]) : 1000000;
    // Empties the folder so traces from an earlier run are not left in it.
    QDir(work).removeRecursively();
    QDir().mkpath(work);

    {
        CANCommunication can("", "unused");
        setUp(can, work);
        can.setRecording(true);
        QElapsedTimer timer;
        timer.start();
        // Calls handleFrame directly on this thread, so this half times decoding without any bus.
        for (long i = 0; i < frames; ++i)
            can.handleFrame(frameNumber(std::uint32_t(i)));
        // Read before setRecording(false), so this figure leaves out writing the trace; allSeconds
        // includes it.
        const double decodeSeconds = timer.nsecsElapsed() / 1e9;
        can.setRecording(false); // writes the trace
        const double allSeconds = timer.nsecsElapsed() / 1e9;
        std::printf("handleFrame: %ld frames (3 of 5 carry probes, 8 probes), %.0f frames/s decoding and queueing, "
                    "%.0f frames/s with the trace written; %llu lines traced\n",
                    frames, frames / decodeSeconds, frames / allSeconds,
                    static_cast<unsigned long long>(can.framesTraced()));
    }

    {
        QByteArray trace;
        // Reserves about 60 bytes for each trace line.
        trace.reserve(int(frames) * 60);
        for (long i = 0; i < frames; ++i)
            trace += "0.0 1 " + QByteArray::fromStdString(CANCommunication::frameText(frameNumber(std::uint32_t(i))))
                     + "\n";
        // Sets up a simulated bus for the second half.
        auto bus = std::make_shared<platform::SimulatedCanBus>();
        bus->addChannel(2, {"Simulated", 0, false});
        bus->loadTrace(trace);
        CANCommunication can("", "unused");
        can.setCanInterface(bus);
        setUp(can, work);
        can.setRecording(true);
        QElapsedTimer timer;
        // The timer starts before the channel is listed and opened, so that setup counts in the
        // receive figure.
        timer.start();
        can.listDevices(2, 0x0014);
        can.openChannel(0, 0x0014);
        // Polls once per millisecond, so the end is known only to about 1 ms.
        while (can.framesReceived() < std::uint64_t(frames))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double seconds = timer.nsecsElapsed() / 1e9;
        can.closeChannel();
        can.setRecording(false);
        std::printf("receive thread: %ld frames from the simulated bus in %.2f s, %.0f frames/s (need 8000)\n", frames,
                    seconds, frames / seconds);
    }
    // Removes the work folder, so the bench leaves no trace files behind.
    QDir(work).removeRecursively();
    return 0;
}
