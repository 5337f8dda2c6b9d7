/*
 * Turns a mail store directory, on disk or inside a backup archive, into a folder tree, flat file
 * lists and the accounts that use the store. Create and CreateFromBackup reset the object, call
 * the virtual InitStore for the store's kind and special file names, scan through ScanStore and
 * the recursive ScanLevel, and then run LoadAccounts, which needs Prefs and ServerKey. From a
 * backup, identity and preferences are read after the scan, because they hang on the entries it
 * found. The news store wraps both ways in to keep its subscription file from becoming a folder.
 */
#include "mailstore/MailStore.h"

#include "common/FileFunctions.h"
#include "common/KavorenError.h"
#include "common/StringIds.h"
#include "common/TextFunctions.h"
#include "format/FileStructure.h"
#include "prefs/PrefsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringBuilder>
#include <functional>
#include <vector>

namespace {

const QString kMsf = QStringLiteral(".msf");
const QString kSbd = QStringLiteral(".sbd");
const QString kMozmsgs = QStringLiteral(".mozmsgs");

int IndexOf(const QStringList& list, const QString& name, Qt::CaseSensitivity sensitivity)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].compare(name, sensitivity) == 0)
            return i;
    return -1;
}

// For names Thunderbird spelled differently over the years ("filterLog.html", "filterlog.html").
int IndexOfNoCase(const QStringList& list, const QString& name)
{
    return IndexOf(list, name, Qt::CaseInsensitive);
}

// For the names found in a store: "Projekt" and "projekt" are two folders where the file system
// keeps them apart.
int IndexOfName(const QStringList& list, const QString& name)
{
    return IndexOf(list, name, FileNameCase());
}

// The names of one folder level in their listed order, taken out one by one as the scan uses
// them. Finding the first name left that equals a name as a file name is a binary search plus
// a step past those taken out before it: a level can hold tens of thousands of folders.
class TLevelNames
{
public:
    explicit TLevelNames(const QStringList& names) : m_names(names), m_taken(names.size(), false)
    {
        m_sorted.Build(size_t(names.size()), NameAt());
        // One head per sorted position, each starting at itself; Find uses just the one at the
        // first position of a group.
        m_groupHead.resize(m_sorted.Order().size());
        for (size_t i = 0; i < m_groupHead.size(); ++i)
            m_groupHead[i] = uint32_t(i);
    }

    // The first name not taken out, or -1.
    int First()
    {
        // Moves forward only, which is enough because a name taken out never comes back; all calls
        // together walk the list once.
        while (m_first < m_names.size() && m_taken[size_t(m_first)])
            ++m_first;
        return m_first < m_names.size() ? m_first : -1;
    }
    // The first name left that is equal to name as a file name, or -1.
    int Find(const QString& name)
    {
        // The span lies inside the array of Order(), so subtracting the pointers gives the group's
        // sorted position. For a group at positions 4 to 6 with the names at 4 and 5 taken out,
        // start is 4, end is 7 and head moves on to 6. Once all three are gone, head rests at 7
        // and the result is -1.
        const std::span<const uint32_t> equal = m_sorted.Find(name, NameAt());
        if (equal.empty())
            return -1;
        // Names taken out stay taken out: the group remembers where its search ended.
        const size_t start = size_t(equal.data() - m_sorted.Order().data());
        const size_t end = start + equal.size();
        uint32_t& head = m_groupHead[start];
        while (head < end && m_taken[m_sorted.Order()[head]])
            ++head;
        // Order() maps the sorted position back to the index in the listed order, which is what At
        // and Take expect.
        return head < end ? int(m_sorted.Order()[head]) : -1;
    }
    bool Contains(const QString& name) { return Find(name) >= 0; }
    const QString& At(int index) const { return m_names[index]; }
    void Take(int index) { m_taken[size_t(index)] = true; }
    // Takes out one name per call, the first equal one left; a name that is absent or already gone
    // changes nothing.
    void Remove(const QString& name)
    {
        const int i = Find(name);
        if (i >= 0)
            Take(i);
    }
    // The names left, in their order.
    QStringList Left() const
    {
        QStringList left;
        for (int i = 0; i < m_names.size(); ++i)
            if (!m_taken[size_t(i)])
                left.append(m_names[i]);
        return left;
    }

private:
    // Gives TSortedNames the text behind an index. It holds a reference to the list, so it must
    // not outlive this object.
    struct TNameAt
    {
        const QStringList& Names;
        const QString& operator()(uint32_t i) const { return Names[qsizetype(i)]; }
    };
    TNameAt NameAt() const { return {m_names}; }

