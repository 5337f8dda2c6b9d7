/*
 * Takes mail stores, the folders that hold mail together with the accounts using them, from one
 * Thunderbird profile into an archive and on into another. LiveProfile finds the stores through
 * prefs.js, SelectAll makes a choice of them, AddToArchive writes the chosen files, and
 * RestoreFromArchive goes through the restore steps in order. Results are compared as maps of
 * relative path to content and as values in the target's prefs. A category holds its choice by
 * pointer, so the list must live as long as it is used. Trash and temporary folder are
 * process-wide settings made in init.
 */
#include "categories/MailFolders.h"
#include "categories/ThunderbirdCategoryFactory.h"
#include "common/RestoreStaging.h"
#include "platform/Trash.h"
#include "prefs/PrefsFile.h"
#include "target/ThunderbirdApplication.h"
#include "util/FakeClock.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include "../mailstore/MailTestHelpers.h"

#include <QDirIterator>
#include <QtTest>

using namespace mailtest;

namespace {

// Records what went to the trash and moves it into a folder of its own.
class TRecordingTrash : public ITrash
{
public:
    explicit TRecordingTrash(QString folder) : m_folder(std::move(folder)) {}
    // Static because InstallTrash takes over the object, leaving the tests no pointer to ask. It
    // therefore outlives each test, and init has to clear it.
    static inline QStringList Moved;
    bool MoveToTrash(const QString& path) override
    {
        // Recorded before the move, so the list's size numbers the target: the first folder ends
        // up as trash/1, where overrideMode looks for it. A path is recorded even if its move then
        // fails.
        Moved.append(path);
        QDir().mkpath(m_folder);
        return QDir().rename(path, m_folder + QString::number(Moved.size()));
    }

private:
    QString m_folder;
};

class TNoTrash : public ITrash
{
public:
    // Stands for a system without a trash: nothing is moved, and false says so.
    bool MoveToTrash(const QString&) override { return false; }
};

void CopyTree(const QString& source, const QString& target)
{
    // Visits files, hidden ones included, and makes folders as the files need them, so empty
    // folders are not copied. Both paths are expected to end in a slash, since target is joined by
    // plain concatenation.
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString copy = target + QDir(source).relativeFilePath(file);
        QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
        QVERIFY(QFile::copy(file, copy));
    }
}

// Relative path -> content of every file below folder, and with withFolders every folder as
// "path/" with no content.
QMap<QString, QByteArray> TreeContent(const QString& folder, bool withFolders = true)
{
    // A QMap keeps its keys sorted, so keys() can be compared with a sorted list whatever order
    // the directory is read in.
    QMap<QString, QByteArray> content;
    QDirIterator it(folder,
                    (withFolders ? QDir::Files | QDir::Dirs : QDir::Files) | QDir::Hidden |
                        QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        // The slash at the end tells a folder from an empty file. In a mailbox store "Archive" is
        // an empty file and "Archive.sbd/" is the folder beside it, and the tests need to see
        // which of the two was made.
        if (QFileInfo(path).isDir())
            content.insert(relative + QLatin1Char('/'), QByteArray());
        else
            content.insert(relative, ReadAll(path));
    }
    return content;
}

TTBMailFolders* MailCategory(TAppProfile& profile, int index)
{
    // Gives null when the category at this index is not a mail category; some tests check for that
    // with QVERIFY.
    return dynamic_cast<TTBMailFolders*>(profile.GetCategory(index));
}

std::unique_ptr<TThunderbirdProfile> LiveProfile(TThunderbirdApplication& app, const QString& path)
{
    // The stores are looked for in CreateCategories, so mail folders and prefs.js must be on disk
    // before this is called. The profile is given the address of app, so callers declare app first
    // and it is destroyed last.
    auto profile = MakeProfile<TThunderbirdProfile>(&app, path, QStringLiteral("Profile0"));
    profile->CreateCategories();
    return profile;
}

// A choice of everything of every store of a category: its store-level files, the files of
// every folder and every account.
void SelectAll(const TTBMailFolders& category, TMailStoreProcessingInfoList& infos)
{
    for (const auto& store : category.Stores) {
        auto info = std::make_unique<TMailStoreProcessingInfo>();
        info->Store = store.get();
        // Store-level files come before the mail files, and the archive list keeps this order. The
        // restore fields are left at their defaults; a test that restores sets them afterwards.
        info->SelectedFiles = store->SpecialFiles + store->AllFiles;
        for (const auto& account : store->Accounts)
            info->SelectedAccounts.append(account->AccountKey);
        infos.Add(std::move(info));
    }
}

// What the creator does with a category: its files under their archive names and comments.
void AddToArchive(TTBMailFolders& category, TZipWriter& writer)
{
    // BeforeBackup writes the account files, and the file list includes them, so it has to run
    // before GetFileList. They are temporary and are deleted by FinishBackup, which callers run
    // after closing the archive.
    QVERIFY(category.BeforeBackup());
    for (const QString& file : category.GetFileList())
        writer.AddFile(file, category.GetArchiveFileName(file), category.GetEntryComment(file));
}

// What the loader does with a category of a backup profile.
void RestoreFromArchive(TTBMailFolders& category, const OpenArchive& archive)
{
    // BeforeRestore fills this list with the folders whose old content has to make way. It is
    // emptied first so that folders of an earlier run are not replaced again.
    category.ReplacedFolders.clear();
    category.BeforeRestore();
    // As the loader does: the files beside their targets first, then all put in place.
    TRestoreStaging staging({});
    for (const QString& folder : std::as_const(category.ReplacedFolders))
        QVERIFY(staging.ReplaceFolder(folder));
    // Grows with each entry, so GetRestoreFileName knows which targets this restore has already
    // given out.
    QStringList used;
    for (const QString& entry : category.GetFileList()) {
        qint64 index = -1;
        QVERIFY2(archive.Structure->FindEntryIndex(entry, index), qPrintable(entry));
        const QString target = category.GetRestoreFileName(entry, used);
        used.append(target);
        // The data goes to the staged path, but the category is told the final one. By the time it
        // looks at its files, Commit has put them there.
        archive.Reader.ExtractToFile(index, staging.StagedPath(target));
        category.AddRestoredFile(target);
    }
    // The order matters. FinishExtraction and FinishRestore work on files in their final place, so
    // Commit comes first. staging.Finish is reached just when both have returned true, since a
    // failing QVERIFY leaves the function.
    QVERIFY(staging.Commit());
    QVERIFY(category.FinishExtraction());
    QVERIFY(category.FinishRestore());
    staging.Finish();
}

// A store's files by their place in the store folder; a file kept outside it (a news
// server's subscription file) by its name, as the archive keeps it.
QString RelativeName(const TTBMailStore& store, const QString& file)
{
    // Directory ends in a slash, so cutting off its length leaves no slash in front: with
    // ".../Mail/pop.a/" the file ".../Mail/pop.a/Inbox" becomes "Inbox".
    return file.startsWith(store.Directory) ? file.mid(store.Directory.size())
                                            : QFileInfo(file).fileName();
}

QStringList RelativeFiles(const TTBMailStore& store)
{
    QStringList files;
    for (const QString& f : store.AllFiles + store.SpecialFiles)
        files.append(RelativeName(store, f));
    // Sorted so that it does not matter which of the two lists a file is in. Expected lists have
    // to be in the same order, by character code, with capitals before small letters.
    files.sort();
    return files;
}

QMap<QString, QByteArray> StoreContent(const TTBMailStore& store)
{
    QMap<QString, QByteArray> content;
    // The keys have the same form as those of TreeContent without folders, so that both maps can
    // be compared directly.
    for (const QString& f : store.AllFiles + store.SpecialFiles)
        content.insert(RelativeName(store, f), ReadAll(f));
    return content;
}

