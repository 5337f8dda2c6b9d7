// Accounts brought from one prefs.js into another: what a restore of mail stores registers.

#include "prefs/PrefsFile.h"

#include "common/TextFunctions.h"

#include <QHash>

namespace {

const QString kAccountRoot = QStringLiteral("mail.account");
const QString kServerRoot = QStringLiteral("mail.server");
const QString kIdentityRoot = QStringLiteral("mail.identity");
const QString kSmtpRoot = QStringLiteral("mail.smtpserver");
const QString kOutgoingRoot = QStringLiteral("mail.outgoingserver");
const QString kAccountManager = QStringLiteral("mail.accountmanager");

QString Sub(const QString& root, const QString& key)
{
    return root + QLatin1Char('.') + key;
}

// A name that can stand as one part of a dotted key: letters and digits only.
bool IsPlainKeyName(const QString& name)
{
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return false;
    return !name.isEmpty();
}

// What makes two servers the same: host and user names are compared as the servers compare
// them, without regard to letter case; a port left out is the default one, which any port
// given may be.
struct TServerIdentity
{
    QString Type;
    QString Host;
    QString User;
    QString Port;
    QString Url; // Exchange servers are known by their address

    bool operator==(const TServerIdentity& other) const
    {
        return Type == other.Type && Host.compare(other.Host, Qt::CaseInsensitive) == 0 &&
               User.compare(other.User, Qt::CaseInsensitive) == 0 &&
               Url.compare(other.Url, Qt::CaseInsensitive) == 0 &&
               (Port.isEmpty() || other.Port.isEmpty() || Port == other.Port);
    }
};

TServerIdentity IncomingServer(const TTBPrefsFile& prefs, const QString& key)
{
    const QString node = Sub(kServerRoot, key);
    return {prefs.GetValue(node, QStringLiteral("type")),
            prefs.GetValue(node, QStringLiteral("hostname")),
            prefs.GetValue(node, QStringLiteral("userName")),
            prefs.GetValue(node, QStringLiteral("port")),
            prefs.GetValue(node, QStringLiteral("ews_url"))};
}

// An Exchange outgoing server has its type under the SMTP key and its settings under its own.
TServerIdentity OutgoingServer(const TTBPrefsFile& prefs, const QString& key)
{
    const QString smtp = Sub(kSmtpRoot, key);
    const QString outgoing = Sub(kOutgoingRoot, key);
    auto value = [&](const char* name) {
        const QString text = prefs.GetValue(smtp, QLatin1String(name));
        return text.isEmpty() ? prefs.GetValue(outgoing, QLatin1String(name)) : text;
    };
    QString type = value("type");
    if (type.isEmpty())
        type = QStringLiteral("smtp");
    return {type, value("hostname"), value("username"), value("port"), value("ews_url")};
}

} // namespace

QString TTBPrefsFile::MatchingServer(const TTBPrefsFile& source, const QString& sourceServer) const
{
    if (sourceServer.isEmpty() || !source.KeyExists(Sub(kServerRoot, sourceServer)))
        return QString();
    const TServerIdentity wanted = IncomingServer(source, sourceServer);
    // Only a server that an account here uses: one left behind by a removed account would
    // take the restored account nowhere.
    for (const QString& account : GetValueList(kAccountManager, QStringLiteral("accounts"))) {
        const QString server = GetValue(Sub(kAccountRoot, account), QStringLiteral("server"));
        if (!server.isEmpty() && KeyExists(Sub(kServerRoot, server)) &&
            IncomingServer(*this, server) == wanted)
            return server;
    }
    return QString();
}

QString TTBPrefsFile::MatchingOutgoingServer(const TTBPrefsFile& source,
                                             const QString& sourceKey) const
{
    const TServerIdentity wanted = OutgoingServer(source, sourceKey);
    for (const QString& key : GetValueList(QStringLiteral("mail"), QStringLiteral("smtpservers")))
        if ((KeyExists(Sub(kSmtpRoot, key)) || KeyExists(Sub(kOutgoingRoot, key))) &&
            OutgoingServer(*this, key) == wanted)
            return key;
    return QString();
}

