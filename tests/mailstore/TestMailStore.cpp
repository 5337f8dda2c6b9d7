/*
 * Checks how a mail store is read from a profile folder or from a backup archive: its folder tree,
 * its store-level files, its accounts and the account file written for a backup. Create() reads a
 * folder on disk and takes accounts from a preferences object, while CreateFromBackup() reads
 * archive entries, their comments and a LinkedAccounts.prefs entry. Both fill the same members, so
 * the tests can compare the results in the same way. Folder trees are flattened to one line of
 * text by Describe(), and most account tests start from the preference lines in kAccountPrefs.
 * Files are created in a temporary folder for each test run.
 */
#include "mailstore/MailStore.h"

#include "format/FileInfoIni.h"
#include "prefs/PrefsFile.h"

#include "MailTestHelpers.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace mailtest;

namespace {

// The folder tree as one line: Name:kind:fileCount plus N (no mailbox) and M (maildir), and
// the sub-folders in brackets.
QString Describe(const TTBMailFolderList& list)
{
    // Parts are joined in list order, so an expected string checks the sorting as well as the
    // content. For example, "Archive:0:2[x:0:2]" is an ordinary folder with two files that holds
    // one sub-folder, also with two files.
    QStringList parts;
    for (const auto& f : list) {
        // The file count covers everything that belongs to the folder itself, such as mailbox,
        // index and single message files, but not the files of its sub-folders.
        QString s = f->Name + QLatin1Char(':') + QString::number(f->SpecialKind) + QLatin1Char(':')
                    + QString::number(f->Files.size());
        if (f->NoMailbox)
            s += QLatin1Char('N');
        if (f->Maildir)
            s += QLatin1Char('M');
        if (f->SubFolders.Count() > 0)
            s += QLatin1Char('[') + Describe(f->SubFolders) + QLatin1Char(']');
        parts.append(s);
    }
    return parts.join(QLatin1Char(' '));
}

QStringList RelativeTo(const QString& root, const QStringList& paths)
{
    // A path outside root is kept whole and marked with "!", so it shows up in a failed comparison
    // instead of passing as a relative path.
    QStringList out;
    for (const QString& p : paths)
        out.append(p.startsWith(root) ? p.mid(root.size()) : QStringLiteral("!") + p);
    return out;
}

// Four accounts, each with its own server. account1 is Local Folders. account2 is a POP3 account
// whose mail is deferred to account1, and account3 is a POP3 account with its own store. account4
// has type "none" like account1 but is not the local folders server. The identities id1 and id2
// share smtp1, id3 names no SMTP server, and no identity uses smtp2, so it must not turn up in
// written account files.
const QStringList kAccountPrefs = {
    QStringLiteral(R"(user_pref("mail.accountmanager.accounts", "account1,account2,account3,account4");)"),
    QStringLiteral(R"(user_pref("mail.accountmanager.localfoldersserver", "server1");)"),
    QStringLiteral(R"(user_pref("mail.account.account1.server", "server1");)"),
    QStringLiteral(R"(user_pref("mail.account.account2.server", "server2");)"),
    QStringLiteral(R"(user_pref("mail.account.account2.identities", "id1");)"),
    QStringLiteral(R"(user_pref("mail.account.account3.server", "server3");)"),
    QStringLiteral(R"(user_pref("mail.account.account3.identities", "id2,id3");)"),
    QStringLiteral(R"(user_pref("mail.account.account4.server", "server4");)"),
    QStringLiteral(R"(user_pref("mail.server.server1.type", "none");)"),
    QStringLiteral(R"(user_pref("mail.server.server1.hostname", "Local Folders");)"),
    QStringLiteral(R"(user_pref("mail.server.server1.name", "Local Folders");)"),
    QStringLiteral(R"(user_pref("mail.server.server2.type", "pop3");)"),
    QStringLiteral(R"(user_pref("mail.server.server2.hostname", "pop.a.invalid");)"),
    QStringLiteral(R"(user_pref("mail.server.server2.deferred_to_account", "account1");)"),
    QStringLiteral(R"(user_pref("mail.server.server2.spam.level", 50);)"),
    QStringLiteral(R"(user_pref("mail.server.server3.type", "pop3");)"),
    QStringLiteral(R"(user_pref("mail.server.server3.name", "Bob");)"),
    QStringLiteral(R"(user_pref("mail.server.server3.hostname", "pop.b.invalid");)"),
    QStringLiteral(R"(user_pref("mail.server.server4.type", "none");)"),
    QStringLiteral(R"(user_pref("mail.server.server4.hostname", "Other Local");)"),
    QStringLiteral(R"(user_pref("mail.server.server4.deferred_to_account", "account1");)"),
    QStringLiteral(R"(user_pref("mail.identity.id1.smtpServer", "smtp1");)"),
    QStringLiteral(R"(user_pref("mail.identity.id1.fullName", "A");)"),
    QStringLiteral(R"(user_pref("mail.identity.id2.smtpServer", "smtp1");)"),
    QStringLiteral(R"(user_pref("mail.identity.id3.fullName", "B");)"),
    QStringLiteral(R"(user_pref("mail.smtpserver.smtp1.hostname", "smtp.invalid");)"),
    QStringLiteral(R"(user_pref("mail.smtpserver.smtp2.hostname", "other.invalid");)"),
};

} // namespace

