#pragma once

// Side-by-side timing on a shared machine: both sides run alternately, the
// page cache is written back before every timed run, and the median of the
// pairs' ratios is what counts. The load is printed beside every verdict.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QFile>
#include <QString>

namespace benchpairs {

// Writes back what the page cache holds for the file system of `path`, so that
// the write-back of the last run does not slow the next.
inline void sync(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// Under `perf stat` or `perf record` started with "--control fifo:CTL,ACK -D -1"
// and EVRIN_PERF_CTL=CTL, EVRIN_PERF_ACK=ACK in the environment, perf counts
// only between perfControl(true) and perfControl(false): the timed work, not
// the generation of the input. Without them it does nothing.
inline void perfControl(bool on)
{
    const char *ctl = std::getenv("EVRIN_PERF_CTL");
    const char *ack = std::getenv("EVRIN_PERF_ACK");
    if (!ctl || !ack)
        return;
    const int c = ::open(ctl, O_WRONLY);
    if (c < 0)
        return;
    const char *word = on ? "enable\n" : "disable\n";
    const ssize_t written = ::write(c, word, std::char_traits<char>::length(word));
    ::close(c);
    const int a = ::open(ack, O_RDONLY);
    if (a < 0 || written <= 0)
        return;
    char reply[8];
    if (::read(a, reply, sizeof reply) < 0)
        std::fprintf(stderr, "perf did not answer\n");
    ::close(a);
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double load1()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// CPU seconds (user + system) of every thread of this process so far.
inline double cpuSeconds()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the finished children (a cp -r, a Python run).
inline double childCpuSeconds()
{
    struct rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The machine's condition while a figure is measured: "quiet" (nothing added
// by the benchmark, whatever else runs is shown by the load) or "busy" (half
// of the CPUs kept busy by spinning processes the benchmark starts, at normal
// priority, as a build or a second import beside the program would).
struct Condition
{
    const char *name;
    bool busy;
};
constexpr Condition kConditions[] = {{"quiet", false}, {"busy", true}};

inline int cpuCount()
{
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

// Spinning processes while it lives, one per CPU to keep busy: shell loops in
// a session of their own (as a build started from another terminal), each
// ending by itself after `limitSeconds` and once the benchmark is gone.
// They are spawned, not forked: a fork would make every page the benchmark
// writes meanwhile a copy-on-write fault, which costs more than the load.
class Busy
{
public:
    explicit Busy(int processes, int limitSeconds = 1800)
    {
        const std::string limit = std::to_string(limitSeconds);
        const std::string loop = "while kill -0 " + std::to_string(::getpid()) +
                                 " 2>/dev/null; do i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done; done";
        char *argv[] = {const_cast<char *>("timeout"), const_cast<char *>("-s"), const_cast<char *>("KILL"),
                        const_cast<char *>(limit.c_str()), const_cast<char *>("sh"), const_cast<char *>("-c"),
                        const_cast<char *>(loop.c_str()), nullptr};
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        for (int k = 0; k < processes; ++k) {
            pid_t pid = 0;
            if (::posix_spawnp(&pid, "timeout", nullptr, &attr, argv, environ) == 0)
                m_pids.push_back(pid);
        }
        posix_spawnattr_destroy(&attr);
        // Spinning before the first timing.
        ::usleep(50000);
    }
    ~Busy()
    {
        for (pid_t pid : m_pids)
            ::kill(-pid, SIGKILL); // its session's group: the timeout and its shell
        for (pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;
    int processes() const { return int(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
};

// Runs `measure` once per condition, quiet first; the busy run has half of
// the CPUs kept busy from before its first timing to after its last.
inline void forEachCondition(const std::function<void(const Condition &)> &measure)
{
    for (const Condition &c : kConditions) {
        if (!c.busy) {
            std::printf(" -- quiet (nothing added; load %.1f)\n", load1());
            measure(c);
            continue;
        }
        Busy busy(std::max(1, cpuCount() / 2));
        std::printf(" -- busy (%d of %d CPUs kept busy by spinning processes; load %.1f)\n", busy.processes(),
                    cpuCount(), load1());
        measure(c);
    }
}

// Prints "  <what>  median x (min / max, n pairs; goal: <= g) met|NOT met, load L".
// Returns whether the goal is met; a missed goal is only reported. A `floor`
// is a second goal: no single pair below it (for "at least" figures).
inline bool verdict(const std::string &what, const std::vector<double> &ratios, double goal, bool atMost,
                    double floor = NAN)
{
    const bool hasFloor = !std::isnan(floor);
    char goalText[64];
    std::snprintf(goalText, sizeof goalText, hasFloor ? "%s %g, every pair >= %g" : "%s %g", atMost ? "<=" : ">=", goal,
                  floor);
    if (ratios.size() < 5) {
        std::printf("  %-40s %zu pairs, fewer than 5 (goal: %s) NOT met\n", what.c_str(), ratios.size(), goalText);
        return false;
    }
    const double m = median(ratios);
    const double low = *std::min_element(ratios.begin(), ratios.end());
    const bool met = (atMost ? m <= goal : m >= goal) && (!hasFloor || low >= floor);
    std::printf("  %-40s %7.3f x median (min %.3f, max %.3f, %zu pairs; goal: %s)  %s   load %.1f\n", what.c_str(), m,
                low, *std::max_element(ratios.begin(), ratios.end()), ratios.size(), goalText, met ? "met" : "NOT met",
                load1());
    return met;
}

// Prints seconds of single runs against a goal for the median: median, min
// and max, the load. False when not met.
inline bool printSeconds(const std::string &what, const std::vector<double> &seconds, double goal)
{
    if (seconds.size() < 5) {
        std::printf("  %-40s %zu runs, fewer than 5 (goal: <= %g) NOT met\n", what.c_str(), seconds.size(), goal);
        return false;
    }
    const double m = median(seconds);
    const bool met = m <= goal;
    std::printf("  %-40s %7.3f median (min %.3f, max %.3f, %zu runs; goal: <= %g)  %s   load %.1f\n", what.c_str(), m,
                *std::min_element(seconds.begin(), seconds.end()), *std::max_element(seconds.begin(), seconds.end()),
                seconds.size(), goal, met ? "met" : "NOT met", load1());
    return met;
}

// The times of an import against another tool: the all-cores import and the
// tool alternately (the order turned round every other pair), the one-thread
// import once per pair for the record.
struct Pairs
{
    std::vector<double> one, all, other, ratios;
};

// One pair, the k-th: import(run, seconds) with run 1 all cores, run 0 one
// thread (false when it failed); other(): the tool's seconds, or -1 where the
// tool is missing. The all-cores import and the tool swap places every other
// pair. False when an import failed.
inline bool runPair(int k, const std::function<bool(int run, double &seconds)> &import,
                    const std::function<double()> &other, Pairs &out)
{
    double a = 0, o = 0, p = -1;
    if (k % 2 == 0) {
        if (!import(1, a))
            return false;
        p = other();
    } else {
        p = other();
        if (!import(1, a))
            return false;
    }
    if (!import(0, o))
        return false;
    out.all.push_back(a);
    out.one.push_back(o);
    if (p > 0) {
        out.other.push_back(p);
        out.ratios.push_back(a / p);
    }
    return true;
}

// Rounds of a measurement in both conditions, interleaved (quiet then busy,
// then busy then quiet, ...) so that neither condition has the machine's
// quieter minutes to itself; the spinning processes run around each busy
// round only. round(condition, k) is the k-th round in that condition, false
// when it failed (which ends the rounds); report(condition) then prints each
// condition's figures. False when a round failed.
inline bool interleaveConditions(int rounds, const std::function<bool(const Condition &, int k)> &round,
                                 const std::function<void(const Condition &)> &report)
{
    const int spinning = std::max(1, cpuCount() / 2);
    std::printf(" -- quiet and busy rounds interleaved (busy: %d of %d CPUs kept busy by spinning processes; load "
                "%.1f)\n",
                spinning, cpuCount(), load1());
    for (int k = 0; k < rounds; ++k) {
        for (int j = 0; j < 2; ++j) {
            const Condition &c = kConditions[k % 2 == 0 ? j : 1 - j];
            bool ok = false;
            if (c.busy) {
                Busy busy(spinning);
                ok = round(c, k);
            } else {
                ok = round(c, k);
            }
            if (!ok)
                return false;
        }
    }
    for (const Condition &c : kConditions) {
        std::printf(" -- %s\n", c.name);
        report(c);
    }
    return true;
}

// runPair `pairs` times in each condition, interleaved as above, each
// condition's times kept apart; report(condition, times) then prints them.
// False when an import failed.
inline bool interleavePairs(int pairs, const std::function<bool(int run, double &seconds)> &import,
                            const std::function<double()> &other,
                            const std::function<void(const Condition &, const Pairs &)> &report)
{
    Pairs times[2];
    return interleaveConditions(
        pairs, [&](const Condition &condition, int k) { return runPair(k, import, other, times[condition.busy ? 1 : 0]); },
        [&](const Condition &condition) { report(condition, times[condition.busy ? 1 : 0]); });
}

// Prints the peak memory of the process so far (ru_maxrss) against the
// imports' goal of less than 200 MB.
inline void printPeakMemory()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const double peak = usage.ru_maxrss / 1024.0;
    std::printf("  peak memory      %10.1f MB (goal: < 200)  %s\n", peak, peak < 200 ? "met" : "NOT met");
}

// Times of a user wait taken in both conditions, alternately: run k times
// quiet then busy, the order turned round every other run, the spinning
// processes started before and stopped after each busy run. `measure` returns
// the time of one run (negative when it failed, which ends the runs).
// Element 0 holds the quiet times, element 1 the busy ones.
using ConditionTimes = std::array<std::vector<double>, 2>;
inline ConditionTimes alternateConditions(int runs, const std::function<double(const Condition &)> &measure)
{
    ConditionTimes out;
    std::printf(" -- quiet and busy alternately (busy: %d of %d CPUs kept busy by spinning processes; load %.1f)\n",
                std::max(1, cpuCount() / 2), cpuCount(), load1());
    for (int k = 0; k < runs; ++k) {
        for (int j = 0; j < 2; ++j) {
            const int c = k % 2 == 0 ? j : 1 - j;
            double t = -1;
            if (kConditions[c].busy) {
                Busy busy(std::max(1, cpuCount() / 2));
                t = measure(kConditions[c]);
            } else {
                t = measure(kConditions[c]);
            }
            if (t < 0)
                return out;
            out[size_t(c)].push_back(t);
        }
    }
    return out;
}

// How a goal applies to a set of times: to their median, or to every one.
enum class Rule
{
    Median,
    Every
};

// Prints "  <what> (<condition>)  median m unit (min, max, n runs; goal) met|NOT met  load L".
// Fewer than 5 runs never meet a goal.
inline bool printFigure(const std::string &what, const char *condition, const std::vector<double> &v, double goal,
                        const char *unit, Rule rule = Rule::Median)
{
    const std::string label = what + " (" + condition + ")";
    const int within = int(std::count_if(v.begin(), v.end(), [goal](double x) { return x <= goal; }));
    char goalText[96];
    if (rule == Rule::Every)
        std::snprintf(goalText, sizeof goalText, "every run <= %g %s: %d of %zu", goal, unit, within, v.size());
    else
        std::snprintf(goalText, sizeof goalText, "median <= %g %s", goal, unit);
    if (v.size() < 5) {
        std::printf("  %-52s %zu runs, fewer than 5 (goal: %s)  NOT met\n", label.c_str(), v.size(), goalText);
        return false;
    }
    const double m = median(v);
    const double high = *std::max_element(v.begin(), v.end());
    const bool met = rule == Rule::Every ? within == int(v.size()) : m <= goal;
    std::printf("  %-52s %8.2f %s median (min %.2f, max %.2f, %zu runs; goal: %s)  %s   load %.1f\n", label.c_str(), m,
                unit, *std::min_element(v.begin(), v.end()), high, v.size(), goalText, met ? "met" : "NOT met",
                load1());
    return met;
}

// Both conditions' figures of alternateConditions, each against its goal.
inline bool printFigures(const std::string &what, const ConditionTimes &t, double quietGoal, double busyGoal,
                         const char *unit, Rule rule = Rule::Median)
{
    const bool quiet = printFigure(what, "quiet", t[0], quietGoal, unit, rule);
    const bool busy = printFigure(what, "busy", t[1], busyGoal, unit, rule);
    return quiet && busy;
}

// The peak resident memory of this process's own address space, in KiB, from
// /proc/self/status ("VmHWM"); -1 when the kernel does not tell. Unlike
// ru_maxrss it is not carried over from the process that spawned it.
inline long peakResidentKiB()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    std::fclose(f);
    return kib;
}

// A process runSelf started writes its peak there as it exits.
constexpr int kPeakFd = 3;
inline void writePeakAtExit()
{
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%ld\n", peakResidentKiB());
    if (n > 0 && ::write(kPeakFd, text, size_t(n)) != n)
        std::fprintf(stderr, "the peak memory was not written\n");
}
struct PeakReporter
{
    PeakReporter()
    {
        if (std::getenv("EVRIN_BENCH_PEAK_FD"))
            std::atexit(writePeakAtExit);
    }
};
inline PeakReporter g_peakReporter;

// Reads what `fd` gives until its end.
inline std::string readAll(int fd)
{
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    return out;
}

// This program run again with `args` in a fresh process: its standard output
// goes to `out`, its peak resident memory in MiB to `peakMiB`. Returns the
// exit status (-1 when it could not run or was killed).
inline int runSelf(const std::vector<std::string> &args, std::string *out, double *peakMiB)
{
    int fds[2], peak[2];
    if (::pipe(fds) != 0)
        return -1;
    if (::pipe(peak) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    std::vector<char *> argv;
    static char self[] = "/proc/self/exe";
    argv.push_back(self);
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    static char peakVariable[] = "EVRIN_BENCH_PEAK_FD=3";
    for (char **e = environ; *e; ++e)
        envp.push_back(*e);
    envp.push_back(peakVariable);
    envp.push_back(nullptr);
    // Spawned, not forked: see Busy.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, peak[1], kPeakFd);
    for (int fd : {fds[0], fds[1], peak[0], peak[1]})
        if (fd != 1 && fd != kPeakFd)
            posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid = -1;
    if (::posix_spawn(&pid, self, &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    ::close(peak[1]);
    const std::string text = readAll(fds[0]);
    const std::string peakText = readAll(peak[0]);
    ::close(fds[0]);
    ::close(peak[0]);
    if (out)
        *out = text;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    if (peakMiB)
        *peakMiB = peakText.empty() ? -1 : std::atof(peakText.c_str()) / 1024.0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The memory a job adds, each in a fresh process: the peak resident memory of
// this program run with `jobArgs` minus that of the same run with `idleArgs`
// (everything but the job). Negative when either run failed.
inline double memoryJobAdds(const std::vector<std::string> &jobArgs, const std::vector<std::string> &idleArgs,
                            double *jobPeak = nullptr)
{
    double job = 0, idle = 0;
    if (runSelf(jobArgs, nullptr, &job) != 0 || runSelf(idleArgs, nullptr, &idle) != 0 || job < 0 || idle < 0)
        return -1;
    if (jobPeak)
        *jobPeak = job;
    return job - idle;
}

} // namespace benchpairs