    QStringList m_names;
    std::vector<bool> m_taken;
    TSortedNames m_sorted;
    // For the first sorted position of each group of equal names: the first that may be left.
    std::vector<uint32_t> m_groupHead;
    int m_first = 0;
};

// Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole text is returned; a
// path that ends in a slash gives an empty name.
QString FileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString StripSlash(const QString& name)
{
    return name.endsWith(QLatin1Char('/')) ? name.left(name.size() - 1) : name;
}

} // namespace

// Judges by the name alone. An index such as "Inbox.msf" is refused here too, so ScanLevel has to
// pair indexes with their mailboxes before it asks.
bool IsMailboxFileName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('#'))
        || name.endsWith(QLatin1Char('~')))
        return false;
    static const QStringList ignored = {
        QStringLiteral("msgFilterRules.dat"), QStringLiteral("rules.dat"),
        QStringLiteral("filterlog.html"),     QStringLiteral("junklog.html"),
        QStringLiteral("rulesbackup.dat"),    QStringLiteral("popstate.dat"),
        QStringLiteral("sort.dat"),           QStringLiteral("mailfilt.log"),
        QStringLiteral("filters.js"),         QStringLiteral("feeds.json"),
        QStringLiteral("feeds.json.tmp"),     QStringLiteral("feeditems.json"),
        QStringLiteral("feeditems.json.tmp"), QStringLiteral("feeds.rdf"),
        QStringLiteral("feeditems.rdf"),      QStringLiteral("hostinfo.dat"),
        QString::fromLatin1(kLinkedAccountsName),
    };
    if (IndexOfNoCase(ignored, name) >= 0)
        return false;
    // Tested as a prefix, so that any ending after it is refused as well.
    if (name.startsWith(QStringLiteral("feeditems_error"), Qt::CaseInsensitive))
        return false;
    for (const char* ext : {".msf", ".snm", ".toc", ".sbd", ".mozmsgs"})
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive))
            return false;
    return true;
}

namespace {

// Only the whole name counts, in any case: "sent" gives mfkSent, "Sent Items" gives mfkNone.
uint8_t SpecialKindOf(const QString& name)
{
    const QString upper = name.toUpper();
    if (upper == QLatin1String("INBOX"))
        return mfkInbox;
    if (upper == QLatin1String("UNSENT MESSAGES"))
        return mfkUnsent;
    if (upper == QLatin1String("SENT"))
        return mfkSent;
    if (upper == QLatin1String("DRAFTS"))
        return mfkDrafts;
    if (upper == QLatin1String("TRASH"))
        return mfkTrash;
    return mfkNone;
}

const QString kStoreInfosSection = QStringLiteral("TBMailStoreInfos");

} // namespace

// ---------------------------------------------------------------------------------------------

