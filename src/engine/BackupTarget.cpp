/*
 * Builds the names and path of a backup file and checks the user's target settings before a backup
 * starts. An automatic name is made by adding the time to the base name and then passing it
 * through the search for a free name, while ValidateBackupTarget works on the finished settings
 * and may change their folder. Failures go to the reporter, and the password is judged in the same
 * trimmed form that EffectivePassword later returns.
 */
#include "engine/BackupTarget.h"

#include "common/FileFunctions.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/TextFunctions.h"
#include "engine/JobReporter.h"

#include <QDir>
#include <QFileInfo>

QString TBackupTargetSettings::FilePath() const
{
    return IncludeTrailingBackslash(Folder) + FileName + kBackupExtension;
}

QString TBackupTargetSettings::EffectivePassword() const
{
    return Encrypt ? Password.trimmed() : QString();
}

QString ManualBackupFileName(const QString& profileName, const QDate& date)
{
    // A portable profile is named by its display name, which may hold a "/".
    return AsFileName(profileName) + QStringLiteral(" - ") +
           date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString AutomaticBackupFileName(const QString& baseName, const QDateTime& when)
{
    return baseName + QLatin1Char(' ') + when.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
}

QString FreeBackupFileName(const QString& folder, const QString& name)
{
    const QString base = IncludeTrailingBackslash(folder);
    QString candidate = name;
    // Each try is built from name, so suffixes do not pile up: with "A" and "A (2)" present the
    // result is "A (3)". The name is free only at the moment of the check; nothing is reserved.
    for (int n = 2; FileExistsQuiet(base + candidate + TBackupTargetSettings::kBackupExtension);
         ++n)
        candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
    return candidate;
}

bool ValidateBackupTarget(TBackupTargetSettings& settings, TJobReporter& reporter)
{
    settings.Folder = IncludeTrailingBackslash(settings.Folder);
    if (!settings.Folder.isEmpty())
        QDir().mkpath(settings.Folder);
    // The result of mkpath is not needed: this test covers a folder that could not be created as
    // well as a path that is a file.
    if (settings.Folder.isEmpty() || !QFileInfo(settings.Folder).isDir()) {
        reporter.Error(sidChosenDirectoryNotFound);
        return false;
    }
    if (!IsValidFileNameQuiet(settings.FileName)) {
        reporter.Error(sidInvalidFileName);
        return false;
    }
    if (settings.AskBeforeReplacing && FileExistsQuiet(settings.FilePath()) &&
        !reporter.Confirm(sidMsgBackupFileExists, {settings.FilePath()}))
        return false;
    if (!settings.Encrypt)
        return true;

    // Both password checks run, so one pass can report two errors: an empty password with
    // confirmation "x" is both different and missing. "abc " and "abc" count as equal.
    bool valid = true;
    if (settings.Password.trimmed() != settings.Confirmation.trimmed()) {
        reporter.Error(sidPasswordsDiffer);
        valid = false;
    }
    if (settings.Password.trimmed().isEmpty()) {
        reporter.Error(sidPasswordMissing);
        valid = false;
    }
    // Only a hint, also in an automatic run: the blanks are dropped and the backup goes on.
    if (valid && settings.Password != settings.Password.trimmed())
        ShowHintMsg(sidPasswordBlanksHint);
    return valid;
}
