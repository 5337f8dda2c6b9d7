#include "engine/WorkerPool.h"

#include "engine/WorkerThreads.h"

TWorkerPool::TWorkerPool(int threads) : m_threadCount(WorkerThreadCount(threads)) {}

TWorkerPool::~TWorkerPool()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void TWorkerPool::Submit(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_mutex);
        // A thread more only while every one is busy: a pool that never gets work starts none.
        const int started = int(m_threads.size());
        if (started < m_threadCount && m_busy + int(m_tasks.size()) + 1 > started) {
            try {
                m_threads.emplace_back([this] { Serve(); });
            } catch (...) {
                if (started == 0)
                    throw; // nobody would ever run the task
            }
        }
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void TWorkerPool::WaitForDone()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_tasks.empty() && m_busy == 0; });
}

void TWorkerPool::Serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_ending || !m_tasks.empty(); });
        if (m_tasks.empty())
            return; // ending, nothing left to do
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        ++m_busy;
        lock.unlock();
        task();
        task = nullptr; // what the task holds goes before the pool says it is idle
        lock.lock();
        --m_busy;
        if (m_tasks.empty() && m_busy == 0)
            m_idle.notify_all();
    }
}