TTBAccount::TTBAccount(const QString& accountKey, const TTBPrefsFile* prefs)
    : Prefs(prefs), AccountKey(accountKey)
{
    // An account without a node of its own keeps empty PrefKeys and the kind akOther, so
    // WriteLinkedAccounts finds nothing to save for it.
    const QString accountNode = QStringLiteral("mail.account.") + accountKey;
    if (!prefs || !prefs->KeyExists(accountNode))
        return;
    PrefKeys.append(accountNode);
    ServerKey = prefs->GetValue(accountNode, QStringLiteral("server"));
    const QString serverNode = QStringLiteral("mail.server.") + ServerKey;
    if (!ServerKey.isEmpty() && prefs->KeyExists(serverNode)) {
        PrefKeys.append(serverNode);
        // Settings can lie in nodes below the server, as ".newsrc" does for a news server, so
        // these go into the saved keys too.
        PrefKeys.append(prefs->GetChildren(serverNode, true, false));
        DisplayName = prefs->GetValue(serverNode, QStringLiteral("name"));
        const QString hostName = prefs->GetValue(serverNode, QStringLiteral("hostname"));
        if (DisplayName.isEmpty())
            DisplayName = hostName;
        // The type "none" means local folders only together with the host name "Local Folders";
        // with any other host name it ends as akOther.
        const QString type = prefs->GetValue(serverNode, QStringLiteral("type"));
        if (type == QLatin1String("none") && hostName == QLatin1String("Local Folders"))
            AccountKind = akLocalFolders;
        else if (type == QLatin1String("pop3"))
            AccountKind = akPOP3;
        else if (IsImapLikeServerType(type))
            AccountKind = akIMAP;
        else if (type == QLatin1String("nntp"))
            AccountKind = akNews;
        else if (type == QLatin1String("rss"))
            AccountKind = akRSS;
        else
            AccountKind = akOther;
    }
    Identities = prefs->GetValueList(accountNode, QStringLiteral("identities"));
    // PrefKeys gathers the servers of every identity, while SmtpServerKey keeps just the value of
    // the last identity that has a node.
    for (const QString& id : std::as_const(Identities)) {
        const QString identityNode = QStringLiteral("mail.identity.") + id;
        if (id.isEmpty() || !prefs->KeyExists(identityNode))
            continue;
        PrefKeys.append(identityNode);
        SmtpServerKey = prefs->GetValue(identityNode, QStringLiteral("smtpServer"));
        if (SmtpServerKey.isEmpty())
            continue;
        // An outgoing server other than SMTP (Exchange) keeps its type under the SMTP key and
        // its settings under its own.
        for (const char* root : {"mail.smtpserver.", "mail.outgoingserver."}) {
            const QString node = QLatin1String(root) + SmtpServerKey;
            // Identities often share one outgoing server; the check keeps its node from being
            // listed twice.
            if (prefs->KeyExists(node) && !PrefKeys.contains(node))
                PrefKeys.append(node);
        }
    }
}

bool IsImapLikeServerType(const QString& type)
{
    return type == QLatin1String("imap") || type == QLatin1String("ews");
}

// ---------------------------------------------------------------------------------------------

TTBMailStore::TTBMailStore() = default;
TTBMailStore::~TTBMailStore() = default;

// Called after SpecialFileNames was set to its common entries and before the scan reads them.
// Overrides append to that list, so it must be reset before each call.
void TTBMailStore::InitStore()
{
    StoreKind = akLocalFolders;
}

// A plain substring test, so that the prefix and version around the store's name do not matter.
bool TTBMailStore::IsMaildirContractID(const QString& contractID)
{
    return contractID.contains(QLatin1String("maildirstore"), Qt::CaseInsensitive);
}

void TTBMailStore::Create(const QString& storeName, const QString& serverKey,
                          const QString& directory, TTBPrefsFile* prefs, const QString& profilePath)
{
    Q_UNUSED(profilePath);
    FromDisk = true;
    Prefs = prefs;
    StoreName = storeName;
    ServerKey = serverKey;
    // The scan joins names to Directory without adding a separator, so the ending slash has to be
    // there.
    Directory = IncludeTrailingBackslash(directory);
    StoreRoot = Directory;

    Folders.Clear();
    AllFiles.clear();
    SpecialFiles.clear();
    Accounts.Clear();
    SpecialFileNames = {QStringLiteral("msgFilterRules.dat"), QStringLiteral("filterLog.html")};
    InitStore();

    // On disk the server's setting alone decides this; CreateFromBackup also looks at the folders
    // found.
    if (Prefs)
        Maildir = IsMaildirContractID(
            Prefs->GetValue(QStringLiteral("mail.server.") + ServerKey,
                            QStringLiteral("storeContractID")));
    ScanStore(TSystemFileStructure());
    // Compares servers with ServerKey and reads Prefs, both set above.
    LoadAccounts();
    LinkedAccountsFile.clear();
}

