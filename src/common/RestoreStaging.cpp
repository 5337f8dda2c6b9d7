/*
 * Builds a restore beside its targets and swaps it in by renames, keeping a tab-separated journal
 * from which a later process can undo a half-done swap. ReplaceFolder and StagedPlace register
 * items through AnchorFor, which journals an anchor and makes its staging folder; the caller
 * writes the files, Commit journals its plan and renames, and Finish or Rollback ends the run. No
 * progress is recorded during the swap: UndoItem tells from what lies in new/, old/ and at the
 * target how far an item got, which serves both Rollback and RecoverInterrupted. Registration and
 * writing have to be over before Commit, which plans just the items it finds staged.
 */
#include "common/RestoreStaging.h"

#include "common/FileFunctions.h"
#include "common/SaturatedSize.h"
#include "common/TextFunctions.h"
#include "platform/DurableFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStorageInfo>
#include <QStringBuilder>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStaging, "kavoren.restore.staging")

namespace {

const QString kNew = QStringLiteral("new/");
const QString kOld = QStringLiteral("old/");
// Has to match the journals but not their lock files, whose names go on with ".lock" after
// ".journal".
const QString kJournalPattern = QStringLiteral("restore-*.journal");

// Whether anything (a link too) is at path.
bool Exists(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// False for a link to a folder, so RemoveAll deletes the link itself and DisposeOfOld does not
// send it to the trash as a folder.
bool IsRealFolder(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The plain system call replaces an existing file without asking, so callers clear the target or
// test for it first. It also never falls back to copying: a move across file systems fails and is
// reported.
bool Rename(const QString& from, const QString& to, QString* error = nullptr)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Removes a file, a link or a folder with everything below it; links are never followed.
void RemoveAll(const QString& path)
{
    if (IsRealFolder(path))
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// Leaves no tab or line break in the result, so a path can't break the journal's fields: "/a b"
// becomes "%2Fa%20b". The result is pure ASCII, which makes the Latin-1 conversions here and in
// Decoded lossless.
QString Encoded(const QString& path)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(path));
}

QString Decoded(const QString& text)
{
    return QUrl::fromPercentEncoding(text.toLatin1());
}

// "/home/u" gives "/home", and "/home" gives "/". A path without a slash gives "/" too, so the
// climbing loop in AnchorFor comes to an end.
QString ParentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// One planned item of an anchor, undone as far as it was done: an item that was moved aside
// comes back, one that was moved in (no longer staged) goes.
void UndoItem(const QString& anchor, const QString& staging, const QString& item)
{
    const QString target = anchor + item;
    const QString staged = staging + kNew + item;
    const QString aside = staging + kOld + item;
    // Nothing staged but something at the target means that the second rename of Commit took
    // place. This holds only for items that were staged when the plan was made; for any other item
    // the user's own file would be taken for the new one and removed.
    const bool movedIn = !Exists(staged) && Exists(target);
    if (movedIn)
        RemoveAll(target);
    if (Exists(aside)) {
        // An occupied target is not overwritten. The old item then stays in old/, where
        // RemoveStagingFolder leaves it.
        if (Exists(target) || !Rename(aside, target))
            qCWarning(lcStaging) << "cannot put back" << target << "- it is kept as" << aside;
    }
}

// What was moved aside goes: a replaced folder to the trash (or beside its successor when
// there is no trash), a replaced file for good.
QStringList DisposeOfOld(const QString& anchor, const QString& staging,
                         const QStringList& replacedFolders)
{
    QStringList keptAside;
    const QString old = staging + kOld;
    // Hidden and System bring in dot files and dangling links as well; an entry missed here would
    // keep old/ from being removed.
    const QStringList items =
        QDir(old).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& item : items) {
        const QString aside = old + item;
        if (!replacedFolders.contains(item) || !IsRealFolder(aside)) {
            RemoveAll(aside);
            continue;
        }
        // Under a name that tells what it was, in the folder it came from: that is where
        // the trash puts it back.
        const QString kept = MakeUniqueFileName(anchor + item + QStringLiteral(" (replaced ") +
                                                DateTimeStamp() + QLatin1Char(')'));
        if (!Rename(aside, kept)) {
            qCWarning(lcStaging) << "cannot move the old" << anchor + item << "out of" << aside;
            continue;
        }
        if (!DeleteToRecycleBin(kept)) {
            keptAside << kept;
            qCWarning(lcStaging) << "no trash for" << anchor + item << "- kept as" << kept;
        }
    }
    return keptAside;
}

// Removes a staging folder unless something in it could not be put back.
void RemoveStagingFolder(const QString& staging)
{
    // What is still in new/ never reached its target and can go. The other two are removed with
    // rmdir, which fails on a folder that isn't empty, so an old item stuck in old/ survives along
    // with its staging folder.
    RemoveAll(staging + kNew);
    QDir().rmdir(staging + kOld);
    QDir().rmdir(staging);
}

} // namespace