QStringList AccountKeys(const TTBMailStore& store)
{
    QStringList keys;
    for (const auto& a : store.Accounts)
        keys.append(a->AccountKey);
    return keys;
}

QString LinesOf(const QStringList& lines)
{
    return lines.join(QStringLiteral("\n")) + QStringLiteral("\n");
}

void WritePrefs(const QString& profile, const QStringList& lines)
{
    QVERIFY(QDir().mkpath(profile));
    QFile prefs(profile + "/prefs.js");
    // Opening for writing empties an existing prefs.js, so the given lines become its whole
    // content.
    QVERIFY(prefs.open(QIODevice::WriteOnly));
    prefs.write(LinesOf(lines).toUtf8());
}

} // namespace

class TestMailFolders : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void realProfileStores();
    void realProfileRoundTrip();
    void categoriesOfTheFactory_data();
    void categoriesOfTheFactory();
    void deferredAccountAndMissingFolders();
    void secondOfTwoImapStores();
    void storesWithoutMail();
    void fileOutsideTheSelection();
    void overrideMode();
    void overrideWithoutTrash();
    void importFolderMode_data();
    void importFolderMode();
    void maildirRoundTrip();
    void olderFormatStores();
    void unsafeEntryRefused();
    void selectedItems();

private:
    std::unique_ptr<ScratchEnvironment> m_env;
    QString m_home;
};

void TestMailFolders::init()
{
    m_env = std::make_unique<ScratchEnvironment>();
    m_home = m_env->Home();
    // The account files are written to this folder during backup and restore. It must exist before
    // it is set, and the tests look into it afterwards to see that nothing was left behind.
    QVERIFY(QDir().mkpath(m_home + "tmp"));
    SetProgramTempFolder(m_home + "tmp");
    TRecordingTrash::Moved.clear();
    InstallTrash(std::make_unique<TRecordingTrash>(m_home + "trash/"));
}

void TestMailFolders::cleanup()
{
    // These settings point into the scratch home, so they are taken back before m_env removes it.
    InstallTrash(nullptr);
    SetProgramTempFolder(QString());
    m_env.reset();
}

// The real profile, with the empty folder of its news server that git cannot carry.
static void CopyRealProfile(const QString& folder)
{
    CopyTree(QStringLiteral(KAVOREN_TEST_DATA) + "/profiles/tb-real/", folder);
    QVERIFY(QDir().mkpath(folder + "News/news.example.invalid"));
}

void TestMailFolders::realProfileStores()
{
    CopyRealProfile(m_home + "p/");
    TThunderbirdApplication app;
    auto profile = LiveProfile(app, m_home + "p");

    struct Expected
    {
        QString Name;
        QString ServerKey;
        QStringList Files;
        QStringList Accounts;
    };
    // The position in this list is the category index: 0 Local Folders, 1 POP3, 2 IMAP, 3 news and
    // 4 feeds. File names are sorted as RelativeFiles returns them. The Local Folders have no
    // entry under Accounts because their own account is not listed with the store.
    const QList<Expected> expected = {
        {"Local Folders",
         "server1",
         {"Inbox", "Inbox.sbd/Projects", "Trash", "Trash.msf", "Unsent Messages",
          "Unsent Messages.msf"},
         {}},
        {"alice@example.invalid",
         "server2",
         {"Inbox", "Inbox.msf", "Sent", "Trash", "Trash.msf"},
         {"account2"}},
        {"bob@example.invalid", "server3", {"INBOX.msf"}, {"account3"}},
        // The subscription file lies beside the store folder and is found by its "-rel" value.
        {"news.example.invalid", "server4", {"newsrc-news.example.invalid"}, {"account4"}},
        {"Blogs & News Feeds", "server5", {"Trash", "Trash.msf"}, {"account5"}},
    };
    for (int index = 0; index < 5; ++index) {
        const TTBMailFolders* category = MailCategory(*profile, index);
        QVERIFY(category);
        const Expected& e = expected[index];
        QCOMPARE(category->Stores.Count(), 1);
        const TTBMailStore& store = *category->Stores.Get(0);
        QCOMPARE(store.StoreName, e.Name);
        QCOMPARE(store.ServerKey, e.ServerKey);
        // Found through "[ProfD]": the absolute paths name the machine the profile was made on.
        QVERIFY2(store.Directory.startsWith(m_home + "p/"), qPrintable(store.Directory));
        QCOMPARE(RelativeFiles(store), e.Files);
        QCOMPARE(AccountKeys(store), e.Accounts);
        QVERIFY(category->HasData());
    }
}

