#pragma once

#include <QString>
#include <QStringList>

class TBackupFileProcessor;
class TRestorePlan;

// What a restore did, as its report at the end shows it.
struct TRestoreSummary
{
    // The ids of the categories restored, in the backup's order.
    QStringList Categories;
    // Accounts added to the target profile, and accounts it had already that the restored
    // stores went to.
    int AccountsAdded = 0;
    int AccountsReused = 0;
    int MailFolders = 0;
    // The files in place after the restore, and their bytes.
    int Files = 0;
    qint64 Bytes = 0;
    // Report lines of what failed or was skipped.
    QStringList Warnings;
};

// The summary of the restore loader has just run for plan.
TRestoreSummary SummarizeRestore(const TRestorePlan& plan, const TBackupFileProcessor& loader);
