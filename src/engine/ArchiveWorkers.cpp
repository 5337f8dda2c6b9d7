/*
 * Runs a list of tasks on several threads, each with its own reader of the same archive. The
 * threads draw positions from a shared counter and post events under a mutex; Run, on the calling
 * thread, collects these and calls the listener, so listener code needs no locking against itself.
 * Stopping works by position: a limit can only be lowered, and tasks beyond it end at their next
 * progress report or never start.
 */
#include "engine/ArchiveWorkers.h"

#include "engine/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr qint64 kMaxEntriesForMoreThreads = 50000;

// How long the calling thread waits for news before it looks at progress and cancel again.
constexpr std::chrono::milliseconds kTickInterval{20};
// How often a task held back by the listener's window looks again.
constexpr std::chrono::milliseconds kWindowPoll{1};

} // namespace

// The state of one run, on the stack of Run. Tasks and Work are references to the caller's
// objects, so Run must not return while a thread still uses them.
struct TArchiveWorkers::TShared
{
    TShared(const QList<TTask>& tasks, const TWork& work, bool stopOnFailure, int window)
        : Tasks(tasks), Work(work), StopOnFailure(stopOnFailure), Window(window)
    {
    }

    const QList<TTask>& Tasks;
    const TWork& Work;
    const bool StopOnFailure;
    const int Window;
    std::atomic<int> Next{0};
    // Where a failed task or a failed listener stopped this run (StopAfter's stops hold on).
    std::atomic<int> FailedAfter{INT_MAX};
    std::mutex Mutex;
    std::condition_variable AllEnded;
    std::vector<TEvent> Events; // guarded by Mutex
    int Running = 0;            // guarded by Mutex

    void Post(TEventKind kind, int position, std::exception_ptr error = {})
    {
        const std::lock_guard lock(Mutex);
        Events.push_back({kind, position, std::move(error)});
    }
    void FailAfter(int position)
    {
        int current = FailedAfter.load();
        // Only ever lowers the limit, also when several threads fail at once: after failures at 7
        // and 3 it is 3, and a later one at 9 changes nothing. A failed exchange reloads current.
        while (position < current && !FailedAfter.compare_exchange_weak(current, position)) {
        }
    }
};

TArchiveWorkers::TArchiveWorkers(const QString& path, int threads) : m_path(path), m_nameFile(path)
{
    m_directory.Read(path);
    // Beyond this many entries read through libzip, a second handle would cost more memory than
    // the work is allowed, and opening it takes longer than the threads win on entries that
    // small on average. WinZip AES entries are read without it (given the password).
    qint64 throughLibzip = 0;
    for (qint64 i = 0; i < m_directory.Count(); ++i) {
        const TZipDirectory::TEntry& entry = m_directory.At(i);
        if (!entry.Located || (entry.Encrypted && entry.AesKeyBytes == 0))
            ++throughLibzip;
    }
    if (throughLibzip > kMaxEntriesForMoreThreads)
        threads = 1;
    // At least one reader is made, also for a thread count of 0 or less. The readers are given
    // m_directory, so it is read before them.
    for (int i = 0; i < std::max(1, threads); ++i)
        m_readers.push_back(std::make_unique<TZipEntryReader>(path, m_directory));
    m_pool = std::make_unique<TWorkerPool>(int(m_readers.size()));
}

TArchiveWorkers::~TArchiveWorkers() = default;

QString TArchiveWorkers::EntryName(qint64 index) const
{
    // The file and the fallback reader are opened at the first need and kept, without a lock;
    // names are to be asked for from one thread at a time.
    if (!m_nameFile.isOpen())
        m_nameFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (m_nameFile.isOpen()) {
        if (std::optional<QString> name = m_directory.Name(m_nameFile, index))
            return *name;
    }
    if (!m_nameReader) {
        auto reader = std::make_unique<TZipReader>();
        reader->Open(m_path, TZipOpening::Libzip);
        // Kept only once Open has succeeded, so that a later call tries again after a failure.
        m_nameReader = std::move(reader);
    }
    return m_nameReader->EntryName(index);
}

void TArchiveWorkers::StopAfter(int position)
{
    int current = m_stopAfter.load();
    while (position < current && !m_stopAfter.compare_exchange_weak(current, position)) {
    }
}

