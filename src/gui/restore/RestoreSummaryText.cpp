/*
 * Turns a finished restore into one text: the plan supplies names, modes and targets, the summary
 * supplies what was restored and the totals. The lines are collected in a list and joined at the
 * end, with ModeText wording the mode of each mail store.
 */
#include "gui/restore/RestoreSummaryText.h"

#include "categories/BackupCategory.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "engine/RestorePlan.h"
#include "engine/RestoreSummary.h"
#include "target/BackupTargetApplication.h"

#include <QLocale>

namespace {

// msrtNoRestore and any value outside the enum reach the last return, so a text comes back for
// every input.
QString ModeText(TTBMailStoreRestoreType type)
{
    switch (type) {
    case msrtLoadToImportFolder:
        return GetString(sidRestoreModeImportFolder);
    case msrtOverrideExistingStore:
        return GetString(sidRestoreModeOverride);
    case msrtCreateNewStoreFolder:
        return GetString(sidRestoreModeNewStore);
    case msrtNoRestore:
        break;
    }
    return GetString(sidNoRestoration);
}

} // namespace

QString RestoreSummaryLines(const TRestorePlan& plan, const TRestoreSummary& summary)
{
    const QString indent = QStringLiteral("   ");
    QStringList lines;
    const TAppProfile& backup = plan.BackupProfile();
    // The order is that of the backup profile; the summary only decides which categories appear.
    for (int i = 0; i < backup.CategoryCount; ++i) {
        const TBackupCategory* category = backup.GetCategory(i);
        if (!summary.Categories.contains(category->CategoryID))
            continue;
        lines << indent + category->CategoryName;
        // Below kMailCategoryCount the category index is also the index into MailGroups, so the
        // mail categories must stay first in the profile.
        if (i >= kMailCategoryCount)
            continue;
        const TMailStoreGroupChoice& group = plan.MailGroups[size_t(i)];
        for (int s = 0; s < group.Count(); ++s) {
            const TMailStoreChoice& store = group.Store(s);
            if (store.HasRestoreSelection())
                lines << indent + indent +
                             QStringLiteral("%1: %2 (%3)")
                                 .arg(store.Store()->StoreName, ModeText(store.RestoreType()),
                                      store.RestoreRoot());
        }
    }
    // Added even when no category was listed; the text then begins with an empty line.
    lines << QString();
    lines << GetStringFmt(sidRestoreSummaryAccounts, {summary.AccountsAdded, summary.AccountsReused});
    lines << GetStringFmt(sidRestoreSummaryFiles,
                          {summary.MailFolders, summary.Files,
                           QLocale().formattedDataSize(summary.Bytes)});
    if (!summary.Warnings.isEmpty())
        lines << GetStringFmt(sidRestoreSummaryWarnings, {int(summary.Warnings.size())});
    return lines.join(QStringLiteral("\r\n"));
}
