#pragma once

#include "common/OptionsSnapshot.h"
#include "engine/BackupFileProcessor.h"
#include "engine/BackupTarget.h"
#include "engine/MailStoreSelection.h"
#include "engine/ParameterFile.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <array>
#include <memory>

class TAppProfile;
class TBackupCreationInfo;
class TBackupFileCreator;
class TBackupTargetApplication;
class TJobReporter;

// Number of mail folder categories; they take the first positions of a profile's categories.
inline constexpr int kMailCategoryCount = 5;

// A backup as the backup wizard prepares it, without the wizard: the profile, what of it is
// chosen, where the file goes; then the checks, the creator's run and, after an automatic run,
// the removal of old backups.
class TBackupJob
{
public:
    TBackupJob(const TOptionsSnapshot& options, TJobReporter& reporter);
    ~TBackupJob();

    TAppProfile* Profile() const { return m_profile; }
    TBackupTargetSettings Target;
    // One flag per category of the profile; the mail folder categories are chosen through
    // their stores instead.
    TBoolArray CategoryFlags;
    std::array<TMailStoreGroupChoice, kMailCategoryCount> MailGroups;

    // Rebuilds the profile's categories and offers its mail stores, nothing chosen yet.
    void SetProfile(TAppProfile* profile);
    // Every category with data, every store, folder and account.
    void ChooseEverything();
    // The profile of the parameter file (10281 when the application has none of that id), its
    // categories and mail selections, folder, file name with the time, comment and password.
    bool ApplyParameterFile(const TParameterFile& file, TBackupTargetApplication& application,
                            const QDateTime& now = TheClock().Now());

    bool IsCategorySelected(int index) const;
    bool AnyCategorySelected() const;
    // The checks before the start: something chosen (10261), then the target's checks, then
    // whether an existing backup of the name can be replaced (10270).
    bool Validate();

    // The creator's operation as the wizard fills it.
    std::unique_ptr<TBackupCreationInfo>
    CreateProcessingInfo(const QDateTime& now = TheClock().Now());
    // Runs creator on this job's info (synchronously) and returns its final status.
    TProcessStatus Run(TBackupFileCreator& creator);
    // Stores this job's choices in a parameter file at path (".kvp" appended when missing).
    // Raises EParameterFileError.
    void SaveParameterFile(TParameterFile& file, const QString& path);
    // After a successful automatic run: old backups of the folder go to the trash.
    QStringList DeleteOldBackups(const QDateTime& now = TheClock().Now()) const;

    QString BackupPath() const { return Target.FilePath(); }
    // The folders the applied parameter file listed that no longer exist; the backup is made
    // without them and ends with warnings.
    const QStringList& GoneFolders() const { return m_goneFolders; }

private:
    void ApplyMailStoreSelection();

    TOptionsSnapshot m_options;
    TJobReporter& m_reporter;
    TAppProfile* m_profile = nullptr;
    std::array<TMailStoreProcessingInfoList, kMailCategoryCount> m_mailInfos;
    QStringList m_goneFolders;
};
