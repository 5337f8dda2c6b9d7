#pragma once

#include "common/Version.h"
#include "format/FileStructure.h"
#include "format/ZipArchive.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class TAppProfile;

// Result of TBackupFileReader::Open. The numbers are what the restore wizard and the viewer
// turn into their messages.
enum TBackupFileState : uint8_t
{
    bfsOpened = 0,
    bfsFileNotFound = 1,
    bfsInfosUnreadable = 3, // a ZIP archive, but its information or entry tree failed
    bfsNotAnArchive = 4,
    bfsNothingOpened = 5,
};

// Opens a backup file and turns its information text into fields and into the profile the
// backup was made from (with its categories, which find their entries in Structure). Open is
// a template: the product's reader replaces ReadInfos and CreateBackupProfile. A reader can be
// reused; every Open replaces the archive, the structure and the profile.
class TBackupFileReader
{
public:
    QString FileName;
    std::unique_ptr<TBackupFileStructure> Structure;
    uint8_t State = bfsNothingOpened;
    std::unique_ptr<TAppProfile> Profile;
    QString Password;
    QString StoredPassword; // the "Password" value of the information; never log or show it
    QString SourceAppName;
    QString SourceAppID;
    TVersion SourceAppVersion;
    TVersion BackupAppVersion;
    QString BackupAppID;
    uint8_t WindowsVersion = 0;
    QDateTime BackupDate;
    QString UserComment;
    QString ProfileName;
    QString ProfileID;
    QString StoreRoot;
    bool ProfileIsDefault = false;
    bool IsProtected = false;
    // What the reader refused when Open ended in bfsInfosUnreadable: a part of the backup past
    // what its reader takes (a settings file too large, folders nested too deep). Empty when
    // nothing was refused that way.
    std::optional<EKavorenError> Refusal;

    TBackupFileReader();
    virtual ~TBackupFileReader();
    TBackupFileReader(const TBackupFileReader&) = delete;
    TBackupFileReader& operator=(const TBackupFileReader&) = delete;

    // Virtual operations in their fixed order (the constructor stands for the third).
    virtual void CreateBackupProfile() = 0;
    virtual void ReadInfos();
    // Never raises: the outcome is the returned state, also kept in State.
    virtual uint8_t Open(const QString& fileName);

    // Writes Structure's information back as the archive comment (after the caller changed
    // it, e.g. the user comment) and reads the fields again. Only while State is bfsOpened;
    // otherwise nothing happens. The backup file is replaced as a whole, so a crash leaves the
    // old file readable. progress(done, total) counts bytes; false cancels and keeps the file.
    // Raises EZipError when the file cannot be written; the file and the fields are unchanged
    // then, apart from the information the caller edited.
    void SaveInfos(const TZipReadProgress& progress = {});
    // The password the user entered; handed to the archive for later extractions when the
    // archive has encrypted entries.
    void SetPassword(const QString& password);

    // The opened archive (closed while nothing is opened).
    const TZipReader& Zip() const { return m_zip; }

protected:
    // The backup file's last-write time: the date of a backup that records none.
    QDateTime FileDate() const;

private:
    void Release();

    TZipReader m_zip;
};
