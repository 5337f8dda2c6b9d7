/*
 * Keeps which accounts and folders of each mail store are chosen, fills that choice from saved
 * keys, turns it into the processing infos a job works from, and checks restore targets for
 * clashes. A group passes its calls on to one choice per store. The choices hold plain pointers
 * into the stores' account and folder lists, so those must outlive them unchanged. For a restore,
 * the target stores are added before a mode is set, because both the modes offered and the target
 * folder depend on them.
 */
#include "engine/MailStoreSelection.h"

#include "common/FileFunctions.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/TextFunctions.h"
#include "engine/JobReporter.h"
#include "prefs/PrefsFile.h"

#include <QFileInfo>
#include <QHash>

namespace {

// Appends a folder before its subfolders: a tree of A with B and C inside, then D, gives A, B, C,
// D. The pointers stay owned by the tree.
void CollectFolders(const TTBMailFolderList& list, QList<const TTBMailFolder*>& out)
{
    for (const auto& folder : list) {
        out.append(folder.get());
        CollectFolders(folder->SubFolders, out);
    }
}

} // namespace

TMailStoreChoice::TMailStoreChoice(TTBMailStore* store, bool forRestore)
    : m_store(store), m_forRestore(forRestore)
{
    if (!forRestore)
        return;
    // CheckAll fills the checked and the remembered sets alike; clearing only the checked ones
    // afterwards gives the starting state of a restore.
    CheckAll(true);
    m_accounts.clear();
    m_folders.clear();
}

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
    if (checked) {
        for (const auto& account : m_store->Accounts)
            m_accounts.insert(account.get());
        // In a restore, folders without a mailbox enter neither set; ProcessingInfo adds them by
        // itself when something of the store is restored.
        for (const TTBMailFolder* folder : FoldersInTreeOrder())
            if (!m_forRestore || !folder->NoMailbox)
                m_folders.insert(folder);
    }
    // The memory is overwritten too: after CheckAll(false), choosing a restore mode brings nothing
    // back.
    m_rememberedAccounts = m_accounts;
    m_rememberedFolders = m_folders;
}

void TMailStoreChoice::CheckAccount(const TTBAccount* account, bool checked)
{
    if (checked) {
        m_accounts.insert(account);
        m_rememberedAccounts.insert(account);
    } else {
        m_accounts.remove(account);
        m_rememberedAccounts.remove(account);
    }
}

void TMailStoreChoice::CheckFolder(const TTBMailFolder* folder, bool checked)
{
    if (checked) {
        m_folders.insert(folder);
        m_rememberedFolders.insert(folder);
    } else {
        m_folders.remove(folder);
        m_rememberedFolders.remove(folder);
    }
}

QStringList TMailStoreChoice::ApplySelection(const QStringList& keys)
{
    CheckAll(false);
    // Each copy of a key matches one name, the first copies first; the copies left keep their
    // order. Counted rather than searched for: a parameter file can name a hundred thousand
    // files.
    QHash<QString, int> unmatched;
    for (const QString& key : keys)
        ++unmatched[key];
    // Counts the copies used up, so that the last loop can leave out just those. With keys a, b, a
    // and one file a in the store, one copy of a is matched; the loop drops the first a and
    // returns b, a.
    QHash<QString, int> matched;
    const auto take = [&](const QString& name) {
        const auto it = unmatched.find(name);
        if (it == unmatched.end() || it.value() == 0)
            return false;
        --it.value();
        ++matched[name];
        return true;
    };
    for (const auto& account : m_store->Accounts)
        if (take(QLatin1String(kSelectedAccountMarker) + account->AccountKey))
            m_accounts.insert(account.get());
    // The loop does not stop at a folder's first match: each of its files has to use up its own
    // key, or the others would come back as unmatched. Inserting the folder again changes nothing
    // in a set.
    for (const TTBMailFolder* folder : FoldersInTreeOrder())
        for (const QString& file : folder->Files)
            if (take(file))
                m_folders.insert(folder);
    m_rememberedAccounts = m_accounts;
    m_rememberedFolders = m_folders;
    QStringList rest;
    for (const QString& key : keys) {
        const auto it = matched.find(key);
        if (it != matched.end() && it.value() > 0) {
            --it.value();
            continue;
        }
        rest.append(key);
    }
    return rest;
}

