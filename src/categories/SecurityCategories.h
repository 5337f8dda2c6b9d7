#pragma once

#include "categories/BackupCategory.h"

// Saved passwords: the signons file of older Thunderbird versions (its name recorded in the
// backup) and the stores of current ones (logins.json, logins.db with its log), each useless
// without key4.db, which therefore travels with them.
class TTBPasswordFile : public TSingleFileCategory
{
public:
    void InitCategory() override;
    void CollectBackupFiles() override;
    void CollectProfileFiles() override;
    QStringList GetFileList() override;
    bool FinishExtraction() override;
    // Every file of it: the passwords and the key database that opens them.
    bool HoldsSecrets(const QString& fileName) const override;
};

// The older format: signons.s or signons.txt in a folder shared with other security data.
class TTBPasswordFileVx : public TTBPasswordFile
{
public:
    void InitCategory() override;
    void CollectBackupFiles() override;
};

// Certificate and key databases, certificate exceptions and the OpenPGP keys.
class TTBCertificates : public TCSMFFileCategory
{
public:
    void InitCategory() override;
    void CollectProfileFiles() override;
    bool FinishExtraction() override;
    // The certificate and key databases and the OpenPGP keys; not the module list or the
    // certificate exceptions.
    bool HoldsSecrets(const QString& fileName) const override;
};

// The older format: cert8.db and key3.db in a folder shared with other security data,
// restored by name into the target profile folder.
class TTBCertificatesVx : public TTBCertificates
{
public:
    void InitCategory() override;
    void CollectBackupFiles() override;
    QString GetRestoreFileName(const QString& entryName, const QStringList& usedNames) override;
};

// The certificates' position in a Thunderbird profile. Both categories carry key4.db; a restore
// that brings back both leaves the file to the certificates, so that it is written once.
inline constexpr int kCertificatesCategoryIndex = 19;
