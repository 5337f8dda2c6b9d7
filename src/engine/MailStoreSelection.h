#pragma once

#include "mailstore/MailStore.h"

#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

// What is chosen of one mail store for a backup: its accounts and folders, each by itself (a
// parent folder does not take its subfolders along). The same choices the mail store view
// offers, without widgets, so that a run without a window and the tests use them as well.
class TMailStoreChoice
{
public:
    explicit TMailStoreChoice(TTBMailStore* store);

    TTBMailStore* Store() const { return m_store; }

    void CheckAll(bool checked);
    void CheckAccount(const TTBAccount* account, bool checked);
    void CheckFolder(const TTBMailFolder* folder, bool checked);
    bool IsAccountChecked(const TTBAccount* account) const { return m_accounts.contains(account); }
    bool IsFolderChecked(const TTBMailFolder* folder) const { return m_folders.contains(folder); }

    // Unchecks everything, then checks the accounts named "$Account$" + key and the folders one
    // of whose files is among keys; returns the keys that matched nothing here.
    QStringList ApplySelection(const QStringList& keys);

    int CheckCount() const { return int(m_accounts.size() + m_folders.size()); }
    bool OneSelected() const { return CheckCount() > 0; }
    bool OneAccountSelected() const { return !m_accounts.isEmpty(); }

    // The choice as the mail folder categories take it.
    std::unique_ptr<TMailStoreProcessingInfo> ProcessingInfo() const;

    // Every folder of the store, depth first in the store's order.
    QList<const TTBMailFolder*> FoldersInTreeOrder() const;

private:
    TTBMailStore* m_store;
    QSet<const TTBAccount*> m_accounts;
    QSet<const TTBMailFolder*> m_folders;
};

// The stores of one mail folder category.
class TMailStoreGroupChoice
{
public:
    void Clear() { m_stores.clear(); }
    void AddStores(const TTBMailStoreList& stores);
    void CheckAll(bool checked);
    // Each store in turn takes the keys the ones before it left; returns what none matched.
    QStringList ApplySelection(const QStringList& keys);

    int CheckCount() const;
    int Count() const { return int(m_stores.size()); }
    TMailStoreChoice& Store(int index) { return *m_stores.at(size_t(index)); }
    // One info per store with something chosen, in store order.
    TMailStoreProcessingInfoList ProcessingInfos() const;

private:
    std::vector<std::unique_ptr<TMailStoreChoice>> m_stores;
};
