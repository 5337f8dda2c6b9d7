#include "cli/OpenBackup.h"

#include "engine/BackupFileOpening.h"
#include "engine/JobReporter.h"
#include "engine/PasswordCheck.h"
#include "target/KavorenFileReader.h"

std::unique_ptr<TKavorenFileReader> OpenBackupFile(const QString& path)
{
    TJobReporter reporter;
    if (auto reader = OpenBackupReader(path, reporter))
        return reader;
    throw ECliExit{ecFailed, {}};
}

QString PasswordForBackup(TKavorenFileReader& reader, const QString& passwordFile,
                          TCliContext& context)
{
    if (!reader.IsProtected)
        return {};
    if (passwordFile.isEmpty())
        throw ECliExit{ecUsage, QStringLiteral("kvb: the backup is protected; give "
                                               "--password-file")};
    const QString password = context.ReadPasswordFile(passwordFile);
    const bool fits = BackupPasswordFits(reader, password);
    if (!fits)
        throw ECliExit{ecFailed, QStringLiteral("kvb: the password does not fit this backup")};
    reader.SetPassword(password);
    return password;
}
