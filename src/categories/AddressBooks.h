#pragma once

#include "categories/BackupCategory.h"

#include <QHash>
#include <memory>

// What an address book other than the personal one carries so that a restore can register it
// in the target's prefs.js.
class TBAdditionalAddressBookInfo
{
public:
    QString Description;
    QString Filename;       // as registered in prefs.js
    QString FilePath;       // the profile folder it came from
    QStringList PrefsLines; // the user_pref lines of its ldap_2.servers entry
};

// The personal address book (abook.mab, abook.sqlite) and every address book registered under
// ldap_2.servers. The personal book replaces the target's own; every other book is added beside
// the target's books under a numbered description and file name where they are taken, and is
// registered in the target's prefs.js. SQLite books travel with their write-ahead log.
// Directories without a file of their own (LDAP directories that were never copied for offline
// use) travel as one file of their user_pref lines and are added unless the target has a
// directory of the same address.
class TTBAddressBooks : public TCSMFFileCategory
{
public:
    void InitCategory() override;
    void CollectBackupFiles() override;
    void CollectProfileFiles() override;
    QString GetRestoreFileName(const QString& entryName, const QStringList& usedNames) override;
    QString GetEntryComment(const QString& fileName) override;
    bool BeforeRestore() override;
    bool FinishExtraction() override;
    bool HasData() const override;
    void PrepareBackupFiles() override;
    void FinishBackup() override;
    QString GetArchiveFileName(const QString& fileName) override;

    // The information of a file of Files; nullptr for the personal book and companion files.
    TBAdditionalAddressBookInfo* InfoOf(const QString& file) const;

protected:
    // Whether a name found in an older backup's shared folder belongs to this category.
    virtual bool TakesArchiveName(const QString& name) const;

private:
    void AddFileWithCompanions(const QString& path,
                               std::unique_ptr<TBAdditionalAddressBookInfo> info);
    QString RestoreNameOf(const QString& entryName);
    // A description numbered past the target's servers and keys, and taken from then on.
    QString TakeUniqueDescription(const QString& description);
    bool IsDirectoriesFile(const QString& file) const;
    bool RegisterDirectories(const QString& file);

    QStringList m_directoryLines; // of the profile's directories without a file
    QString m_directoriesFile;    // written for the backup, while it is written

    std::vector<std::unique_ptr<TBAdditionalAddressBookInfo>> m_infos;
    QHash<QString, TBAdditionalAddressBookInfo*> m_infoByFile; // keyed by case-folded name
    QStringList m_usedServers;
    QStringList m_usedFiles;
    QHash<QString, QString> m_restoreNames; // entry (case-folded) -> restore path
};

// The older format kept the address books in a folder shared with the address history.
class TTBAddressBooksVx : public TTBAddressBooks
{
public:
    void InitCategory() override;

protected:
    bool TakesArchiveName(const QString& name) const override;
};
