#pragma once

#include <QString>
#include <memory>

class TJobReporter;
class TKavorenFileReader;

// Opens a backup file for reading, as every job that reads one does: a missing file, a file
// that is no archive and an archive that is no backup are each reported with their own message,
// and nothing is returned.
std::unique_ptr<TKavorenFileReader> OpenBackupReader(const QString& path, TJobReporter& reporter);
