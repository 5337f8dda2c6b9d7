#include "cli/OpenBackup.h"

#include "common/Messages.h"
#include "common/StringIds.h"
#include "engine/PasswordCheck.h"
#include "format/FileStructure.h"
#include "target/KavorenFileReader.h"

#include <QFileInfo>

std::unique_ptr<TKavorenFileReader> OpenBackupFile(const QString& path)
{
    auto reader = std::make_unique<TKavorenFileReader>();
    const QString full = QFileInfo(path).absoluteFilePath();
    switch (reader->Open(full)) {
    case bfsOpened:
        return reader;
    case bfsFileNotFound:
        ShowErrorMsgFmt(sidMsgBackupFileNotFound, {full});
        break;
    case bfsNotAnArchive:
        ShowErrorMsgFmt(sidMsgBackupNotReadable, {full});
        break;
    default:
        ShowErrorMsgFmt(sidMsgNotABackupFile, {full});
        break;
    }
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
    bool encryptedEntries = false;
    for (const TZipEntry& entry : reader.Zip().Entries())
        encryptedEntries = encryptedEntries || entry.IsEncrypted();
    const bool fits = encryptedEntries ? ArchivePasswordFits(reader.FileName, password)
                                       : StoredPasswordMatches(password, reader.StoredPassword);
    if (!fits)
        throw ECliExit{ecFailed, QStringLiteral("kvb: the password does not fit this backup")};
    reader.SetPassword(password);
    return password;
}
