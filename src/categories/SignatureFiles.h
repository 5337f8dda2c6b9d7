#pragma once

#include "categories/BackupCategory.h"

#include <QHash>

class TTBPrefsFile;

// The identities' signature files, wherever they lie, stored side by side in the archive and
// restored into a folder the user chooses. prefs.js is left alone: the user points the
// identities at the restored files in Thunderbird.
class TTBSignatureFiles : public TMSSFFilesCategory
{
public:
    // The identities using each file of Files, at the same index.
    QList<QStringList> SourceIdentities;

    void InitCategory() override;
    void CollectProfileFiles() override;
    // In a backup: the files with the identities each entry records.
    void CollectBackupFiles() override;
    // After a restore's files are in place: the restored file of each identity of the backup
    // that used one, by the identity's key.
    QHash<QString, QString> RestoredByIdentity;
    bool FinishExtraction() override;
    // The folder the user chose; it may not exist yet: the restore makes it with the files.
    void SetRestorePath(const QString& path) override;
    QString GetRestoreFileName(const QString& entryName, const QStringList& usedNames) override;
    QString GetEntryComment(const QString& fileName) override;
};

class TTBSignatureFilesVx : public TTBSignatureFiles
{
public:
    void InitCategory() override;
};

// The signature file of an identity ("mail.identity.<key>") of prefs in profileFolder (ending
// with "/"). Thunderbird keeps a path relative to the profile beside the absolute one, and that
// is the one that still holds after the profile has moved: it is taken where it leads to a file.
QString SignaturePath(const TTBPrefsFile& prefs, const QString& identityKey,
                      const QString& profileFolder);

// The folder the signature restore dialog starts with: the one proposed when it exists,
// otherwise the desktop.
QString SignatureRestoreStartFolder(const QString& proposedFolder);
