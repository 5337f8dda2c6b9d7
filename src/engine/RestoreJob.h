#pragma once

#include "common/OptionsSnapshot.h"
#include "engine/BackupFileProcessor.h"
#include "engine/BackupJob.h"
#include "engine/MailStoreSelection.h"
#include "engine/RestorePlan.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class TAppProfile;
class TBackupFileLoader;
class TJobReporter;
class TKavorenFileReader;

// A restore as the restore wizard prepares it, without the wizard: the target profile, the
// backup file and its password, then the plan of what goes where (see TRestorePlan), the
// checks and the loader's run.
class TRestoreJob
{
public:
    using AskPassword = std::function<std::optional<QString>()>;

    TRestoreJob(const TOptionsSnapshot& options, TJobReporter& reporter);
    ~TRestoreJob();

    // The profile the backup goes into; 10301 when Thunderbird has not started it yet, 10296
    // when Thunderbird has it open. Its categories are rebuilt, so a plan made before is
    // dropped.
    bool SetTargetProfile(TAppProfile* profile);
    // Restore even while Thunderbird has the target open (it would overwrite the restored
    // prefs.js when it ends). Off unless the user asked for it explicitly.
    bool AllowTargetInUse = false;
    // False, with 10296, while Thunderbird has the target profile open; asked again before the
    // restore starts, so that a window can offer to try again once it is closed.
    bool TargetProfileFree();
    TAppProfile* TargetProfile() const { return m_target; }
    // Opens the backup (10300, 10303, 10304, 10315) and, when it is protected, asks for the
    // password until it fits or ask gives up; then makes a new plan: the backup's stores with
    // the target's stores as their targets, nothing chosen. The target profile must be set
    // first.
    bool OpenBackup(const QString& path, const AskPassword& ask);
    TKavorenFileReader* Reader() const { return m_reader.get(); }
    // The profile recorded in the backup.
    TAppProfile* BackupProfile() const;

    // What is restored where; there is a plan once OpenBackup has succeeded.
    bool HasPlan() const { return m_plan != nullptr; }
    TRestorePlan& Plan() { return *m_plan; }
    const TRestorePlan& Plan() const { return *m_plan; }

    // The plan's checks (24470 to 24473, then 10262) and that the target is not open; true
    // when the restore may start.
    bool Validate();
    // Whether the user wants existing data overwritten (10305, unless the options skip it).
    bool ConfirmStart();
    // Runs loader on this job (synchronously) and returns its final status. A signature
    // folder that cannot be made (2006) stops the restore before anything is written:
    // psPreparationFailed.
    TProcessStatus Run(TBackupFileLoader& loader);

private:
    void PrepareCategoriesForRestore();
    void ApplyMailStoreSelection();
    void ForgetProcessingInfos();

    TOptionsSnapshot m_options;
    TJobReporter& m_reporter;
    QString m_fallbackRestoreFolder;
    TAppProfile* m_target = nullptr;
    std::unique_ptr<TKavorenFileReader> m_reader;
    std::unique_ptr<TRestorePlan> m_plan;
    std::array<TMailStoreProcessingInfoList, kMailCategoryCount> m_mailInfos;
};