void TArchiveWorkers::Work(const TZipEntryReader& reader, TShared& shared)
{
    for (;;) {
        const int position = shared.Next.fetch_add(1);
        const auto goesOn = [&] {
            return position <= m_stopAfter.load() && position <= shared.FailedAfter.load();
        };
        // Later positions are higher still and the limits do not rise during the run, so the
        // thread can end here.
        if (position >= shared.Tasks.size() || !goesOn())
            break;
        // With a window of 4 and m_released at 0, positions 0 to 3 start and 4 waits until
        // m_released reaches 1. A stop ends the wait too, hence the second test below; a task
        // given up there posts no event.
        while (shared.Window > 0 && position - m_released.load() >= shared.Window && goesOn())
            std::this_thread::sleep_for(kWindowPoll);
        if (!goesOn())
            break;
        const TTask& task = shared.Tasks[position];
        shared.Post(TEventKind::Started, position);
        qint64 counted = 0;
        const TZipReadProgress progress = [&](qint64 done, qint64) {
            // done is the entry's running total, so only the growth since the last report is
            // added.
            if (done > counted) {
                m_bytesDone += done - counted;
                counted = done;
            }
            return goesOn();
        };
        try {
            shared.Work(reader, position, progress);
            shared.Post(TEventKind::Finished, position);
        } catch (...) {
            if (shared.StopOnFailure)
                shared.FailAfter(position);
            shared.Post(TEventKind::Failed, position, std::current_exception());
        }
        // A task that failed or reported less than its size still counts in full, so that progress
        // can reach the end: of 1000 bytes broken off at 300, the other 700 are added here.
        if (task.Size > counted)
            m_bytesDone += task.Size - counted;
    }
    const std::lock_guard lock(shared.Mutex);
    if (--shared.Running == 0)
        shared.AllEnded.notify_all();
}

void TArchiveWorkers::Run(const QList<TTask>& tasks, const TWork& work, const TListener& listener,
                          bool stopOnFailure)
{
    m_released.store(0);
    TShared shared(tasks, work, stopOnFailure, listener.Window);
    std::exception_ptr failure;
    try {
        for (const auto& reader : m_readers) {
            {
                const std::lock_guard lock(shared.Mutex);
                // Counted before it is handed out, as the task may end, and count down, before
                // Submit returns.
                ++shared.Running;
            }
            m_pool->Submit([this, &reader, &shared] { Work(*reader, shared); });
        }
    } catch (...) {
        // A task that could not be handed out: those that were are stopped and waited for.
        failure = std::current_exception();
        shared.FailAfter(-1);
        const std::lock_guard lock(shared.Mutex);
        // Takes back the count of the task that was never handed out; otherwise the loop below
        // would wait for it forever.
        --shared.Running;
    }

    for (;;) {
        std::vector<TEvent> events;
        bool ended = false;
        {
            std::unique_lock lock(shared.Mutex);
            // Posting an event does not wake this wait; only the end of the last task or the
            // interval does.
            shared.AllEnded.wait_for(lock, kTickInterval, [&] { return shared.Running == 0; });
            events.swap(shared.Events);
            // Read under the same lock as the events are taken: threads post before they count
            // down, so at 0 no event can be left behind.
            ended = shared.Running == 0;
        }
        if (!failure) {
            try {
                for (const TEvent& event : events) {
                    if (listener.Event)
                        listener.Event(event);
                }
                if (listener.Tick)
                    listener.Tick();
            } catch (...) {
                failure = std::current_exception();
                // Limits this run only, unlike StopAfter. The loop goes on without the listener
                // until the threads have ended.
                shared.FailAfter(-1);
            }
        }
        if (ended)
            break;
    }
    // Running reaches 0 while the last thread still holds the mutex in shared; it must have left
    // before shared is destroyed.
    m_pool->WaitForDone();
    if (failure)
        std::rethrow_exception(failure);
}

int TPercentMeter::Advance(qint64 done)
{
    const int percent =
        m_total > 0
            ? int(std::min<__int128>(100, __int128(std::max<qint64>(0, done)) * 100 / m_total))
            : 100;
    // With a total of 200, 50 bytes give 25; 51 bytes give 25 again and so -1, and 52 give 26.
    if (percent <= m_last)
        return -1;
    m_last = percent;
    return percent;
}
