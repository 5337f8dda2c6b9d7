#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringBuilder>
#include <QStringList>
#include <optional>

#include <memory>

class QLockFile;

// The files of a restore are first written into staging folders beside their targets and put
// in place only once all of them are complete, so that a restore that fails, is cancelled or
// killed leaves the user's data as it was.
//
// Each target lies below an anchor: the deepest folder on its path that exists when the
// restore starts. The anchor gets one hidden staging folder; the target is written there under
// its path relative to the anchor. Commit then moves each item (the first part of that path: a
// file, or a new or replaced folder) into the anchor, the item it replaces first moved aside
// into the staging folder. Finish removes what was moved aside (replaced folders go to the
// trash) once the restore is complete; Rollback, or the destructor without Finish, puts it all
// back. A journal in journalFolder lets the next run undo what a killed run left.
class TRestoreStaging
{
public:
    // journalFolder: where the journal of this run is kept (made when missing); empty: none.
    explicit TRestoreStaging(const QString& journalFolder);
    ~TRestoreStaging();
    TRestoreStaging(const TRestoreStaging&) = delete;
    TRestoreStaging& operator=(const TRestoreStaging&) = delete;

    // A folder the restore replaces as a whole (a mail store restored over the old one): an
    // empty one takes its place even when no file is written into it, and the old one goes to
    // the trash (or, without a trash, stays beside it under a "(replaced ...)" name).
    bool ReplaceFolder(const QString& folder);
    // Where the file that is to become target is written: Root followed by target from Skip
    // on. In these parts a restore keeps one for every file at little cost, as the root is one
    // string for all files below one folder.
    struct TStagedPlace
    {
        QString Root;
        qsizetype Skip = 0;
        QString PathOf(const QString& target) const { return Root % QStringView(target).mid(Skip); }
    };
    // Where the file that is to become target is written (its folders are not made). nullopt
    // when no staging folder can be made beside it (ErrorPath names the folder).
    std::optional<TStagedPlace> StagedPlace(const QString& target);
    // The same as one path; empty where StagedPlace gives none.
    QString StagedPath(const QString& target);
    // The final path of a staged path (the path itself when it is not staged).
    QString TargetOf(const QString& stagedPath) const;

    // The staging folders with the bytes that will be written into each, given staged paths
    // (or the roots of staged places) with sizes; for the free-space check before anything is
    // written.
    QMap<QString, qint64> BytesByStagingFolder(const QList<QPair<QString, qint64>>& staged) const;

    // Moves every item into place. On failure everything moved so far is put back, ErrorPath
    // names the item, and false is returned.
    bool Commit();
    // The restore is complete: what was moved aside goes, the staging folders and the journal
    // too.
    void Finish();
    // Puts back what Commit moved and removes the staging folders and the journal.
    void Rollback();

    QString ErrorPath() const { return m_errorPath; }
    QString ErrorText() const { return m_errorText; }
    // Folders moved aside because no trash took them (none when the trash took all).
    QStringList KeptAside() const { return m_keptAside; }

    // Undoes what runs that ended without Finish or Rollback left behind (their journals in
    // journalFolder), unless such a run is still going on.
    static void RecoverInterrupted(const QString& journalFolder);

private:
    struct TAnchor
    {
        QString Folder;  // ends with "/"
        QString Staging; // ends with "/"
        QString NewRoot; // where new files are staged: Staging + kNew
        QStringList Items;
        QSet<QString> ItemSet;
        QStringList Replaced; // items that are folders to replace as a whole
        QStringList Planned;  // the items Commit moves, once it started
    };
    TAnchor* AnchorFor(const QString& unit, QString& item);
    static void AddItem(TAnchor& anchor, const QString& item);
    bool WriteJournal(const QString& line);
    void Fail(const QString& path, const QString& text);

    QString m_journalFolder;
    QString m_journal;
    std::unique_ptr<QLockFile> m_lock;
    QString m_runId;
    std::vector<std::unique_ptr<TAnchor>> m_anchors;
    QHash<QString, TAnchor*> m_anchorByFolder;
    QStringList m_replacedFolders; // end with "/"
    // Items moved into place so far, as anchor folder + item.
    QList<QPair<TAnchor*, QString>> m_moved;
    bool m_committed = false;
    bool m_done = false;
    QString m_errorPath;
    QString m_errorText;
    QStringList m_keptAside;
};

// The name part shared by every staging folder, so that a stray one can be told at a glance.
inline constexpr char kRestoreStagingPrefix[] = ".kavoren-restore-";
