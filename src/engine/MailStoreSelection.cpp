#include "engine/MailStoreSelection.h"

namespace {

void CollectFolders(const TTBMailFolderList& list, QList<const TTBMailFolder*>& out)
{
    for (const auto& folder : list) {
        out.append(folder.get());
        CollectFolders(folder->SubFolders, out);
    }
}

} // namespace

TMailStoreChoice::TMailStoreChoice(TTBMailStore* store) : m_store(store) {}

QList<const TTBMailFolder*> TMailStoreChoice::FoldersInTreeOrder() const
{
    QList<const TTBMailFolder*> folders;
    CollectFolders(m_store->Folders, folders);
    return folders;
}

void TMailStoreChoice::CheckAll(bool checked)
{
    m_accounts.clear();
    m_folders.clear();
    if (!checked)
        return;
    for (const auto& account : m_store->Accounts)
        m_accounts.insert(account.get());
    for (const TTBMailFolder* folder : FoldersInTreeOrder())
        m_folders.insert(folder);
}

void TMailStoreChoice::CheckAccount(const TTBAccount* account, bool checked)
{
    if (checked)
        m_accounts.insert(account);
    else
        m_accounts.remove(account);
}

void TMailStoreChoice::CheckFolder(const TTBMailFolder* folder, bool checked)
{
    if (checked)
        m_folders.insert(folder);
    else
        m_folders.remove(folder);
}

QStringList TMailStoreChoice::ApplySelection(const QStringList& keys)
{
    QStringList rest = keys;
    CheckAll(false);
    for (const auto& account : m_store->Accounts)
        if (rest.removeOne(QLatin1String(kSelectedAccountMarker) + account->AccountKey))
            m_accounts.insert(account.get());
    for (const TTBMailFolder* folder : FoldersInTreeOrder())
        for (const QString& file : folder->Files)
            if (rest.removeOne(file))
                m_folders.insert(folder);
    return rest;
}

std::unique_ptr<TMailStoreProcessingInfo> TMailStoreChoice::ProcessingInfo() const
{
    auto info = std::make_unique<TMailStoreProcessingInfo>();
    info->Store = m_store;
    info->LinkedAccountsFile = m_store->LinkedAccountsFile;
    if (!m_folders.isEmpty()) {
        info->SelectedFiles = m_store->SpecialFiles;
        for (const TTBMailFolder* folder : FoldersInTreeOrder()) {
            if (!m_folders.contains(folder))
                continue;
            info->SelectedFolders.append(folder->FolderDir);
            info->SelectedFiles.append(folder->Files);
        }
    }
    for (const auto& account : m_store->Accounts)
        if (m_accounts.contains(account.get()))
            info->SelectedAccounts.append(account->AccountKey);
    return info;
}

void TMailStoreGroupChoice::AddStores(const TTBMailStoreList& stores)
{
    for (const auto& store : stores)
        m_stores.push_back(std::make_unique<TMailStoreChoice>(store.get()));
}

void TMailStoreGroupChoice::CheckAll(bool checked)
{
    for (auto& store : m_stores)
        store->CheckAll(checked);
}

QStringList TMailStoreGroupChoice::ApplySelection(const QStringList& keys)
{
    QStringList rest = keys;
    for (auto& store : m_stores)
        rest = store->ApplySelection(rest);
    return rest;
}

int TMailStoreGroupChoice::CheckCount() const
{
    int count = 0;
    for (const auto& store : m_stores)
        count += store->CheckCount();
    return count;
}

TMailStoreProcessingInfoList TMailStoreGroupChoice::ProcessingInfos() const
{
    TMailStoreProcessingInfoList infos;
    for (const auto& store : m_stores)
        if (store->OneSelected())
            infos.Add(store->ProcessingInfo());
    return infos;
}