// Qt Test pairs slots by name: a slot ending in _data fills the table, and the slot without that
// ending then runs once for each row. Renaming one of a pair means renaming the other.
class TestMailStore : public QObject
{
    Q_OBJECT

private slots:
    void scan_data();
    void scan();
    void specialFilesIgnoreCaseAndKind_data();
    void specialFilesIgnoreCaseAndKind();
    void accountsOfStores();
    void accountFields();
    void writeLinkedAccountsSharedSmtp();
    void writeLinkedAccountsNothingSelected();
    void backupStoreIdentity_data();
    void backupStoreIdentity();
    void newsStoreSubscriptionFile();
};

void TestMailStore::scan_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("inArchive");
    QTest::addColumn<QString>("expected");

    // Folders on disk come in name order (ignoring case), in an archive in directory order.
    const QStringList base = {"Inbox", "Inbox.msf", "Sent.msf", "Archive.sbd/x", "Archive.sbd/x.msf",
                              "popstate.dat"};
    // Archive.sbd has neither a mailbox nor an index beside it, so its content is skipped on disk.
    // Inbox has two files, mailbox and index. Sent has only its index, hence one file and N.
    // popstate.dat belongs to no folder.
    QTest::newRow("disk: lone .sbd ignored") << base << false << "Inbox:1:2 Sent:3:1N";
    // The same files plus a mailbox and index for Archive. Now the .sbd folder has an owner, and x
    // appears below it.
    QTest::newRow("disk: Archive with mailbox") << (base + QStringList{"Archive", "Archive.msf"}) << false
                                               << "Archive:0:2[x:0:2] Inbox:1:2 Sent:3:1N";
    // In an archive the parent may be absent because only some folders were saved. Archive is then
    // made up with no files, so that x stays reachable. It comes last because its entries follow
    // those of Inbox and Sent.
    QTest::newRow("archive: lone .sbd is a folder") << base << true << "Inbox:1:2 Sent:3:1N Archive:0:0N[x:0:2]";
    // Special kinds are given only at the top level of a store: trash gets kind 5, while the Inbox
    // inside Box stays at 0.
    QTest::newRow("lower-case trash, sub-folder Inbox not special")
        << QStringList{"trash", "trash.msf", "Box", "Box.sbd/Inbox", "Box.sbd/Inbox.msf"} << false
        << "Box:0:1[Inbox:0:2] trash:5:2";
    // Every name here has a different kind, so a wrong match would show. The spelling found on
    // disk is kept in Name, and sorting ignores case, which puts drafts before INBOX.
    QTest::newRow("special names ignore case")
        << QStringList{"INBOX.msf", "Unsent Messages", "drafts", "SENT"} << false
        << "drafts:4:1 INBOX:1:1N SENT:3:1 Unsent Messages:2:1";
    // Thunderbird writes an index only when a folder is first opened.
    QTest::newRow("mailbox without index")
        << QStringList{"Inbox", "Inbox.sbd/Projects", "msgFilterRules.dat", ".hidden", "backup~",
                       "feeds.json", "junklog.html", "x.snm"}
        << false << "Inbox:1:1[Projects:0:1]";
    // LinkedAccounts.prefs is stored beside the mailboxes in a backup and has no index, just like
    // Inbox here, so it has to be excluded by name.
    QTest::newRow("mailbox without index, archive")
        << QStringList{"Inbox", "Inbox.sbd/Projects", "LinkedAccounts.prefs"} << true
        << "Inbox:1:1[Projects:0:1]";
    // Inbox counts two messages and its index, which makes three. Sub has one message and an
    // index, Later only a message, and Empty only its index. An empty maildir is still a folder,
    // but NotAFolder has no cur or tmp inside and is left out.
    QTest::newRow("maildir")
        << QStringList{"Inbox/cur/1.eml", "Inbox/cur/2.eml", "Inbox/tmp/", "Inbox.msf",
                       "Inbox.sbd/Sub/cur/a.eml", "Inbox.sbd/Sub/tmp/", "Inbox.sbd/Sub.msf",
                       "Later/cur/b.eml", "Later/tmp/", "Empty/cur/", "Empty/tmp/", "Empty.msf",
                       "NotAFolder/"}
        << false << "Empty:0:1M Inbox:1:3M[Sub:0:2M] Later:0:1M";
    // An archive holds files only, so an empty tmp folder leaves no trace there. The cur part of
    // an entry's path must be enough to recognise a maildir.
    QTest::newRow("maildir, archive")
        << QStringList{"Inbox/cur/1.eml", "Inbox/cur/2.eml", "Inbox.msf", "Later/cur/b.eml"}
        << true << "Inbox:1:3M Later:0:1M";
    // Mailbox, index and two message files make four. The .mozmsgs directory must not appear as a
    // folder of its own.
    QTest::newRow(".mozmsgs files belong to their folder")
        << QStringList{"Inbox", "Inbox.msf", "Inbox.mozmsgs/a.mozeml", "Inbox.mozmsgs/b.mozeml"}
        << false << "Inbox:1:4";
}

