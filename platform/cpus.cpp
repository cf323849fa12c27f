/*
 * Chooses and sets the CPUs that worker threads are pinned to. The ranking version orders the
 * allowed CPUs by their place in their core's sibling list, so every core's first hardware thread
 * comes before any second one. The topology version reads those sibling lists from sysfs and
 * caches the order for each allowed set under a mutex. ThreadOnCpu pins the calling thread and
 * restores its previous affinity when it is destroyed.
 */
#include "platform/cpus.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace platform {

namespace {

// "0-3,8,10-11" as numbers; empty when it is not such a list.
std::vector<int> parseCpuList(const std::string &text)
{
    std::vector<int> cpus;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Blanks and the trailing newline of a sysfs line are dropped, so "2-3\n" reads as "2-3".
        item.erase(std::remove_if(item.begin(), item.end(), [](char c) { return c == ' ' || c == '\n'; }),
                   item.end());
        if (item.empty())
            continue;
        const std::size_t dash = item.find('-');
        try {
            const int first = std::stoi(item.substr(0, dash));
            const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
            // A negative or reversed range, or one spanning more than 4096, voids the whole list,
            // as does a stoi failure caught below.
            if (first < 0 || last < first || last - first > 4096)
                return {};
            for (int c = first; c <= last; ++c)
                cpus.push_back(c);
        } catch (...) {
            return {};
        }
    }
    return cpus;
}

#if defined(__linux__)
std::vector<int> cpusOf(const cpu_set_t &set)
{
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &set))
            cpus.push_back(c);
    }
    return cpus;
}

bool setThreadCpus(const std::vector<int> &cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) {
        if (c >= 0 && c < CPU_SETSIZE)
            CPU_SET(c, &set);
    }
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}
#endif

} // namespace

std::vector<int> cpusForThreads(const std::vector<int> &allowed, int count,
                                const std::function<std::string(int cpu)> &siblingsOf)
{
    if (count < 1 || int(allowed.size()) < count)
        return {};
    // A CPU's place among its core's hardware threads: the first of each core come first.
    std::vector<std::pair<int, int>> ranked;
    for (int cpu : allowed) {
        const std::vector<int> siblings = parseCpuList(siblingsOf(cpu));
        const auto at = std::find(siblings.begin(), siblings.end(), cpu);
        // Rank is the CPU's index in its sibling list, and 0 when the CPU is missing from it or
        // the list is unreadable: siblings "0,8" give CPU 0 rank 0 and CPU 8 rank 1.
        ranked.push_back({at == siblings.end() ? 0 : int(at - siblings.begin()), cpu});
    }
    // Sorting on (rank, cpu) turns cores 0-7 with siblings 8-15 into 0..7 then 8..15, even when
    // allowed came unordered.
    std::sort(ranked.begin(), ranked.end());
    std::vector<int> cpus;
    for (const auto &r : ranked)
        cpus.push_back(r.second);
    return cpus;
}

std::vector<int> allowedCpus()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0)
        return {};
    return cpusOf(set);
#else
    return {};
#endif
}

int currentCpu()
{
#if defined(__linux__)
    return sched_getcpu();
#else
    return -1;
#endif
}

std::vector<int> cpusForThreads(int count)
{
    // The topology is read once for each set of allowed CPUs: pools start often.
    static std::mutex mutex;
    static std::vector<int> lastAllowed;
    static std::vector<int> lastOrder;
    const std::vector<int> allowed = allowedCpus();
    if (count < 1 || int(allowed.size()) < count)
        return {};
    std::lock_guard<std::mutex> lock(mutex);
    if (allowed != lastAllowed) {
        // The order is computed for count 1 and cached, so it always lists all allowed CPUs; the
        // count check above applies to each call.
        lastOrder = cpusForThreads(allowed, 1, [](int cpu) {
            std::ifstream in("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/thread_siblings_list");
            std::string line;
            std::getline(in, line);
            return line;
        });
        lastAllowed = allowed;
    }
    return lastOrder;
}

ThreadOnCpu::ThreadOnCpu(int cpu)
{
#if defined(__linux__)
    if (cpu < 0)
        return;
    // When the current affinity cannot be read, the thread is not pinned and kept() stays false,
    // so the destructor restores nothing.
    m_before = allowedCpus();
    if (!m_before.empty())
        m_kept = setThreadCpus({cpu});
#else
    (void)cpu;
#endif
}

ThreadOnCpu::~ThreadOnCpu()
{
#if defined(__linux__)
    if (m_kept)
        setThreadCpus(m_before);
#endif
}

} // namespace platform
