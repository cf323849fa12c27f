/*
 * Checks how CPUs are picked for worker threads and how a thread is tied to one CPU. The table
 * test passes a lookup that returns each CPU's sibling list as text, so core layouts can be
 * checked without the machine's own topology. The other two tests run on the real machine. The
 * expected orders put one hardware thread of each core before any second thread of a core. When
 * fewer CPUs are allowed than threads are asked for, the result is empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "platform/cpus.h"

using platform::cpusForThreads;

TEST(Cpus, OneThreadPerCoreBeforeSecondHardwareThreads)
{
    struct Case
    {
        const char *what;
        std::vector<int> allowed;
        int count;
        std::map<int, std::string> siblings;
        std::vector<int> expected;
    };
    // The count only has to fit: each non-empty expectation lists every allowed CPU, even when the
    // count is smaller. "side by side" (0-1, 2-3, 4-5) gives the first CPUs 0, 2, 4, then 1, 3, 5.
    // The hybrid case gives 0 and 2, the one-thread cores 4 and 5, then 1 and 3. Without topology
    // the allowed CPUs come back sorted: {2, 0, 1} gives {0, 1, 2}.
    const Case cases[] = {
        {"siblings far apart", {0, 1, 2, 3, 4, 5, 6, 7}, 4,
         {{0, "0,4"}, {1, "1,5"}, {2, "2,6"}, {3, "3,7"}, {4, "0,4"}, {5, "1,5"}, {6, "2,6"}, {7, "3,7"}},
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"siblings side by side", {0, 1, 2, 3, 4, 5}, 3,
         {{0, "0-1"}, {1, "0-1"}, {2, "2-3"}, {3, "2-3"}, {4, "4-5"}, {5, "4-5"}},
         {0, 2, 4, 1, 3, 5}},
        // Hybrid: two cores with two threads each, two with one.
        {"cores of one thread among them", {0, 1, 2, 3, 4, 5}, 4,
         {{0, "0-1"}, {1, "0-1"}, {2, "2-3"}, {3, "2-3"}, {4, "4"}, {5, "5"}},
         {0, 2, 4, 5, 1, 3}},
        {"only some allowed", {1, 3, 5}, 3, {{1, "0-1"}, {3, "2-3"}, {5, "4-5"}}, {1, 3, 5}},
        {"topology unknown", {2, 0, 1}, 2, {}, {0, 1, 2}},
        {"unreadable lists", {0, 1}, 2, {{0, "x-"}, {1, "9-3"}}, {0, 1}},
        {"fewer allowed than threads", {0, 1}, 3, {}, {}},
        {"nothing allowed", {}, 1, {}, {}},
    };
    for (const Case &c : cases) {
        // A CPU missing from the table reads as an empty sibling list, which is how the "topology
        // unknown" case is built.
        const auto siblings = [&](int cpu) {
            const auto it = c.siblings.find(cpu);
            return it == c.siblings.end() ? std::string() : it->second;
        };
        EXPECT_EQ(cpusForThreads(c.allowed, c.count, siblings), c.expected) << c.what;
    }
}

TEST(Cpus, ThreadKeptOnOneCpuRunsWhereItRanBeforeAfterwards)
{
    const std::vector<int> before = platform::allowedCpus();
    if (before.size() < 2)
        GTEST_SKIP() << "one CPU";
    // On a thread of its own: the test's thread must not stay tied if it fails.
    std::thread([&] {
        {
            platform::ThreadOnCpu on(before.back());
            ASSERT_TRUE(on.kept());
            EXPECT_EQ(platform::allowedCpus(), std::vector<int>{before.back()});
            EXPECT_EQ(platform::currentCpu(), before.back());
        }
        EXPECT_EQ(platform::allowedCpus(), before);
        // -1 names no CPU, so nothing is tied, kept() is false and the CPU set stays as it was.
        platform::ThreadOnCpu none(-1);
        EXPECT_FALSE(none.kept());
        EXPECT_EQ(platform::allowedCpus(), before);
    }).join();
}

TEST(Cpus, ThisMachineOffersItsAllowedCpus)
{
    const std::vector<int> allowed = platform::allowedCpus();
    ASSERT_FALSE(allowed.empty());
    // The overload without a lookup reads this machine's topology; sorted, its answer must equal
    // the allowed set. Asking for one thread more than there are CPUs must give an empty list.
    std::vector<int> offered = cpusForThreads(int(allowed.size()));
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, allowed);
    EXPECT_TRUE(cpusForThreads(int(allowed.size()) + 1).empty());
}