void TestMailStore::scan()
{
    QFETCH(QStringList, paths);
    QFETCH(bool, inArchive);
    QFETCH(QString, expected);

    // Declared first so that it is destroyed last: the archive below is closed before the
    // temporary folder is removed, which matters on systems that refuse to delete open files.
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/store/");
    std::unique_ptr<TTBMailStore> store = std::make_unique<TTBPOP3MailStore>();
    std::unique_ptr<OpenArchive> archive;
    if (!inArchive) {
        MakeTree(root, paths);
        store->Create(QStringLiteral("pop"), QStringLiteral("server2"), root, nullptr);
    } else {
        // Paths ending in "/" stand for empty folders and are dropped, since the archive gets
        // entries for files only.
        QList<Entry> entries;
        for (const QString& p : paths)
            if (!p.endsWith(QLatin1Char('/')))
                entries.append({QStringLiteral("MailFolders/POP3/Store0/") + p, p.toUtf8(), {}});
        WriteArchive(tmp.path() + QStringLiteral("/b.kvb"), entries);
        archive = std::make_unique<OpenArchive>(tmp.path() + QStringLiteral("/b.kvb"));
        // The store path is given without a trailing slash here and with one in the later backup
        // tests. Both forms must work.
        store->CreateFromBackup(*archive->Structure, QStringLiteral("MailFolders/POP3/Store0"), {});
    }
    QCOMPARE(Describe(store->Folders), expected);

    // Every folder file is in AllFiles exactly once, and nothing else is.
    QStringList collected;
    // A lambda cannot name itself when declared with auto, so a std::function is needed for the
    // recursion into sub-folders.
    std::function<void(const TTBMailFolderList&)> walk = [&](const TTBMailFolderList& l) {
        for (const auto& f : l) {
            collected.append(f->Files);
            walk(f->SubFolders);
        }
    };
    walk(store->Folders);
    // AllFiles promises no particular order in relation to the tree, so both lists are sorted
    // before they are compared.
    collected.sort();
    QStringList all = store->AllFiles;
    all.sort();
    QCOMPARE(all, collected);
    // removeDuplicates() returns how many items it removed. Zero proves that no file was collected
    // twice, which equal lists alone would not show if both held the same duplicate.
    QCOMPARE(all.removeDuplicates(), 0);
}

