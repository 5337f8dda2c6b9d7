#include "engine/BackupRetention.h"

#include "common/FileFunctions.h"
#include "common/OptionsSnapshot.h"
#include "common/TextFunctions.h"
#include "format/FileInfoIni.h"
#include "format/FileInfoList.h"
#include "format/FileStructure.h"
#include "format/ZipArchive.h"

#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRetention, "kavoren.engine.retention")

namespace {

// The profile folder a backup was made of, as its information says; empty when the file is no
// readable backup or does not say.
QString SourceProfileFolderOf(const QString& path)
{
    try {
        TZipReader reader;
        reader.Open(path);
        const auto infos = TFileInfoIni::CreateFromText(DecodeCommentBytes(reader.ArchiveComment()));
        return infos->ReadString(QStringLiteral("SourceProfileInfos"), QStringLiteral("StoreRoot"));
    } catch (const EZipError& e) {
        qCInfo(lcRetention) << "not a backup, left alone:" << path << e.what();
        return QString();
    }
}

} // namespace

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
    TFileInfoList all;
    all.AddFolder(folder, QStringLiteral("*") + backupExt, false);
    all.SortByDate();

    const QString kept = keepPath.isEmpty() ? QString() : QFileInfo(keepPath).absoluteFilePath();
    // Only backups of the profile just backed up count: a folder may hold those of several
    // profiles, each with rules of its own, and files that merely carry the extension.
    const QString profile = kept.isEmpty() ? QString() : SourceProfileFolderOf(kept);
    if (profile.isEmpty())
        return {};
    QList<TFileInfoRecord> files; // newest first
    for (int i = 0; i < all.Count(); ++i) {
        const TFileInfoRecord& file = all.Get(i);
        const QString path = QFileInfo(file.FullPath).absoluteFilePath();
        if (path == kept || SourceProfileFolderOf(path) == profile)
            files.append(file);
    }
    QStringList deleted;
    const auto remove = [&](const TFileInfoRecord& file) {
        const QString path = QFileInfo(file.FullPath).absoluteFilePath();
        if (path == kept || deleted.contains(path))
            return;
        if (DeleteToRecycleBin(path))
            deleted.append(path);
    };

    for (const TFileInfoRecord& file : std::as_const(files)) {
        // A file dated after now (a clock set wrong) is new, not old.
        if (rules.DoDeleteAge && file.FileDate < now &&
            DaysBetween(file.FileDate, now) > rules.DeleteAge)
            remove(file);
    }
    if (rules.DoDeleteCount && files.size() > rules.DeleteCount)
        for (qsizetype i = qMax(rules.DeleteCount, 0); i < files.size(); ++i)
            remove(files[i]);
    return deleted;
}
