/*
 * Reads every entry of an archive through TArchiveWorkers and collects those that fail. The
 * directory is turned into a task list sorted by size, worker threads test the entries, and the
 * listener, on the calling thread, turns their events into callbacks and marks. After the run the
 * marks become names in archive order.
 */
#include "engine/ArchiveTest.h"

#include "common/SaturatedSize.h"

#include "engine/ArchiveWorkers.h"
#include "engine/WorkerThreads.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcArchiveTest, "kavoren.engine.test")

TArchiveTestResult TestArchive(const QString& path, const QString& password,
                               const TArchiveTestCallbacks& callbacks, int threads)
{
    TArchiveWorkers workers(path, WorkerThreadCount(threads));
    // Only what the run needs of each entry: a backup may hold a hundred thousand. Names are
    // read when an entry is shown or found damaged.
    const TZipDirectory& directory = workers.Directory();
    const qint64 count = directory.Count();
    QList<TArchiveWorkers::TTask> tasks;
    tasks.reserve(count);
    qint64 total = 0;
    for (qint64 i = 0; i < count; ++i) {
        // Sizes come from the archive's directory, so one beyond the signed range is capped rather
        // than turning negative.
        const qint64 size = qint64(std::min<quint64>(directory.At(i).Size, INT64_MAX));
        tasks.append({i, size});
        total = AddSaturated(total, size);
    }
    // From here a task's position differs from its index in the archive; ZipIndex leads back.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const auto& a, const auto& b) { return a.Size > b.Size; });
    const std::optional<QString> key =
        password.isEmpty() ? std::nullopt : std::optional<QString>(password);

    TArchiveTestResult result;
    // Marked by archive index, not by position, and written only in the listener on the calling
    // thread, so it needs no lock.
    std::vector<bool> bad(size_t(count), false);
    if (callbacks.Measured)
        callbacks.Measured(total);
    TPercentMeter percent(total);
    const auto cancelRequested = [&] {
        return callbacks.CancelRequested && callbacks.CancelRequested();
    };
    const auto reportProgress = [&] {
        const int now = percent.Advance(workers.BytesDone());
        if (now >= 0 && callbacks.Progress)
            callbacks.Progress(now);
    };
    if (cancelRequested()) {
        result.Cancelled = true;
        return result;
    }

    TArchiveWorkers::TListener listener;
    listener.Event = [&](const TArchiveWorkers::TEvent& event) {
        const qint64 index = tasks[event.Position].ZipIndex;
        if (event.Kind == TArchiveWorkers::TEventKind::Started) {
            if (callbacks.EntryStarted && !result.Cancelled)
                callbacks.EntryStarted(workers.EntryName(index));
            return;
        }
        if (event.Kind != TArchiveWorkers::TEventKind::Failed)
            return;
        // Rethrown to learn its type. An exception other than EZipError leaves the listener; Run
        // then stops the workers and passes it to the caller of TestArchive.
        try {
            std::rethrow_exception(event.Error);
        } catch (const EZipError& e) {
            // An entry broken off by a cancel is not damaged.
            if (e.IsCancelled())
                return;
            qCWarning(lcArchiveTest) << "entry failed the test:" << e.Message();
            bad[size_t(index)] = true;
        }
    };
    listener.Tick = [&] {
        if (!result.Cancelled && cancelRequested()) {
            result.Cancelled = true;
            // Positions start at 0, so -1 stops the entries being read as well as those waiting.
            workers.StopAfter(-1);
        }
        reportProgress();
    };
    // The last argument keeps a damaged entry from stopping the others.
    workers.Run(
        tasks,
        [&](const TZipEntryReader& own, int position, const TZipReadProgress& progress) {
            own.TestEntry(tasks.at(position).ZipIndex, key, progress);
        },
        listener, false);

    for (qint64 i = 0; i < count; ++i) {
        if (bad[size_t(i)])
            result.BadEntries << workers.EntryName(i);
    }
    return result;
}