bool TMailStoreChoice::IsWhole() const
{
    // A store with nothing checked is not whole, even if it has nothing to check. Comparing the
    // counts is enough as long as CheckAccount is given only accounts of this store.
    if (!OneSelected() || m_accounts.size() != m_store->Accounts.Count())
        return false;
    // A folder that a restore cannot offer does not count against the whole.
    for (const TTBMailFolder* folder : FoldersInTreeOrder())
        if (!m_folders.contains(folder) && !(m_forRestore && folder->NoMailbox))
            return false;
    return true;
}

std::unique_ptr<TMailStoreProcessingInfo> TMailStoreChoice::ProcessingInfo() const
{
    auto info = std::make_unique<TMailStoreProcessingInfo>();
    info->Store = m_store;
    info->LinkedAccountsFile = m_store->LinkedAccountsFile;
    info->RestoreType = m_restoreType;
    info->RestoreRoot = RestoreRoot();
    info->RestoreStore = RestoreStore();
    // A restore cannot choose a folder without a mailbox (an IMAP or news store has only such
    // folders): their index files go with the store, as do the store's own files (filter rules,
    // newsrc), once anything of the store is restored.
    const bool restoresStore = m_forRestore && m_restoreType != msrtNoRestore &&
                               (!m_folders.isEmpty() || !m_accounts.isEmpty());
    // Example: with only an account checked, a backup lists no files or folders, just the account
    // key. A restore with a mode chosen also lists the special files and the folders without a
    // mailbox, but still leaves out an unchecked mailbox folder.
    if (!m_folders.isEmpty() || restoresStore) {
        info->SelectedFiles = m_store->SpecialFiles;
        for (const TTBMailFolder* folder : FoldersInTreeOrder()) {
            if (!m_folders.contains(folder) && !(restoresStore && folder->NoMailbox))
                continue;
            info->SelectedFolders.append(folder->FolderDir);
            info->SelectedFiles.append(folder->Files);
        }
        // Grown a folder at a time, the lists can hold twice what they need.
        info->SelectedFolders.squeeze();
        info->SelectedFiles.squeeze();
    }
    // Walks the store's list and not the set, because a QSet has no fixed order.
    for (const auto& account : m_store->Accounts)
        if (m_accounts.contains(account.get()))
            info->SelectedAccounts.append(account->AccountKey);
    return info;
}

void TMailStoreGroupChoice::AddStores(const TTBMailStoreList& stores, bool forRestore)
{
    for (const auto& store : stores)
        m_stores.push_back(std::make_unique<TMailStoreChoice>(store.get(), forRestore));
}

void TMailStoreGroupChoice::AddTargetStores(const TTBMailStoreList& stores)
{
    // All choices get the candidates in the same order, so index 0, the default, is the first
    // target store for each of them.
    for (const auto& target : stores)
        for (auto& store : m_stores)
            store->AddTargetStore(target.get());
}

bool TMailStoreGroupChoice::HasRestoreSelection() const
{
    for (const auto& store : m_stores)
        if (store->HasRestoreSelection())
            return true;
    return false;
}

void TMailStoreGroupChoice::CheckAll(bool checked)
{
    for (auto& store : m_stores)
        store->CheckAll(checked);
}

QStringList TMailStoreGroupChoice::ApplySelection(const QStringList& keys)
{
    // The loop runs through all stores even when no keys are left, because a store's
    // ApplySelection also unchecks what was chosen there before.
    QStringList rest = keys;
    for (auto& store : m_stores)
        rest = store->ApplySelection(rest);
    return rest;
}

QStringList TMailStoreGroupChoice::WholeStores() const
{
    QStringList keys;
    // A store without a server key could not be found again by CheckWholeStores, so it is left
    // out.
    for (const auto& store : m_stores)
        if (store->IsWhole() && !store->Store()->ServerKey.isEmpty())
            keys.append(store->Store()->ServerKey);
    return keys;
}

void TMailStoreGroupChoice::CheckWholeStores(const QStringList& serverKeys)
{
    // Only adds to the choice: stores that are not listed stay as they are. Call it after
    // ApplySelection, which would uncheck everything again.
    for (auto& store : m_stores)
        if (serverKeys.contains(store->Store()->ServerKey))
            store->CheckAll(true);
}

