#include "engine/BackupFileOpening.h"

#include "common/StringIds.h"
#include "engine/JobReporter.h"
#include "target/BackupFileReader.h"
#include "target/KavorenFileReader.h"

#include <QFileInfo>

std::unique_ptr<TKavorenFileReader> OpenBackupReader(const QString& path, TJobReporter& reporter)
{
    auto reader = std::make_unique<TKavorenFileReader>();
    const QString full = QFileInfo(path).absoluteFilePath();
    switch (reader->Open(full)) {
    case bfsOpened:
        return reader;
    case bfsFileNotFound:
        reporter.Error(sidMsgBackupFileNotFound, {full});
        break;
    case bfsNotAnArchive:
        reporter.Error(sidMsgBackupNotReadable, {full});
        break;
    default:
        // A backup with a part past its reader's limits is damaged, not foreign: its message
        // names that part.
        if (reader->Refusal)
            reporter.Failure(*reader->Refusal);
        else
            reporter.Error(sidMsgNotABackupFile, {full});
        break;
    }
    return nullptr;
}