void TestMailFolders::realProfileRoundTrip()
{
    const QString source = m_home + "source/";
    CopyRealProfile(source);
    // Current versions keep a feed store's lists as JSON.
    MakeTree(source + "Mail/Feeds/", {"feeds.json", "feeditems.json"});
    // A profile Thunderbird has started once, before any account was set up.
    WritePrefs(m_home + "target/", {R"(user_pref("mail.account.lastKey", 0);)"});

    TThunderbirdApplication app;
    auto profile = LiveProfile(app, source);
    // One choice for each category. They are declared outside the block because the categories
    // keep pointing at them after the archive is written, and FinishBackup clears the account file
    // names held in them.
    TMailStoreProcessingInfoList infos[5];
    const QString archivePath = m_home + "backup.kvb";
    {
        TZipWriter writer;
        writer.Create(archivePath);
        writer.SetCompressionLevel(9);
        for (int index = 0; index < 5; ++index) {
            TTBMailFolders* category = MailCategory(*profile, index);
            SelectAll(*category, infos[index]);
            category->ProcessingInfos = &infos[index];
            AddToArchive(*category, writer);
        }
        // The archive is complete before any category runs FinishBackup, which deletes the account
        // files that went into it.
        writer.Close();
        for (int index = 0; index < 5; ++index) {
            MailCategory(*profile, index)->FinishBackup();
            QVERIFY(MailCategory(*profile, index)->AfterBackup());
        }
    }
    // The account files lived only while the archive was written.
    QCOMPARE(QDir(m_home + "tmp").entryList(QDir::Files), QStringList());

    OpenArchive archive(archivePath);
    // There is one Local Folders store, so its files lie directly in the category's folder. The
    // other kinds can have several stores and put a numbered level, Store0 and so on, in between.
    // Each store has its own account file.
    QVERIFY(archive.Structure->FileExists("MailFolders/Local Folders/Inbox.sbd/Projects"));
    QVERIFY(archive.Structure->FileExists("MailFolders/RSS/Store0/feeds.json"));
    QVERIFY(archive.Structure->FileExists("MailFolders/POP3/Store0/LinkedAccounts.prefs"));

    TThunderbirdProfile backupProfile;
    backupProfile.CreateFromBackup(nullptr, {});
    // The categories of a backup profile read their stores from this structure, so it has to be
    // set before CreateCategories.
    backupProfile.BackupStructure = archive.Structure.get();
    backupProfile.CreateCategories();
    auto target = LiveProfile(app, m_home + "target");
    TTBPrefsFile* targetPrefs = target->PrefsFile();
    QVERIFY(targetPrefs);
    const int accountsBefore = targetPrefs->GetValueList("mail.accountmanager", "accounts").size();

    int restoredAccounts = 0;
    for (int index = 0; index < 5; ++index) {
        TTBMailFolders* original = MailCategory(*profile, index);
        TTBMailFolders* backup = MailCategory(backupProfile, index);
        QVERIFY(backup && backup->FromBackup);
        QCOMPARE(backup->Stores.Count(), original->Stores.Count());
        QCOMPARE(backup->HasData(), original->HasData());
        if (!backup->HasData())
            continue;

        TMailStoreProcessingInfoList restoreInfos;
        SelectAll(*backup, restoreInfos);
        // SelectAll adds one entry for each store in the order of Stores, so the same index i
        // stands for the store in the choice, in the backup and in the original profile.
        for (int i = 0; i < restoreInfos.Count(); ++i) {
            const TTBMailStore& from = *original->Stores.Get(i);
            const TTBMailStore& stored = *backup->Stores.Get(i);
            // The store knows itself again from what the archive carries.
            QCOMPARE(stored.StoreName, from.StoreName);
            QCOMPARE(stored.ServerKey, from.ServerKey);
            // Directory of a backed-up store is its place in the archive. StoreRoot is the folder
            // it had on disk, as recorded in the comments of the entries.
            QCOMPARE(stored.StoreRoot, from.Directory);
            QCOMPARE(RelativeFiles(stored), RelativeFiles(from));
            QCOMPARE(AccountKeys(stored), AccountKeys(from));
            restoredAccounts += stored.Accounts.Count();
            TMailStoreProcessingInfo* info = restoreInfos.Get(i);
            // A folder that does not exist yet, different for each store: store 0 of the POP3
            // category goes to restored/1-0. It is written without a slash at the end, because the
            // same text is looked up in the prefs below.
            info->RestoreType = msrtCreateNewStoreFolder;
            info->RestoreRoot =
                m_home + "restored/" + QString::number(index) + "-" + QString::number(i);
        }
        backup->SetTargetCategory(target->GetCategory(index));
        backup->ProcessingInfos = &restoreInfos;
        RestoreFromArchive(*backup, archive);

        for (int i = 0; i < restoreInfos.Count(); ++i) {
            const TMailStoreProcessingInfo* info = restoreInfos.Get(i);
            const TTBMailStore& from = *original->Stores.Get(i);
            // Taken from the choice of files and not from the folder, so it can hold more than the
            // folder does: the news server's subscription file lies beside its store.
            const QMap<QString, QByteArray> backedUp = StoreContent(from);
            // Nothing in the store folder was left out, and everything came back as it was.
            const QMap<QString, QByteArray> onDisk = TreeContent(from.Directory, false);
            // Compared in one direction, from disk to backup, because of that extra file. The
            // restored folder is compared in full below, since there the subscription file lies
            // inside.
            for (auto it = onDisk.begin(); it != onDisk.end(); ++it)
                QCOMPARE(backedUp.value(it.key(), "<not backed up>"), it.value());
            QCOMPARE(TreeContent(info->RestoreRoot + "/", false), backedUp);
            // The restored accounts use the restored folder; the Local Folders, which have no
            // account of their own, became the target's Local Folders.
            QStringList owners;
            // Counts the target's servers whose directory is the restored folder. For POP3 that is
            // the one selected account. For the Local Folders no account is selected, but their
            // own server must point there, hence the 1 added for index 0.
            for (const QString& server : targetPrefs->GetChildren("mail.server", false, true))
                if (targetPrefs->GetValue("mail.server." + server, "directory") ==
                    info->RestoreRoot)
                    owners.append(targetPrefs->GetValue("mail.server." + server, "type"));
            QCOMPARE(owners.size(), info->SelectedAccounts.size() + (index == 0 ? 1 : 0));
            if (index == 0)
                QVERIFY(!targetPrefs->GetValue("mail.accountmanager", "localfoldersserver")
                             .isEmpty());
        }
    }
    // account2 to account5, one for each kind except the Local Folders. The account list grows by
    // one more than that, which stands for the Local Folders themselves.
    QCOMPARE(restoredAccounts, 4);
    QCOMPARE(targetPrefs->GetValueList("mail.accountmanager", "accounts").size(),
             accountsBefore + restoredAccounts + 1);
    // Nothing of the restore is left in the temporary folder.
    QCOMPARE(QDir(m_home + "tmp").entryList(QDir::Files), QStringList());
}

void TestMailFolders::categoriesOfTheFactory_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("archiveFolder");
    QTest::newRow("current") << int(TCategoryFormat::Current)
                             << QStringList{"Local Folders and Accounts",
                                            "POP3 Folders and Accounts",
                                            "IMAP Folders and Accounts",
                                            "News Folders and Accounts", "RSS Folders and Accounts"}
                             << QString();
    // The older format puts all five kinds into one folder, named here. An empty archiveFolder, as
    // in the row above, stands for one folder per kind, listed in the test.
    QTest::newRow("older") << int(TCategoryFormat::Older)
                           << QStringList{"Lokale Ordner", "POP3 Ordner", "IMAP Ordner",
                                          "News Ordner", "RSS Ordner"}
                           << QString("Mailordner/");
}

void TestMailFolders::categoriesOfTheFactory()
{
    QFETCH(int, format);
    QFETCH(QStringList, names);
    QFETCH(QString, archiveFolder);
    const QStringList ids = {"TB_LocalFolders", "TB_POP3Folders", "TB_IMAPFolders",
                             "TB_NewsFolders", "TB_RSSFolders"};
    const QStringList folders = {"MailFolders/Local Folders/", "MailFolders/POP3/",
                                 "MailFolders/IMAP/", "MailFolders/News/", "MailFolders/RSS/"};
    const QStringList types = {"none", "pop3", "imap", "nntp", "rss"};
    const QList<int> kinds = {akLocalFolders, akPOP3, akIMAP, akNews, akRSS};
    for (int index = 0; index < 5; ++index) {
        auto category = CreateThunderbirdCategory(index, nullptr, TCategoryFormat(format));
        auto* mail = dynamic_cast<TTBMailFolders*>(category.get());
        QVERIFY(mail);
        QCOMPARE(mail->CategoryID, ids[index]);
        QCOMPARE(mail->CategoryName, names[index]);
        QCOMPARE(mail->ArchiveFolder, archiveFolder.isEmpty() ? folders[index] : archiveFolder);
        QCOMPARE(mail->AccountType, types[index]);
        // StoreClass creates a store of the kind that belongs to the category; the kind is checked
        // after InitStore.
        auto store = mail->StoreClass();
        store->InitStore();
        QCOMPARE(int(store->StoreKind), kinds[index]);
        // LinkedAccountsName is set in the older format alone, where all stores share one account
        // entry. In the current format each store has an account file in its own folder.
        QCOMPARE(mail->LinkedAccountsName.isEmpty(), archiveFolder.isEmpty());
        // The parameter files reach the selection through the interface.
        QVERIFY(category->QueryInterface<IMailFolderSelection>());
    }
}

