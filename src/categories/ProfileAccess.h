#pragma once

#include "format/FileInfoIni.h"

#include <QString>
#include <QStringList>
#include <memory>

class TBackupCategory;
class TTBPrefsFile;

// What the Thunderbird categories need from the profile they belong to or restore into.

// The prefs.js of the category's own profile; nullptr for a backup profile or a profile
// without prefs.js.
TTBPrefsFile* ProfilePrefs(const TBackupCategory& category);
// The prefs.js of the profile that the category restores into (its target's profile).
TTBPrefsFile* TargetPrefs(const TBackupCategory& category);
// The profile folder of the category's profile, ending with "/"; empty for a backup profile.
QString ProfileFolder(const TBackupCategory& category);
// Writes the user_pref lines of keys (with their subtrees) from the category's prefs.js, then
// extraLines, as fileName into the run's temporary folder, for a backup; returns its path.
// Raises the category's "files not created" error when it cannot.
QString WritePrefsForBackup(const TBackupCategory& category, const QStringList& keys,
                            const QStringList& extraLines, const QString& fileName);

// folder + name for each of names that exists as a file in folder, in the order of names.
QStringList ExistingFilesNamed(const QString& folder, const QStringList& names);
// The category's archive folder + name for each of names that the backup archive holds, in the
// order of names; empty for a category that is not that of a backup profile.
QStringList ArchiveEntriesNamed(const TBackupCategory& category, const QStringList& names);

// The information text of an archive entry's comment; nullptr when the category is not that of
// a backup profile or the archive has no such entry.
std::unique_ptr<TFileInfoIni> EntryInfos(const TBackupCategory& category, const QString& entryName);

// Base comment text + an empty line + a second information text holding one section, the form
// in which categories add their own keys to an entry comment.
QString AppendCommentSection(const QString& baseComment, const TFileInfoIni& section);

// The SQLite files that travel with a database of that name: its write-ahead log and, where
// asked, its shared-memory index.
QStringList SqliteCompanionNames(const QString& databaseName, bool withSharedMemory);
// After a restore wrote databases over a profile's own files: removes a database's -wal and -shm
// files that the restore did not write itself. SQLite would otherwise replay the target's old
// log into the restored database and corrupt it.
void RemoveStaleSqliteCompanions(const QStringList& restoredFiles);
