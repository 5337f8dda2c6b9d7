/*
 * Turns the choices held in a job into the input of a backup run or into a parameter file.
 * SetProfile or a successful ApplyParameterFile has to come first, because CreateProcessingInfo,
 * Run and SaveParameterFile use the profile without a null check. From there IsCategorySelected is
 * the one test of what is chosen: validation, the run and the saved file all go through it. The
 * mail choices travel separately, as lists owned by the job to which the profile's categories hold
 * pointers, so the profile must outlive the job and the job must outlive any processing of those
 * categories.
 */
#include "engine/BackupJob.h"

#include "categories/MailFolders.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/SystemFunctions.h"
#include "common/TextFunctions.h"
#include "engine/BackupFileCreator.h"
#include "engine/BackupRetention.h"
#include "engine/JobReporter.h"
#include "target/BackupTargetApplication.h"

#include <QFileInfo>

TBackupJob::TBackupJob(const TOptionsSnapshot& options, TJobReporter& reporter)
    : m_options(options), m_reporter(reporter)
{
    Target.Folder = options.Options.DefaultBackupFolder;
    Target.AskBeforeReplacing = options.ShowOverrideBackupMsg;
    Target.Encrypt = false;
}

TBackupJob::~TBackupJob()
{
    // The categories keep a pointer to the lists owned here.
    if (m_profile)
        for (int i = 0; i < kMailCategoryCount && i < m_profile->CategoryCount; ++i)
            if (auto* mail = dynamic_cast<TTBMailFolders*>(m_profile->GetCategory(i)))
                mail->ProcessingInfos = nullptr;
}

// Also discards all earlier choices: the flags start again as false and each mail group is
// refilled. ResetCategories has to run first, since the category count and the category pointers
// read below are those of the rebuilt profile.
void TBackupJob::SetProfile(TAppProfile* profile)
{
    m_profile = profile;
    profile->ResetCategories();
    CategoryFlags = TBoolArray(profile->CategoryCount, false);
    for (int i = 0; i < kMailCategoryCount; ++i) {
        // Cleared even for positions the profile does not have, so that no stores of a previously
        // set profile stay behind in the group.
        MailGroups[i].Clear();
        if (i >= profile->CategoryCount)
            continue;
        if (auto* mail = dynamic_cast<TTBMailFolders*>(profile->GetCategory(i)))
            MailGroups[i].AddStores(mail->Stores);
    }
}

// Flags are set for categories without data and for the mail positions too; that does no harm,
// because IsCategorySelected tests HasData for the former and ignores the flag for the latter.
void TBackupJob::ChooseEverything()
{
    for (int i = 0; i < CategoryFlags.size(); ++i)
        CategoryFlags[i] = true;
    for (auto& group : MailGroups)
        group.CheckAll(true);
}

