#pragma once

#include "common/OptionsSnapshot.h"
#include "engine/BackupFileProcessor.h"
#include "engine/BackupJob.h"
#include "engine/MailStoreSelection.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class TAppProfile;
class TBackupFileLoader;
class TJobReporter;
class TKavorenFileReader;

// Position of the categories the restore treats specially.
inline constexpr int kSignatureCategory = 10;
inline constexpr int kFirefoxBookmarksCategory = 20;

// Which backed-up Firefox profile goes into which existing one: with one profile on each side
// the one into the other; otherwise by equal names, and a profile without a namesake is left
// out (-1).
QList<qint16> MapFirefoxProfiles(const QStringList& backupNames, const QStringList& targetNames);

// A restore as the restore wizard prepares it, without the wizard: the backup file and its
// password, the target profile, the stores with their modes and targets, the other
// categories; then the checks and the loader's run.
class TRestoreJob
{
public:
    using AskPassword = std::function<std::optional<QString>()>;

    TRestoreJob(const TOptionsSnapshot& options, TJobReporter& reporter);
    ~TRestoreJob();

    // The profile the backup goes into; 10301 when Thunderbird has not started it yet.
    bool SetTargetProfile(TAppProfile* profile);
    TAppProfile* TargetProfile() const { return m_target; }
    // Opens the backup (10300, 10303, 10304, 10315) and, when it is protected, asks for the
    // password until it fits or ask gives up; offers the backup's stores with the target's
    // stores as their targets. The target profile must be set first.
    bool OpenBackup(const QString& path, const AskPassword& ask);
    TKavorenFileReader* Reader() const { return m_reader.get(); }
    // The profile recorded in the backup.
    TAppProfile* BackupProfile() const;

    // One flag per category of the backup; the mail folder categories are chosen through
    // their stores and modes instead.
    TBoolArray CategoryFlags;
    std::array<TMailStoreGroupChoice, kMailCategoryCount> MailGroups;
    QString SignatureFolder;
    QList<qint16> FirefoxMap;

    bool IsCategorySelected(int index) const;
    bool AnyCategorySelected() const;
    // The targets of the stores (24470 to 24473), then something chosen (10262).
    bool Validate();
    // Runs loader on this job (synchronously) and returns its final status.
    TProcessStatus Run(TBackupFileLoader& loader);

private:
    void PrepareCategoriesForRestore();
    void ApplyMailStoreSelection();

    TOptionsSnapshot m_options;
    TJobReporter& m_reporter;
    QString m_fallbackRestoreFolder;
    TAppProfile* m_target = nullptr;
    std::unique_ptr<TKavorenFileReader> m_reader;
    std::array<TMailStoreProcessingInfoList, kMailCategoryCount> m_mailInfos;
};