TRestoreStaging::TRestoreStaging(const QString& journalFolder)
    : m_journalFolder(journalFolder), m_runId(RandomHexText(12))
{
    if (m_journalFolder.isEmpty())
        return;
    m_journalFolder = IncludeTrailingBackslash(m_journalFolder);
    QDir().mkpath(m_journalFolder);
    m_journal = m_journalFolder + QStringLiteral("restore-") + m_runId + QStringLiteral(".journal");
    // Taken before the first WriteJournal creates the journal, and held as long as this object
    // lives, so that RecoverInterrupted in another process passes over a run still in progress.
    m_lock = std::make_unique<QLockFile>(m_journal + QStringLiteral(".lock"));
    // With 0, age alone doesn't make a lock stale; a restore longer than Qt's default of 30
    // seconds would otherwise look abandoned. The lock of a process that has died can still be
    // taken over.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0))
        qCWarning(lcStaging) << "cannot lock the journal" << m_journal;
}

TRestoreStaging::~TRestoreStaging()
{
    if (!m_done)
        Rollback();
}

void TRestoreStaging::Fail(const QString& path, const QString& text)
{
    m_errorPath = path;
    m_errorText = text;
    qCWarning(lcStaging) << path << text;
}

bool TRestoreStaging::WriteJournal(const QString& line)
{
    // Without a journal folder the restore runs unjournaled, and callers see success.
    if (m_journal.isEmpty())
        return true;
    QFile file(m_journal);
    if (!file.open(QIODevice::Append) || file.write(line.toUtf8() + '\n') < 0)
        return false;
    // Closing empties QFile's buffer into the file; only then can the flush by path bring the line
    // to disk before the step it announces.
    file.close();
    return FlushFileToDisk(m_journal);
}