void TestMailFolders::deferredAccountAndMissingFolders()
{
    const QString p = m_home + "p/";
    // Mail/gone is not made, which is what makes the relative value of server3 stale. Mail/pop.a
    // and Mail/other do exist, so the stores of server2 and server4 are left out for other reasons
    // than a missing folder.
    MakeTree(
        p, {"Mail/Local Folders/Inbox", "Mail/pop.a/Inbox", "Mail/old-place/Inbox", "Mail/other/"});
    MakeTree(p, {"prefs.js"});
    WritePrefs(
        p, {
               R"(user_pref("mail.accountmanager.accounts", "account1,account2,account3");)",
               R"(user_pref("mail.accountmanager.localfoldersserver", "server1");)",
               R"(user_pref("mail.account.account1.server", "server1");)",
               R"(user_pref("mail.account.account2.server", "server2");)",
               R"(user_pref("mail.account.account3.server", "server3");)",
               R"(user_pref("mail.server.server1.type", "none");)",
               R"(user_pref("mail.server.server1.hostname", "Local Folders");)",
               R"(user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/Local Folders");)",
               R"(user_pref("mail.server.server2.type", "pop3");)",
               R"(user_pref("mail.server.server2.hostname", "pop.a");)",
               R"(user_pref("mail.server.server2.directory-rel", "[ProfD]Mail/pop.a");)",
               R"(user_pref("mail.server.server2.deferred_to_account", "account1");)",
               // Moved: the relative value is stale, the absolute one is right.
               R"(user_pref("mail.server.server3.type", "pop3");)",
               R"(user_pref("mail.server.server3.name", "Moved");)",
               R"(user_pref("mail.server.server3.directory-rel", "[ProfD]Mail/gone");)",
               ("user_pref(\"mail.server.server3.directory\", \"" + p + "Mail/old-place\");"),
               // Another server of type "none" is not the Local Folders store.
               R"(user_pref("mail.server.server4.type", "none");)",
               R"(user_pref("mail.server.server4.directory-rel", "[ProfD]Mail/other");)",
           });

    TThunderbirdApplication app;
    auto profile = LiveProfile(app, p);
    // account2 is a POP3 account deferred to account1, so its mail lies in the Local Folders and
    // it is listed with that store. account1, which belongs to the Local Folders themselves, is
    // not listed.
    const TTBMailFolders* local = MailCategory(*profile, 0);
    QCOMPARE(local->Stores.Count(), 1);
    QCOMPARE(local->Stores.Get(0)->ServerKey, QString("server1"));
    QCOMPARE(AccountKeys(*local->Stores.Get(0)), QStringList{"account2"});

    // server2 gives no store of its own although Mail/pop.a holds an Inbox, because its account is
    // deferred. What remains is server3, found through its absolute path; Directory ends in a
    // slash although the stored value does not.
    const TTBMailFolders* pop = MailCategory(*profile, 1);
    QCOMPARE(pop->Stores.Count(), 1);
    QCOMPARE(pop->Stores.Get(0)->StoreName, QString("Moved"));
    QCOMPARE(pop->Stores.Get(0)->Directory, p + "Mail/old-place/");
    QCOMPARE(pop->Files, QStringList{p + "Mail/old-place/Inbox"});
}

void TestMailFolders::secondOfTwoImapStores()
{
    const QString p = m_home + "p/";
    MakeTree(p, {"ImapMail/a.invalid/INBOX.msf", "ImapMail/b.invalid/INBOX.msf",
                 "ImapMail/b.invalid/Sent.msf", "ImapMail/b.invalid/msgFilterRules.dat"});
    // Two separate chains, each from an account to its server and through its identity to a
    // sending server. Nothing is shared, so any trace of the first one in the account file below
    // would be a mistake in following them.
    WritePrefs(
        p, {
               R"(user_pref("mail.account.account1.server", "server1");)",
               R"(user_pref("mail.account.account1.identities", "id1");)",
               R"(user_pref("mail.account.account2.server", "server2");)",
               R"(user_pref("mail.account.account2.identities", "id2");)",
               R"(user_pref("mail.server.server1.type", "imap");)",
               R"(user_pref("mail.server.server1.hostname", "a.invalid");)",
               R"(user_pref("mail.server.server1.directory-rel", "[ProfD]ImapMail/a.invalid");)",
               R"(user_pref("mail.server.server2.type", "imap");)",
               R"(user_pref("mail.server.server2.hostname", "b.invalid");)",
               R"(user_pref("mail.server.server2.directory-rel", "[ProfD]ImapMail/b.invalid");)",
               R"(user_pref("mail.identity.id1.smtpServer", "smtp1");)",
               R"(user_pref("mail.identity.id2.smtpServer", "smtp2");)",
               R"(user_pref("mail.smtpserver.smtp1.hostname", "smtp.a.invalid");)",
               R"(user_pref("mail.smtpserver.smtp2.hostname", "smtp.b.invalid");)",
           });

    TThunderbirdApplication app;
    auto profile = LiveProfile(app, p);
    TTBMailFolders* imap = MailCategory(*profile, 2);
    QCOMPARE(imap->Stores.Count(), 2);
    TTBMailStore* second = imap->Stores.Get(1);
    TMailStoreProcessingInfoList infos;
    auto info = std::make_unique<TMailStoreProcessingInfo>();
    info->Store = second;
    // INBOX.msf of the same store is left out on purpose. With the filter rules, Sent.msf and the
    // account file written by BeforeBackup, the list comes to three files.
    info->SelectedFiles = second->SpecialFiles + QStringList{second->Directory + "Sent.msf"};
    info->SelectedAccounts = {"account2"};
    infos.Add(std::move(info));
    imap->ProcessingInfos = &infos;

    QVERIFY(imap->BeforeBackup());
    const QStringList files = imap->GetFileList();
    QCOMPARE(files.size(), 3);
    QStringList names;
    for (const QString& f : files)
        names.append(imap->GetArchiveFileName(f));
    // The number is the store's position in the category, not in the choice: the only chosen store
    // is still Store1. The account file comes last, which the code below relies on when it uses
    // files.last().
    QCOMPARE(names, (QStringList{"MailFolders/IMAP/Store1/msgFilterRules.dat",
                                 "MailFolders/IMAP/Store1/Sent.msf",
                                 "MailFolders/IMAP/Store1/LinkedAccounts.prefs"}));

    // The account file holds the selected account of this store with its identity and
    // server, and nothing of the other store.
    const QString accounts = QString::fromUtf8(ReadAll(files.last()));
    QVERIFY(accounts.contains("mail.account.account2.server"));
    QVERIFY(accounts.contains("mail.smtpserver.smtp2.hostname"));
    // Partial matches count here, so this rules out every setting of the first account and every
    // reference to it.
    QVERIFY(!accounts.contains("account1"));
    QVERIFY(!accounts.contains("smtp1"));

    // Every mail file carries this text as its entry comment. On restore the store's old folder,
    // name and server key are read back from it. The server has no name of its own in the prefs,
    // so its host name is used.
    const auto comment = TFileInfoIni::CreateFromText(imap->GetEntryComment(files[1]));
    QCOMPARE(comment->ReadString("BasicInfos", "CategoryID"), QString("TB_IMAPFolders"));
    QCOMPARE(comment->ReadString("BasicInfos", "OriginalFilename"), files[1]);
    QCOMPARE(comment->ReadString("TBMailStoreInfos", "StoreRoot"), second->Directory);
    QCOMPARE(comment->ReadString("TBMailStoreInfos", "Name"), QString("b.invalid"));
    QCOMPARE(comment->ReadString("TBMailStoreInfos", "ID"), QString("server2"));

    // Removes the account file and clears its name in the choice, so that nothing refers to a file
    // that is gone.
    imap->FinishBackup();
    QVERIFY(!QFileInfo::exists(files.last()));
    QCOMPARE(infos.Get(0)->LinkedAccountsFile, QString());
}

