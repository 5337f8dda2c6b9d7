/*
 * Collects the saved passwords and the certificate and key databases of a profile, and takes them
 * back from an archive. Both categories list key4.db, so GetFileList of the passwords drops it
 * when the certificates restore their own copy. After the extraction both remove stale SQLite
 * companions, and HoldsSecrets tells which of their files contain private data. The Vx classes
 * pick their files by name out of the shared folder "Sicherheit/".
 */
#include "categories/SecurityCategories.h"

#include "categories/ProfileAccess.h"
#include "common/FileFunctions.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "format/FileStructure.h"
#include "target/BackupTargetApplication.h"

#include <QFileInfo>

namespace {

const QString kKeyDatabase = QStringLiteral("key4.db");
// The order is a priority: TTBPasswordFile::CollectProfileFiles takes the first of these that
// exists and ignores the rest.
const QStringList kSignonsFiles = {QStringLiteral("signons.sqlite"), QStringLiteral("signons.dat"),
                                   QStringLiteral("signons.s"), QStringLiteral("signons.txt")};

// The password stores of current Thunderbird versions, each with the key database that opens it.
QStringList CurrentPasswordFiles()
{
    // Here the shared-memory index is asked for as well, so logins.db-wal and logins.db-shm both
    // belong to the list.
    return QStringList{QStringLiteral("logins.json"), QStringLiteral("logins.db")} +
           SqliteCompanionNames(QStringLiteral("logins.db"), true) + QStringList{kKeyDatabase};
}

QStringList CertificateFiles()
{
    return QStringList{QStringLiteral("cert7.db"),
                       QStringLiteral("cert8.db"),
                       QStringLiteral("key3.db"),
                       QStringLiteral("cert9.db"),
                       kKeyDatabase,
                       QStringLiteral("pkcs11.txt"),
                       QStringLiteral("cert_override.txt"),
                       QStringLiteral("openpgp.sqlite")} +
           SqliteCompanionNames(QStringLiteral("openpgp.sqlite"), false) +
           QStringList{QStringLiteral("pubring.gpg"), QStringLiteral("secring.gpg"),
                       QStringLiteral("encrypted-openpgp-passphrase.txt")};
}

QString FileNamePart(const QString& path)
{
    // Without a "/" lastIndexOf gives -1, so the part starts at 0 and the whole string is
    // returned.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Of the certificates' files, those that hold keys or private data; SQLite companions share
// their database's secrets.
bool IsSecretCertificateFile(const QString& name)
{
    static const QStringList kSecret = {
        QStringLiteral("cert7.db"),    QStringLiteral("cert8.db"),
        QStringLiteral("cert9.db"),    QStringLiteral("key3.db"),
        kKeyDatabase,                  QStringLiteral("openpgp.sqlite"),
        QStringLiteral("pubring.gpg"), QStringLiteral("secring.gpg"),
        QStringLiteral("encrypted-openpgp-passphrase.txt")};
    if (kSecret.contains(name))
        return true;
    // Asks for the shared-memory name too, although CertificateFiles does not collect it, so that
    // openpgp.sqlite-shm would also count as secret. Names matching neither list, such as
    // pkcs11.txt and cert_override.txt, give false.
    const QStringList companions = SqliteCompanionNames(QStringLiteral("openpgp.sqlite"), true);
    return companions.contains(name);
}

} // namespace

void TTBPasswordFile::InitCategory()
{
    CategoryID = QStringLiteral("TB_PasswordFile");
    CategoryName = GetString(sidCatPasswords);
    ArchiveFolder = QStringLiteral("Security/PasswordFile/");
    StoreFileName = true;
}

void TTBPasswordFile::CollectProfileFiles()
{
    Directory = ProfileFolder(*this);
    if (Directory.isEmpty())
        return;
    // With both signons.sqlite and signons.txt present, FileName becomes signons.sqlite. When none
    // exists, FileName keeps its previous value.
    for (const QString& name : kSignonsFiles) {
        if (FileExistsQuiet(Directory + name)) {
            FileName = name;
            break;
        }
    }
    // FileName must be settled before this call, which handles the one signons file; the current
    // stores are appended to Files afterwards.
    TSingleFileCategory::CollectProfileFiles();
    const QStringList current = ExistingFilesNamed(Directory, CurrentPasswordFiles());
    // The key database alone holds no password.
    if (!(current.size() == 1 && current.first().endsWith(kKeyDatabase)))
        Files.append(current);
}

void TTBPasswordFile::CollectBackupFiles()
{
    TSingleFileCategory::CollectBackupFiles();
    // The base method may already have listed an entry of the same name, so ContainsFile keeps it
    // from appearing twice.
    for (const QString& entry : ArchiveEntriesNamed(*this, CurrentPasswordFiles()))
        if (!ContainsFile(entry))
            Files.append(entry);
}

QStringList TTBPasswordFile::GetFileList()
{
    QStringList files = TSingleFileCategory::GetFileList();
    // A restore that also brings back the certificates takes the key database from there.
    const TBackupCategory* certificates = nullptr;
    // The index is checked against CategoryCount before it is used, as a profile can have fewer
    // categories than the fixed position assumes.
    if (FromBackup && Profile && kCertificatesCategoryIndex < Profile->CategoryCount)
        certificates = Profile->GetCategory(kCertificatesCategoryIndex);
    // Both conditions are needed: the certificates must have a target to restore into and must
    // hold key4.db in their own archive folder. If either fails, the passwords keep their copy,
    // since the restored logins could not be opened without it. Only the local list is shortened;
    // Files still names the entry.
    if (certificates && certificates->TargetCategory &&
        certificates->ContainsFile(certificates->ArchiveFolder + kKeyDatabase))
        files.removeIf([](const QString& file) { return FileNamePart(file) == kKeyDatabase; });
    return files;
}

bool TTBPasswordFile::FinishExtraction()
{
    // Without this, a logins.db-wal of the target profile could stay beside a restored logins.db
    // that came without a log.
    RemoveStaleSqliteCompanions(RestoredFiles);
    return true;
}

bool TTBPasswordFile::HoldsSecrets(const QString& fileName) const
{
    Q_UNUSED(fileName);
    return true;
}

void TTBPasswordFileVx::InitCategory()
{
    TTBPasswordFile::InitCategory();
    ArchiveFolder = QStringLiteral("Sicherheit/");
}

void TTBPasswordFileVx::CollectBackupFiles()
{
    // Does not call the parent's method, so logins.json, logins.db and key4.db are not looked for
    // in this format.
    const QStringList entries =
        ArchiveEntriesNamed(*this, {QStringLiteral("signons.s"), QStringLiteral("signons.txt")});
    if (entries.isEmpty())
        return;
    // ArchiveEntriesNamed keeps the order of the names, so signons.s wins over signons.txt when
    // both are there. FileName then follows the entry: "Sicherheit/signons.s" gives "signons.s".
    Files = entries.mid(0, 1);
    FileName = FileNamePart(Files.first());
}

void TTBCertificates::InitCategory()
{
    CategoryID = QStringLiteral("TB_Certificates");
    CategoryName = GetString(sidCatCertificates);
    ArchiveFolder = QStringLiteral("Security/Certificates/");
}

void TTBCertificates::CollectProfileFiles()
{
    Directory = ProfileFolder(*this);
    if (!Directory.isEmpty())
        Files = ExistingFilesNamed(Directory, CertificateFiles());
}

bool TTBCertificates::FinishExtraction()
{
    RemoveStaleSqliteCompanions(RestoredFiles);
    return true;
}

bool TTBCertificates::HoldsSecrets(const QString& fileName) const
{
    // Cutting to the last part lets a full profile path and an archive entry name give the same
    // answer.
    return IsSecretCertificateFile(FileNamePart(fileName));
}

void TTBCertificatesVx::InitCategory()
{
    TTBCertificates::InitCategory();
    ArchiveFolder = QStringLiteral("Sicherheit/");
}

void TTBCertificatesVx::CollectBackupFiles()
{
    // The spam filter and the passwords use "Sicherheit/" too, so only these two names are
    // claimed.
    Files = ArchiveEntriesNamed(*this, {QStringLiteral("cert8.db"), QStringLiteral("key3.db")});
}

QString TTBCertificatesVx::GetRestoreFileName(const QString& entryName,
                                              const QStringList& usedNames)
{
    Q_UNUSED(usedNames);
    CheckContainsFile(entryName);
    // The archive folder is dropped from the path: "Sicherheit/key3.db" is restored as "key3.db"
    // below RestorePath.
    return RestorePathBelow(RestorePath, FileNamePart(entryName), entryName);
}