void TestMailStore::specialFilesIgnoreCaseAndKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("expected");
    // Each row sees the same directory. Only the kind of store decides which of these files are
    // its special files: popstate.dat counts for POP3 alone, hostinfo.dat for news alone and the
    // feed files for RSS alone.
    const QStringList files = {"msgFilterRules.dat", "filterlog.html", "popstate.dat", "hostinfo.dat",
                               "feeds.rdf", "feeds.json", "feeditems.json", "Inbox"};
    QTest::newRow("local") << int(akLocalFolders) << QStringList{"msgFilterRules.dat", "filterlog.html"};
    QTest::newRow("pop3") << int(akPOP3)
                          << QStringList{"msgFilterRules.dat", "filterlog.html", "popstate.dat"};
    QTest::newRow("imap") << int(akIMAP) << QStringList{"msgFilterRules.dat", "filterlog.html"};
    QTest::newRow("news") << int(akNews)
                          << QStringList{"msgFilterRules.dat", "filterlog.html", "hostinfo.dat"};
    QTest::newRow("rss") << int(akRSS)
                         << QStringList{"msgFilterRules.dat", "filterlog.html", "feeds.rdf",
                                        "feeds.json", "feeditems.json"};
}

void TestMailStore::specialFilesIgnoreCaseAndKind()
{
    QFETCH(int, kind);
    QFETCH(QStringList, expected);
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/s/");
    MakeTree(root, {"msgFilterRules.dat", "filterlog.html", "popstate.dat", "hostinfo.dat", "feeds.rdf",
                    "feeds.json", "feeditems.json", "Inbox"});
    std::unique_ptr<TTBMailStore> store;
    // The class chosen sets StoreKind, with the plain base class standing for Local Folders. The
    // check after Create() confirms that each class reports the kind it was picked for.
    switch (kind) {
    case akPOP3: store = std::make_unique<TTBPOP3MailStore>(); break;
    case akIMAP: store = std::make_unique<TTBIMAPMailStore>(); break;
    case akNews: store = std::make_unique<TTBNewsStore>(); break;
    case akRSS: store = std::make_unique<TTBRSSStore>(); break;
    default: store = std::make_unique<TTBMailStore>(); break;
    }
    // No preferences are passed. Scanning files and folders must work without them, as it does not
    // depend on accounts.
    store->Create(QStringLiteral("s"), QStringLiteral("server9"), root, nullptr);
    QCOMPARE(int(store->StoreKind), kind);
    // The comparison includes the order, so the expected lists must name the files in the order in
    // which the store reports them.
    QCOMPARE(RelativeTo(root, store->SpecialFiles), expected);
    // Store-level files are never folders, whatever the store's kind.
    QCOMPARE(Describe(store->Folders), QStringLiteral("Inbox:1:1"));
}

void TestMailStore::accountsOfStores()
{
    QTemporaryDir tmp;
    // The stores receive a plain pointer, so this object has to stay alive while they are created.
    // It is declared before them and outlives them all.
    auto prefs = TTBPrefsFile::CreateFromLines(kAccountPrefs);
    auto accountKeys = [](const TTBMailStore& s) {
        QStringList keys;
        for (const auto& a : s.Accounts)
            keys.append(a->AccountKey);
        return keys;
    };

    TTBMailStore local;
    local.Create(QStringLiteral("Local Folders"), QStringLiteral("server1"), tmp.path(), prefs.get());
    // The deferred POP3 account lives in Local Folders; the local account itself and another
    // "none" server deferred there are not listed.
    QCOMPARE(accountKeys(local), QStringList{"account2"});

    // The counterpart of the case above: account2 uses server2, but its mail goes to account1, so
    // the store of server2 itself lists no account.
    TTBPOP3MailStore deferred;
    deferred.Create(QStringLiteral("pop.a"), QStringLiteral("server2"), tmp.path(), prefs.get());
    QCOMPARE(accountKeys(deferred), QStringList());

    TTBPOP3MailStore own;
    own.Create(QStringLiteral("Bob"), QStringLiteral("server3"), tmp.path(), prefs.get());
    QCOMPARE(accountKeys(own), QStringList{"account3"});

    // A server deferred to an account that does not exist belongs to every store.
    auto orphan = TTBPrefsFile::CreateFromLines(
        kAccountPrefs
        + QStringList{R"(user_pref("mail.server.server3.deferred_to_account", "account9");)"});
    // Only the added line differs from the first case. server3 now defers to account9, so account3
    // joins account2 in a store it had nothing to do with before.
    TTBMailStore local2;
    local2.Create(QStringLiteral("Local Folders"), QStringLiteral("server1"), tmp.path(), orphan.get());
    QCOMPARE(accountKeys(local2), (QStringList{"account2", "account3"}));
}

