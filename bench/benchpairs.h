#pragma once

// Side-by-side timing on a shared machine: both sides run alternately, the
// page cache is written back before every timed run, and the median of the
// pairs' ratios is what counts. The load is printed beside every verdict.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace benchpairs {

// Writes back what the page cache holds for the file system of `path`, so that
// the write-back of the last run does not slow the next.
inline void sync(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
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
    (void)::read(a, reply, sizeof reply);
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

// Spinning processes while it lives, one per CPU to keep busy. Each ends by
// itself after `limitSeconds` and when the benchmark ends in any way.
class Busy
{
public:
    explicit Busy(int processes, int limitSeconds = 1800)
    {
        const pid_t parent = ::getpid();
        for (int k = 0; k < processes; ++k) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Only async-signal-safe calls here: the parent has threads.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit(0);
                ::alarm(unsigned(limitSeconds));
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~Busy()
    {
        for (pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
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

// import(run, seconds): run 1 is all cores, run 0 one thread; false when it
// failed. other(): the tool's seconds, or -1 where the tool is missing (then
// one pair is enough for the import's own figures). False when an import failed.
inline bool runPairs(int pairs, const std::function<bool(int run, double &seconds)> &import,
                     const std::function<double()> &other, Pairs &out)
{
    for (int k = 0; k < pairs; ++k) {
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
        } else if (k == 0) {
            break;
        }
    }
    return true;
}

} // namespace benchpairs
