#pragma once

// The five categories that carry a profile's mail: the stores of one account type each, of
// which only what the user chose (stores, folders, accounts) is backed up or restored, with the
// preference keys of the chosen accounts.

#include "categories/BackupCategory.h"
#include "mailstore/MailStore.h"

#include <QHash>
#include <QSet>

class TTBPrefsFile;

// What a parameter file keeps of a mail selection: the files of the chosen folders and, for
// each chosen account, "$Account$" + its key.
class IMailFolderSelection
{
public:
    virtual ~IMailFolderSelection() = default;
    virtual QStringList GetSelectedItems() = 0;
};

class TTBMailFolders : public TBackupCategory, public IMailFolderSelection
{
public:
    TTBMailStoreList Stores;
    QString AccountType;
    TTBMailStoreClass StoreClass = &NewMailStore<TTBMailStore>;
    // Handed over by the wizard before a run (owned by it); nullptr until then.
    TMailStoreProcessingInfoList* ProcessingInfos = nullptr;
    QString ImportFolderName;
    QString LinkedAccountsName;
    int CurrentInfo = -1;
    // Of the last restore: accounts added to the target profile, and accounts it had already
    // that the restored stores went to.
    int AddedAccounts = 0;
    int ReusedAccounts = 0;
    // The identities the restore added to the target profile: the backup's key -> the key there.
    QHash<QString, QString> ImportedIdentities;

    void InitCategory() override;
    void CollectBackupFiles() override;
    void CollectProfileFiles() override;
    QStringList GetFileList() override;
    void FinishBackup() override;
    bool ContainsFile(const QString& name) const override;
    QString GetArchiveFileName(const QString& fileName) override;
    QString GetRestoreFileName(const QString& entryName, const QStringList& usedNames) override;
    QString GetEntryComment(const QString& fileName) override;
    bool BeforeBackup() override;
    bool BeforeRestore() override;
    bool FinishExtraction() override;
    bool FinishRestore() override;
    bool HasData() const override;
    virtual QStringList GetStoreFolders();
    virtual void WriteLinkedAccountsFiles();

    QStringList GetSelectedItems() override;

    // Where the folders of an info are restored: RestoreRoot, or in the import-folder mode the
    // import folder inside the target store, laid out as Thunderbird lays out sub-folders
    // ("Kavoren Storage.sbd/<time>.sbd/") so that it shows them below the store's own folders.
    QString RestoreFolderOf(const TMailStoreProcessingInfo& info) const;

protected:
    // Whether servers of this "type" have their stores in this category.
    bool HandlesServerType(const QString& type) const;
    // The Local Folders store lies directly in ArchiveFolder, every other store in a folder
    // "Store" + its index.
    virtual bool StoresInSubfolders() const { return true; }
    // The base initialisation, then the constants of the category for one account kind
    // (akLocalFolders ... akRSS).
    void InitKind(uint8_t kind);
    TMailStoreProcessingInfo* InfoAt(int index) const;
    int InfoCount() const;
    // The info that holds fileName (CurrentInfo first); sets CurrentInfo. -1 when none. A
    // backup matches the temporary account file written for an info, a restore does not.
    int FindInfo(const QString& fileName, bool forRestore);
    static TTBPrefsFile* PrefsOf(TAppProfile* profile);

private:
    // Takes a scanned store and its files into the category.
    void AddStore(std::unique_ptr<TTBMailStore> store);
    // Whether RestoreRoot may be replaced by the restore: a plain absolute folder that holds
    // no more than a mail store.
    bool MayReplaceRestoreRoot(const TMailStoreProcessingInfo& info) const;
    bool SameFile(const QString& a, const QString& b) const;
    // Whether the info's new store is to become the target's Local Folders, which it lacks.
    static bool BecomesLocalFolders(const TMailStoreProcessingInfo& info,
                                    const TTBPrefsFile& targetPrefs);

    // Infos whose restore folder could not be prepared: none of their files is written.
    QSet<const TMailStoreProcessingInfo*> m_blockedInfos;
    QSet<const TMailStoreProcessingInfo*> m_importedInfos;
    QSet<const TMailStoreProcessingInfo*> m_convertedInfos;
    // The account files extracted by this restore, removed when it ends.
    QStringList m_extractedAccountFiles;
};

class TTBLocalFolders : public TTBMailFolders
{
public:
    void InitCategory() override;
    QStringList GetStoreFolders() override;

protected:
    bool StoresInSubfolders() const override { return false; }
};

class TTBPOP3Folders : public TTBMailFolders
{
public:
    void InitCategory() override;
};

class TTBIMAPFolders : public TTBMailFolders
{
public:
    void InitCategory() override;
};

class TTBNewsFolders : public TTBMailFolders
{
public:
    void InitCategory() override;
};

class TTBRSSFolders : public TTBMailFolders
{
public:
    void InitCategory() override;
};

// The same categories for backups of the older format, whose stores all lie below one folder
// and name their account type in their entries' comments; the account preferences of all
// stores share one entry.
class TTBMailFoldersVx : public TTBMailFolders
{
public:
    QStringList GetStoreFolders() override;

protected:
    void InitOlderKind(uint8_t kind);
};

class TTBLocalFoldersVx : public TTBMailFoldersVx
{
public:
    void InitCategory() override;
};

class TTBPOP3FoldersVx : public TTBMailFoldersVx
{
public:
    void InitCategory() override;
};

class TTBIMAPFoldersVx : public TTBMailFoldersVx
{
public:
    void InitCategory() override;
};

class TTBNewsFoldersVx : public TTBMailFoldersVx
{
public:
    void InitCategory() override;
};

class TTBRSSFoldersVx : public TTBMailFoldersVx
{
public:
    void InitCategory() override;
};
