#pragma once

#include "common/OptionsSnapshot.h"
#include "common/Version.h"

#include <QDateTime>
#include <QString>
#include <QVector>

class TAppProfile;
class TBackupCategory;
class TBackupFileReader;
class ILockbridge;

using TBackupCategoryArray = QVector<TBackupCategory*>;

// One operation of a processor: the caller fills it and hands it over; the processor owns it
// from then on. Folder paths end with "/".
class TBackupProcessingInfo
{
public:
    virtual ~TBackupProcessingInfo() = default;

    QString Folder;
    QString TempFolder;
    QString FileName;
    // In processing order; null entries are passed over.
    TBackupCategoryArray Categories;
};

struct TBasicInfoComment
{
    QString SourceAppName;
    QString SourceAppID;
    TVersion SourceAppVersion;
    TVersion BackupAppVersion;
    QString BackupAppID;
    uint8_t WindowsVersion = 0;
    QDateTime BackupDate;
    QString UserComment;
};

struct TSourceProfileComment
{
    QString Name;
    QString ID;
    QString StoreRoot;
};

class TBackupCreationInfo : public TBackupProcessingInfo
{
public:
    QString Password; // trimmed; empty for an unprotected backup
    TBasicInfoComment BasicInfo;
    TSourceProfileComment SourceProfile;
    uint8_t CompressionLevel = 9;
    // How a protected backup's entries are encrypted (the user's "EncryptionMethod" option).
    TEncryptionMethod EncryptionMethod = emAes256;
    bool DoCRCCheck = true;
    bool DoCompleteCheck = true;
    bool UseLockbridge = false;
    ILockbridge* Lockbridge = nullptr; // used only with UseLockbridge; may be null
    // Folders an automatic run was told to back up that no longer exist: the backup names
    // them and ends with warnings.
    QStringList GoneFolders;
};

class TBackupFileStructure;

// Folder and FileName name the backup file. The archive is reached through the reader of the
// opened file (its directory, read once, and the password given for it); Structure and
// Password, when set, are used instead.
class TBackupRestoreInfo : public TBackupProcessingInfo
{
public:
    TAppProfile* TargetProfile = nullptr;
    TBackupFileReader* Reader = nullptr;
    TBackupFileStructure* Structure = nullptr;
    QString Password;
};
