// Pool threads, plain and reused: a join waits for the function and for what
// it held, reused threads serve many pools, several at once.
#include "recording/output/workerthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using recording::WorkerThread;

namespace {

struct ReuseOff
{
    ~ReuseOff() { WorkerThread::setReuse(false); }
};

// Rounds of `threads` workers started together; each worker waits until all
// of its round run, so that a round needs that many threads at once.
std::set<std::thread::id> runRounds(int rounds, int threads)
{
    std::mutex mutex;
    std::set<std::thread::id> ids;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<int> started{0};
        std::vector<int> done(std::size_t(threads), 0);
        auto held = std::make_shared<int>(round);
        {
            std::vector<WorkerThread> workers;
            for (int k = 0; k < threads; ++k) {
                workers.emplace_back([&, k, held] {
                    ++started;
                    while (started.load() < threads)
                        std::this_thread::yield();
                    std::lock_guard<std::mutex> lock(mutex);
                    ids.insert(std::this_thread::get_id());
                    done[std::size_t(k)] = *held + 1;
                });
            }
            for (WorkerThread &w : workers)
                w.join();
            // The functions and what they captured are gone once joined.
            EXPECT_EQ(held.use_count(), 1) << round;
        }
        for (int k = 0; k < threads; ++k)
            EXPECT_EQ(done[std::size_t(k)], round + 1) << round << " " << k;
    }
    return ids;
}

} // namespace

TEST(WorkerThread, JoinWaitsForTheFunctionWithAndWithoutReuse)
{
    ReuseOff off;
    for (bool reuse : {false, true}) {
        WorkerThread::setReuse(reuse);
        const std::set<std::thread::id> ids = runRounds(20, 3);
        if (reuse)
            EXPECT_EQ(ids.size(), 3u) << "the first round's threads serve the later rounds";
        else
            EXPECT_GE(ids.size(), 3u);
        EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u) << reuse;
    }
}

TEST(WorkerThread, MovedAndDestroyedWorkersJoin)
{
    ReuseOff off;
    for (bool reuse : {false, true}) {
        WorkerThread::setReuse(reuse);
        std::atomic<int> ran{0};
        {
            WorkerThread a([&] { ++ran; });
            WorkerThread b(std::move(a));
            a.join(); // nothing left to join
            WorkerThread c([&] { ++ran; });
            c = std::move(b); // joins c's own function first
            EXPECT_GE(ran.load(), 1) << reuse;
        } // c joins b's function
        EXPECT_EQ(ran.load(), 2) << reuse;
    }
}