// Rebuilds the three lists and nothing else, so it can be run again on the same store, as
// TTBNewsStore::CreateFromBackup does. SpecialFiles must be filled before ScanLevel runs, which
// skips the paths in it.
void TTBMailStore::ScanStore(const IFileStructure& structure)
{
    AllFiles.clear();
    SpecialFiles.clear();
    Folders.Clear();
    // Matched without regard to case, as on the system the names come from: current versions
    // write "filterlog.html" where older ones wrote "filterLog.html".
    {
        const QStringList present = structure.FindFiles(Directory, QString(), true, 0, false);
        for (const QString& name : std::as_const(SpecialFileNames)) {
            // The path is built from the spelling found, not the one looked for: "filterLog.html"
            // may match "filterlog.html", and only the latter opens where case matters.
            const int i = IndexOfNoCase(present, name);
            if (i >= 0)
                SpecialFiles.append(Directory + present[i]);
        }
    }
    ScanLevel(structure, Directory, Folders, nullptr);
    // Grown a level at a time, the list can hold twice what it needs.
    AllFiles.squeeze();
}

// Reads one directory into list and calls itself for each "name.sbd". Files and directories are
// taken out of their TLevelNames as folders claim them; what is left of the directories is then
// tried as maildir folders and, in an archive, as folders known only by their ".sbd".
void TTBMailStore::ScanLevel(const IFileStructure& structure, const QString& dir,
                             TTBMailFolderList& list, TTBMailFolder* parent)
{
    // Counts the ancestors: 0 for the store folder itself. Depths 0 to 255 are read, and a level
    // with 256 ancestors throws before its directory is listed.
    int depth = 0;
    for (const TTBMailFolder* p = parent; p; p = p->ParentFolder)
        ++depth;
    if (depth >= kMaxMailFolderDepth)
        throw EKavorenError(sidMsgFoldersTooDeep,
                            {Directory, QString::number(kMaxMailFolderDepth)},
                            QStringLiteral("folders nested too deep: ") + dir.left(1024));
    TLevelNames files(structure.FindFiles(dir, QString(), true, 0, false));
    QStringList subdirNames;
    // Names are kept without an ending slash so that they compare equal to name + ".sbd" and the
    // like.
    for (const QString& name : structure.ListFolders(dir, false, true))
        subdirNames.append(StripSlash(name));
    TLevelNames subdirs(subdirNames);

    // True only while the directory has not been claimed by a folder and when it holds "cur".
    auto maildirOf = [&](const QString& name) {
        return subdirs.Contains(name)
               && structure.DirectoryExists(dir + name + QStringLiteral("/cur/"));
    };

    // Builds one folder: its own files, its sub-folders, its place in the lists.
    auto addFolder = [&](const QString& name, const QString& mailbox, const QString& index,
                         bool noMailbox, bool maildir) {
        // The folder lives on the heap, so the pointer its sub-folders keep as ParentFolder stays
        // good when the owner is moved into list at the end.
        auto folder = std::make_unique<TTBMailFolder>();
        folder->FolderDir = dir;
        folder->ParentFolder = parent;
        folder->Name = name;
        folder->Maildir = maildir;
        if (maildir) {
            folder->Files.append(structure.FindFiles(dir + name + QStringLiteral("/cur/"),
                                                     QString(), false, 0, false));
            // Claimed here, or the pass over the remaining directories would add the same folder
            // again.
            subdirs.Remove(name);
        } else if (!mailbox.isEmpty()) {
            // Joined at their final length: the scan keeps two paths for every folder.
            folder->Files.append(dir % mailbox);
        }
        if (!index.isEmpty())
            folder->Files.append(dir % index);
        folder->NoMailbox = noMailbox;

        const QString sbd = dir + name + kSbd + QLatin1Char('/');
        // The sub-folders are scanned before this folder's files reach AllFiles, so children come
        // first there: "Inbox.sbd/Work" precedes "Inbox".
        if (structure.DirectoryExists(sbd)) {
            ScanLevel(structure, sbd, folder->SubFolders, folder.get());
            // Keeps the archive pass below from making a second folder of this directory.
            subdirs.Remove(name + kSbd);
        }
        const QString mozmsgs = dir + name + kMozmsgs + QLatin1Char('/');
        if (structure.DirectoryExists(mozmsgs))
            folder->Files.append(structure.FindFiles(mozmsgs, QString(), false, 0, false));
        // A folder named "Trash" inside another folder is an ordinary one.
        if (!parent)
            folder->SpecialKind = SpecialKindOf(name);
        AllFiles.append(folder->Files);
        list.Add(std::move(folder));
    };

    // Each pass takes out at least the name it started with, which is what ends the loop.
    for (int first = files.First(); first >= 0; first = files.First()) {
        const QString n = files.At(first);
        // Special and reserved files are compared by full path, so a namesake in a sub-folder is
        // not caught by them; the account file is matched by its bare name at every level.
        if (IndexOfName(SpecialFiles, dir + n) >= 0 || IndexOfName(m_reservedFiles, dir + n) >= 0
            || n.compare(QLatin1String(kLinkedAccountsName), Qt::CaseInsensitive) == 0) {
            files.Take(first);
            continue;
        }
        QString mailbox;
        QString index;
        // Either half of a pair may be listed first. "Inbox" finds "Inbox.msf" here, and
        // "Inbox.msf" finds "Inbox" in the next branch, giving the same folder. A file that has an
        // index counts as a mailbox whatever its name; IsMailboxFileName is asked only about files
        // without one.
        const int msf = files.Find(n + kMsf);
        if (msf >= 0) {
            mailbox = n;
            index = files.At(msf);
        } else if (n.endsWith(kMsf, Qt::CaseInsensitive)) {
            // Cuts the four characters of the suffix: "Inbox.msf" leaves "Inbox".
            const int box = files.Find(n.left(n.size() - kMsf.size()));
            if (box >= 0)
                mailbox = files.At(box);
            index = n;
        } else if (IsMailboxFileName(n)) {
            mailbox = n;
        } else {
            files.Take(first);
            continue;
        }
        // An index without a mailbox file stands either for a maildir folder, if the directory is
        // there, or for a folder marked NoMailbox.
        const QString name = mailbox.isEmpty() ? index.left(index.size() - kMsf.size()) : mailbox;
        const bool maildir = mailbox.isEmpty() && maildirOf(name);
        addFolder(name, mailbox, index, mailbox.isEmpty() && !maildir, maildir);
        files.Take(first);
        // One of the two was the starting name; taking out its partner as well keeps it from
        // becoming a folder of its own.
        if (!mailbox.isEmpty())
            files.Remove(mailbox);
        if (!index.isEmpty())
            files.Remove(index);
    }

    // Maildir folders whose index Thunderbird has not written yet.
    for (const QString& d : subdirs.Left()) {
        // These directories belong to a folder and are not folders themselves.
        if (d.endsWith(kSbd, Qt::CaseInsensitive) || d.endsWith(kMozmsgs, Qt::CaseInsensitive))
            continue;
        // The loop runs over a copy of the names while addFolder takes some out of subdirs, so
        // each is checked again for being left.
        if (subdirs.Contains(d) && maildirOf(d))
            addFolder(d, QString(), QString(), false, true);
    }

    // In an archive a folder that held only sub-folders has no entry of its own.
    if (structure.StructureName() == QLatin1String("TBackupFileStructure")) {
        // A leftover "Projekt.sbd" becomes the folder "Projekt" with no files of its own, marked
        // NoMailbox, and its sub-folders are scanned as usual. On disk such a directory adds
        // nothing.
        for (const QString& d : subdirs.Left()) {
            if (!d.endsWith(kSbd, Qt::CaseInsensitive) || !subdirs.Contains(d))
                continue;
            addFolder(d.left(d.size() - kSbd.size()), QString(), QString(), true, false);
        }
    }
}

