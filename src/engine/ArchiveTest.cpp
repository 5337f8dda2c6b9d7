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
    const QList<TZipEntry> entries = workers.Reader().Entries();
    QList<TArchiveWorkers::TTask> tasks;
    tasks.reserve(entries.size());
    qint64 total = 0;
    for (const TZipEntry& entry : entries) {
        tasks.append({entry.Index, entry.Size});
        total = AddSaturated(total, entry.Size);
    }
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const auto& a, const auto& b) { return a.Size > b.Size; });
    const std::optional<QString> key =
        password.isEmpty() ? std::nullopt : std::optional<QString>(password);

    TArchiveTestResult result;
    QList<bool> bad(entries.size(), false);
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
                callbacks.EntryStarted(entries[index].Name);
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
            bad[index] = true;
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
        [&](const TZipReader& reader, int position, const TZipReadProgress& progress) {
            const qint64 index = tasks.at(position).ZipIndex;
            reader.TestEntry(index, entries[index].IsEncrypted() ? key : std::nullopt, progress);
        },
        listener, false);

    for (const TZipEntry& entry : entries) {
        if (bad[entry.Index])
            result.BadEntries << entry.Name;
    }
    return result;
}
