/*
 * Carries a restore from the choice of the target profile to the loader's run. The calls build on
 * each other: SetTargetProfile comes first, OpenBackup then reads the backup and makes the plan,
 * the caller fills in the plan, and Validate and Run work from it. Setting another target or
 * opening another backup drops the plan, and only a successful OpenBackup makes a new one. The job
 * owns the reader, the plan and the lists of mail stores, while the backup's categories and the
 * loader's info merely point at them, so the job must outlive their use.
 */
#include "engine/RestoreJob.h"

#include "categories/FirefoxBookmarks.h"
#include "categories/MailFolders.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/SystemFunctions.h"
#include "common/TextFunctions.h"
#include "engine/BackupFileLoader.h"
#include "engine/BackupFileOpening.h"
#include "engine/JobReporter.h"
#include "engine/PasswordCheck.h"
#include "format/ZipArchive.h"
#include "target/BackupTargetApplication.h"
#include "target/KavorenFileReader.h"

#include <QFileInfo>

TRestoreJob::TRestoreJob(const TOptionsSnapshot& options, TJobReporter& reporter)
    : m_options(options), m_reporter(reporter), m_fallbackRestoreFolder(options.Options.TempFolder)
{
}

TRestoreJob::~TRestoreJob()
{
    // Members are destroyed in reverse order, m_mailInfos before m_reader, so the pointers to the
    // lists are cleared while both still exist.
    ForgetProcessingInfos();
}

void TRestoreJob::ForgetProcessingInfos()
{
    // The categories keep a pointer to the lists owned here.
    if (TAppProfile* profile = BackupProfile())
        for (int i = 0; i < kMailCategoryCount && i < profile->CategoryCount; ++i)
            if (auto* mail = dynamic_cast<TTBMailFolders*>(profile->GetCategory(i)))
                mail->ProcessingInfos = nullptr;
}

TAppProfile* TRestoreJob::BackupProfile() const
{
    return m_reader ? m_reader->Profile.get() : nullptr;
}

bool TRestoreJob::SetTargetProfile(TAppProfile* profile)
{
    // Dropped before the categories are rebuilt, since the plan refers to the target's stores.
    m_plan.reset();
    // Set even when the checks below fail, so that TargetProfileFree can be asked again for the
    // same profile.
    m_target = profile;
    profile->ResetCategories();
    if (!profile->IsInstalled) {
        m_reporter.Error(sidMsgTargetProfileNotStarted,
                         {profile->Application ? profile->Application->AppName : QString()});
        return false;
    }
    return TargetProfileFree();
}

bool TRestoreJob::TargetProfileFree()
{
    if (AllowTargetInUse || !IsProfileLocked(m_target->ProfilePath))
        return true;
    const QString name = m_target->Application ? m_target->Application->AppName : QString();
    m_reporter.Error(sidMsgTargetProfileInUse, {name, name});
    return false;
}

bool TRestoreJob::OpenBackup(const QString& path, const AskPassword& ask)
{
    // The plan points at the stores of the backup read before.
    m_plan.reset();
    // Has to come before the reader is replaced, because the old profile is reached through it.
    ForgetProcessingInfos();
    m_reader = OpenBackupReader(path, m_reporter);
    if (!m_reader)
        return false;
    // A target without an application skips this comparison. After a refusal here or at the
    // password the reader stays open, but there is no plan, so Validate and Run refuse as well.
    const TBackupTargetApplication* application = m_target->Application;
    if (application && m_reader->SourceAppID != application->AppID) {
        m_reporter.Error(sidMsgBackupOfOtherApp,
                         {m_reader->SourceAppName, application->AppName, application->AppName});
        return false;
    }
    // A reader that already holds a password is not asked about again.
    if (m_reader->IsProtected && m_reader->Password.isEmpty()) {
        TZipPasswordCheck check(ask);
        if (!check.CheckBackupPassword(*m_reader))
            return false;
        m_reader->SetPassword(check.EnteredPassword);
    }

    m_plan = std::make_unique<TRestorePlan>(*BackupProfile(), *m_target, m_reporter);
    return true;
}