// Works in two steps: first the servers whose mail lands in this store, then the accounts that use
// one of them.
void TTBMailStore::LoadAccounts()
{
    Accounts.Clear();
    if (!Prefs)
        return;
    QStringList members;
    for (const QString& s : Prefs->GetChildren(QStringLiteral("mail.server"), false, true)) {
        const QString deferred = Prefs->GetValue(QStringLiteral("mail.server.") + s,
                                                 QStringLiteral("deferred_to_account"));
        // A server that is not deferred keeps its mail in its own store, so only the store's own
        // server qualifies.
        if (deferred.isEmpty()) {
            if (s == ServerKey)
                members.append(s);
            continue;
        }
        const QString deferredNode = QStringLiteral("mail.account.") + deferred;
        // With ServerKey "server1", a "server2" deferred to "account1" is a member if the server
        // of "account1" is "server1". A server deferred to an account that has no node is counted
        // in as well.
        if (!Prefs->KeyExists(deferredNode)
            || Prefs->GetValue(deferredNode, QStringLiteral("server")) == ServerKey)
            members.append(s);
    }
    for (const QString& a : Prefs->GetChildren(QStringLiteral("mail.account"), false, true)) {
        const QString server =
            Prefs->GetValue(QStringLiteral("mail.account.") + a, QStringLiteral("server"));
        if (!members.contains(server))
            continue;
        auto account = std::make_unique<TTBAccount>(a, Prefs);
        // Drops the account of Local Folders itself, whose server has this type; accounts deferred
        // into that store remain.
        if (Prefs->GetValue(QStringLiteral("mail.server.") + account->ServerKey,
                            QStringLiteral("type"))
            == QLatin1String("none"))
            continue;
        Accounts.Add(std::move(account));
    }
}

