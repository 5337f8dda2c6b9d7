#pragma once

#include "cli/CliContext.h"
#include "engine/BackupFileCreator.h"

#include <QJsonArray>

class TBackupJob;

// Runs a prepared backup job with the creator: progress on stderr when it is a terminal, the
// damaged files and what was left out of the backup (and why) on stderr. Returns the exit
// code; leftOut, when given, receives what was left out.
int RunBackupJob(TBackupJob& job, TCliContext& context, QList<TLeftOutItem>* leftOut = nullptr);

// What was left out as JSON: one object per item with "item", "reason" and, where there is
// one, "detail".
QJsonArray LeftOutAsJson(const QList<TLeftOutItem>& items);