// Climbs from the parent of unit to the first folder that exists. If only /home/u exists, the unit
// /home/u/mail/in/a gives the folder "/home/u/" and the item "mail". Starting at the parent makes
// an existing unit the item itself, not the anchor.
TRestoreStaging::TAnchor* TRestoreStaging::AnchorFor(const QString& unit, QString& item)
{
    QString folder = ParentOf(unit);
    while (!QFileInfo(folder).isDir() && folder != QLatin1String("/"))
        folder = ParentOf(folder);
    folder = IncludeTrailingBackslash(folder);
    item = unit.mid(folder.size()).section(QLatin1Char('/'), 0, 0);
    if (TAnchor* anchor = m_anchorByFolder.value(folder))
        return anchor;

    auto anchor = std::make_unique<TAnchor>();
    anchor->Folder = folder;
    anchor->Staging = folder + QLatin1String(kRestoreStagingPrefix) + m_runId + QLatin1Char('/');
    anchor->NewRoot = anchor->Staging + kNew;
    // Written before the folder is made, so that a kill right after leaves nothing unknown.
    if (!WriteJournal(QStringLiteral("anchor\t") + Encoded(folder))) {
        Fail(m_journal, QStringLiteral("cannot write the journal"));
        return nullptr;
    }
    // mkdir fails if the name is taken, so an existing folder isn't adopted, and 0700 keeps staged
    // files from other users until they are moved.
    if (::mkdir(QFile::encodeName(anchor->Staging).constData(), 0700) != 0 ||
        ::mkdir(QFile::encodeName(anchor->NewRoot).constData(), 0700) != 0 ||
        ::mkdir(QFile::encodeName(anchor->Staging + kOld).constData(), 0700) != 0) {
        Fail(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    // The map's raw pointers stay valid while m_anchors grows, because the vector holds
    // unique_ptrs and the anchors themselves do not move.
    TAnchor* result = anchor.get();
    m_anchors.push_back(std::move(anchor));
    m_anchorByFolder.insert(folder, result);
    return result;
}

void TRestoreStaging::AddItem(TAnchor& anchor, const QString& item)
{
    if (anchor.ItemSet.contains(item))
        return;
    anchor.ItemSet.insert(item);
    anchor.Items << item;
}

bool TRestoreStaging::ReplaceFolder(const QString& folder)
{
    const QString path = ExcludeTrailingBackslash(QDir::cleanPath(folder));
    if (!QDir::isAbsolutePath(path) || path == QLatin1String("/"))
        return false;
    QString item;
    TAnchor* anchor = AnchorFor(path, item);
    if (!anchor)
        return false;
    AddItem(*anchor, item);
    // Marked only if the folder is the item itself. When its parent is missing too, the item is a
    // higher folder that doesn't exist yet, and there is nothing old to put in the trash.
    if (path == anchor->Folder + item && !anchor->Replaced.contains(item))
        anchor->Replaced << item;
    // The slash at the end keeps "/home/u/mail/" from also matching "/home/u/mail2/a" in
    // StagedPlace.
    m_replacedFolders << path + QLatin1Char('/');
    // The empty successor, even when nothing is written into it.
    return QDir().mkpath(anchor->Staging + kNew + path.mid(anchor->Folder.size()));
}

std::optional<TRestoreStaging::TStagedPlace> TRestoreStaging::StagedPlace(const QString& target)
{
    // A file below a replaced folder is anchored where that folder is, even if its own parent
    // exists; otherwise it would be staged inside the old folder and moved aside with it.
    // ReplaceFolder therefore has to be called before the files below it are staged.
    QString unit = target;
    for (const QString& replaced : std::as_const(m_replacedFolders))
        if (target.startsWith(replaced)) {
            unit = ExcludeTrailingBackslash(replaced);
            break;
        }
    // A file written where a folder is would take the folder with it.
    if (unit == target && IsRealFolder(target)) {
        Fail(target, QString::fromLocal8Bit(std::strerror(EISDIR)));
        return std::nullopt;
    }
    QString item;
    TAnchor* anchor = AnchorFor(unit, item);
    if (!anchor)
        return std::nullopt;
    AddItem(*anchor, item);
    // For the anchor "/home/u/" Skip is 8, so "/home/u/mail/a" is written to NewRoot + "mail/a".
    return TStagedPlace{anchor->NewRoot, anchor->Folder.size()};
}

QString TRestoreStaging::StagedPath(const QString& target)
{
    const std::optional<TStagedPlace> place = StagedPlace(target);
    return place ? place->PathOf(target) : QString();
}

QString TRestoreStaging::TargetOf(const QString& stagedPath) const
{
    for (const auto& anchor : m_anchors) {
        const QString root = anchor->Staging + kNew;
        if (stagedPath.startsWith(root))
            return anchor->Folder + stagedPath.mid(root.size());
    }
    return stagedPath;
}

QMap<QString, qint64>
TRestoreStaging::BytesByStagingFolder(const QList<QPair<QString, qint64>>& staged) const
{
    QMap<QString, qint64> bytes;
    for (const auto& [path, size] : staged)
        for (const auto& anchor : m_anchors)
            if (path.startsWith(anchor->Staging)) {
                // The sum stops at the largest qint64 rather than wrapping round. Paths below none
                // of the staging folders are left out.
                bytes[anchor->Staging] = AddSaturated(bytes.value(anchor->Staging), size);
                break;
            }
    return bytes;
}

bool TRestoreStaging::Commit()
{
    m_errorPath.clear();
    m_errorText.clear();
    // The plan first: a run killed while it moves things is undone from it.
    QStringList plan;
    for (const auto& anchor : m_anchors) {
        // Registered items for which nothing was written are dropped: moving their targets aside
        // would leave a gap, and UndoItem would misread them as moved in.
        QStringList staged;
        for (const QString& item : std::as_const(anchor->Items))
            if (Exists(anchor->Staging + kNew + item))
                staged << item;
        // Set before the first rename, so that Rollback can walk the whole plan; items not reached
        // yet are still staged, and UndoItem leaves their targets alone.
        anchor->Planned = staged;
        for (const QString& item : std::as_const(staged))
            plan << QStringLiteral("item\t") + Encoded(anchor->Folder) + QLatin1Char('\t') +
                        Encoded(item) +
                        (anchor->Replaced.contains(item) ? QStringLiteral("\treplace") : QString());
    }
    if (!plan.isEmpty() && !WriteJournal(plan.join(QLatin1Char('\n')))) {
        Fail(m_journal, QStringLiteral("cannot write the journal"));
        return false;
    }
    for (const auto& anchor : m_anchors) {
        for (const QString& item : std::as_const(anchor->Planned)) {
            const QString target = anchor->Folder + item;
            QString error;
            // Old item out, then new one in. If the second rename fails, the target is already in
            // old/ and Rollback brings it back.
            if ((Exists(target) && !Rename(target, anchor->Staging + kOld + item, &error)) ||
                !Rename(anchor->Staging + kNew + item, target, &error)) {
                Fail(target, error);
                Rollback();
                return false;
            }
        }
        // The renames should be on disk before Finish deletes the old items they replaced.
        if (!FlushFolderToDisk(anchor->Folder)) {
            Fail(anchor->Folder, QString::fromLocal8Bit(std::strerror(EIO)));
            Rollback();
            return false;
        }
    }
    m_committed = true;
    return true;
}

void TRestoreStaging::Finish()
{
    if (m_done)
        return;
    // Turns recovery around: from this line on, a killed run is completed, not undone, since some
    // of the old items may already be gone.
    WriteJournal(QStringLiteral("finished"));
    for (const auto& anchor : m_anchors) {
        m_keptAside << DisposeOfOld(anchor->Folder, anchor->Staging, anchor->Replaced);
        RemoveStagingFolder(anchor->Staging);
    }
    // Removed last, as it is the only record of the anchors from which a later run could finish
    // the cleanup.
    if (!m_journal.isEmpty())
        QFile::remove(m_journal);
    m_done = true;
}

void TRestoreStaging::Rollback()
{
    // Makes a second call harmless, such as the destructor's after Commit has rolled back. Before
    // Commit the plans are empty, and only the staging folders and the journal go.
    if (m_done)
        return;
    for (auto it = m_anchors.rbegin(); it != m_anchors.rend(); ++it) {
        const TAnchor& anchor = **it;
        for (auto item = anchor.Planned.crbegin(); item != anchor.Planned.crend(); ++item)
            UndoItem(anchor.Folder, anchor.Staging, *item);
        RemoveStagingFolder(anchor.Staging);
    }
    if (!m_journal.isEmpty())
        QFile::remove(m_journal);
    m_done = true;
}

void TRestoreStaging::RecoverInterrupted(const QString& journalFolder)
{
    if (journalFolder.isEmpty())
        return;
    const QString folder = IncludeTrailingBackslash(journalFolder);
    for (const QString& name : QDir(folder).entryList({kJournalPattern}, QDir::Files)) {
        const QString journal = folder + name;
        QLockFile lock(journal + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue; // its run is still going on
        // "restore-" and ".journal" are 8 characters each: "restore-0a1b2c.journal" has 22, which
        // leaves the 6 of "0a1b2c". The staging folders are found again by this id.
        const QString runId = name.mid(8, name.size() - 8 - 8);
        QFile file(journal);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList anchors;
        QList<QStringList> items;
        QMap<QString, QStringList> replaced;
        bool finished = false;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QStringList parts = QString::fromUtf8(raw).split(QLatin1Char('\t'));
            // The field counts pass over a line cut short before its fields were complete, and the
            // empty piece after the last line break.
            if (parts.first() == QLatin1String("anchor") && parts.size() == 2)
                anchors << Decoded(parts[1]);
            else if (parts.first() == QLatin1String("item") && parts.size() >= 3) {
                items << QStringList{Decoded(parts[1]), Decoded(parts[2])};
                if (parts.size() == 4)
                    replaced[Decoded(parts[1])] << Decoded(parts[2]);
            } else if (parts.first() == QLatin1String("finished"))
                finished = true;
        }
        file.close();
        const auto stagingOf = [&](const QString& anchor) {
            return anchor + QLatin1String(kRestoreStagingPrefix) + runId + QLatin1Char('/');
        };
        if (!finished)
            for (auto it = items.crbegin(); it != items.crend(); ++it)
                UndoItem((*it)[0], stagingOf((*it)[0]), (*it)[1]);
        for (const QString& anchor : std::as_const(anchors)) {
            const QString staging = stagingOf(anchor);
            // The anchor line is written before its folder is made, so the folder may never have
            // existed.
            if (!IsRealFolder(staging))
                continue;
            if (finished)
                DisposeOfOld(anchor, staging, replaced.value(anchor));
            RemoveStagingFolder(staging);
            qCInfo(lcStaging) << "removed the leftovers of an interrupted restore in" << anchor;
        }
        QFile::remove(journal);
    }
}
