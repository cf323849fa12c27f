// DBC reading: generates a DBC of many signals (1,000,000 by default, about
// 48 MiB), then reads it with readDbcFile in fresh processes, quiet and busy
// alternately, and reports the time and the peak resident memory of each
// (the medians count).
// Goals: the peak at most three times the file's size, the time at most 4.7 s.
#include "benchpairs.h"
#include "can/dbcreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kMaxPeakPerFileByte = 3.0;
constexpr double kMaxSeconds = 4.7;

// Messages of eight signals; every tenth is multiplexed, every hundredth
// marks a signal as a float at the end of the file; units and factors repeat,
// as in a real file.
bool generate(const std::string &path, long signalCount)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fputs("VERSION \"\"\n\nNS_ :\n\tCM_\n\nBS_:\n\nBU_: ECU\n\n", f);
    static const char *const units[] = {"V", "A", "degC", "km/h", "%", ""};
    static const char *const factors[] = {"1", "0.5", "0.1", "0.01", "0.001", "1E-005"};
    long n = 0;
    std::vector<long> floats;
    for (long message = 0; n < signalCount; ++message) {
        const bool multiplexed = message % 10 == 9;
        std::fprintf(f, "BO_ %ld M%ld: 8 ECU\n", 256 + message, message);
        for (int k = 0; k < 8 && n < signalCount; ++k, ++n) {
            const char *mux = !multiplexed ? "" : k == 0 ? " M" : k % 2 ? " m1" : " m2";
            std::fprintf(f, " SG_ S%ld%s : %d|8@1%c (%s,%d) [0|0] \"%s\" ECU\n", n, mux, 8 * k, k % 3 ? '+' : '-',
                         factors[(n / 8 + k) % 6], k % 4 == 3 ? -40 : 0, units[(message + k) % 6]);
        }
        std::fputs("\n", f);
        if (message % 100 == 50)
            floats.push_back(message);
    }
    // Each of these lines names a signal the reader has to find among all.
    for (long message : floats)
        std::fprintf(f, "SIG_VALTYPE_ %ld S%ld : 1;\n", 256 + message, message * 8 + 1);
    return std::fclose(f) == 0;
}

// In the child: reads the file once and prints the seconds it took.
int readOnce(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    DbcSignalList list;
    if (!can::readDbcFile(path, list)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%.6f %d\n", timer.nsecsElapsed() / 1e9, list.size());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--read")
        return readOnce(QString::fromLocal8Bit(argv[2]));

    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/bench-dbc-data";
    const long signalCount = argc > 2 ? std::stol(argv[2]) : 1000000;
    const int runs = argc > 3 ? std::max(1, std::stoi(argv[3])) : 5;
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    const std::string path = (work + "/big.dbc").toStdString();
    if (!generate(path, signalCount)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    const double fileMiB = QFileInfo(QString::fromStdString(path)).size() / (1024.0 * 1024.0);
    std::printf("DBC reading, %ld signals (%.1f MiB), %d fresh processes per condition\n", signalCount, fileMiB, runs);

    // Fresh processes, quiet and busy alternately: the memory is the same in
    // both, the time is not.
    benchpairs::ConditionTimes peaks;
    std::string failure;
    const auto seconds = benchpairs::alternateConditions(runs, [&](const benchpairs::Condition &c) {
        std::string out;
        double peak = -1, s = 0;
        long count = 0;
        const int status = benchpairs::runSelf({"--read", path}, &out, &peak);
        if (status != 0 || peak < 0 || std::sscanf(out.c_str(), "%lf %ld", &s, &count) != 2 || count != signalCount) {
            failure = "exit " + std::to_string(status) + ", " + std::to_string(count) + " signals";
            return -1.0;
        }
        peaks[c.busy ? 1 : 0].push_back(peak);
        return s;
    });
    if (!failure.empty())
        std::printf("  the reading failed (%s)\n", failure.c_str());
    const double peakGoal = kMaxPeakPerFileByte * fileMiB;
    bool met = benchpairs::printFigures("read, time", seconds, kMaxSeconds, kMaxSeconds, "s");
    met = benchpairs::printFigures("read, peak resident memory", peaks, peakGoal, peakGoal, "MiB") && met;
    QDir(work).removeRecursively();
    return !failure.empty() ? 1 : met ? 0 : 2;
}
