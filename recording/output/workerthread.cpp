#include "recording/output/workerthread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace recording {

namespace {

std::atomic<bool> s_reuse{false};

} // namespace

class WorkerThread::Worker
{
public:
    // A thread of its own for the function.
    explicit Worker(std::function<void()> function)
        : m_thread(std::move(function))
    {
    }
    Worker() = default;

    // Hands the function to a parked thread (started when none is free);
    // the function's ticket is written to `ticket`.
    static std::shared_ptr<Worker> parked(std::function<void()> function, std::uint64_t &ticket)
    {
        std::shared_ptr<Worker> worker;
        {
            std::lock_guard<std::mutex> lock(idleMutex());
            if (!idle().empty()) {
                worker = std::move(idle().back());
                idle().pop_back();
            }
        }
        if (!worker) {
            worker = std::make_shared<Worker>();
            std::thread([worker] { worker->park(worker); }).detach();
        }
        {
            std::lock_guard<std::mutex> lock(worker->m_mutex);
            worker->m_function = std::move(function);
            worker->m_pending = true;
            ticket = ++worker->m_handed;
        }
        worker->m_cv.notify_all();
        return worker;
    }

    void join(std::uint64_t ticket)
    {
        if (m_thread.joinable()) {
            m_thread.join();
            return;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_finished >= ticket; });
    }

private:
    static std::mutex &idleMutex()
    {
        static auto *mutex = new std::mutex;
        return *mutex;
    }
    // Never destroyed: parked threads still wait on their workers while the
    // statics are destroyed at exit.
    static std::vector<std::shared_ptr<Worker>> &idle()
    {
        static auto *list = new std::vector<std::shared_ptr<Worker>>;
        return *list;
    }

    // The loop of a parked thread: runs each function handed to it, then
    // offers itself again. It is free again before the joiner returns, so
    // that the next pool finds it.
    void park(const std::shared_ptr<Worker> &self)
    {
        for (;;) {
            std::function<void()> function;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait(lock, [this] { return m_pending; });
                function = std::move(m_function);
                m_function = nullptr;
                m_pending = false;
            }
            function();
            function = nullptr; // what it holds is gone before the join returns
            {
                std::lock_guard<std::mutex> lock(idleMutex());
                idle().push_back(self);
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_finished;
            }
            m_cv.notify_all();
        }
    }

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::function<void()> m_function;
    bool m_pending = false;
    std::uint64_t m_handed = 0;
    std::uint64_t m_finished = 0;
};

WorkerThread::WorkerThread(std::function<void()> function)
{
    if (s_reuse.load(std::memory_order_relaxed))
        m_worker = Worker::parked(std::move(function), m_ticket);
    else
        m_worker = std::make_shared<Worker>(std::move(function));
}

WorkerThread::WorkerThread(WorkerThread &&other) noexcept
    : m_worker(std::move(other.m_worker))
    , m_ticket(other.m_ticket)
{
}

WorkerThread &WorkerThread::operator=(WorkerThread &&other) noexcept
{
    if (this != &other) {
        join();
        m_worker = std::move(other.m_worker);
        m_ticket = other.m_ticket;
    }
    return *this;
}

WorkerThread::~WorkerThread()
{
    join();
}

void WorkerThread::join()
{
    if (!m_worker)
        return;
    m_worker->join(m_ticket);
    m_worker.reset();
}

void WorkerThread::setReuse(bool reuse)
{
    s_reuse.store(reuse, std::memory_order_relaxed);
}

} // namespace recording