QStringList TMailStoreGroupChoice::MissingFolders(const QStringList& unmatched) const
{
    // The folder a listed file belongs to: a mailbox and its index, a message of a maildir
    // folder, a file of the folder's ".mozmsgs" directory.
    auto folderOf = [](QString line) {
        // Examples: "Mail/Inbox/cur/1" and "Mail/Inbox.mozmsgs/1" both become "Mail/Inbox", as
        // does "Mail/Inbox.msf" below. The last occurrence is cut, so a directory named cur higher
        // up stays in the path: "a/cur/b/cur/1" gives "a/cur/b".
        for (const QString& inner : {QStringLiteral("/cur/"), QStringLiteral(".mozmsgs/")}) {
            const qsizetype at = line.lastIndexOf(inner);
            if (at > 0)
                line.truncate(at);
        }
        if (line.endsWith(QLatin1String(".msf"), Qt::CaseInsensitive))
            line.chop(4);
        return line;
    };
    QStringList existing;
    QStringList storeFiles;
    for (const auto& store : m_stores) {
        for (const TTBMailFolder* folder : store->FoldersInTreeOrder())
            existing.append(folder->FolderDir + folder->Name);
        for (const QString& name : store->Store()->SpecialFileNames)
            storeFiles.append(store->Store()->Directory + name);
    }
    QStringList missing;
    for (const QString& line : unmatched) {
        // Account keys and the store's own files belong to no folder, so they must not be reported
        // as one.
        if (line.startsWith(QLatin1String(kSelectedAccountMarker)) ||
            storeFiles.contains(line, Qt::CaseInsensitive))
            continue;
        const QString folder = folderOf(line);
        // A mailbox and its index, or many messages of one maildir folder, lead to the same path;
        // it is reported once.
        if (!existing.contains(folder) && !missing.contains(folder))
            missing.append(folder);
    }
    return missing;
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

QList<TTBMailStoreRestoreType> TMailStoreChoice::RestoreTypes() const
{
    // Examples: a POP3 store with accounts unknown to the target offers all four modes; an IMAP
    // store whose account the target has offers only no restoration and override. The answer
    // changes with the target stores added so far.
    QList<TTBMailStoreRestoreType> types{msrtNoRestore};
    if (m_store->StoreKind == akLocalFolders || m_store->StoreKind == akPOP3)
        types.append(msrtLoadToImportFolder);
    types.append(msrtOverrideExistingStore);
    if (!SameAccountStore() &&
        (!m_store->Accounts.IsEmpty() || (m_forRestore && m_store->StoreKind == akLocalFolders)))
        types.append(msrtCreateNewStoreFolder);
    return types;
}

TTBMailStore* TMailStoreChoice::SameAccountStore() const
{
    if (!m_forRestore)
        return nullptr;
    // The first fitting candidate wins. Server keys are not compared directly between the two
    // profiles: the candidate's prefs are asked which of their servers matches this store's, and
    // the candidate fits only if that is its own server. Without prefs on both sides, or without a
    // server key of its own, a candidate cannot match this way.
    for (TTBMailStore* candidate : m_candidates) {
        if (m_store->StoreKind == akLocalFolders) {
            // Their server is not in the backup; a profile has one Local Folders.
            if (candidate->StoreKind == akLocalFolders)
                return candidate;
        } else if (m_store->Prefs && candidate->Prefs && !candidate->ServerKey.isEmpty() &&
                   candidate->Prefs->MatchingServer(*m_store->Prefs, m_store->ServerKey) ==
                       candidate->ServerKey) {
            return candidate;
        }
    }
    return nullptr;
}

bool TMailStoreChoice::ChooseTargetStore(const TTBMailStore* store)
{
    // Compares pointers, so store has to be the very object given to AddTargetStore. When it is
    // not found, the earlier choice stays.
    const qsizetype index = m_candidates.indexOf(store);
    if (index < 0)
        return false;
    m_selectedCandidate = int(index);
    return true;
}

bool TMailStoreChoice::SetRestoreType(TTBMailStoreRestoreType type)
{
    if (!OffersRestoreType(type))
        return false;
    // Only entering or leaving "no restoration" touches the checks. Between two other modes they
    // stay, as they already agree with the memory; for a backup they are left alone as well.
    if (m_forRestore && type == msrtNoRestore) {
        m_accounts.clear();
        m_folders.clear();
    } else if (m_forRestore && m_restoreType == msrtNoRestore) {
        m_accounts = m_rememberedAccounts;
        m_folders = m_rememberedFolders;
    }
    m_restoreType = type;
    return true;
}

TTBMailStore* TMailStoreChoice::RestoreStore() const
{
    if (m_restoreType != msrtLoadToImportFolder && m_restoreType != msrtOverrideExistingStore)
        return nullptr;
    // SelectTargetStore takes an index unchecked, and the default 0 points at nothing while there
    // are no candidates, so the range is tested here.
    return m_selectedCandidate >= 0 && m_selectedCandidate < m_candidates.size()
               ? m_candidates[m_selectedCandidate]
               : nullptr;
}

QString TMailStoreChoice::RestoreRoot() const
{
    switch (m_restoreType) {
    case msrtLoadToImportFolder:
    case msrtOverrideExistingStore:
        // Empty when no target store is chosen; ValidateRestoreSettings tests the root for that.
        return RestoreStore() ? RestoreStore()->Directory : QString();
    case msrtCreateNewStoreFolder:
        return m_newStoreFolder;
    default:
        return {};
    }
}

namespace {

// A list of folders compared as file names are.
class TFolderList
{
public:
    bool Contains(const QString& folder) const { return m_keys.contains(FileNameKey(folder)); }
    void Append(const QString& folder)
    {
        m_items.append(folder);
        m_keys.append(FileNameKey(folder));
    }
    const QStringList& Items() const { return m_items; }

private:
    // Parallel lists: the items keep the spelling for the report, the keys serve the comparison.
    // Append has to fill both.
    QStringList m_items;
    QStringList m_keys;
};

// At most five lines: beyond that the first four and "...". Each line indented by three
// blanks and followed by a line end.
QString ReportLines(QStringList lines)
{
    if (lines.size() > 5) {
        lines = lines.mid(0, 4);
        lines.append(QStringLiteral("..."));
    }
    QString text;
    for (const QString& line : lines)
        text += QStringLiteral("   ") + line + QStringLiteral("\r\n");
    return text;
}

} // namespace

bool ValidateRestoreSettings(const QList<const TMailStoreChoice*>& stores, TJobReporter& reporter)
{
    // A target's first use goes to its own list and a further one to the matching repeats list.
    // Imports have no such list: several stores may load into the same existing store.
    TFolderList imports, overrides, overrideRepeats, newStores, newStoreRepeats, notEmpty;
    bool emptyRoot = false;
    for (const TMailStoreChoice* store : stores) {
        // The added separator makes a folder given with and without one compare as the same
        // target.
        const QString root = IncludeTrailingBackslash(store->RestoreRoot());
        switch (store->RestoreType()) {
        case msrtLoadToImportFolder:
            imports.Append(root);
            break;
        case msrtOverrideExistingStore:
            (overrides.Contains(root) ? overrideRepeats : overrides).Append(root);
            break;
        case msrtCreateNewStoreFolder:
            (newStores.Contains(root) ? newStoreRepeats : newStores).Append(root);
            break;
        // A store that is not restored needs no target, so it skips the test for an empty root as
        // well.
        default:
            continue;
        }
        emptyRoot = emptyRoot || root.isEmpty();
    }
    // Replacing a store clashes with any other use of the same folder, be it a new store or an
    // import.
    for (const QString& target : overrides.Items()) {
        if (newStores.Contains(target))
            overrideRepeats.Append(target);
        if (imports.Contains(target))
            overrideRepeats.Append(target);
    }
    // What is left here is a new store in a folder that is also an import target. A folder both
    // overridden and used for a new store was put into overrideRepeats by the loop above and is
    // not named a second time.
    for (const QString& target : newStores.Items()) {
        if ((overrides.Contains(target) || imports.Contains(target)) &&
            !overrideRepeats.Contains(target))
            newStoreRepeats.Append(target);
    }
    // A folder that does not exist yet is fine for a new store. One already reported as repeated
    // is not listed here too.
    for (const QString& target : newStores.Items())
        if (!target.isEmpty() && QFileInfo(target).isDir() && !FolderIsEmpty(target) &&
            !overrideRepeats.Contains(target) && !newStoreRepeats.Contains(target))
            notEmpty.Append(target);

    QString text;
    if (!notEmpty.Items().isEmpty())
        text = GetStringFmt(sidStoreTargetsNotEmpty, {ReportLines(notEmpty.Items())});
    const QStringList repeats = overrideRepeats.Items() + newStoreRepeats.Items();
    if (!repeats.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\r");
        text += GetStringFmt(sidStoreTargetsRepeated, {ReportLines(repeats)});
    }
    if (emptyRoot)
        text += GetString(sidStoreTargetsHint);
    if (text.isEmpty())
        return false;
    // All findings go out as one message. In an automatic run, Hint also marks the run as handed
    // back to the user.
    reporter.Hint(sidMsgStoreSettingsWrong, {text});
    return true;
}