void TestMailFolders::storesWithoutMail()
{
    // An Exchange store that holds nothing yet, an IMAP account whose folder Thunderbird has
    // not made, and a server that a removed account left behind without a folder.
    const QString p = m_home + "p/";
    MakeTree(p, {"Mail/outlook.invalid/"});
    // server2 and server3 both lack a folder. What separates them is the accounts list: account2
    // is in it, so its store is kept, while account3 is not, so server3 is taken for the remains
    // of a removed account and gives no store.
    WritePrefs(
        p, {
               R"(user_pref("mail.accountmanager.accounts", "account1,account2");)",
               R"(user_pref("mail.account.account1.server", "server1");)",
               R"(user_pref("mail.account.account1.identities", "id1");)",
               R"(user_pref("mail.account.account2.server", "server2");)",
               R"(user_pref("mail.account.account3.server", "server3");)",
               R"(user_pref("mail.server.server1.type", "ews");)",
               R"(user_pref("mail.server.server1.hostname", "outlook.invalid");)",
               R"(user_pref("mail.server.server1.ews_url", "https://outlook.invalid/EWS/Exchange.asmx");)",
               R"(user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/outlook.invalid");)",
               R"(user_pref("mail.identity.id1.smtpServer", "ews1");)",
               R"(user_pref("mail.smtpserver.ews1.type", "ews");)",
               R"(user_pref("mail.outgoingserver.ews1.ews_url", "https://outlook.invalid/EWS/Exchange.asmx");)",
               R"(user_pref("mail.server.server2.type", "imap");)",
               R"(user_pref("mail.server.server2.hostname", "imap.invalid");)",
               R"(user_pref("mail.server.server2.directory-rel", "[ProfD]ImapMail/imap.invalid");)",
               R"(user_pref("mail.server.server3.type", "imap");)",
               R"(user_pref("mail.server.server3.hostname", "removed.invalid");)",
               R"(user_pref("mail.server.server3.directory-rel", "[ProfD]ImapMail/removed.invalid");)",
           });

    TThunderbirdApplication app;
    auto profile = LiveProfile(app, p);
    TTBMailFolders* imap = MailCategory(*profile, 2);
    QCOMPARE(imap->Stores.Count(), 2);
    QCOMPARE(imap->Stores.Get(0)->ServerKey, QString("server1"));
    // An Exchange server, type "ews", has no category of its own here and is handled as IMAP.
    QCOMPARE(imap->Stores.Get(0)->Accounts.Get(0)->AccountKind, uint8_t(akIMAP));
    QCOMPARE(imap->Stores.Get(1)->Directory, p + "ImapMail/imap.invalid/");
    QVERIFY(imap->Files.isEmpty());
    // Accounts alone are enough to count as data. Otherwise a store without files would be dropped
    // and its account settings lost.
    QVERIFY(imap->HasData());

    TMailStoreProcessingInfoList infos;
    SelectAll(*imap, infos);
    imap->ProcessingInfos = &infos;
    const QString archivePath = m_home + "accounts.zip";
    {
        TZipWriter writer;
        writer.Create(archivePath);
        AddToArchive(*imap, writer);
        writer.Close();
    }
    imap->FinishBackup();

    // Each store is an account-only entry, found again with its accounts when restoring.
    OpenArchive archive(archivePath);
    // Neither store has a file, so the two entries are the account files, one for each store.
    QCOMPARE(archive.Structure->ListFiles(QString(), true).size(), 2);
    TThunderbirdProfile backup;
    backup.CreateFromBackup(nullptr, {});
    backup.BackupStructure = archive.Structure.get();
    backup.CreateCategories();
    TTBMailFolders* restored = MailCategory(backup, 2);
    QCOMPARE(restored->Stores.Count(), 2);
    QVERIFY(restored->HasData());
    QCOMPARE(AccountKeys(*restored->Stores.Get(0)), QStringList{"account1"});
    QCOMPARE(restored->Stores.Get(0)->ServerKey, QString("server1"));
    // The identity names "ews1" as its sending server, whose settings are spread over two
    // branches, mail.smtpserver and mail.outgoingserver. Both have to come along for the account
    // to be complete.
    const TTBPrefsFile& prefs = *restored->Stores.Get(0)->Prefs;
    QCOMPARE(prefs.GetValue("mail.outgoingserver.ews1", "ews_url"),
             QString("https://outlook.invalid/EWS/Exchange.asmx"));
    QCOMPARE(prefs.GetValue("mail.smtpserver.ews1", "type"), QString("ews"));
    QCOMPARE(AccountKeys(*restored->Stores.Get(1)), QStringList{"account2"});
}

void TestMailFolders::fileOutsideTheSelection()
{
    const QString store = m_home + "p/Mail/Local Folders/";
    MakeTree(store, {"Inbox", "Sent"});
    WritePrefs(
        m_home + "p/",
        {
            R"(user_pref("mail.accountmanager.localfoldersserver", "server1");)",
            R"(user_pref("mail.server.server1.type", "none");)",
            R"(user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/Local Folders");)",
        });
    TThunderbirdApplication app;
    auto profile = LiveProfile(app, m_home + "p");
    TTBMailFolders* local = MailCategory(*profile, 0);
    TMailStoreProcessingInfoList infos;
    auto info = std::make_unique<TMailStoreProcessingInfo>();
    info->Store = local->Stores.Get(0);
    info->SelectedFiles = {store + "Inbox"};
    infos.Add(std::move(info));
    // A choice that names a store of no category of this profile.
    TTBMailStore stranger;
    // It has the same folder as the real store, so the path of a file would seem to fit. The
    // category has to go by the store itself, and this one is not among its stores.
    stranger.Create("stranger", "server9", store, nullptr);
    auto strange = std::make_unique<TMailStoreProcessingInfo>();
    strange->Store = &stranger;
    strange->SelectedFiles = {store + "Sent"};
    infos.Add(std::move(strange));
    local->ProcessingInfos = &infos;

    // Shows that the chosen file does get a name, so the errors below are not caused by the setup.
    QCOMPARE(local->GetArchiveFileName(store + "Inbox"),
             QString("MailFolders/Local Folders/Inbox"));
    // A file of the store that was not chosen must not reach the archive under any name.
    for (const QString& file : {store + "Sent", QString("/etc/passwd")}) {
        // Both calls must throw. Sent lies in the store's folder but was chosen just through the
        // stranger, and the other file has nothing to do with the store at all.
        QVERIFY_THROWS_EXCEPTION(EBackupCategoryError, local->GetArchiveFileName(file));
        QVERIFY_THROWS_EXCEPTION(EBackupCategoryError, local->GetEntryComment(file));
    }
}

// A backup of one Local Folders store with an account, as the current format writes it.
static void WriteLocalFoldersBackup(const QString& path, const QStringList& folderFiles)
{
    // Gives the store its identity on restore. The old folder does not exist on this machine and
    // serves as a record of where the mail came from. All mail entries share this comment, while
    // the account entry has none.
    TFileInfoIni infos;
    infos.WriteString("BasicInfos", "CategoryID", "TB_LocalFolders", true);
    infos.WriteString("TBMailStoreInfos", "StoreRoot", "/old/Mail/Local Folders/", true);
    infos.WriteString("TBMailStoreInfos", "Name", "Local Folders", true);
    infos.WriteString("TBMailStoreInfos", "ID", "server1", true);
    QList<Entry> entries;
    for (const QString& f : folderFiles)
        entries.append(
            {"MailFolders/Local Folders/" + f, ("mail of " + f).toUtf8(), infos.SaveToText()});
    // account2 is a POP3 account whose mail goes to account1. The file has no settings for
    // account1 itself, so the reference has to be matched to the target's Local Folders account
    // when the account is restored.
    entries.append(
        {"MailFolders/Local Folders/LinkedAccounts.prefs",
         LinesOf({R"(user_pref("mail.account.account2.server", "server2");)",
                  R"(user_pref("mail.account.account2.identities", "id1");)",
                  R"(user_pref("mail.server.server1.name", "Local Folders");)",
                  R"(user_pref("mail.server.server2.type", "pop3");)",
                  R"(user_pref("mail.server.server2.hostname", "pop.restored.invalid");)",
                  R"(user_pref("mail.server.server2.userName", "carol");)",
                  R"(user_pref("mail.server.server2.deferred_to_account", "account1");)",
                  R"(user_pref("mail.identity.id1.fullName", "Carol");)"})
             .toUtf8(),
         {}});
    WriteArchive(path, entries);
}

