#pragma once

#include "cli/CliContext.h"

#include <memory>

class TKavorenFileReader;

// Opens a backup file as the restore job does; an unusable file is reported as there and
// raises ECliExit 1.
std::unique_ptr<TKavorenFileReader> OpenBackupFile(const QString& path);
// The password of a protected backup from --password-file; ECliExit 1 when it does not fit,
// 2 when the backup needs one and none was given.
QString PasswordForBackup(TKavorenFileReader& reader, const QString& passwordFile,
                          TCliContext& context);
// How every command refuses a protected backup given without --password-file.
ECliExit PasswordNeeded();