bool TRestoreJob::Validate()
{
    // The target's lock is looked at last, so its message appears only when the plan itself is in
    // order.
    return m_plan && m_plan->Validate() && TargetProfileFree();
}

bool TRestoreJob::ConfirmStart()
{
    return !m_options.ShowOverrideExistingMsg || m_reporter.Confirm(sidMsgConfirmRestore);
}

void TRestoreJob::PrepareCategoriesForRestore()
{
    TAppProfile* backup = BackupProfile();
    for (int i = 0; i < backup->CategoryCount; ++i) {
        if (!m_plan->IsCategorySelected(i))
            continue;
        TBackupCategory* category = backup->GetCategory(i);
        category->SetRestoreTempPath(m_options.Options.TempFolder);
        // Source and target are paired by index, so both profiles must number their categories
        // alike.
        category->SetTargetCategory(m_target->GetCategory(i));
        // A path that is already set is kept; only a category without one gets the temporary
        // folder from the options.
        if (category->RestorePath.isEmpty())
            category->SetRestorePath(m_fallbackRestoreFolder);
    }
}

void TRestoreJob::ApplyMailStoreSelection()
{
    TAppProfile* backup = BackupProfile();
    for (int i = 0; i < kMailCategoryCount && i < backup->CategoryCount; ++i) {
        // A mail category that is not selected gets an empty list instead of a null pointer, which
        // also replaces what an earlier run left in it.
        m_mailInfos[i] = m_plan->IsCategorySelected(i) ? m_plan->MailGroups[i].ProcessingInfos()
                                                       : TMailStoreProcessingInfoList();
        if (auto* mail = dynamic_cast<TTBMailFolders*>(backup->GetCategory(i)))
            mail->ProcessingInfos = &m_mailInfos[i];
    }
    // Runs after PrepareCategoriesForRestore, so the folder chosen in the plan overrides the path
    // set there; an empty choice leaves that path alone.
    if (m_plan->IsCategorySelected(kSignatureCategory) && !m_plan->SignatureFolder.isEmpty())
        backup->GetCategory(kSignatureCategory)
            ->SetRestorePath(IncludeTrailingBackslash(m_plan->SignatureFolder));
    if (m_plan->IsCategorySelected(kFirefoxBookmarksCategory))
        if (auto* firefox =
                dynamic_cast<TBCFirefoxBM*>(backup->GetCategory(kFirefoxBookmarksCategory)))
            firefox->SetRestoreMap(m_plan->FirefoxMap);
}

TProcessStatus TRestoreJob::Run(TBackupFileLoader& loader)
{
    // Validate is not repeated here; apart from the plan's existence, only the signature folder is
    // checked.
    if (!m_plan || !m_plan->CheckSignatureFolder())
        return psPreparationFailed;
    auto info = std::make_unique<TBackupRestoreInfo>();
    const QFileInfo file(m_reader->FileName);
    info->Folder = IncludeTrailingBackslash(file.absolutePath());
    info->FileName = file.fileName();
    info->TempFolder = m_options.Options.TempFolder;
    info->TargetProfile = m_target;
    info->Reader = m_reader.get();
    loader.SetReporter(&m_reporter);
    // Covers the preparation only: an exception that leaves Execute passes on to the caller.
    try {
        PrepareCategoriesForRestore();
        ApplyMailStoreSelection();
    } catch (...) {
        m_reporter.Error(sidMsgRestoreFailed, {m_reporter.ErrorType(std::current_exception())});
        return psPreparationFailed;
    }
    // Categories are handed over in ascending order of their index.
    for (int i = 0; i < BackupProfile()->CategoryCount; ++i)
        if (m_plan->IsCategorySelected(i))
            info->Categories.append(BackupProfile()->GetCategory(i));
    // The info is moved into the loader and must not be used here afterwards.
    loader.SetProcessingInfo(std::move(info));
    loader.Execute();
    return loader.GetStatus();
}
