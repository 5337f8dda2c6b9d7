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
    // Only what the run needs of each entry: a backup may hold a hundred thousand. The names
    // are kept only for a caller that shows them: the reader cannot be asked while the first
    // worker reads through it.
    const TZipReader& reader = workers.Reader();
    const qint64 count = reader.EntryCount();
    QList<TArchiveWorkers::TTask> tasks;
    tasks.reserve(count);
    std::vector<bool> encrypted(size_t(count), false);
    QStringList names;
    qint64 total = 0;
    for (qint64 i = 0; i < count; ++i) {
        const TZipEntry entry = reader.Entry(i);
        tasks.append({i, entry.Size});
        encrypted[size_t(i)] = entry.IsEncrypted();
        if (callbacks.EntryStarted)
            names.append(entry.Name);
        total = AddSaturated(total, entry.Size);
    }
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const auto& a, const auto& b) { return a.Size > b.Size; });
    const std::optional<QString> key =
        password.isEmpty() ? std::nullopt : std::optional<QString>(password);

    TArchiveTestResult result;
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
                callbacks.EntryStarted(names[index]);
            return;
        }
        if (event.Kind != TArchiveWorkers::TEventKind::Failed)
            return;
        try {
            std::rethrow_exception(event.Error);
        } catch (const EZipError& e) {
            if (e.IsCancelled())
                return;
            qCWarning(lcArchiveTest) << "entry failed the test:" << e.Message();
            bad[size_t(index)] = true;
        }
    };
    listener.Tick = [&] {
        if (!result.Cancelled && cancelRequested()) {
            result.Cancelled = true;
            workers.StopAfter(-1);
        }
        reportProgress();
    };
    workers.Run(
        tasks,
        [&](const TZipReader& own, int position, const TZipReadProgress& progress) {
            const qint64 index = tasks.at(position).ZipIndex;
            own.TestEntry(index, encrypted[size_t(index)] ? key : std::nullopt, progress);
        },
        listener, false);

    // The workers have ended: the reader is free again.
    for (qint64 i = 0; i < count; ++i) {
        if (bad[size_t(i)])
            result.BadEntries << reader.EntryName(i);
    }
    return result;
}
