#pragma once

#include "format/ZipArchive.h"
#include "format/ZipDirectory.h"
#include "format/ZipEntryReader.h"

#include <climits>
#include <QList>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TWorkerPool;

// Reads entries of one archive on several threads, each with a reader of its own on the file
// (a libzip archive must not be shared between threads), while the calling thread hears of
// every start and end and may stop the work. Every callback but the work itself runs on the
// calling thread, so that the engine's events keep firing on the thread that runs it. The
// archive's directory is read once, when the workers are made, and shared by all readers.
class TArchiveWorkers
{
public:
    struct TTask
    {
        qint64 ZipIndex = -1;
        qint64 Size = 0; // from the directory; counted as done when the task ends
    };
    enum class TEventKind
    {
        Started,
        Finished,
        Failed,
    };
    struct TEvent
    {
        TEventKind Kind = TEventKind::Started;
        int Position = 0;         // in the list given to Run
        std::exception_ptr Error; // Failed only
    };
    // Runs on a worker thread with that worker's reader; passes progress to the reader so that
    // a stop reaches a running entry at its next piece.
    using TWork = std::function<void(const TZipEntryReader& reader, int position,
                                     const TZipReadProgress& progress)>;
    struct TListener
    {
        std::function<void(const TEvent&)> Event;
        // After the events of a round, at least every few hundredths of a second.
        std::function<void()> Tick;
        // When positive, a task starts only while fewer than this many positions lie between
        // it and the first one not yet released (Release): for a listener that must let go of
        // what finished tasks leave behind before more of it piles up.
        int Window = 0;
    };

    // Reads the archive's directory; raises EZipError when it cannot be read.
    // Threads are at least one, and only one where very many entries need libzip, whose
    // handle holds the whole directory once for every thread.
    TArchiveWorkers(const QString& path, int threads);
    ~TArchiveWorkers();
    TArchiveWorkers(const TArchiveWorkers&) = delete;
    TArchiveWorkers& operator=(const TArchiveWorkers&) = delete;

    // The directory as it was when the workers were made: sizes, CRCs, what is encrypted.
    const TZipDirectory& Directory() const { return m_directory; }
    // The entry's name as TZipReader gives it; the calling thread only, at any time.
    QString EntryName(qint64 index) const;
    int ThreadCount() const { return int(m_readers.size()); }

    // Hands the tasks out in the order given and returns when each has ended or was stopped.
    // With stopOnFailure, a failed task stops every task after it in this run.
    void Run(const QList<TTask>& tasks, const TWork& work, const TListener& listener,
             bool stopOnFailure);
    // No task after that position starts any more and the running ones after it stop at their
    // next piece (EZipError, IsCancelled); -1 stops all. Any thread, at any time: a stop sent
    // before a run or between two runs holds for every later run, too.
    void StopAfter(int position);
    // The tasks before position are done with, as far as the listener's Window goes; the
    // calling thread, during a run.
    void Release(int position) { m_released.store(position); }
    // Bytes done over all runs: what was read of running tasks, the size of ended ones.
    qint64 BytesDone() const { return m_bytesDone.load(); }

private:
    struct TShared;
    void Work(const TZipEntryReader& reader, TShared& shared);

    QString m_path;
    TZipDirectory m_directory;
    std::vector<std::unique_ptr<TZipEntryReader>> m_readers;
    // For names the directory cannot give (the calling thread's own handle, opened on need).
    mutable QFile m_nameFile;
    mutable std::unique_ptr<TZipReader> m_nameReader;
    std::unique_ptr<TWorkerPool> m_pool; // one thread per reader
    std::atomic<int> m_stopAfter{INT_MAX};
    std::atomic<int> m_released{0};
    std::atomic<qint64> m_bytesDone{0};
};

// The whole percent of done against total, reported only when it grows.
class TPercentMeter
{
public:
    explicit TPercentMeter(qint64 total) : m_total(total) {}
    // The new percent, or -1 when it did not grow.
    int Advance(qint64 done);
    int Last() const { return m_last; }

private:
    qint64 m_total;
    int m_last = -1;
};
