// DBC reading: generates a DBC of many signals (1,000,000 by default, about
// 45 MB), then reads it with readDbcFile in fresh processes, one after the
// other, and reports the time and the peak memory of each (the medians count).
// Goals: the peak at most three times the file's size, the time at most 4.7 s.
#include "benchpairs.h"
#include "can/dbcreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

struct Run
{
    double seconds = 0;
    double peakMB = 0;
    long signalCount = 0;
};

// Reads the file in a fresh process of this program; false when it failed.
bool readInChild(const char *self, const std::string &path, Run &run)
{
    int out[2];
    if (::pipe(out) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(self, self, "--read", path.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t got; (got = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, std::size_t(got));
    ::close(out[0]);
    int status = 0;
    struct rusage usage;
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    run.peakMB = usage.ru_maxrss / 1024.0;
    return std::sscanf(text.c_str(), "%lf %ld", &run.seconds, &run.signalCount) == 2;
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
    const double fileMB = QFileInfo(QString::fromStdString(path)).size() / (1024.0 * 1024.0);
    std::printf("DBC reading, %ld signals (%.1f MB), %d fresh processes\n", signalCount, fileMB, runs);

    std::vector<double> seconds, peaks;
    for (int i = 0; i < runs; ++i) {
        Run run;
        if (!readInChild("/proc/self/exe", path, run) || run.signalCount != signalCount) {
            std::fprintf(stderr, "the reading failed (%ld signals)\n", run.signalCount);
            return 1;
        }
        seconds.push_back(run.seconds);
        peaks.push_back(run.peakMB);
    }
    const auto line = [](const char *what, const std::vector<double> &v, const char *unit, double goal) {
        const double m = benchpairs::median(v);
        std::printf("  %-10s %8.2f %s median (min %.2f, max %.2f; goal: <= %.1f)  %s   load %.1f\n", what, m, unit,
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), goal,
                    m <= goal ? "met" : "NOT met", benchpairs::load1());
    };
    line("time", seconds, "s ", kMaxSeconds);
    line("peak", peaks, "MB", kMaxPeakPerFileByte * fileMB);
    QDir(work).removeRecursively();
    return 0;
}
