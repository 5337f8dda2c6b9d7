#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The worker threads of backup, CRC test and restore: a fixed number of threads that take the
// submitted tasks in order. Plain standard threads and locks, so that the thread sanitizer sees
// every hand-over. A task must not throw: what it finds goes back through its own result.
class TWorkerPool
{
public:
    // threads <= 0: WorkerThreadCount's default.
    explicit TWorkerPool(int threads);
    // Runs the tasks still queued, then ends the threads.
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    int ThreadCount() const { return m_threadCount; }
    // Any thread. A task that throws ends the program (std::terminate), as a thread's would.
    void Submit(std::function<void()> task);
    // Returns once every task submitted so far has ended.
    void WaitForDone();

private:
    void Serve();

    const int m_threadCount;
    std::mutex m_mutex;
    std::condition_variable m_wake; // a task was queued, or the pool ends
    std::condition_variable m_idle; // no task queued or running
    std::deque<std::function<void()>> m_tasks;
    int m_busy = 0;
    bool m_ending = false;
    std::vector<std::thread> m_threads; // started lazily, at the first task
};