// A target profile with its Local Folders store (and one message in it).
static std::unique_ptr<TThunderbirdProfile>
TargetWithLocalFolders(TThunderbirdApplication& app, const QString& p, bool maildir = false)
{
    // In a maildir store a folder is a directory with one file per message in "cur" and an empty
    // "tmp". In a mailbox store it is a single file. The index "Inbox.msf" lies beside it in both.
    if (maildir)
        MakeTree(p, {"Mail/Local Folders/Inbox/cur/1.eml", "Mail/Local Folders/Inbox/tmp/",
                     "Mail/Local Folders/Inbox.msf"});
    else
        MakeTree(p, {"Mail/Local Folders/Inbox", "Mail/Local Folders/Inbox.msf"});
    QStringList lines = {
        R"(user_pref("mail.accountmanager.accounts", "account1");)",
        R"(user_pref("mail.accountmanager.localfoldersserver", "server1");)",
        R"(user_pref("mail.account.account1.server", "server1");)",
        R"(user_pref("mail.server.server1.type", "none");)",
        R"(user_pref("mail.server.server1.hostname", "Local Folders");)",
        ("user_pref(\"mail.server.server1.directory\", \"" + p + "Mail/Local Folders\");"),
        R"(user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/Local Folders");)",
    };
    // This setting is what marks the store as maildir; without it the server counts as a mailbox
    // store.
    if (maildir)
        lines.append(
            R"(user_pref("mail.server.server1.storeContractID", "@mozilla.org/msgstore/maildirstore;1");)");
    WritePrefs(p, lines);
    return LiveProfile(app, p);
}

struct RestoreSetup
{
    // The order of the members is needed for their destruction, which goes from the last to the
    // first: BackupProfile points into the structure owned by Archive, so Archive has to go last.
    // Category is a plain pointer to an object that belongs to BackupProfile.
    std::unique_ptr<OpenArchive> Archive;
    TThunderbirdProfile BackupProfile;
    TMailStoreProcessingInfoList Infos;
    TTBMailFolders* Category = nullptr;

    // Everything of the backup's Local Folders store, restored in mode into target's store.
    void Prepare(const QString& archivePath, TThunderbirdProfile& target,
                 TTBMailStoreRestoreType mode)
    {
        Archive = std::make_unique<OpenArchive>(archivePath);
        BackupProfile.CreateFromBackup(nullptr, {});
        BackupProfile.BackupStructure = Archive->Structure.get();
        BackupProfile.CreateCategories();
        Category = MailCategory(BackupProfile, 0);
        SelectAll(*Category, Infos);
        TTBMailFolders* targetCategory = MailCategory(target, 0);
        TTBMailStore* targetStore = targetCategory->Stores.Get(0);
        // These three lines describe a restore into the target's existing store. A test that wants
        // a new folder changes RestoreRoot and sets RestoreStore to null after Prepare and before
        // the restore begins.
        Infos.Get(0)->RestoreType = mode;
        Infos.Get(0)->RestoreRoot = targetStore->Directory;
        Infos.Get(0)->RestoreStore = targetStore;
        Category->SetTargetCategory(targetCategory);
        Category->ProcessingInfos = &Infos;
    }
};

void TestMailFolders::overrideMode()
{
    const QString archive = m_home + "b.kvb";
    // In an archive a folder that held only sub-folders has no entry of its own.
    WriteLocalFoldersBackup(archive, {"Inbox", "Archive.sbd/2025", "Archive.sbd/2025.msf"});
    TThunderbirdApplication app;
    auto target = TargetWithLocalFolders(app, m_home + "t/");
    const QString store = m_home + "t/Mail/Local Folders/";
    // Read now, because the restore moves the file away and it is looked up later in the trash.
    const QByteArray oldInbox = ReadAll(store + "Inbox");

    RestoreSetup setup;
    setup.Prepare(archive, *target, msrtOverrideExistingStore);
    RestoreFromArchive(*setup.Category, *setup.Archive);

    // The old store is in the trash, whole; the restored one stands in its place.
    QCOMPARE(TRecordingTrash::Moved.size(), 1);
    // The old folder is first renamed beside its original place and goes to the trash under that
    // new name. This frees the name "Local Folders" for the restored store while the old content
    // still exists.
    QVERIFY2(TRecordingTrash::Moved[0].startsWith(m_home + "t/Mail/Local Folders (replaced "),
             qPrintable(TRecordingTrash::Moved[0]));
    QCOMPARE(ReadAll(m_home + "trash/1/Inbox"), oldInbox);
    // The old store's Inbox.msf is absent from the result, which shows that the folder was
    // replaced and not merged. "Archive" was not in the backup: it is the empty mailbox file made
    // for Archive.sbd.
    const QMap<QString, QByteArray> restored = TreeContent(store);
    QCOMPARE(restored.keys(), (QStringList{"Archive", "Archive.sbd/", "Archive.sbd/2025",
                                           "Archive.sbd/2025.msf", "Inbox"}));
    QCOMPARE(restored["Archive"], QByteArray()); // made so that Thunderbird shows Archive's folders
    QCOMPARE(restored["Inbox"], QByteArray("mail of Inbox"));

    // The account joins the target profile, its mail going to the target's Local Folders,
    // which stay last in the list as Thunderbird keeps them.
    TTBPrefsFile* prefs = target->PrefsFile();
    QCOMPARE(prefs->GetValueList("mail.accountmanager", "accounts"),
             (QStringList{"account2", "account1"}));
    // The server's key is looked up and not assumed, since a restored server may get a new key in
    // the target profile.
    const QString server = prefs->GetValue("mail.account.account2", "server");
    QCOMPARE(prefs->GetValue("mail.server." + server, "hostname"), QString("pop.restored.invalid"));
    QCOMPARE(prefs->GetValue("mail.server." + server, "deferred_to_account"), QString("account1"));
}

void TestMailFolders::overrideWithoutTrash()
{
    const QString archive = m_home + "b.kvb";
    WriteLocalFoldersBackup(archive, {"Inbox"});
    TThunderbirdApplication app;
    auto target = TargetWithLocalFolders(app, m_home + "t/");
    // Taken before the restore, with folders, so that the folder set aside can be compared in
    // full.
    const QMap<QString, QByteArray> before = TreeContent(m_home + "t/Mail/Local Folders/");
    // Replaces the recording trash from init for the rest of this test; cleanup removes it.
    InstallTrash(std::make_unique<TNoTrash>());

    RestoreSetup setup;
    setup.Prepare(archive, *target, msrtOverrideExistingStore);
    RestoreFromArchive(*setup.Category, *setup.Archive);

    // Without a trash the old store is kept beside the restored one, untouched.
    QStringList aside =
        QDir(m_home + "t/Mail").entryList({"Local Folders (replaced *)"}, QDir::Dirs);
    QCOMPARE(aside.size(), 1);
    // The end of the name after "(replaced " is not fixed, so the folder is searched for by
    // pattern and must be the sole match.
    QCOMPARE(TreeContent(m_home + "t/Mail/" + aside[0] + "/"), before);
    QCOMPARE(ReadAll(m_home + "t/Mail/Local Folders/Inbox"), QByteArray("mail of Inbox"));

    // A store folder that holds the profile itself is never replaced: nothing is written.
    RestoreSetup risky;
    // Prepare points the choice at the existing store, and the next two lines turn it to the
    // profile folder itself. Replacing that would take prefs.js and everything else in the profile
    // with it.
    risky.Prepare(archive, *target, msrtCreateNewStoreFolder);
    risky.Infos.Get(0)->RestoreRoot = m_home + "t";
    risky.Infos.Get(0)->RestoreStore = nullptr;
    // The refusal shows in two places: BeforeRestore returns false, and asking for a target path
    // throws. A caller that misses the first still gets no path to write to.
    QVERIFY(!risky.Category->BeforeRestore());
    const QString inbox = risky.Category->GetFileList().first();
    QVERIFY_THROWS_EXCEPTION(EBackupCategoryError, risky.Category->GetRestoreFileName(inbox, {}));
    QVERIFY(QFileInfo::exists(m_home + "t/prefs.js"));
}