void TestMailStore::accountFields()
{
    auto prefs = TTBPrefsFile::CreateFromLines(kAccountPrefs);
    const TTBAccount pop(QStringLiteral("account3"), prefs.get());
    QCOMPARE(pop.ServerKey, QStringLiteral("server3"));
    QCOMPARE(pop.DisplayName, QStringLiteral("Bob"));
    QCOMPARE(int(pop.AccountKind), int(akPOP3));
    QCOMPARE(pop.Identities, (QStringList{"id2", "id3"}));
    // id3 has no SMTP server; the last identity that names one wins.
    QCOMPARE(pop.SmtpServerKey, QString());
    // smtp1 comes in through id2. The keys of an account gather the servers of all its identities,
    // so smtp1 is present although SmtpServerKey is empty.
    QVERIFY(pop.PrefKeys.contains("mail.smtpserver.smtp1"));

    const TTBAccount deferred(QStringLiteral("account2"), prefs.get());
    QCOMPARE(deferred.DisplayName, QStringLiteral("pop.a.invalid")); // no name: host name
    // PrefKeys holds prefixes without the last part of a name. The line
    // "mail.server.server2.spam.level" therefore gives "mail.server.server2.spam" as a key of its
    // own, besides the one for the server.
    QVERIFY(deferred.PrefKeys.contains("mail.server.server2.spam"));

    // account1 and account4 both have a server of type "none". The type alone does not make an
    // account Local Folders, and account4 ends up as akOther.
    const TTBAccount local(QStringLiteral("account1"), prefs.get());
    QCOMPARE(int(local.AccountKind), int(akLocalFolders));
    const TTBAccount otherNone(QStringLiteral("account4"), prefs.get());
    QCOMPARE(int(otherNone.AccountKind), int(akOther));
    // An unknown account key is no error. The object is created with kind akOther and no keys, so
    // nothing would be copied for it.
    const TTBAccount missing(QStringLiteral("account77"), prefs.get());
    QCOMPARE(int(missing.AccountKind), int(akOther));
    QVERIFY(missing.PrefKeys.isEmpty());
}

void TestMailStore::writeLinkedAccountsSharedSmtp()
{
    QTemporaryDir tmp;
    QStringList lines = kAccountPrefs;
    // A later line replaces an earlier one with the same name. The empty value cancels the
    // deferral of server2, so its store has accounts of its own again.
    lines.append(R"(user_pref("mail.server.server2.deferred_to_account", "");)");
    // account5 is missing from the list in mail.accountmanager.accounts, yet the store finds it
    // through its server line, as the count of two below shows.
    lines.append(R"(user_pref("mail.account.account5.server", "server2");)");
    lines.append(R"(user_pref("mail.account.account5.identities", "id2");)");
    // Two accounts of one store, both sending through smtp1.
    auto prefs = TTBPrefsFile::CreateFromLines(lines);
    TTBPOP3MailStore store;
    store.Create(QStringLiteral("pop.a"), QStringLiteral("server2"), tmp.path() + "/store", prefs.get());
    QCOMPARE(store.Accounts.Count(), 2);

    // The path is both returned and kept in LinkedAccountsFile. Only the beginning and end of the
    // file name are checked, so the part between them may vary.
    const QString file = store.WriteLinkedAccounts(tmp.path(), {"account2", "account5"});
    QVERIFY(!file.isEmpty());
    QCOMPARE(store.LinkedAccountsFile, file);
    QVERIFY(QFileInfo(file).fileName().startsWith("LinkedAccounts_"));
    QVERIFY(file.endsWith(".prefs"));
    const QString text = QString::fromUtf8(ReadAll(file));
    // account2 reaches smtp1 through id1 and account5 through id2, and both use server2. Settings
    // shared by the selected accounts must be written once, not once per account.
    QCOMPARE(text.count("mail.smtpserver.smtp1.hostname"), 1);
    QCOMPARE(text.count("mail.server.server2.type"), 1);
    QCOMPARE(text.count("mail.server.server2.spam.level"), 1);
    QVERIFY(text.contains("mail.account.account5.server"));
    // smtp2 is used by no identity and server3 belongs to another store. Finding either would mean
    // that the file carries settings of accounts that were not selected.
    QVERIFY(!text.contains("smtp2"));
    QVERIFY(!text.contains("server3"));
}

