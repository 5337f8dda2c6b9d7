/*
 * Extends the general reader to backups that record no version of the backup program, which it
 * treats as the old format. ReadInfos fills in fixed values for those, and CreateBackupProfile
 * picks the profile class by the same test.
 */
#include "target/KavorenFileReader.h"

#include "target/ThunderbirdApplication.h"

namespace {

const QString kThunderbird = QStringLiteral("Thunderbird");

} // namespace

void TKavorenFileReader::ReadInfos()
{
    TBackupFileReader::ReadInfos();
    if (BackupAppVersion == TVersion()) {
        SourceAppName = kThunderbird;
        SourceAppID = kThunderbird;
        BackupAppID = QStringLiteral("KVB");
        BackupDate = FileDate();
        UserComment.clear();
    }
}

uint8_t TKavorenFileReader::Open(const QString& fileName)
{
    // Reset here because Open can fail before CreateBackupProfile sets it, which would leave the
    // answer for the previous file.
    IsOldFormat = false;
    return TBackupFileReader::Open(fileName);
}

void TKavorenFileReader::CreateBackupProfile()
{
    IsOldFormat = BackupAppVersion == TVersion();
    const TRecordedProfile recorded{SourceAppVersion, ProfileIsDefault, ProfileName, ProfileID};
    if (IsOldFormat) {
        Profile = MakeBackupProfile<TThunderbirdProfileVx>(this, recorded);
        SourceAppID = kThunderbird;
    } else {
        Profile = MakeBackupProfile<TThunderbirdProfile>(this, recorded);
    }
    // The categories find their entries through the structure as they are created.
    Profile->BackupStructure = Structure.get();
    Profile->ResetCategories();
}