QString TTBPrefsFile::CopyOutgoingServer(const TTBPrefsFile& source, const QString& sourceKey,
                                         const QStringList& reserved)
{
    const TTBPrefsNode* srcSmtp = source.FindNode(Sub(kSmtpRoot, sourceKey));
    const TTBPrefsNode* srcOutgoing = source.FindNode(Sub(kOutgoingRoot, sourceKey));
    if (!srcSmtp && !srcOutgoing)
        return QString();
    // Thunderbird names a new server after its type ("smtp1", "ews1"); the key must be free
    // under both roots and in the server list.
    QString base = source.GetValue(Sub(kSmtpRoot, sourceKey), QStringLiteral("type"));
    if (base.isEmpty() || !IsPlainKeyName(base))
        base = QStringLiteral("smtp");
    const QStringList listed = GetValueList(QStringLiteral("mail"), QStringLiteral("smtpservers"));
    int number = 1;
    QString key;
    do {
        key = base + QString::number(number++);
    } while (KeyExists(Sub(kSmtpRoot, key)) || KeyExists(Sub(kOutgoingRoot, key)) ||
             listed.contains(key) || reserved.contains(key));
    if (srcSmtp)
        CopyNode(Sub(kSmtpRoot, key), srcSmtp);
    if (srcOutgoing)
        CopyNode(Sub(kOutgoingRoot, key), srcOutgoing);
    return key;
}

void TTBPrefsFile::AddToAccountList(const QStringList& accounts)
{
    QStringList list = GetValueList(kAccountManager, QStringLiteral("accounts"));
    // Thunderbird lists Local Folders after the accounts it makes; where they stand last, the
    // added accounts go before them, so that the folder pane shows the tree it showed before.
    const QString localServer = GetValue(kAccountManager, QStringLiteral("localfoldersserver"));
    const bool localLast =
        !list.isEmpty() && !localServer.isEmpty() &&
        GetValue(Sub(kAccountRoot, list.last()), QStringLiteral("server")) == localServer;
    const QString local = localLast ? list.takeLast() : QString();
    list += accounts;
    if (localLast)
        list.append(local);
    SetString(kAccountManager, QStringLiteral("accounts"), list.join(QLatin1Char(',')));

    // Thunderbird numbers its next account after lastKey without looking whether that key is
    // taken: left behind, it would give a new account the key of a restored one.
    const QString lastKeyText = GetValue(kAccountRoot, QStringLiteral("lastKey"));
    if (lastKeyText.isEmpty())
        return; // without it Thunderbird looks at every key
    qint64 highest = lastKeyText.toLongLong();
    for (const QString& key : GetChildren(kAccountRoot, false, true)) {
        bool number = false;
        const qint64 n = key.mid(7).toLongLong(&number);
        if (key.startsWith(QLatin1String("account")) && number)
            highest = std::max(highest, n);
    }
    if (highest != lastKeyText.toLongLong())
        SetNumber(kAccountRoot, QStringLiteral("lastKey"), highest);
}

QString TTBPrefsFile::AddLocalFolders(const QString& name, const QString& directory, bool maildir)
{
    int accountNumber = 1;
    int serverNumber = 1;
    const QString account = UniqueKeyName(kAccountRoot, QStringLiteral("account"), accountNumber);
    const QString server = UniqueKeyName(kServerRoot, QStringLiteral("server"), serverNumber);
    // As Thunderbird makes them itself.
    const QString node = Sub(kServerRoot, server);
    SetString(node, QStringLiteral("type"), QStringLiteral("none"));
    SetString(node, QStringLiteral("hostname"), QStringLiteral("Local Folders"));
    SetString(node, QStringLiteral("userName"), QStringLiteral("nobody"));
    SetString(node, QStringLiteral("name"), name.isEmpty() ? QStringLiteral("Local Folders") : name);
    SetString(node, QStringLiteral("directory"), directory);
    SetString(node, QStringLiteral("directory-rel"), MakeRelativePath(directory));
    // Without it Thunderbird takes the store for an mbox store.
    if (maildir)
        SetString(node, QStringLiteral("storeContractID"),
                  QStringLiteral("@mozilla.org/msgstore/maildirstore;1"));
    SetString(Sub(kAccountRoot, account), QStringLiteral("server"), server);
    SetString(kAccountManager, QStringLiteral("localfoldersserver"), server);
    AddToAccountList({account});
    return server;
}