// An unknown profile id returns before anything is changed, so the job keeps its former profile
// and target. The replace question in Target keeps its value from the options in either case.
bool TBackupJob::ApplyParameterFile(const TParameterFile& file,
                                    TBackupTargetApplication& application, const QDateTime& now)
{
    TAppProfile* found = application.ProfileByID(file.BackupInfo.ProfileID);
    if (!found) {
        m_reporter.Refusal(sidMsgParameterProfileNotFound, {file.BackupInfo.ProfileID});
        return false;
    }
    SetProfile(found);

    m_goneFolders.clear();
    for (int i = 0; i < kMailCategoryCount && i < found->CategoryCount; ++i) {
        MailGroups[i].CheckAll(false);
        // Matched by category id, not by position. A mail category the file does not mention stays
        // unchecked.
        const int index = file.IndexOfSelection(found->GetCategory(i)->CategoryID);
        if (index < 0)
            continue;
        const TFileSelection& selection = file.FileSelections[index];
        // ApplySelection returns the lines it could not match; MissingFolders then picks from
        // these the ones to report as gone.
        const QStringList unmatched = MailGroups[i].ApplySelection(selection.Lines);
        // The key is the category position recorded in the file, which SaveParameterFile uses for
        // both the selection and its whole stores; it need not equal i.
        MailGroups[i].CheckWholeStores(file.WholeStores.value(selection.CategoryIndex));
        m_goneFolders.append(MailGroups[i].MissingFolders(unmatched));
    }
    // Stops at the shorter list. With 12 categories and 10 stored flags, the last two keep the
    // false that SetProfile gave them.
    for (int i = 0; i < CategoryFlags.size() && i < file.CategoryFlags.size(); ++i)
        CategoryFlags[i] = file.CategoryFlags[i];

    Target.Folder = file.BackupInfo.BackupFolder;
    // A stored name "Mail" applied on 2011-05-03 at 14:05:09 becomes "Mail 2011-05-03_14-05-09",
    // with " (2)" added if that backup exists. Target.Folder must already be set, as the search
    // for a free name looks there.
    Target.FileName =
        FreeBackupFileName(Target.Folder, AutomaticBackupFileName(file.BackupInfo.BackupFileName, now));
    Target.Comment = file.BackupInfo.Comment;
    Target.Encrypt = file.BackupInfo.Encrypt;
    Target.Password = file.BackupInfo.Encrypt ? file.BackupInfo.Password : QString();
    // Nobody types a confirmation here; the copy lets the comparison in ValidateBackupTarget
    // succeed.
    Target.Confirmation = Target.Password;
    return true;
}

// Positions 0 to 4 are decided by the checked items of their mail group, so index 4 asks
// MailGroups[4] while index 5 asks CategoryFlags[5]. Without a profile, or with an index out of
// range, the answer is false.
bool TBackupJob::IsCategorySelected(int index) const
{
    if (!m_profile || index < 0 || index >= m_profile->CategoryCount)
        return false;
    if (index < kMailCategoryCount)
        return MailGroups[index].CheckCount() > 0;
    const TBackupCategory* category = m_profile->GetCategory(index);
    return index < CategoryFlags.size() && CategoryFlags[index] && category && category->HasData();
}

bool TBackupJob::AnyCategorySelected() const
{
    for (int i = 0; m_profile && i < m_profile->CategoryCount; ++i)
        if (IsCategorySelected(i))
            return true;
    return false;
}

// Stops at the first group of checks that fails. ValidateBackupTarget also normalizes
// Target.Folder and creates it when missing, so the path test after it works on the final folder.
bool TBackupJob::Validate()
{
    if (!AnyCategorySelected()) {
        m_reporter.Hint(sidMsgNothingChosenToBackUp);
        return false;
    }
    if (!ValidateBackupTarget(Target, m_reporter))
        return false;
    // The creator replaces an older backup of the name only once the new one is complete; it
    // can do that only where the folder lets it remove the old file.
    if (QFileInfo::exists(BackupPath()) && !QFileInfo(Target.Folder).isWritable()) {
        m_reporter.Error(sidMsgBackupFileNotDeletable, {BackupPath()});
        return false;
    }
    return true;
}

// The categories receive the address of a member of this job, not a copy; calling this again
// refreshes the lists they already point to. An unselected category gets an empty list rather than
// a null pointer.
void TBackupJob::ApplyMailStoreSelection()
{
    for (int i = 0; i < kMailCategoryCount && i < m_profile->CategoryCount; ++i) {
        m_mailInfos[i] = IsCategorySelected(i) ? MailGroups[i].ProcessingInfos()
                                               : TMailStoreProcessingInfoList();
        if (auto* mail = dynamic_cast<TTBMailFolders*>(m_profile->GetCategory(i)))
            mail->ProcessingInfos = &m_mailInfos[i];
    }
}

