#include "engine/BackupRetention.h"

#include "common/FileFunctions.h"
#include "common/OptionsSnapshot.h"
#include "common/TextFunctions.h"
#include "format/FileInfoList.h"

#include <QFileInfo>

TRetentionRules TRetentionRules::FromOptions(const TOptionsSnapshot& options)
{
    TRetentionRules rules;
    rules.DoDeleteAge = options.DoDeleteAge;
    rules.DeleteAge = options.DeleteAge;
    rules.DoDeleteCount = options.DoDeleteCount;
    rules.DeleteCount = options.DeleteCount;
    return rules;
}

QStringList DeleteOldBackups(const QString& folder, const QString& backupExt,
                             const TRetentionRules& rules, const QString& keepPath,
                             const QDateTime& now)
{
    TFileInfoList files;
    files.AddFolder(folder, QStringLiteral("*") + backupExt, false);
    files.SortByDate();

    const QString kept = keepPath.isEmpty() ? QString() : QFileInfo(keepPath).absoluteFilePath();
    QStringList deleted;
    const auto remove = [&](const TFileInfoRecord& file) {
        const QString path = QFileInfo(file.FullPath).absoluteFilePath();
        if (path == kept || deleted.contains(path))
            return;
        if (DeleteToRecycleBin(path))
            deleted.append(path);
    };

    for (int i = 0; i < files.Count(); ++i) {
        const TFileInfoRecord& file = files.Get(i);
        // A file dated after now (a clock set wrong) is new, not old.
        if (rules.DoDeleteAge && file.FileDate < now &&
            DaysBetween(file.FileDate, now) > rules.DeleteAge)
            remove(file);
    }
    if (rules.DoDeleteCount && files.Count() > rules.DeleteCount)
        for (int i = qMax(rules.DeleteCount, 0); i < files.Count(); ++i)
            remove(files.Get(i));
    return deleted;
}
