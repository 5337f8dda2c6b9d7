#pragma once

#include "cli/CliContext.h"
#include "engine/BackupFileCreator.h"

#include <QJsonArray>
#include <QJsonObject>

class TBackupJob;

// Runs a prepared backup job with the creator: progress on stderr when it is a terminal, the
// damaged files and what was left out of the backup (and why) on stderr. Returns the exit
// code; leftOut, when given, receives what was left out.
// After a backup was written, a summary line (size, entries, time, rate) follows on stderr
// unless -q; figures, when given, receives the same for JSON.
int RunBackupJob(TBackupJob& job, TCliContext& context, QList<TLeftOutItem>* leftOut = nullptr,
                 QJsonObject* figures = nullptr);

// What was left out as JSON: one object per item with "item", "reason" and, where there is
// one, "detail".
QJsonArray LeftOutAsJson(const QList<TLeftOutItem>& items);