QString TTBMailStore::WriteLinkedAccounts(const QString& tempFolder, const QStringList& accountKeys)
{
    // Tested before the clearing below, because in a backup store LinkedAccountsFile names the
    // archive entry and has to stay.
    if (!FromDisk)
        return QString();
    LinkedAccountsFile.clear();
    if (!Prefs || tempFolder.isEmpty() || !QFileInfo(tempFolder).isDir() || accountKeys.isEmpty())
        return QString();
    // Accounts may share nodes such as an outgoing server; each key goes into the file once.
    QStringList keys;
    for (const auto& account : Accounts) {
        if (!accountKeys.contains(account->AccountKey))
            continue;
        for (const QString& key : std::as_const(account->PrefKeys))
            if (!keys.contains(key))
                keys.append(key);
    }
    if (keys.isEmpty())
        return QString();
    // The random part keeps files of several stores apart in the same folder.
    const QString file = IncludeTrailingBackslash(tempFolder) + QStringLiteral("LinkedAccounts_")
                         + RandomHexText(32) + QStringLiteral(".prefs");
    // Which of them is the default account, for a restore into a profile that has none.
    QStringList extra;
    const QString defaultAccount = Prefs->GetValue(QStringLiteral("mail.accountmanager"),
                                                   QStringLiteral("defaultaccount"));
    // Adds the line only if the default account belongs to this store and was selected; otherwise
    // extra stays empty.
    for (const auto& account : Accounts) {
        if (account->AccountKey != defaultAccount || !accountKeys.contains(defaultAccount))
            continue;
        TTBPrefsValue value;
        value.Path = QStringLiteral("mail.accountmanager");
        value.Name = QStringLiteral("defaultaccount");
        value.Text = defaultAccount;
        extra.append(value.ToLine());
    }
    // On failure LinkedAccountsFile stays empty from the clearing above.
    if (!Prefs->SaveKeysToFile(keys, file, extra))
        return QString();
    LinkedAccountsFile = file;
    return LinkedAccountsFile;
}

