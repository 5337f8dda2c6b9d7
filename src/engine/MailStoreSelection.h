#pragma once

#include "mailstore/MailStore.h"

#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

// What is chosen of one mail store for a backup or a restore: its accounts and folders, each by
// itself (a parent folder does not take its subfolders along). The same choices the mail store
// view offers, without widgets, so that a run without a window and the tests use them as well.
//
// A store of a restore starts at "no restoration" with nothing checked, but remembers every
// account and folder as checked: choosing a restore mode checks what is remembered, going back
// to "no restoration" unchecks everything and keeps the memory. Checking and unchecking while
// a mode is chosen changes the memory as well.
class TMailStoreChoice
{
public:
    // forRestore: the store comes from a backup; folders that hold no mailbox of their own
    // cannot be chosen then (there is nothing of theirs to restore).
    explicit TMailStoreChoice(TTBMailStore* store, bool forRestore = false);

    TTBMailStore* Store() const { return m_store; }

    void CheckAll(bool checked);
    void CheckAccount(const TTBAccount* account, bool checked);
    void CheckFolder(const TTBMailFolder* folder, bool checked);
    bool IsAccountChecked(const TTBAccount* account) const { return m_accounts.contains(account); }
    bool IsFolderChecked(const TTBMailFolder* folder) const { return m_folders.contains(folder); }

    // Unchecks everything, then checks the accounts named "$Account$" + key and the folders one
    // of whose files is among keys; returns the keys that matched nothing here.
    QStringList ApplySelection(const QStringList& keys);

    // Every account and every folder of the store is chosen: a parameter file then records the
    // store as a whole, so that a later run takes the folders made since.
    bool IsWhole() const;

    int CheckCount() const { return int(m_accounts.size() + m_folders.size()); }
    bool OneSelected() const { return CheckCount() > 0; }
    bool OneAccountSelected() const { return !m_accounts.isEmpty(); }

    // The choice as the mail folder categories take it.
    std::unique_ptr<TMailStoreProcessingInfo> ProcessingInfo() const;

    // Every folder of the store, depth first in the store's order.
    QList<const TTBMailFolder*> FoldersInTreeOrder() const;

    // Restore: the modes this store offers, in the order the view lists them: no restore; the
    // import folder for local and POP3 stores; replacing an existing store; a new store only
    // when the store has accounts that the target profile lacks, and for Local Folders where
    // the target has none (they become its Local Folders).
    QList<TTBMailStoreRestoreType> RestoreTypes() const;
    // The target store of the same account: the target's Local Folders for Local Folders, the
    // store of the target's account with the same server for others; nullptr when there is
    // none. A new store for it would show the account twice.
    TTBMailStore* SameAccountStore() const;
    // Chooses store among the target stores; false when it is none of them.
    bool ChooseTargetStore(const TTBMailStore* store);
    TTBMailStoreRestoreType RestoreType() const { return m_restoreType; }
    // A mode the store does not offer is ignored; returns whether the mode was taken.
    bool SetRestoreType(TTBMailStoreRestoreType type);
    bool OffersRestoreType(TTBMailStoreRestoreType type) const
    {
        return RestoreTypes().contains(type);
    }
    // Existing stores of the target profile it may go to; the first one is chosen.
    void AddTargetStore(TTBMailStore* store) { m_candidates.append(store); }
    const QList<TTBMailStore*>& CandidateStores() const { return m_candidates; }
    void SelectTargetStore(int index) { m_selectedCandidate = index; }
    // The folder of a new store.
    void SetNewStoreFolder(const QString& folder) { m_newStoreFolder = folder; }
    const QString& NewStoreFolder() const { return m_newStoreFolder; }
    // The chosen target store for the import-folder and override modes; nullptr otherwise.
    TTBMailStore* RestoreStore() const;
    // Where the store goes: the target store's folder, the new folder, or empty.
    QString RestoreRoot() const;
    bool HasRestoreSelection() const { return OneSelected() && m_restoreType != msrtNoRestore; }

private:
    TTBMailStore* m_store;
    bool m_forRestore;
    TTBMailStoreRestoreType m_restoreType = msrtNoRestore;
    QList<TTBMailStore*> m_candidates;
    int m_selectedCandidate = 0;
    QString m_newStoreFolder;
    QSet<const TTBAccount*> m_accounts;
    QSet<const TTBMailFolder*> m_folders;
    // What a restore checks again when a mode is chosen after "no restoration".
    QSet<const TTBAccount*> m_rememberedAccounts;
    QSet<const TTBMailFolder*> m_rememberedFolders;
};

// The stores of one mail folder category.
class TMailStoreGroupChoice
{
public:
    void Clear() { m_stores.clear(); }
    void AddStores(const TTBMailStoreList& stores, bool forRestore = false);
    // Offers each store of the list to every store of the group as a restore target.
    void AddTargetStores(const TTBMailStoreList& stores);
    bool HasRestoreSelection() const;
    void CheckAll(bool checked);
    // Each store in turn takes the keys the ones before it left; returns what none matched.
    QStringList ApplySelection(const QStringList& keys);

    // The server keys of the stores chosen whole.
    QStringList WholeStores() const;
    // Chooses everything of each store whose server key is listed.
    void CheckWholeStores(const QStringList& serverKeys);
    // Of the lines a parameter file listed and that matched nothing here: the folders that no
    // longer exist in any store, one path each ("<store folder>/<folder>"). Store-level files
    // and single messages of a folder that still exists are not folders that went away.
    QStringList MissingFolders(const QStringList& unmatched) const;

    int CheckCount() const;
    int Count() const { return int(m_stores.size()); }
    TMailStoreChoice& Store(int index) { return *m_stores.at(size_t(index)); }
    const TMailStoreChoice& Store(int index) const { return *m_stores.at(size_t(index)); }
    // One info per store with something chosen, in store order.
    TMailStoreProcessingInfoList ProcessingInfos() const;

private:
    std::vector<std::unique_ptr<TMailStoreChoice>> m_stores;
};

class TJobReporter;

// Checks the restore targets of all stores before a restore: new stores only in empty folders
// (24470), no target chosen twice (24471), a target for every store that is restored (24473).
// Shows 24472 with what it found through reporter and returns true when something is wrong.
bool ValidateRestoreSettings(const QList<const TMailStoreChoice*>& stores, TJobReporter& reporter);
