/*
 * Turns the outcome of an automatic backup into a single desktop notification: the outcome picks
 * the summary and decides which of the two paths the body names, then the notifier is handed the
 * result.
 */
#include "engine/AutomaticBackupNotice.h"

#include "common/OptionsStore.h"
#include "common/StringIds.h"
#include "common/Strings.h"

#include <QDir>

void AnnounceAutomaticBackupEnd(TNotificationKind end, const QString& parameterFile,
                                const QString& backupFile)
{
    TNotification notification;
    notification.AppName = TSettingsLocation::Kavoren().ProgramName;
    notification.Kind = end;
    switch (end) {
    case TNotificationKind::Success:
        notification.Summary = GetString(sidNoticeAutomaticBackupCompleted);
        break;
    case TNotificationKind::Warnings:
        notification.Summary = GetString(sidNoticeAutomaticBackupWarnings);
        break;
    case TNotificationKind::Failure:
        notification.Summary = GetString(sidNoticeAutomaticBackupFailed);
        break;
    }
    // A run that ended with warnings still wrote a backup, so it names the backup file just as a
    // success does.
    notification.Body =
        end == TNotificationKind::Failure
            ? GetStringFmt(sidNoticeParameterFile, {QDir::toNativeSeparators(parameterFile)})
            : GetStringFmt(sidNoticeBackupFile, {QDir::toNativeSeparators(backupFile)});
    TheNotifier().Notify(notification);
}