// The order is fixed: the scan gives the entries, an entry gives the store's identity, the account
// file gives the preferences, and these can supply a missing ServerKey, on which LoadAccounts
// depends.
void TTBMailStore::CreateFromBackup(const TBackupFileStructure& structure,
                                    const QString& directory, const QString& linkedAccountsName)
{
    FromDisk = false;
    Directory = IncludeTrailingBackslash(directory);
    StoreRoot.clear();
    StoreName.clear();
    ServerKey.clear();
    Folders.Clear();
    AllFiles.clear();
    SpecialFiles.clear();
    Accounts.Clear();
    SpecialFileNames = {QStringLiteral("msgFilterRules.dat"), QStringLiteral("filterLog.html")};
    InitStore();
    ScanStore(structure);

    LinkedAccountsFile.clear();
    // The name passed in wins if that entry exists; otherwise the file in the store's own folder
    // is used, if there is one.
    if (!linkedAccountsName.isEmpty() && structure.FileExists(linkedAccountsName))
        LinkedAccountsFile = linkedAccountsName;
    else if (structure.FileExists(Directory + QLatin1String(kLinkedAccountsName)))
        LinkedAccountsFile = Directory + QLatin1String(kLinkedAccountsName);

    // Every entry the store wrote carries its identity; a backup of accounts without any folder
    // still has its store-level files or its account file to tell it.
    QStringList candidates = AllFiles;
    // Only the first candidate is looked at, so folder files come before store-level files, and
    // the account file is last. It counts only when it lies below Directory.
    candidates.append(SpecialFiles);
    if (!LinkedAccountsFile.isEmpty() && LinkedAccountsFile.startsWith(Directory, FileNameCase()))
        candidates.append(LinkedAccountsFile);
    if (!candidates.isEmpty()) {
        if (const TContentFile* entry = structure.FindEntry(candidates.first())) {
            const std::unique_ptr<TFileInfoIni> infos = entry->Infos();
            if (infos && infos->HasSection(kStoreInfosSection)) {
                StoreRoot = infos->ReadString(kStoreInfosSection, QStringLiteral("StoreRoot"));
                StoreName = infos->ReadString(kStoreInfosSection, QStringLiteral("Name"));
                ServerKey = infos->ReadString(kStoreInfosSection, QStringLiteral("ID"));
                if (infos->ReadString(kStoreInfosSection, QStringLiteral("StoreFormat")) ==
                    QLatin1String("maildir"))
                    Maildir = true;
            } else {
                // Entries without the section carry the identity as comment lines: "Name=Work"
                // gives StoreName "Work" after cutting five characters. No server key is read from
                // them, so it is looked up by name further down. The pattern tries "\r\n" first,
                // so that a pair counts as one line end.
                const QString text = entry->Comment();
                for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
                    if (line.startsWith(QLatin1String("Name=")))
                        StoreName = line.mid(5);
                    else if (line.startsWith(QLatin1String("Dir=")))
                        StoreRoot = line.mid(4);
                }
            }
        }
    }

    // Checks the size the archive records before anything is unpacked; the read below is given the
    // same limit.
    if (!LinkedAccountsFile.isEmpty() &&
        structure.GetUncompressedSize(LinkedAccountsFile) > TPrefsLimits::MaxFileBytes)
        throw EPrefsFileDamaged(LinkedAccountsFile, QStringLiteral("recorded as larger than %1 bytes")
                                                        .arg(TPrefsLimits::MaxFileBytes));
    // Without an account file the preferences are built from no bytes, so the code below can use
    // Prefs either way. The accounts, which point to the preferences they were read from, were
    // cleared before this object is replaced.
    m_ownedPrefs = TTBPrefsFile::CreateFromBytes(
        LinkedAccountsFile.isEmpty()
            ? QByteArray()
            : structure.ReadEntryBytes(LinkedAccountsFile, TPrefsLimits::MaxFileBytes),
        LinkedAccountsFile);
    Prefs = m_ownedPrefs.get();

    // Takes the first server whose display name equals the store's name.
    if (ServerKey.isEmpty()) {
        for (const QString& s : Prefs->GetChildren(QStringLiteral("mail.server"), false, true)) {
            if (Prefs->GetValue(QStringLiteral("mail.server.") + s, QStringLiteral("name"))
                == StoreName) {
                ServerKey = s;
                break;
            }
        }
    }
    // Any one of three signs is enough: the recorded store format, this server setting, or a
    // maildir folder found by the scan.
    if (IsMaildirContractID(Prefs->GetValue(QStringLiteral("mail.server.") + ServerKey,
                                            QStringLiteral("storeContractID"))))
        Maildir = true;
    if (!Maildir) {
        // A std::function, because the lambda has to call itself by name for the sub-folders; it
        // stops at the first maildir folder.
        std::function<bool(const TTBMailFolderList&)> anyMaildir = [&](const TTBMailFolderList& l) {
            for (const auto& f : l)
                if (f->Maildir || anyMaildir(f->SubFolders))
                    return true;
            return false;
        };
        Maildir = anyMaildir(Folders);
    }
    LoadAccounts();
}

// AllFiles can be very long and is searched through an index; the few special files are compared
// one by one.
bool TTBMailStore::HoldsFile(const QString& path) const
{
    return m_allFilesIndex.Contains(AllFiles, path) || IndexOfName(SpecialFiles, path) >= 0;
}