void TestMailStore::writeLinkedAccountsNothingSelected()
{
    QTemporaryDir tmp;
    auto prefs = TTBPrefsFile::CreateFromLines(kAccountPrefs);
    TTBPOP3MailStore store;
    store.Create(QStringLiteral("Bob"), QStringLiteral("server3"), tmp.path(), prefs.get());
    // An empty result means that no file was written. That covers an empty selection, an account
    // of another store and a target folder that does not exist. None of them throws.
    QCOMPARE(store.WriteLinkedAccounts(tmp.path(), {}), QString());
    QCOMPARE(store.WriteLinkedAccounts(tmp.path(), {"account2"}), QString()); // not of this store
    QCOMPARE(store.WriteLinkedAccounts(tmp.path() + "/missing", {"account3"}), QString());
    // Looks at the folder itself, because an empty return value would not reveal a file that was
    // created and then left behind.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList());
}

void TestMailStore::backupStoreIdentity_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("withPrefs");
    QTest::addColumn<QString>("storeName");
    QTest::addColumn<QString>("storeRoot");
    QTest::addColumn<QString>("serverKey");
    QTest::addColumn<QStringList>("accounts");

    // This text becomes the comment of the archive entries. It carries the identity of the store,
    // so a backup can be read without the profile it came from.
    TFileInfoIni infos;
    infos.WriteString("BasicInfos", "CategoryID", "TB_POP3Folders", true);
    infos.WriteString("TBMailStoreInfos", "StoreRoot", "/home/u/Mail/pop.b/", true);
    infos.WriteString("TBMailStoreInfos", "Name", "Bob", true);
    infos.WriteString("TBMailStoreInfos", "ID", "server3", true);
    QTest::newRow("current") << infos.SaveToText() << true << "Bob" << "/home/u/Mail/pop.b/"
                             << "server3" << QStringList{"account3"};
    // The older format names the store; its server is found by that name.
    QTest::newRow("older") << "Typ=pop3\r\nName=Bob\r\nDir=C:\\Mail\\pop.b\\\r\n" << true << "Bob"
                           << "C:\\Mail\\pop.b\\" << "server3" << QStringList{"account3"};
    // Name and root come from the entry comment alone, so they survive without the account file.
    // The serverKey value of this row is not compared, because the test checks it only when
    // preferences are present.
    QTest::newRow("no account file") << infos.SaveToText() << false << "Bob" << "/home/u/Mail/pop.b/"
                                     << "server3" << QStringList();
}

void TestMailStore::backupStoreIdentity()
{
    QFETCH(QString, comment);
    QFETCH(bool, withPrefs);
    QTemporaryDir tmp;
    const QString dir = QStringLiteral("MailFolders/POP3/Store1/");
    // Both files of the folder carry the same comment, so the identity can be found whichever
    // entry is read first.
    QList<Entry> entries = {{dir + "Inbox", "mail", comment}, {dir + "Inbox.msf", "index", comment}};
    if (withPrefs)
        entries.append({dir + "LinkedAccounts.prefs", kAccountPrefs.join("\r\n").toUtf8(), {}});
    WriteArchive(tmp.path() + "/b.kvb", entries);
    OpenArchive archive(tmp.path() + "/b.kvb");

    TTBPOP3MailStore store;
    store.CreateFromBackup(*archive.Structure, dir, {});
    QVERIFY(!store.FromDisk);
    QCOMPARE(store.Directory, dir);
    // QTEST compares the value with the column of that name in the current row, so no QFETCH is
    // needed for it.
    QTEST(store.StoreName, "storeName");
    QTEST(store.StoreRoot, "storeRoot");
    if (withPrefs) {
        // In the "older" row the comment holds no server key. There server3 can only come from
        // LinkedAccounts.prefs, where it is the server whose name is "Bob".
        QTEST(store.ServerKey, "serverKey");
        QCOMPARE(store.LinkedAccountsFile, dir + "LinkedAccounts.prefs");
    } else {
        QCOMPARE(store.LinkedAccountsFile, QString());
    }
    QStringList keys;
    for (const auto& a : store.Accounts)
        keys.append(a->AccountKey);
    QTEST(keys, "accounts");
    // The account file is part of the archive in two of the rows, but the tree is the same in all
    // of them: it must never be counted as a folder or as a file of Inbox.
    QCOMPARE(Describe(store.Folders), QStringLiteral("Inbox:1:2"));
}

