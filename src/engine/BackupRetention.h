#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

struct TOptionsSnapshot;

// Which old backups an automatic run removes after it has written a new one.
struct TRetentionRules
{
    bool DoDeleteAge = false;
    int DeleteAge = 30; // days
    bool DoDeleteCount = false;
    int DeleteCount = 10; // newest files kept

    static TRetentionRules FromOptions(const TOptionsSnapshot& options);
};

// Moves old backups of folder (not its subfolders) to the trash: of the files whose name ends
// in backupExt, those of the profile that keepPath, the backup the run has just written, was
// made of (the profile folder its information names), newest first; with DoDeleteAge those
// more than DeleteAge whole days old, with DoDeleteCount all but the newest DeleteCount.
// Backups of other profiles and files that are no readable backup are neither counted nor
// removed, and without a readable keepPath nothing is. keepPath itself is never removed,
// whatever the rules say. A file that cannot be moved stays. Returns the files moved to the
// trash.
QStringList DeleteOldBackups(const QString& folder, const QString& backupExt,
                             const TRetentionRules& rules, const QString& keepPath = QString(),
                             const QDateTime& now = TheClock().Now());
