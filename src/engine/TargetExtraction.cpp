#include "engine/TargetExtraction.h"

#include "platform/FileModes.h"
#include "platform/StagedFile.h"

#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <memory>
#include <vector>

namespace {

// A batch is flushed and renamed once this much of it is finished: large enough that the
// flush is rare, small enough that a crash leaves few temporary files behind and that the
// flush overlaps the writing of the next batch instead of all coming at the end.
constexpr int kBatchFiles = 1000;
constexpr qint64 kBatchBytes = 32LL * 1024 * 1024;
constexpr int kWindowBatches = 4;

// The run of items of one group.
class TGroupExtraction
{
public:
    TGroupExtraction(TArchiveWorkers& workers, const QList<TExtractionItem>& items, int begin,
                     int end, const std::optional<QString>& password, IExtractionEvents& events)
        : m_workers(workers), m_items(items), m_begin(begin), m_count(end - begin),
          m_password(password), m_events(events), m_staged(size_t(m_count)),
          m_started(m_count, false), m_finished(m_count, false), m_failedAt(m_count)
    {
        m_tasks.reserve(m_count);
        for (int i = begin; i < end; ++i)
            m_tasks.append({items[i].ZipIndex, items[i].Size});
    }

    void Run()
    {
        TArchiveWorkers::TListener listener;
        listener.Event = [this](const TArchiveWorkers::TEvent& event) { Take(event); };
        listener.Tick = [this] { Advance(false); };
        // Files finished but not yet committed hold their paths and temporary files: a few
        // batches of them are enough to keep the workers busy while a batch is committed.
        listener.Window = kWindowBatches * kBatchFiles;
        m_workers.Run(
            m_tasks,
            [this](const TZipEntryReader& reader, int position, const TZipReadProgress& progress) {
                // Made only now and let go once committed: its paths are all that a
                // restore of many small files would otherwise hold for every one of them.
                const TExtractionItem& item = m_items[m_begin + position];
                auto& staged = m_staged[size_t(position)];
                staged = std::make_unique<TStagedFile>(item.WritePath(), item.Target);
                if (item.Permissions)
                    staged->SetPermissions(*item.Permissions);
                reader.ExtractToStagedFile(item.ZipIndex, *staged, item.Modified, m_password,
                                           progress);
            },
            listener, true);
        // Every item before a failure has finished by now.
        Advance(true);
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    void Take(const TArchiveWorkers::TEvent& event)
    {
        switch (event.Kind) {
        case TArchiveWorkers::TEventKind::Started:
            m_started[event.Position] = true;
            break;
        case TArchiveWorkers::TEventKind::Finished:
            m_finished[event.Position] = true;
            break;
        case TArchiveWorkers::TEventKind::Failed:
            // Items after the first failure were stopped because of it; their errors say so.
            if (event.Position < m_failedAt) {
                m_failedAt = event.Position;
                m_error = event.Error;
            }
            break;
        }
    }

    void Advance(bool last)
    {
        if (!last && m_events.CancelRequested())
            m_workers.StopAfter(-1);
        while (m_reported < m_count && m_reported <= m_failedAt && m_started[m_reported] &&
               (m_reported == 0 || m_finished[m_reported - 1]))
            m_events.EntryStarted(m_begin + m_reported++);
        m_events.BytesDone(m_workers.BytesDone());

        int ready = m_committed;
        qint64 bytes = 0;
        while (ready < m_failedAt && m_finished[ready])
            bytes += m_tasks[ready++].Size;
        if (last || ready - m_committed >= kBatchFiles || bytes >= kBatchBytes)
            Commit(ready);
    }

    // Flushes the finished items up to end and gives them their names, in order.
    void Commit(int end)
    {
        if (end <= m_committed)
            return;
        QSet<QString> seen;
        QStringList folders;
        for (int i = m_committed; i < end; ++i) {
            const QString folder = QFileInfo(m_staged[size_t(i)]->TemporaryPath()).absolutePath();
            if (!seen.contains(folder)) {
                seen.insert(folder);
                folders << folder;
            }
        }
        if (!FlushFileSystemsToDisk(folders))
            throw EZipError(m_items[m_begin + m_committed].WritePath(), ZIP_ER_WRITE, EIO);
        for (; m_committed < end; ++m_committed) {
            TStagedFile& staged = *m_staged[size_t(m_committed)];
            if (!staged.Commit())
                throw EZipError(staged.Target() + QStringLiteral(": ") + staged.ErrorText(),
                                ZIP_ER_WRITE, staged.ErrorCode());
            m_staged[size_t(m_committed)].reset();
        }
        m_workers.Release(m_committed);
    }

    TArchiveWorkers& m_workers;
    const QList<TExtractionItem>& m_items;
    const int m_begin;
    const int m_count;
    const std::optional<QString>& m_password;
    IExtractionEvents& m_events;
    QList<TArchiveWorkers::TTask> m_tasks;
    // One slot per item, written only by the worker that has the item until it finished;
    // emptied again once the item is committed.
    std::vector<std::unique_ptr<TStagedFile>> m_staged;
    QList<bool> m_started;
    QList<bool> m_finished;
    int m_failedAt;
    std::exception_ptr m_error;
    int m_reported = 0;
    int m_committed = 0;
};

} // namespace

std::optional<uint32_t> RestoredPermissions(const std::optional<uint32_t>& recorded,
                                            bool ownerOnly)
{
    if (recorded)
        return (*recorded & 0777) | kOwnerOnlyPermissions;
    if (ownerOnly)
        return kOwnerOnlyPermissions;
    return std::nullopt;
}

void ExtractToTargets(TArchiveWorkers& workers, const QList<TExtractionItem>& items,
                      const std::optional<QString>& password, IExtractionEvents& events)
{
    for (int begin = 0; begin < items.size();) {
        int end = begin + 1;
        while (end < items.size() && items[end].Group == items[begin].Group)
            ++end;
        TGroupExtraction(workers, items, begin, end, password, events).Run();
        // A stop that came when no entry was being read ends the run as well.
        if (events.CancelRequested())
            throw EZipError::FromCode(ZIP_ER_CANCELLED, items[begin].WritePath());
        begin = end;
    }
}
