#pragma once

#include "common/RestoreStaging.h"
#include "engine/ArchiveWorkers.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One entry of a restore and the file it becomes. Consecutive items of one group (a category)
// are written together; the next group starts only when all of them are in place.
struct TExtractionItem
{
    qint64 ZipIndex = -1;
    qint64 Size = 0;
    // The file it becomes in the end.
    QString Target;
    // Where it is written first, when not beside Target (an empty root: beside it). Kept in
    // parts because a restore holds one item for every file, and one root serves all files
    // below a folder.
    TRestoreStaging::TStagedPlace WriteAt;
    int Group = 0;
    // The permission bits (0777) the file gets; nullopt: those of the file it replaces, or the
    // user's usual ones for a new file.
    std::optional<uint32_t> Permissions;
    QDateTime Modified; // the time the file gets

    QString WritePath() const { return WriteAt.Root.isEmpty() ? Target : WriteAt.PathOf(Target); }
};

// The permission bits a restored file gets for those its entry recorded (nullopt: none) when
// ownerOnly says that the file holds secrets: the recorded ones, never setuid, setgid or
// sticky, and always readable and writable by the owner, who must be able to use the file;
// owner-only for secrets that have none recorded.
std::optional<uint32_t> RestoredPermissions(const std::optional<uint32_t>& recorded,
                                            bool ownerOnly);

// Called on the thread that runs the extraction.
class IExtractionEvents
{
public:
    virtual ~IExtractionEvents() = default;
    // For every item in the order given, once every item before it was written and it has
    // started; the last call before a failure names the failing item.
    virtual void EntryStarted(int item) = 0;
    // Bytes done so far over all items.
    virtual void BytesDone(qint64 bytes) = 0;
    // Polled between pieces; true stops the extraction (EZipError, IsCancelled).
    virtual bool CancelRequested() { return false; }
};

// Writes the items' entries on the workers' threads. Each entry goes to a temporary file
// beside its write path; finished files are flushed to the medium with one call per file system
// for a whole batch and then renamed to their targets in the order given, so a target is only
// ever replaced by a complete, checked file that survives a crash. On failure the entries
// before the failing one (in the order given) are put in place, nothing of it or after it is
// left behind, and its error is raised.
void ExtractToTargets(TArchiveWorkers& workers, const QList<TExtractionItem>& items,
                      const std::optional<QString>& password, IExtractionEvents& events);
