#pragma once

#include "categories/BackupCategory.h"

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

// The folder the signature restore dialog starts with: the one proposed when it exists,
// otherwise the desktop.
QString SignatureRestoreStartFolder(const QString& proposedFolder);
