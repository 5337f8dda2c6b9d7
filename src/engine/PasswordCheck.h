#pragma once

#include <QString>
#include <functional>
#include <optional>

class TBackupFileReader;

// Asks for the password of a protected backup until it fits or the user gives up. The asking
// itself (a dialog, a script in tests) is passed in: it returns the entry as typed, or nothing
// for Cancel.
class TZipPasswordCheck
{
public:
    using AskPassword = std::function<std::optional<QString>()>;

    explicit TZipPasswordCheck(AskPassword ask);

    QString EnteredPassword; // the last password that was accepted
    bool Accepted = false;

    // Older backups record their password in the information text. Both sides are trimmed;
    // letter case counts.
    bool CheckStoredPassword(const QString& storedPassword);
    // Backups with encrypted entries: the password must open the first and the last of them.
    bool CheckArchivePassword(const QString& backupFileName);
    // Whichever of the two the backup needs.
    bool CheckBackupPassword(const TBackupFileReader& backup);

private:
    bool AskUntil(const std::function<bool(const QString&)>& fits);

    AskPassword m_ask;
};

bool StoredPasswordMatches(const QString& entered, const QString& stored);
// False when the archive's encryption refuses password for its first or its last encrypted
// entry. Only the start of each entry is read; other read errors do not count against it.
bool ArchivePasswordFits(const QString& archivePath, const QString& password);
// Whether password opens backup: its encrypted entries, or else the password that an older
// backup records in its information text.
bool BackupPasswordFits(const TBackupFileReader& backup, const QString& password);
