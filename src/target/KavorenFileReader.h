#pragma once

#include "target/BackupFileReader.h"

// The reader of this program's backups: a Thunderbird profile is built from them, and files
// of program version 1.x (which record no "BackupAppVersion") get the older category classes
// and the details those files could not record.
class TKavorenFileReader : public TBackupFileReader
{
public:
    bool IsOldFormat = false;

    void CreateBackupProfile() override;
    void ReadInfos() override;
    uint8_t Open(const QString& fileName) override;
};
