/*
 * Helpers through which a category reaches its profile's preferences and folder, finds files or
 * archive entries by name and deals with the side files of SQLite databases. Lookups answer with
 * null or an empty result when the category has no matching profile or backup structure, so
 * callers test the result and not the kind of category. WritePrefsForBackup differs: it throws
 * when no file results.
 */
#include "categories/ProfileAccess.h"

#include "categories/BackupCategory.h"
#include "common/FileFunctions.h"
#include "common/StringIds.h"
#include "format/FileInfoIni.h"
#include "format/FileStructure.h"
#include "prefs/PrefsFile.h"
#include "target/ThunderbirdApplication.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

const QStringList kDatabaseSuffixes = {QStringLiteral(".sqlite"), QStringLiteral(".db")};
// SqliteCompanionNames picks these by index, so the order matters.
const QStringList kCompanionSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm")};

TTBPrefsFile* PrefsOf(TAppProfile* profile)
{
    // The cast gives null for a null profile as well as for one of another application.
    auto* thunderbird = dynamic_cast<TThunderbirdProfile*>(profile);
    return thunderbird ? thunderbird->PrefsFile() : nullptr;
}

} // namespace

TTBPrefsFile* ProfilePrefs(const TBackupCategory& category)
{
    return category.FromBackup ? nullptr : PrefsOf(category.Profile);
}

TTBPrefsFile* TargetPrefs(const TBackupCategory& category)
{
    return category.TargetCategory ? PrefsOf(category.TargetCategory->Profile) : nullptr;
}

QString ProfileFolder(const TBackupCategory& category)
{
    return category.Profile && !category.FromBackup ? category.Profile->ProfilePath : QString();
}

QString WritePrefsForBackup(const TBackupCategory& category, const QStringList& keys,
                            const QStringList& extraLines, const QString& fileName)
{
    const QString path = ProgramTempFolder() + fileName;
    const TTBPrefsFile* prefs = ProfilePrefs(category);
    // The file is also looked for on disk, so a reported success that left no file still ends in
    // the exception.
    if (!prefs || !prefs->SaveKeysToFile(keys, path, extraLines) || !QFileInfo(path).isFile())
        throw EBackupCategoryError(sidCategoryFilesNotCreated, {category.CategoryName, path});
    return path;
}

QStringList ExistingFilesNamed(const QString& folder, const QStringList& names)
{
    // Folder and name are joined without a separator, so the folder has to end with one. The
    // result keeps the order of names.
    QStringList files;
    for (const QString& name : names)
        if (FileExistsQuiet(folder + name))
            files.append(folder + name);
    return files;
}

QStringList ArchiveEntriesNamed(const TBackupCategory& category, const QStringList& names)
{
    QStringList entries;
    const TBackupFileStructure* structure = category.BackupStructure();
    if (!structure)
        return entries;
    for (const QString& name : names)
        if (structure->FileExists(category.ArchiveFolder + name))
            entries.append(category.ArchiveFolder + name);
    return entries;
}

std::unique_ptr<TFileInfoIni> EntryInfos(const TBackupCategory& category, const QString& entryName)
{
    const TBackupFileStructure* structure = category.BackupStructure();
    const TContentFile* entry = structure ? structure->FindEntry(entryName) : nullptr;
    return entry ? entry->Infos() : nullptr;
}

QString AppendCommentSection(const QString& baseComment, const TFileInfoIni& section)
{
    return baseComment + QStringLiteral("\r\n") + section.SaveToText();
}

QStringList SqliteCompanionNames(const QString& databaseName, bool withSharedMemory)
{
    // The "-wal" file can hold committed changes not yet in the database, so it is always named;
    // SQLite can rebuild "-shm" from it, which makes that one optional.
    QStringList names{databaseName + kCompanionSuffixes[0]};
    if (withSharedMemory)
        names.append(databaseName + kCompanionSuffixes[1]);
    return names;
}

void RemoveStaleSqliteCompanions(const QStringList& restoredFiles)
{
    // Absolute paths on both sides let a companion be recognised however the restored paths were
    // written.
    QSet<QString> restored;
    for (const QString& file : restoredFiles)
        restored.insert(QFileInfo(file).absoluteFilePath());
    for (const QString& file : restoredFiles) {
        const bool isDatabase = std::any_of(
            kDatabaseSuffixes.begin(), kDatabaseSuffixes.end(),
            [&](const QString& suffix) { return file.endsWith(suffix, Qt::CaseInsensitive); });
        if (!isDatabase)
            continue;
        for (const QString& suffix : kCompanionSuffixes) {
            const QString companion = QFileInfo(file + suffix).absoluteFilePath();
            // A leftover "-wal" belongs to the replaced database, and SQLite might apply it to the
            // restored one. If only permissions.sqlite was restored, its "-wal" and "-shm" are
            // both removed; if the "-wal" came along, just the "-shm" goes.
            if (!restored.contains(companion) && QFileInfo(companion).isFile())
                QFile::remove(companion);
        }
    }
}