void TestMailFolders::importFolderMode_data()
{
    QTest::addColumn<bool>("maildir");
    QTest::newRow("mailbox files") << false;
    QTest::newRow("maildir") << true;
}

void TestMailFolders::importFolderMode()
{
    QFETCH(bool, maildir);
    const QString archive = m_home + "b.kvb";
    WriteLocalFoldersBackup(archive,
                            {"Inbox", "Inbox.msf", "Archive.sbd/2025", "msgFilterRules.dat"});
    TThunderbirdApplication app;
    auto target = TargetWithLocalFolders(app, m_home + "t/", maildir);
    const QString store = m_home + "t/Mail/Local Folders/";
    const QMap<QString, QByteArray> before = TreeContent(store);

    // Holds the time still so that the name of the import folder can be predicted. It has to exist
    // before the restore starts, because the name is made from the current time.
    TFakeClock clock(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
    RestoreSetup setup;
    setup.Prepare(archive, *target, msrtLoadToImportFolder);
    RestoreFromArchive(*setup.Category, *setup.Archive);
    QVERIFY(TRecordingTrash::Moved.isEmpty());

    // The import folder is named after the time of the restore.
    const QString name = setup.Category->ImportFolderName;
    QCOMPARE(name, QStringLiteral("Kavoren Storage/2025-01-02_03-04-05/"));
    // Picks the second part of "Kavoren Storage/2025-01-02_03-04-05/". On disk each level of that
    // name becomes a ".sbd" directory, so the files end up in "Kavoren
    // Storage.sbd/2025-01-02_03-04-05.sbd/".
    const QString stamp = name.section('/', 1, 1);
    const QString imported = "Kavoren Storage.sbd/" + stamp + ".sbd/";
    const QMap<QString, QByteArray> after = TreeContent(store);

    // The store's own content is exactly as it was.
    for (auto it = before.begin(); it != before.end(); ++it)
        QCOMPARE(after.value(it.key(), "<gone>"), it.value());
    // The restored folders lie in a folder of their own that Thunderbird lists with the
    // store's folders: every level has its folder beside its ".sbd" directory. Into a maildir
    // store the mailbox files became maildir folders, one file per message.
    const QString message = maildir ? "/cur/000001.eml" : "";
    QCOMPARE(after[imported + "Inbox" + message], QByteArray("mail of Inbox"));
    QCOMPARE(after[imported + "Archive.sbd/2025" + message],
             QByteArray("mail of Archive.sbd/2025"));
    // Filter rules are not a mail folder, so they stay a plain file in a maildir store too.
    QCOMPARE(after[imported + "msgFilterRules.dat"], QByteArray("mail of msgFilterRules.dat"));
    const QStringList levels = {"Kavoren Storage", "Kavoren Storage.sbd/" + stamp};
    for (const QString& level : levels) {
        // The folders for both levels are empty and exist to be listed: in a maildir store as a
        // directory with "cur" and "tmp", in a mailbox store as a file without content.
        if (maildir) {
            QVERIFY2(after.contains(level + "/cur/") && after.contains(level + "/tmp/"),
                     qPrintable(level));
        } else {
            QCOMPARE(after.value(level, "<missing>"), QByteArray());
        }
    }
    // The backup has Archive.sbd/2025 but no Archive, so the missing parent has to be made here as
    // well. For maildir the full list below covers the same point.
    if (!maildir)
        QCOMPARE(after.value(imported + "Archive", "<missing>"), QByteArray());
    // Everything that was not there before is collected and compared with a full list, so a
    // leftover temporary file or an extra folder would fail the test.
    QStringList added;
    for (const QString& key : after.keys())
        if (!before.contains(key))
            added.append(key);
    QStringList expected = {imported, imported + "Archive.sbd/", imported + "msgFilterRules.dat",
                            "Kavoren Storage.sbd/"};
    // A converted folder's index is gone: Thunderbird builds it anew.
    if (maildir) {
        // Three folders get the maildir form. Archive was made to fill the gap and stays empty,
        // while the other two hold one message each, added below.
        for (const QString& folder : {imported + "Archive", imported + "Archive.sbd/2025",
                                      imported + "Inbox"})
            expected += QStringList{folder + "/", folder + "/cur/", folder + "/tmp/"};
        expected += QStringList{imported + "Archive.sbd/2025/cur/000001.eml",
                                imported + "Inbox/cur/000001.eml"};
    } else {
        // Nothing was converted here, so the index Inbox.msf from the backup is kept beside its
        // mailbox file.
        expected += QStringList{imported + "Archive", imported + "Archive.sbd/2025",
                                imported + "Inbox", imported + "Inbox.msf"};
    }
    for (const QString& level : levels)
        expected += maildir ? QStringList{level + "/", level + "/cur/", level + "/tmp/"}
                            : QStringList{level};
    // The keys of the map are already sorted, so sorting this list brings both into the same
    // order.
    expected.sort();
    QCOMPARE(added, expected);

    // The account is deferred to the store it was imported into.
    TTBPrefsFile* prefs = target->PrefsFile();
    const QString server = prefs->GetValue("mail.account.account2", "server");
    QCOMPARE(prefs->GetValue("mail.server." + server, "deferred_to_account"), QString("account1"));
}

void TestMailFolders::maildirRoundTrip()
{
    const QString p = m_home + "p/";
    // Covers a folder with two messages, a folder below another one, and a folder without any. An
    // archive holds files, so of "Empty" just Empty.msf gets into it, and the empty "tmp"
    // directories are lost too; all of them must be made again from what is there.
    MakeTree(p, {"Mail/Local Folders/Inbox/cur/1700000000.1.host",
                 "Mail/Local Folders/Inbox/cur/1700000001.2.host", "Mail/Local Folders/Inbox/tmp/",
                 "Mail/Local Folders/Inbox.msf",
                 "Mail/Local Folders/Inbox.sbd/Work/cur/1700000002.3.host",
                 "Mail/Local Folders/Inbox.sbd/Work/tmp/", "Mail/Local Folders/Inbox.sbd/Work.msf",
                 "Mail/Local Folders/Empty/cur/", "Mail/Local Folders/Empty/tmp/",
                 "Mail/Local Folders/Empty.msf"});
    WritePrefs(
        p,
        {
            R"(user_pref("mail.accountmanager.localfoldersserver", "server1");)",
            R"(user_pref("mail.server.server1.type", "none");)",
            R"(user_pref("mail.server.server1.hostname", "Local Folders");)",
            R"(user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/Local Folders");)",
            R"(user_pref("mail.server.server1.storeContractID", "@mozilla.org/msgstore/maildirstore;1");)",
        });

    TThunderbirdApplication app;
    auto profile = LiveProfile(app, p);
    TTBMailFolders* local = MailCategory(*profile, 0);
    QVERIFY(local->Stores.Get(0)->Maildir);
    TMailStoreProcessingInfoList infos;
    SelectAll(*local, infos);
    local->ProcessingInfos = &infos;
    {
        TZipWriter writer;
        writer.Create(m_home + "b.kvb");
        AddToArchive(*local, writer);
        writer.Close();
    }

    auto target = TargetWithLocalFolders(app, m_home + "t/", true);
    RestoreSetup setup;
    setup.Prepare(m_home + "b.kvb", *target, msrtCreateNewStoreFolder);
    // The backed-up store has to know from the archive alone that it is a maildir store. Nothing
    // has been read from the target's settings for it.
    QVERIFY(setup.Category->Stores.Get(0)->Maildir);
    // Replaces what Prepare filled in: the mail goes to a new folder, so there is no existing
    // store to name.
    setup.Infos.Get(0)->RestoreRoot = m_home + "new-store";
    setup.Infos.Get(0)->RestoreStore = nullptr;
    RestoreFromArchive(*setup.Category, *setup.Archive);

    // Every message comes back, and the empty folders an archive cannot carry are made again.
    QCOMPARE(TreeContent(m_home + "new-store/"), TreeContent(p + "Mail/Local Folders/"));
}