void TestMailStore::newsStoreSubscriptionFile()
{
    QTemporaryDir tmp;
    const QString profile = tmp.path() + QStringLiteral("/profile/");
    // The subscription file lies in News, one level above the store folder. A scan of the store
    // folder cannot find it, only the preferences lead there.
    MakeTree(profile, {"News/news.invalid/alt.test.msf", "News/newsrc-news.invalid"});
    // Absolute paths of a profile that was moved; the relative value still finds the file.
    auto prefs = TTBPrefsFile::CreateFromLines({
        R"(user_pref("mail.server.server4.type", "nntp");)",
        R"(user_pref("mail.server.server4.newsrc.file", "/gone/News/newsrc-news.invalid");)",
        R"(user_pref("mail.server.server4.newsrc.file-rel", "[ProfD]News/newsrc-news.invalid");)",
    });
    TTBNewsStore store;
    // The last argument is the profile folder that replaces "[ProfD]" in the relative value.
    // "[ProfD]News/newsrc-news.invalid" thus becomes a path below the temporary profile, while the
    // absolute value points to a folder that does not exist.
    store.Create("news.invalid", "server4", profile + "News/news.invalid", prefs.get(), profile);
    QCOMPARE(store.NewsrcFile, profile + "News/newsrc-news.invalid");
    // The file counts as a special file of the store although it lies outside the store folder, so
    // it is treated like the files found inside.
    QCOMPARE(store.SpecialFiles, QStringList{profile + "News/newsrc-news.invalid"});
    QCOMPARE(Describe(store.Folders), QStringLiteral("alt.test:0:1N"));

    // In a backup the file lies in the store folder and must not be taken for a mailbox.
    const QString dir = "MailFolders/News/Store0/";
    // The ID matches the server in the preference lines, which ties the store in the backup to its
    // settings.
    TFileInfoIni infos;
    infos.WriteString("TBMailStoreInfos", "Name", "news.invalid", true);
    infos.WriteString("TBMailStoreInfos", "ID", "server4", true);
    // Only the index entry carries the store's identity. The other two have empty comments, so
    // reading the store must not depend on which entry has one. The preferences are stored
    // unchanged and still contain the old paths.
    WriteArchive(tmp.path() + "/b.kvb",
                 {{dir + "alt.test.msf", "i", infos.SaveToText()},
                  {dir + "newsrc-news.invalid", "n", {}},
                  {dir + "LinkedAccounts.prefs", prefs->Lines.join("\n").toUtf8(), {}}});
    OpenArchive archive(tmp.path() + "/b.kvb");
    TTBNewsStore restored;
    restored.CreateFromBackup(*archive.Structure, dir, {});
    // The result is the entry inside the archive, not a path from the stored preferences, since
    // those describe the profile at the time of the backup.
    QCOMPARE(restored.NewsrcFile, dir + "newsrc-news.invalid");
    QCOMPARE(restored.SpecialFiles, QStringList{dir + "newsrc-news.invalid"});
    // The tree equals the one read from disk, so neither newsrc-news.invalid nor
    // LinkedAccounts.prefs became a folder.
    QCOMPARE(Describe(restored.Folders), QStringLiteral("alt.test:0:1N"));
}

// No widgets are used here, so the variant without a GUI application is enough and the tests can
// run on a machine without a display.
QTEST_GUILESS_MAIN(TestMailStore)
#include "TestMailStore.moc"
