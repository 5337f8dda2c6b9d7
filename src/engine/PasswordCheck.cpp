/*
 * Decides whether a password fits a backup and repeats the question until one does or the user
 * cancels. The three public checks differ only in the test they hand to one shared asking loop.
 * That test either compares text with a recorded password or tries the entry on the archive's
 * encrypted entries.
 */
#include "engine/PasswordCheck.h"

#include "common/Messages.h"
#include "common/StringIds.h"
#include "format/ZipArchive.h"
#include "target/BackupFileReader.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPassword, "kavoren.engine.password")

bool StoredPasswordMatches(const QString& entered, const QString& stored)
{
    return entered.trimmed() == stored.trimmed();
}

bool ArchivePasswordFits(const QString& archivePath, const QString& password)
{
    TZipReader reader;
    // Outside the try below, so an exception from opening the archive goes to the caller and is
    // not taken as a wrong password.
    reader.Open(archivePath);
    qint64 first = -1;
    qint64 last = -1;
    // Encrypted entries at 2, 5 and 7 give first 2 and last 7. With none, both stay -1, the tests
    // are skipped and any password fits.
    for (qint64 i = 0, count = reader.EntryCount(); i < count; ++i) {
        if (!reader.Entry(i).IsEncrypted())
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    for (qint64 index : {first, last}) {
        if (index < 0)
            continue;
        try {
            // The key is checked when the entry is opened; one chunk of data is enough.
            reader.TestEntry(index, password, [](qint64, qint64) { return false; });
        } catch (const EZipError& e) {
            if (e.IsWrongPassword())
                return false;
            // Stopping after the first chunk is deliberate, so a cancellation is not logged.
            if (!e.IsCancelled())
                qCInfo(lcPassword) << "reading an entry for the password test:" << e.Message();
        }
    }
    return true;
}

bool BackupPasswordFits(const TBackupFileReader& backup, const QString& password)
{
    // Opening the backup noted whether any entry is encrypted.
    const bool encrypted = backup.Structure && backup.Structure->HasEncryptedEntries;
    // A backup without a Structure counts as unencrypted and is compared by text.
    return encrypted ? ArchivePasswordFits(backup.FileName, password)
                     : StoredPasswordMatches(password, backup.StoredPassword);
}

TZipPasswordCheck::TZipPasswordCheck(AskPassword ask) : m_ask(std::move(ask)) {}

bool TZipPasswordCheck::AskUntil(const std::function<bool(const QString&)>& fits)
{
    // Cleared first, so that a cancel leaves no password from an earlier check.
    EnteredPassword.clear();
    for (;;) {
        const std::optional<QString> entry = m_ask();
        if (!entry)
            return false;
        if (fits(*entry)) {
            Accepted = true;
            EnteredPassword = *entry;
            return true;
        }
        ShowErrorMsg(sidPasswordWrongEnterAgain);
        Accepted = false;
    }
}

bool TZipPasswordCheck::CheckStoredPassword(const QString& storedPassword)
{
    return AskUntil(
        [&](const QString& entry) { return StoredPasswordMatches(entry, storedPassword); });
}

bool TZipPasswordCheck::CheckArchivePassword(const QString& backupFileName)
{
    return AskUntil(
        [&](const QString& entry) { return ArchivePasswordFits(backupFileName, entry); });
}

bool TZipPasswordCheck::CheckBackupPassword(const TBackupFileReader& backup)
{
    return AskUntil([&](const QString& entry) { return BackupPasswordFits(backup, entry); });
}