// ---------------------------------------------------------------------------------------------

void TTBPOP3MailStore::InitStore()
{
    StoreKind = akPOP3;
    // IsMailboxFileName already keeps this file from becoming a folder; naming it here also puts
    // it into SpecialFiles.
    SpecialFileNames.append(QStringLiteral("popstate.dat"));
}

void TTBIMAPMailStore::InitStore()
{
    StoreKind = akIMAP;
}

void TTBNewsStore::InitStore()
{
    StoreKind = akNews;
    SpecialFileNames.append(QStringLiteral("hostinfo.dat"));
}

void TTBNewsStore::Create(const QString& storeName, const QString& serverKey,
                          const QString& directory, TTBPrefsFile* prefs, const QString& profilePath)
{
    // The subscription file must be known before the scan, which would otherwise take it for a
    // mailbox when it lies in the store folder.
    QString newsrc;
    if (prefs) {
        const QString node = QStringLiteral("mail.server.") + serverKey + QStringLiteral(".newsrc");
        newsrc = prefs->GetValue(node, QStringLiteral("file"));
        // Current versions record absolute paths that break when a profile moves; the
        // "-rel" value relative to the profile is what Thunderbird itself trusts then.
        const QString rel = prefs->GetValue(node, QStringLiteral("file-rel"));
        // The relative value is used only if the absolute one is empty or names no existing file.
        // "[ProfD]" has seven characters, so "[ProfD]News/newsrc-a" becomes "News/newsrc-a" below
        // profilePath.
        if ((newsrc.isEmpty() || !QFileInfo(newsrc).isFile()) && !profilePath.isEmpty()
            && rel.startsWith(QLatin1String("[ProfD]"))) {
            newsrc = IncludeTrailingBackslash(profilePath) + rel.mid(7);
        }
    }
    // An empty entry does no harm, since the paths compared with it are never empty.
    m_reservedFiles = QStringList{newsrc};
    TTBMailStore::Create(storeName, serverKey, directory, prefs, profilePath);
    // Must follow the base call, whose scan clears SpecialFiles.
    if (!newsrc.isEmpty() && QFileInfo(newsrc).isFile()) {
        NewsrcFile = newsrc;
        SpecialFiles.append(newsrc);
    } else {
        NewsrcFile.clear();
    }
}

void TTBNewsStore::CreateFromBackup(const TBackupFileStructure& structure,
                                    const QString& directory, const QString& linkedAccountsName)
{
    // The subscription file lies in the store's folder of the archive; its name comes with the
    // account preferences, which are read only during the base construction. The file is found
    // among the store-level files afterwards.
    TTBMailStore::CreateFromBackup(structure, directory, linkedAccountsName);
    const QString file = Prefs->GetValue(QStringLiteral("mail.server.") + ServerKey
                                             + QStringLiteral(".newsrc"),
                                         QStringLiteral("file"));
    QString name = file;
    // The path may have been recorded on Windows; with the slashes unified, "C:\Mail\news.rc"
    // yields "news.rc".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = FileNamePart(name);
    NewsrcFile = name.isEmpty() ? QString() : Directory + name;
    if (!NewsrcFile.isEmpty() && structure.FileExists(NewsrcFile)) {
        // If the file is already listed as special, the first scan stands and no second one is
        // needed.
        if (IndexOfNoCase(SpecialFiles, NewsrcFile) < 0) {
            // The scan took the file for a mailbox before its name was known.
            m_reservedFiles = QStringList{NewsrcFile};
            // Only the folder and file lists are rebuilt; identity, preferences and accounts stay
            // as read. The scan empties SpecialFiles, so the file is appended afterwards.
            ScanStore(structure);
            SpecialFiles.append(NewsrcFile);
        }
    } else {
        NewsrcFile.clear();
    }
}

void TTBRSSStore::InitStore()
{
    // Both generations of names are listed; ScanStore keeps just those that are present.
    StoreKind = akRSS;
    // Current versions keep the feed lists as JSON where older ones had RDF files.
    SpecialFileNames.append({QStringLiteral("feeditems.rdf"), QStringLiteral("feeds.rdf"),
                             QStringLiteral("feeds.json"), QStringLiteral("feeditems.json")});
}