// Besides building the info, this changes the profile's mail categories through
// ApplyMailStoreSelection.
std::unique_ptr<TBackupCreationInfo> TBackupJob::CreateProcessingInfo(const QDateTime& now)
{
    auto info = std::make_unique<TBackupCreationInfo>();
    info->Folder = IncludeTrailingBackslash(Target.Folder);
    info->FileName = Target.FileName + TBackupTargetSettings::kBackupExtension;
    info->TempFolder = m_options.Options.TempFolder;
    const TBackupTargetApplication* application = m_profile->Application;
    // A profile without an application leaves the source application fields as the info was
    // constructed.
    if (application) {
        info->BasicInfo.SourceAppName = application->AppName;
        info->BasicInfo.SourceAppID = application->AppID;
        info->BasicInfo.SourceAppVersion = application->Version;
    }
    info->BasicInfo.BackupAppVersion = TParameterFileOrigin::Current().ProgramVersion;
    info->BasicInfo.BackupAppID = TParameterFileOrigin::Current().BackupAppID;
    info->BasicInfo.WindowsVersion = GetWindowsVersionCode();
    info->BasicInfo.BackupDate = now;
    info->BasicInfo.UserComment = Target.Comment.trimmed();
    info->SourceProfile.Name = m_profile->ProfileName;
    info->SourceProfile.ID = m_profile->ProfileID;
    info->SourceProfile.StoreRoot = m_profile->ProfilePath;
    info->CompressionLevel = m_options.Options.CompressionLevel;
    info->EncryptionMethod = m_options.EncryptionMethod;
    info->DoCRCCheck = m_options.Options.DoCRCCheck;
    info->DoCompleteCheck = m_options.Options.DoCompleteCheck;
    info->UseLockbridge = m_options.DoAutoRun;
    info->Password = Target.EffectivePassword();
    info->GoneFolders = m_goneFolders;

    // Done before the info is handed out, so that the categories listed in it already point to the
    // current mail choices.
    ApplyMailStoreSelection();
    for (int i = 0; i < m_profile->CategoryCount; ++i)
        if (IsCategorySelected(i))
            info->Categories.append(m_profile->GetCategory(i));
    return info;
}

// The reporter is set before Execute so that it is in place for the whole run; the info is passed
// on as a unique_ptr, so the job keeps no hold on it.
TProcessStatus TBackupJob::Run(TBackupFileCreator& creator)
{
    creator.SetReporter(&m_reporter);
    creator.SetProcessingInfo(CreateProcessingInfo());
    creator.Execute();
    return creator.GetStatus();
}

QStringList TBackupJob::DeleteOldBackups(const QDateTime& now) const
{
    // The leading :: is required: inside the class the plain name would find this member instead
    // of the free function. BackupPath() names the file to keep, so Target must still describe the
    // backup just written.
    return ::DeleteOldBackups(Target.Folder, TBackupTargetSettings::kBackupExtension,
                              TRetentionRules::FromOptions(m_options), BackupPath(), now);
}

void TBackupJob::SaveParameterFile(TParameterFile& file, const QString& path)
{
    TBasicBackupInfo info;
    info.ProfileID = m_profile->ProfileID;
    info.BackupFileName = Target.FileName;
    info.BackupFolder = IncludeTrailingBackslash(Target.Folder);
    info.Comment = Target.Comment;
    info.Encrypt = Target.Encrypt;
    info.Password = Target.Password;

    // Brings the categories up to date with the mail groups before they are asked for their
    // selected items below.
    ApplyMailStoreSelection();
    TBoolArray flags;
    TFileSelections selections;
    TWholeStores wholeStores;
    for (int i = 0; i < m_profile->CategoryCount; ++i) {
        // One flag for each position, mail categories included, so that an index in the list
        // equals the category's position.
        flags.append(IsCategorySelected(i));
        TBackupCategory* category = m_profile->GetCategory(i);
        if (auto* selection = category->QueryInterface<IMailFolderSelection>()) {
            const QStringList lines = selection->GetSelectedItems();
            selections.append({i, category->CategoryID, int(lines.size()), lines});
            // The bound protects MailGroups, since a category beyond the first five may also offer
            // the selection interface.
            if (i < kMailCategoryCount && IsCategorySelected(i) &&
                !MailGroups[i].WholeStores().isEmpty())
                wholeStores.insert(i, MailGroups[i].WholeStores());
        }
    }
    file.SaveToFile(path, info, selections, flags, wholeStores);
}