TAccountImport TTBPrefsFile::ImportAccounts(const TTBPrefsFile* source, QStringList& accountKeys,
                                            QString deferServer, QString directory)
{
    TAccountImport result;
    // The account that owns the store the imported servers are deferred to.
    QString deferAccount;
    if (!deferServer.isEmpty() && KeyExists(Sub(kServerRoot, deferServer))) {
        for (const QString& n : GetChildren(kAccountRoot, false, true)) {
            if (GetValue(Sub(kAccountRoot, n), QStringLiteral("server")) == deferServer) {
                deferAccount = n;
                break;
            }
        }
    }
    if (deferAccount.isEmpty())
        deferServer.clear();

    if (!source || accountKeys.isEmpty() || (deferAccount.isEmpty() && directory.isEmpty()))
        return result;

    const std::unique_ptr<TTBPrefsFile> src = source->Clone();
    for (qsizetype i = 0; i < accountKeys.size();) {
        const QString accountKey = Sub(kAccountRoot, accountKeys[i]);
        const QString server = src->GetValue(accountKey, QStringLiteral("server"));
        if (!src->KeyExists(accountKey) || server.isEmpty() ||
            !src->KeyExists(Sub(kServerRoot, server))) {
            accountKeys.removeAt(i);
            continue;
        }
        src->DeleteValue(Sub(kServerRoot, server), QStringLiteral("deferred_to_account"));
        src->DeleteValue(Sub(kServerRoot, server), QStringLiteral("defer_get_new_mail"));
        ++i;
    }
    if (accountKeys.isEmpty())
        return result;

    int accountNumber = 1;
    int serverNumber = 1;
    int identityNumber = 1;
    QStringList newAccounts;
    QHash<QString, QString> outgoingHere; // source key -> key here, for this import
    QStringList newOutgoing;
    if (!deferServer.isEmpty())
        directory = GetValue(Sub(kServerRoot, deferServer), QStringLiteral("directory"));
    const QString relDir = MakeRelativePath(directory);

    for (const QString& key : std::as_const(accountKeys)) {
        const QString srcServer = src->GetValue(Sub(kAccountRoot, key), QStringLiteral("server"));
        // Restored into a profile that has the account already (the same profile again, or a
        // new one where the user set it up first): a second copy would show every folder twice.
        if (!MatchingServer(*src, srcServer).isEmpty()) {
            result.Reused.append(key);
            continue;
        }
        result.Added.append(key);

        const QString newAccount =
            UniqueKeyName(kAccountRoot, QStringLiteral("account"), accountNumber);
        newAccounts.append(newAccount);
        CopyNode(Sub(kAccountRoot, newAccount), src->FindNode(Sub(kAccountRoot, key)));

        const QString newServer = UniqueKeyName(kServerRoot, QStringLiteral("server"), serverNumber);
        CopyNode(Sub(kServerRoot, newServer), src->FindNode(Sub(kServerRoot, srcServer)));
        SetString(Sub(kAccountRoot, newAccount), QStringLiteral("server"), newServer);

        if (deferServer.isEmpty()) {
            deferAccount = newAccount;
            deferServer = newServer;
        }

        QStringList newIds;
        const QStringList ids =
            src->GetValueList(Sub(kAccountRoot, key), QStringLiteral("identities"));
        for (const QString& id : ids) {
            const TTBPrefsNode* srcIdentity = src->FindNode(Sub(kIdentityRoot, id));
            // An identity listed but not defined in the source would leave a reference to a
            // key that another identity gets next.
            if (!srcIdentity)
                continue;
            const QString newId = UniqueKeyName(kIdentityRoot, QStringLiteral("id"), identityNumber);
            CopyNode(Sub(kIdentityRoot, newId), srcIdentity);
            newIds.append(newId);
            result.Identities.insert(id, newId);

            const QString identityKey = Sub(kIdentityRoot, newId);
            const QString smtp = GetValue(identityKey, QStringLiteral("smtpServer"));
            if (smtp.isEmpty())
                continue;
            // An outgoing server is brought once per restore, and not at all where this profile
            // has it already.
            QString here = outgoingHere.value(smtp);
            if (here.isEmpty())
                here = MatchingOutgoingServer(*src, smtp);
            if (here.isEmpty()) {
                here = CopyOutgoingServer(*src, smtp, newOutgoing);
                if (!here.isEmpty())
                    newOutgoing.append(here);
            }
            if (here.isEmpty()) {
                // The key names a server only the source file knew nothing about; kept, it
                // would point at whatever server has that key here. Without it Thunderbird
                // sends through its default server.
                DeleteValue(identityKey, QStringLiteral("smtpServer"));
                continue;
            }
            outgoingHere.insert(smtp, here);
            SetString(identityKey, QStringLiteral("smtpServer"), here);
        }
        if (!newIds.isEmpty())
            SetString(Sub(kAccountRoot, newAccount), QStringLiteral("identities"),
                      newIds.join(QLatin1Char(',')));

        const QString serverKey = Sub(kServerRoot, newServer);
        SetString(serverKey, QStringLiteral("directory"), directory);
        SetString(serverKey, QStringLiteral("directory-rel"), relDir);
        // A news server's subscription file is restored into its store folder; the source's
        // path would point into the source profile.
        const QString newsrcKey = serverKey + QStringLiteral(".newsrc");
        QString newsrc = GetValue(newsrcKey, QStringLiteral("file"));
        if (!newsrc.isEmpty()) {
            newsrc.replace(QLatin1Char('\\'), QLatin1Char('/'));
            newsrc = IncludeTrailingBackslash(directory) + newsrc.mid(newsrc.lastIndexOf('/') + 1);
            SetString(newsrcKey, QStringLiteral("file"), newsrc);
            SetString(newsrcKey, QStringLiteral("file-rel"), MakeRelativePath(newsrc));
        }
        if (newServer != deferServer) {
            SetString(serverKey, QStringLiteral("deferred_to_account"), deferAccount);
            SetBool(serverKey, QStringLiteral("defer_get_new_mail"), true);
        }

        // Two servers with the same host and user confuse Thunderbird's account lookup, so
        // the imported one gets a numbered host name.
        const QString hostName = GetValue(serverKey, QStringLiteral("hostname"));
        const QString userName = GetValue(serverKey, QStringLiteral("userName"));
        QString host = hostName;
        const QStringList servers = GetChildren(kServerRoot, false, true);
        int k = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            bool clash = false;
            for (const QString& s : servers) {
                if (s == newServer)
                    continue;
                const QString other = Sub(kServerRoot, s);
                if (GetValue(other, QStringLiteral("hostname"))
                            .compare(host, Qt::CaseInsensitive) == 0 &&
                    GetValue(other, QStringLiteral("userName"))
                            .compare(userName, Qt::CaseInsensitive) == 0) {
                    clash = true;
                    break;
                }
            }
            if (!clash)
                break;
            ++k;
            host = hostName + QLatin1Char('(') + QString::number(k) + QLatin1Char(')');
        }
        SetString(serverKey, QStringLiteral("hostname"), host);
    }

    // The source's default account is the default here too where this profile has none (a
    // fresh one): Thunderbird would pick the first account it lists.
    const qsizetype sourceDefault =
        result.Added.indexOf(src->GetValue(kAccountManager, QStringLiteral("defaultaccount")));
    const QString currentDefault = GetValue(kAccountManager, QStringLiteral("defaultaccount"));
    if (sourceDefault >= 0 &&
        (currentDefault.isEmpty() ||
         !GetValueList(kAccountManager, QStringLiteral("accounts")).contains(currentDefault)))
        SetString(kAccountManager, QStringLiteral("defaultaccount"), newAccounts[sourceDefault]);
    if (!newAccounts.isEmpty())
        AddToAccountList(newAccounts);
    if (!newOutgoing.isEmpty())
        AppendToList(QStringLiteral("mail"), QStringLiteral("smtpservers"), &newOutgoing);
    return result;
}
