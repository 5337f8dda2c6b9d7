#pragma once

// The mail stores of a profile: one folder per server holding mailbox files, their ".msf"
// indexes and ".sbd" sub-folder directories, plus a few store-level files; and the accounts
// whose mail lives in a store. The same scan serves a live profile (through the file system)
// and a backup (through the archive's entry tree).

#include "common/FileNameIndex.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class IFileStructure;
class TBackupFileStructure;
class TTBPrefsFile;

// An ordered list that owns its elements.
template <class T>
class TOwnedList
{
public:
    using Items = std::vector<std::unique_ptr<T>>;

    T* Add(std::unique_ptr<T> item)
    {
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }
    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    T* Get(int index) const { return m_items.at(size_t(index)).get(); }
    int IndexOf(const T* item) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].get() == item)
                return int(i);
        return -1;
    }
    void Clear() { m_items.clear(); }
    typename Items::const_iterator begin() const { return m_items.begin(); }
    typename Items::const_iterator end() const { return m_items.end(); }

private:
    Items m_items;
};

// Special kinds of a top-level folder.
enum : uint8_t {
    mfkNone = 0,
    mfkInbox = 1,
    mfkUnsent = 2,
    mfkSent = 3,
    mfkDrafts = 4,
    mfkTrash = 5,
};

// Kinds of an account and of a store.
enum : uint8_t {
    akLocalFolders = 0,
    akPOP3 = 1,
    akIMAP = 2,
    akNews = 3,
    akRSS = 4,
    akOther = 5,
};

class TTBMailFolder;
using TTBMailFolderList = TOwnedList<TTBMailFolder>;

class TTBMailFolder
{
public:
    TTBMailFolder* ParentFolder = nullptr;
    QString FolderDir; // ends with "/"
    QString Name;
    // The mailbox (for a maildir folder: its message files), then the index, then the files of
    // the ".mozmsgs" directory.
    QStringList Files;
    TTBMailFolderList SubFolders;
    uint8_t SpecialKind = mfkNone;
    bool NoMailbox = false;
    // The folder is a directory with "cur/" and "tmp/" holding one file per message.
    bool Maildir = false;
};

class TTBAccount
{
public:
    const TTBPrefsFile* Prefs = nullptr;
    QString AccountKey;
    QString ServerKey;
    QStringList Identities;
    QString SmtpServerKey;
    QString DisplayName;
    uint8_t AccountKind = akOther;
    // The preference keys that make up the account, saved with a backup of its store.
    QStringList PrefKeys;

    TTBAccount(const QString& accountKey, const TTBPrefsFile* prefs);
};
using TTBAccountList = TOwnedList<TTBAccount>;

// Server types whose mail lives on the server and whose store folder is an offline copy of it:
// IMAP and Exchange (EWS). They share one category and one account kind.
bool IsImapLikeServerType(const QString& type);

class TTBMailStore;
using TTBMailStoreList = TOwnedList<TTBMailStore>;

// Makes an empty store of one class; the category that scans stores names the class by it.
using TTBMailStoreClass = std::unique_ptr<TTBMailStore> (*)();

// One mail store with its folder tree and its accounts. Two-phase: the C++ constructor makes an
// empty object, Create or CreateFromBackup scans it (they call the virtual InitStore).
class TTBMailStore
{
public:
    // Live store: the profile's preferences; backup store: the account preferences saved with
    // it (owned, see m_ownedPrefs).
    TTBPrefsFile* Prefs = nullptr;
    QString Directory; // ends with "/"
    QString StoreRoot; // the store folder where the backup was made
    QString ServerKey;
    QString StoreName;
    uint8_t StoreKind = akLocalFolders;
    TTBMailFolderList Folders;
    QStringList AllFiles;
    QStringList SpecialFileNames;
    QStringList SpecialFiles;
    TTBAccountList Accounts;
    QString LinkedAccountsFile;
    bool FromDisk = false;
    // Messages are kept one per file (the server's "storeContractID" names the maildir store),
    // not in mailbox files.
    bool Maildir = false;

