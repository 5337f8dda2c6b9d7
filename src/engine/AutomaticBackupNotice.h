#pragma once

#include "platform/Notifier.h"

#include <QString>

// Tells the desktop that an automatic backup has ended (the window's run of a parameter file,
// or kvb run), since nobody may be watching: with the backup file it wrote, or, when it failed,
// with the parameter file that was run. Once per run, at its very end.
void AnnounceAutomaticBackupEnd(TNotificationKind end, const QString& parameterFile,
                                const QString& backupFile);
