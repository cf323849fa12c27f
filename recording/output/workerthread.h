#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace recording {

// A thread of a job's pool: runs one function, join() waits for its end.
// Normally a thread of its own. With reuse on, a thread whose function ended
// waits for the next one instead of ending: a process that starts pools
// thousands of times (the fuzz targets) then does not pay the start and end
// of threads each time, which is most of the work under the sanitizer.
class WorkerThread
{
public:
    explicit WorkerThread(std::function<void()> function);
    WorkerThread(WorkerThread &&other) noexcept;
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;
    WorkerThread &operator=(WorkerThread &&other) noexcept;
    // Joins when not joined yet.
    ~WorkerThread();

    void join();

    // For every thread started afterwards; the parked threads stay for the
    // life of the process.
    static void setReuse(bool reuse);

    class Worker;

private:
    std::shared_ptr<Worker> m_worker;
    std::uint64_t m_ticket = 0; // the function's number on a parked thread
};

} // namespace recording
