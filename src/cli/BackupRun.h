#pragma once

#include "cli/CliContext.h"

class TBackupJob;

// Runs a prepared backup job with the creator: progress on stderr when it is a terminal, the
// creator's reports of skipped, missing and damaged files on stderr. Returns the exit code.
int RunBackupJob(TBackupJob& job, TCliContext& context);
