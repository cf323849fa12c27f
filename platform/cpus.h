#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// The CPUs that `count` threads may each keep to one of: all of `allowed`,
// one per physical core first (lowest numbers first), then the cores'
// further hardware threads. `siblingsOf` gives a CPU's hardware threads as
// the system lists them ("0,8" or "2-3"); an empty text counts as a core of
// its own. Empty when fewer than `count` CPUs are allowed.
std::vector<int> cpusForThreads(const std::vector<int> &allowed, int count,
                                const std::function<std::string(int cpu)> &siblingsOf);
// The same for this thread: the CPUs it may run on, the machine's topology.
// Empty where the system cannot tell or keep threads on CPUs.
std::vector<int> cpusForThreads(int count);

// Keeps the calling thread on one CPU while it lives, then lets it run where
// it ran before (a thread that outlives it, as a pool's parked threads do,
// must not stay tied). A CPU below 0 changes nothing.
class ThreadOnCpu
{
public:
    explicit ThreadOnCpu(int cpu);
    ~ThreadOnCpu();
    ThreadOnCpu(const ThreadOnCpu &) = delete;
    ThreadOnCpu &operator=(const ThreadOnCpu &) = delete;
    bool kept() const { return m_kept; }

private:
    std::vector<int> m_before;
    bool m_kept = false;
};

// The CPUs the calling thread may run on (empty where the system cannot tell).
std::vector<int> allowedCpus();
// The CPU the calling thread runs on now; -1 where the system cannot tell.
int currentCpu();

} // namespace platform
