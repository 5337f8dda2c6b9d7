/*
 * Builds the closing report from three sources: the plan says what was chosen, the backup's
 * category objects hold the account counters, and the loader lists extracted files and problems.
 * It only reads them, so it has to run after the restore, once counters and lists are filled. Mail
 * folders are counted from the choices, files from what is on disk.
 */
#include "engine/RestoreSummary.h"

#include "categories/BackupCategory.h"
#include "categories/MailFolders.h"
#include "engine/BackupFileProcessor.h"
#include "engine/RestorePlan.h"
#include "target/BackupTargetApplication.h"

#include <QFileInfo>

TRestoreSummary SummarizeRestore(const TRestorePlan& plan, const TBackupFileProcessor& loader)
{
    TRestoreSummary summary;
    const TAppProfile& backup = plan.BackupProfile();
    for (int i = 0; i < backup.CategoryCount; ++i) {
        if (!plan.IsCategorySelected(i))
            continue;
        const TBackupCategory* category = backup.GetCategory(i);
        summary.Categories.append(category->CategoryID);
        if (const auto* mail = dynamic_cast<const TTBMailFolders*>(category)) {
            summary.AccountsAdded += mail->AddedAccounts;
            summary.AccountsReused += mail->ReusedAccounts;
        }
    }
    for (const TMailStoreChoice* store : plan.Stores()) {
        // An unrestored store can still have its folders remembered as checked, so without this
        // test they would be counted.
        if (!store->HasRestoreSelection())
            continue;
        for (const TTBMailFolder* folder : store->FoldersInTreeOrder())
            summary.MailFolders += store->IsFolderChecked(folder) ? 1 : 0;
    }
    for (const QString& file : loader.ExtractedFiles) {
        const QFileInfo info(file);
        // A listed path that is now absent or a directory adds neither to the count nor to the
        // bytes.
        if (info.isFile()) {
            ++summary.Files;
            summary.Bytes += info.size();
        }
    }
    for (const QString& line :
         loader.SizeErrorFiles + loader.GetSkippedReport() + loader.SettingsWarnings)
        if (!line.trimmed().isEmpty())
            summary.Warnings.append(line.trimmed());
    return summary;
}
