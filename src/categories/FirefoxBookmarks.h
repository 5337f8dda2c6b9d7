#pragma once

#include "categories/BackupCategory.h"

#include <QList>
#include <vector>

// One Firefox profile's bookmark file.
struct TFirefoxBookmark
{
    QString ProfileName;
    QString FilePath;  // on disk; for a backup profile the path recorded in the backup
    QString EntryName; // archive entry of a backup profile; empty otherwise
};

using TSmallIntArray = QList<qint16>;

// The bookmarks of every Firefox profile of the user (places.sqlite, or bookmarks.html where a
// profile has no database), each in a numbered sub-folder of the archive folder. On restore the
// restore map says which backed-up profile goes into which existing one.
class TBCFirefoxBM : public TBackupCategory
{
public:
    QString ProfilesIniPath;
    std::vector<TFirefoxBookmark> Bookmarks;
    TSmallIntArray RestoreMap;

    void InitCategory() override;
    void CollectBackupFiles() override;
    void CollectProfileFiles() override;
    QStringList GetFileList() override;
    QString GetArchiveFileName(const QString& fileName) override;
    QString GetRestoreFileName(const QString& entryName, const QStringList& usedNames) override;
    QString GetEntryComment(const QString& fileName) override;
    bool FinishExtraction() override;

    QStringList GetProfileNames() const;
    // Raises "RestoreOrdner invalide!" when map has not one element per bookmark file.
    void SetRestoreMap(const TSmallIntArray& map);
};

class TTBFirefoxBMVx : public TBCFirefoxBM
{
public:
    void InitCategory() override;
};

// Firefox's data folder of this user, where profiles.ini lies; ends with "/".
QString FirefoxDataFolder();