void TestMailFolders::olderFormatStores()
{
    // Older backups keep all stores below one folder; each entry's comment names its type.
    const QString kvz = LinesOf({
        R"(user_pref("mail.account.account3.server", "server3");)",
        R"(user_pref("mail.server.server3.type", "imap");)",
        R"(user_pref("mail.server.server3.name", "Work");)",
        R"(user_pref("mail.account.account4.server", "server4");)",
        R"(user_pref("mail.server.server4.type", "pop3");)",
        R"(user_pref("mail.server.server4.name", "Home");)",
    });
    // The comments are plain lines with type, name and old folder. Both stores lie below
    // Mailordner/, so the type in the comment is what assigns them to IMAP or POP3. The accounts
    // of both are in one shared entry.
    WriteArchive(m_home + "old.kvb", {{"Mailordner/Work/INBOX.msf", "i",
                                       "Typ=imap\r\nName=Work\r\nDir=C:\\TB\\ImapMail\\work\\\r\n"},
                                      {"Mailordner/Home/Inbox", "m",
                                       "Typ=pop3\r\nName=Home\r\nDir=C:\\TB\\Mail\\home\\\r\n"},
                                      {"E-Maildaten/E-Mailkonten.kvz", kvz.toUtf8(), {}}});
    OpenArchive archive(m_home + "old.kvb");
    // This profile class creates its categories in the older format, which is why the stores are
    // found below Mailordner/.
    TThunderbirdProfileVx profile;
    profile.CreateFromBackup(nullptr, {});
    profile.BackupStructure = archive.Structure.get();
    profile.CreateCategories();

    TTBMailFolders* imap = MailCategory(profile, 2);
    QCOMPARE(imap->Stores.Count(), 1);
    const TTBMailStore& work = *imap->Stores.Get(0);
    QCOMPARE(work.Directory, QString("Mailordner/Work/"));
    QCOMPARE(work.StoreName, QString("Work"));
    // The comments contain no server key. It comes from the shared account entry, where server3
    // has the type and the name of this store.
    QCOMPARE(work.ServerKey, QString("server3"));
    QCOMPARE(AccountKeys(work), QStringList{"account3"});
    QCOMPARE(imap->Files, QStringList{"Mailordner/Work/INBOX.msf"});
    // The other store went to the POP3 category, although both lie in the same archive folder.
    QCOMPARE(MailCategory(profile, 1)->Stores.Get(0)->StoreName, QString("Home"));
    QVERIFY(!MailCategory(profile, 0)->HasData());

    // The shared account entry goes once into the restore, to a temporary file.
    TMailStoreProcessingInfoList infos;
    SelectAll(*imap, infos);
    imap->ProcessingInfos = &infos;
    infos.Get(0)->RestoreType = msrtCreateNewStoreFolder;
    infos.Get(0)->RestoreRoot = m_home + "work";
    QVERIFY(imap->BeforeRestore());
    const QStringList entries = imap->GetFileList();
    // The shared entry follows the mail files. Although it lies outside the store's folder and
    // also holds the POP3 account, the IMAP restore needs it for account3.
    QCOMPARE(entries, (QStringList{"Mailordner/Work/INBOX.msf", "E-Maildaten/E-Mailkonten.kvz"}));
    QCOMPARE(imap->GetRestoreFileName(entries[0], {}), m_home + "work/INBOX.msf");
    // The account entry does not belong in the mail folder, so it is sent to a temporary file. Its
    // path is noted in the choice, from where the accounts can be read once the file has been
    // extracted.
    const QString accounts = imap->GetRestoreFileName(entries[1], {});
    QVERIFY(accounts.startsWith(m_home + "tmp/LinkedAccounts_"));
    QCOMPARE(infos.Get(0)->LinkedAccountsFile, accounts);
}

void TestMailFolders::unsafeEntryRefused()
{
    // A hostile archive whose names climb out of the store: an index "...msf" makes a maildir
    // folder named "..", whose messages lie in "../cur/".
    TFileInfoIni infos;
    // The name alone is enough to make the entries a store; folder and server key are left out.
    infos.WriteString("TBMailStoreInfos", "Name", "Local Folders", true);
    WriteArchive(m_home + "evil.kvb",
                 {{"MailFolders/Local Folders/Inbox", "ok", infos.SaveToText()},
                  {"MailFolders/Local Folders/...msf", "x", {}},
                  {"MailFolders/Local Folders/../cur/evil", "pwned", {}}});
    TThunderbirdApplication app;
    auto target = TargetWithLocalFolders(app, m_home + "t/");
    RestoreSetup setup;
    setup.Prepare(m_home + "evil.kvb", *target, msrtCreateNewStoreFolder);
    // One level deeper than needed: "../cur/evil" from here would end in restore/cur, still inside
    // the scratch home, where the last check can look for it.
    setup.Infos.Get(0)->RestoreRoot = m_home + "restore/inner";
    setup.Infos.Get(0)->RestoreStore = nullptr;
    // Makes sure that the entry is known to the category. The error below therefore comes from the
    // name itself and not from a file that was simply not found.
    QVERIFY(setup.Category->ContainsFile("MailFolders/Local Folders/../cur/evil"));

    setup.Category->BeforeRestore();
    // An ordinary entry of the same archive still gets its path, so the refusal applies to single
    // names and not to the whole store.
    QCOMPARE(setup.Category->GetRestoreFileName("MailFolders/Local Folders/Inbox", {}),
             m_home + "restore/inner/Inbox");
    QVERIFY_THROWS_EXCEPTION(EUnsafeEntryName, setup.Category->GetRestoreFileName(
                                                   "MailFolders/Local Folders/../cur/evil", {}));
    QVERIFY(!QFileInfo::exists(m_home + "restore/cur"));
}

void TestMailFolders::selectedItems()
{
    // Needs neither a profile nor stores, because the selected items are read from ProcessingInfos
    // alone.
    TTBLocalFolders category;
    TMailStoreProcessingInfoList infos;
    auto info = std::make_unique<TMailStoreProcessingInfo>();
    info->SelectedFiles = {"/p/Mail/Local Folders/Inbox", "/p/Mail/Local Folders/Inbox.msf"};
    info->SelectedAccounts = {"account2"};
    infos.Add(std::move(info));
    category.ProcessingInfos = &infos;
    IMailFolderSelection* selection = category.QueryInterface<IMailFolderSelection>();
    QVERIFY(selection);
    // Files and accounts share one list. The prefix "$Account$" marks the accounts, so that
    // "account2" cannot be taken for a file name, and they follow the files.
    QCOMPARE(selection->GetSelectedItems(),
             (QStringList{"/p/Mail/Local Folders/Inbox", "/p/Mail/Local Folders/Inbox.msf",
                          "$Account$account2"}));
}

QTEST_GUILESS_MAIN(TestMailFolders)
#include "TestMailFolders.moc"
