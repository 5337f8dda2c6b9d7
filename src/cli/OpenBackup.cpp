/*
 * Opens a backup and settles its password for a command: a usable value comes back, while a
 * failure leaves as an ECliExit that carries the exit code.
 */
#include "cli/OpenBackup.h"

#include "common/StringIds.h"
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
    // An unprotected backup gives an empty password, and a password file that was named is then
    // not read.
    if (!reader.IsProtected)
        return {};
    if (passwordFile.isEmpty())
        throw PasswordNeeded();
    const QString password = context.ReadPasswordFile(passwordFile);
    // Checked first, so that SetPassword below is reached only with a password that fits.
    const bool fits = BackupPasswordFits(reader, password);
    if (!fits) {
        // The words the restore uses for the same fault.
        TJobReporter().Error(sidPasswordWrongEnterAgain);
        throw ECliExit{ecFailed, {}};
    }
    reader.SetPassword(password);
    return password;
}

ECliExit PasswordNeeded()
{
    return ECliExit{ecUsage, QStringLiteral("kvb: the backup is protected; give --password-file")};
}
