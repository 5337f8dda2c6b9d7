#pragma once

#include <QDateTime>
#include <QString>

class TJobReporter;

// Where a backup goes and how it is protected, as the user enters it before the backup starts.
struct TBackupTargetSettings
{
    QString Folder;   // ends with "/" once checked
    QString FileName; // without extension
    QString Comment;
    bool Encrypt = false;
    QString Password;
    QString Confirmation;
    // Ask (message 10263) before a backup of the same name is replaced; without it the old
    // file is replaced silently.
    bool AskBeforeReplacing = true;

    static inline const QString kBackupExtension = QStringLiteral(".kvb");

    // Folder + file name + ".kvb".
    QString FilePath() const;
    // The password the backup uses: trimmed, and empty when the backup is not protected.
    QString EffectivePassword() const;
};

// The file name a manual backup proposes: "default - 2011-05-03".
QString ManualBackupFileName(const QString& profileName, const QDate& date);
// The file name of an automatic run: the stored name and the time, "Thunderbird
// 2011-05-03_14-05-09".
QString AutomaticBackupFileName(const QString& baseName, const QDateTime& when);
// name, or where folder already holds a backup of that name (two runs in one second) the first
// free "name (2)", "name (3)"...: an automatic run never replaces a backup.
QString FreeBackupFileName(const QString& folder, const QString& name);

// The checks before a backup starts, in this order: the folder (made when missing; 2005 when
// that fails), the file name (2000), an existing backup of that name (10263 when asked for),
// the password and its confirmation (2766, 2765; hint 2767 for blanks around a valid
// password). Returns whether the backup may start.
bool ValidateBackupTarget(TBackupTargetSettings& settings, TJobReporter& reporter);