    // Out of line: the owned preferences are an incomplete type here.
    TTBMailStore();
    virtual ~TTBMailStore();
    TTBMailStore(const TTBMailStore&) = delete;
    TTBMailStore& operator=(const TTBMailStore&) = delete;

    // Virtual operations in their fixed order.
    virtual void InitStore();
    // profilePath resolves "[ProfD]" in "-rel" values of the server (the news subscription file
    // of current versions is known only by one).
    virtual void Create(const QString& storeName, const QString& serverKey,
                        const QString& directory, TTBPrefsFile* prefs,
                        const QString& profilePath = QString());
    virtual void CreateFromBackup(const TBackupFileStructure& structure, const QString& directory,
                                  const QString& linkedAccountsName);

    // Writes the preference keys of the accounts named in accountKeys into a new file in
    // tempFolder; returns its path, or "" when nothing was written.
    QString WriteLinkedAccounts(const QString& tempFolder, const QStringList& accountKeys);

    // Whether path is one of AllFiles or SpecialFiles.
    bool HoldsFile(const QString& path) const;

    static bool IsMaildirContractID(const QString& contractID);

protected:
    void ScanStore(const IFileStructure& structure);
    void ScanLevel(const IFileStructure& structure, const QString& dir, TTBMailFolderList& list,
                   TTBMailFolder* parent);
    void LoadAccounts();

    // Full paths the scan must not take for mailboxes (a news subscription file in the store
    // folder).
    QStringList m_reservedFiles;

private:
    std::unique_ptr<TTBPrefsFile> m_ownedPrefs;
    TFileNameIndex m_allFilesIndex;
};

class TTBPOP3MailStore : public TTBMailStore
{
public:
    void InitStore() override;
};

class TTBIMAPMailStore : public TTBMailStore
{
public:
    void InitStore() override;
};

class TTBNewsStore : public TTBMailStore
{
public:
    QString NewsrcFile;

    void InitStore() override;
    void Create(const QString& storeName, const QString& serverKey, const QString& directory,
                TTBPrefsFile* prefs, const QString& profilePath = QString()) override;
    void CreateFromBackup(const TBackupFileStructure& structure, const QString& directory,
                          const QString& linkedAccountsName) override;
};

class TTBRSSStore : public TTBMailStore
{
public:
    void InitStore() override;
};

template <class T>
std::unique_ptr<TTBMailStore> NewMailStore()
{
    return std::make_unique<T>();
}

enum TTBMailStoreRestoreType : uint8_t {
    msrtNoRestore = 0,
    msrtLoadToImportFolder = 1,
    msrtOverrideExistingStore = 2,
    msrtCreateNewStoreFolder = 3,
};

// The user's choices for one store, from the selection view to the mail folder categories.
class TMailStoreProcessingInfo
{
public:
    TTBMailStore* Store = nullptr;
    QStringList SelectedFolders;
    QStringList SelectedFiles;
    QStringList SelectedAccounts;
    QString RestoreRoot;
    TTBMailStoreRestoreType RestoreType = msrtNoRestore;
    TTBMailStore* RestoreStore = nullptr;
    QString LinkedAccountsFile;
    // Finds a file among SelectedFiles.
    TFileNameIndex SelectedFilesIndex;
};
using TMailStoreProcessingInfoList = TOwnedList<TMailStoreProcessingInfo>;

// What a parameter file writes before the key of each selected account.
inline constexpr const char* kSelectedAccountMarker = "$Account$";

// Whether Thunderbird takes a file without an index as a mailbox. It shows every file of a
// store folder as a folder except its own files, and writes the ".msf" index only when a
// folder is first opened, so a mailbox without one is common and must not be left out.
bool IsMailboxFileName(const QString& name);

// How deep a store's folders may nest. Thunderbird's own paths run out long before; a store
// deeper than this is damaged or made to exhaust the scan, and is refused.
inline constexpr int kMaxMailFolderDepth = 256;

// The name of the file that carries a store's account preferences inside the archive.
inline constexpr const char* kLinkedAccountsName = "LinkedAccounts.prefs";
