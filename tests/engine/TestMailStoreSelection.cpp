// Choosing stores, folders and accounts without widgets, and checking restore targets.

#include "common/Strings.h"
#include "engine/JobReporter.h"
#include "engine/MailStoreSelection.h"
#include "util/ScriptedMessageService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A store with two top folders (the first with a subfolder) and, when asked, one account.
std::unique_ptr<TTBMailStore> MakeStore(uint8_t kind, bool withAccount,
                                        const QString& directory = QStringLiteral("/s/"))
{
    auto store = std::make_unique<TTBMailStore>();
    store->StoreKind = kind;
    store->Directory = directory;
    // The same file twice: its bare name, and below it the full path that shows up in
    // SelectedFiles.
    store->SpecialFileNames = {QStringLiteral("msgFilterRules.dat")};
    store->SpecialFiles = {directory + QStringLiteral("msgFilterRules.dat")};
    auto inbox = std::make_unique<TTBMailFolder>();
    // FolderDir is the directory that contains the folder's files, not a directory named after the
    // folder. Inbox therefore has the store's directory, and its subfolder has Inbox.sbd/.
    inbox->FolderDir = directory;
    inbox->Name = QStringLiteral("Inbox");
    // The mailbox and its index file belong together: checking the folder selects both.
    inbox->Files = {directory + QStringLiteral("Inbox"), directory + QStringLiteral("Inbox.msf")};
    auto sub = std::make_unique<TTBMailFolder>();
    sub->FolderDir = directory + QStringLiteral("Inbox.sbd/");
    sub->Name = QStringLiteral("Sub");
    sub->Files = {directory + QStringLiteral("Inbox.sbd/Sub")};
    // Add takes ownership and leaves the local pointer empty, so a folder has to be filled
    // completely before it is moved. The subfolder goes into Inbox first, then Inbox into the
    // store.
    inbox->SubFolders.Add(std::move(sub));
    store->Folders.Add(std::move(inbox));
    auto container = std::make_unique<TTBMailFolder>();
    container->FolderDir = directory;
    container->Name = QStringLiteral("Archive");
    // A folder that only holds a place in the tree: it has no files, and a restore cannot check
    // it.
    container->NoMailbox = true;
    store->Folders.Add(std::move(container));
    if (withAccount)
        store->Accounts.Add(std::make_unique<TTBAccount>(QStringLiteral("account1"), nullptr));
    return store;
}

} // namespace

// The stores are built in memory and the choice objects refer to them by plain pointer, so each
// test declares its stores before its choices. Only restoreSettings and longListsAreShortened
// create real folders, because there the check looks at the disk.
class TestMailStoreSelection : public QObject
{
    Q_OBJECT

private slots:
    void choicesBecomeProcessingInfos();
    void restoredStoreKeepsWhatCannotBeChosen();
    void parameterKeysCheckWhatTheyName();
    void wholeStoresAndGoneFolders();
    void restoreTypesPerStoreKind();
    void restoreModeRemembersTheChoice();
    void restoreSettings_data();
    void restoreSettings();
    void longListsAreShortened();
};

void TestMailStoreSelection::choicesBecomeProcessingInfos()
{
    auto store = MakeStore(akPOP3, true);
    // Without a second argument this is the choice for a backup; passing true, as further down,
    // makes it the choice for a restore, with other rules for what can be checked.
    TMailStoreChoice choice(store.get());
    choice.CheckAll(true);
    QCOMPARE(choice.CheckCount(), 4); // one account, three folders (the container too)

    // A parent does not take its subfolder along.
    const TTBMailFolder* sub = store->Folders.Get(0)->SubFolders.Get(0);
    choice.CheckFolder(sub, false);
    auto info = choice.ProcessingInfo();
    // The selection lists the store's own file first and then the files of Inbox. Archive is still
    // checked but adds nothing, as it has no files.
    QCOMPARE(info->SelectedAccounts, QStringList{QStringLiteral("account1")});
    QCOMPARE(info->SelectedFiles,
             (QStringList{"/s/msgFilterRules.dat", "/s/Inbox", "/s/Inbox.msf"}));

    // Only the account: no files at all, not even the store's own.
    for (const TTBMailFolder* folder : choice.FoldersInTreeOrder())
        choice.CheckFolder(folder, false);
    // The checked account alone counts as a selection, although no folder is left.
    QVERIFY(choice.OneSelected());
    QVERIFY(choice.ProcessingInfo()->SelectedFiles.isEmpty());

    // In a restore, a folder without a mailbox of its own cannot be chosen.
    TMailStoreChoice restore(store.get(), true);
    restore.CheckAll(true);
    // The account, Inbox and Sub are checked; CheckAll passes over Archive.
    QCOMPARE(restore.CheckCount(), 3);
}

void TestMailStoreSelection::restoredStoreKeepsWhatCannotBeChosen()
{
    // An online store: its folders hold index files only, so a restore can check none of them.
    auto store = MakeStore(akIMAP, true);
    // The folders from MakeStore would be checkable, so they are replaced by a single one that is
    // marked as having no mailbox but still has an index file.
    store->Folders.Clear();
    auto inbox = std::make_unique<TTBMailFolder>();
    inbox->FolderDir = QStringLiteral("/s/");
    inbox->Name = QStringLiteral("INBOX");
    inbox->NoMailbox = true;
    inbox->Files = {QStringLiteral("/s/INBOX.msf")};
    store->Folders.Add(std::move(inbox));

    TMailStoreChoice choice(store.get(), true);
    // Choosing a mode checks what can be checked, so no CheckAll is needed before the count.
    QVERIFY(choice.SetRestoreType(msrtCreateNewStoreFolder));
    QCOMPARE(choice.CheckCount(), 1); // the account alone
    // The index file comes along although its folder is not checked. Without this, files of a
    // folder that cannot be chosen would be lost in the restore.
    QCOMPARE(choice.ProcessingInfo()->SelectedFiles,
             (QStringList{"/s/msgFilterRules.dat", "/s/INBOX.msf"}));

    // Not restored: nothing of the store is written.
    QVERIFY(choice.SetRestoreType(msrtNoRestore));
    QVERIFY(choice.ProcessingInfo()->SelectedFiles.isEmpty());
}

void TestMailStoreSelection::parameterKeysCheckWhatTheyName()
{
    TTBMailStoreList stores;
    // The three stores are alike except for their directory and the account of the first, so the
    // path in a key decides which store it means.
    stores.Add(MakeStore(akIMAP, true, QStringLiteral("/a/")));
    stores.Add(MakeStore(akIMAP, false, QStringLiteral("/b/")));
    stores.Add(MakeStore(akIMAP, false, QStringLiteral("/c/")));
    TMailStoreGroupChoice group;
    group.AddStores(stores);
    // Everything starts checked to show that ApplySelection replaces the earlier choice and does
    // not add to it.
    group.CheckAll(true);
    // A key named twice matches once; the keys that matched nothing keep their order.
    const QStringList rest =
        group.ApplySelection({"/b/Inbox.sbd/Sub", "$Account$account1", "/gone/Inbox",
                              "/b/Inbox.sbd/Sub", "/b/msgFilterRules.dat"});
    // The repeated Sub key comes back because its first use consumed the match. The store-level
    // file comes back too: a key can name a folder or an account, but not that file.
    QCOMPARE(rest, (QStringList{"/gone/Inbox", "/b/Inbox.sbd/Sub", "/b/msgFilterRules.dat"}));
    QCOMPARE(group.Store(0).CheckCount(), 1);
    QVERIFY(group.Store(0).OneAccountSelected());
    QCOMPARE(group.Store(1).CheckCount(), 1);
    // No key named anything in the third store, so the check marks from CheckAll are gone.
    QCOMPARE(group.Store(2).CheckCount(), 0);
    // A store with nothing checked yields no processing info, which leaves two of the three.
    QCOMPARE(group.ProcessingInfos().Count(), 2);
}

void TestMailStoreSelection::wholeStoresAndGoneFolders()
{
    TTBMailStoreList stores;
    stores.Add(MakeStore(akIMAP, true, QStringLiteral("/a/")));
    stores.Add(MakeStore(akIMAP, false, QStringLiteral("/b/")));
    // WholeStores and CheckWholeStores name a store by its server key, not by its directory.
    stores.Get(0)->ServerKey = QStringLiteral("server1");
    stores.Get(1)->ServerKey = QStringLiteral("server2");
    TMailStoreGroupChoice group;
    group.AddStores(stores);
    // Tree order puts a folder directly before its subfolders, here Inbox, Sub, Archive, so index
    // 1 below is Sub.
    group.CheckAll(true);
    // The second store without its subfolder is not whole.
    group.Store(1).CheckFolder(group.Store(1).FoldersInTreeOrder().at(1), false);
    QCOMPARE(group.WholeStores(), QStringList{"server1"});

    group.CheckAll(false);
    // No store has the key server9; it is passed over without disturbing the match for server2.
    group.CheckWholeStores({"server2", "server9"});
    QVERIFY(group.Store(1).IsWhole());
    QCOMPARE(group.Store(0).CheckCount(), 0);

    // Of what matched nothing, only folders that exist in no store are gone: not an account,
    // a store-level file, or a message of a maildir folder that is still there.
    const QStringList unmatched{"$Account$account7",       "/a/msgFilterRules.dat",
                                "/a/Inbox/cur/1.eml",      "/a/Gone",
                                "/a/Gone.msf",             "/b/Inbox.sbd/Old.mozmsgs/x.eml",
                                "/b/Maildir/cur/2.eml"};
    // Each path is traced back to its folder. /a/Gone and /a/Gone.msf give one entry, the .mozmsgs
    // path gives Inbox.sbd/Old, and the cur path gives Maildir. /a/Inbox/cur/1.eml leads to Inbox,
    // which exists, and is dropped.
    QCOMPARE(group.MissingFolders(unmatched),
             (QStringList{"/a/Gone", "/b/Inbox.sbd/Old", "/b/Maildir"}));
}

void TestMailStoreSelection::restoreTypesPerStoreKind()
{
    using Types = QList<TTBMailStoreRestoreType>;
    // The two kinds differ in one mode each: the online store can become a new store but not go
    // into an import folder, and for local folders it is the other way round.
    auto imap = MakeStore(akIMAP, true);
    QCOMPARE(TMailStoreChoice(imap.get()).RestoreTypes(),
             (Types{msrtNoRestore, msrtOverrideExistingStore, msrtCreateNewStoreFolder}));
    auto local = MakeStore(akLocalFolders, false);
    TMailStoreChoice localChoice(local.get());
    QCOMPARE(localChoice.RestoreTypes(),
             (Types{msrtNoRestore, msrtLoadToImportFolder, msrtOverrideExistingStore}));
    // A refused mode is reported by the return value alone; the choice keeps the mode it had.
    QVERIFY(!localChoice.SetRestoreType(msrtCreateNewStoreFolder));
    QCOMPARE(localChoice.RestoreType(), msrtNoRestore);
    TMailStoreChoice imapChoice(imap.get());
    QVERIFY(!imapChoice.SetRestoreType(msrtLoadToImportFolder));

    // Nothing is restored until a mode is chosen.
    localChoice.CheckAll(true);
    // Everything is checked, but the mode is still msrtNoRestore, and that outweighs the check
    // marks.
    QVERIFY(!localChoice.HasRestoreSelection());
    auto target = MakeStore(akLocalFolders, false, QStringLiteral("/t/"));
    // The target is offered before the overriding mode is chosen, since that mode writes into an
    // existing store.
    localChoice.AddTargetStore(target.get());
    QVERIFY(localChoice.SetRestoreType(msrtOverrideExistingStore));
    QVERIFY(localChoice.HasRestoreSelection());
    // When overriding, the files go to the directory of the target store, not to the /s/ the
    // source came from.
    QCOMPARE(localChoice.RestoreRoot(), QStringLiteral("/t/"));
    // The info points to the very store that was offered, so that store has to outlive the info.
    QCOMPARE(localChoice.ProcessingInfo()->RestoreStore, target.get());
}

void TestMailStoreSelection::restoreModeRemembersTheChoice()
{
    auto store = MakeStore(akPOP3, true);
    auto target = MakeStore(akPOP3, false, QStringLiteral("/t/"));
    TMailStoreChoice choice(store.get(), true);
    choice.AddTargetStore(target.get());
    // A store of a restore starts unrestored with nothing checked.
    QCOMPARE(choice.RestoreType(), msrtNoRestore);
    QCOMPARE(choice.CheckCount(), 0);

    // A mode checks everything: the account and the two folders that hold mail.
    QVERIFY(choice.SetRestoreType(msrtOverrideExistingStore));
    QCOMPARE(choice.CheckCount(), 3);
    QVERIFY(choice.HasRestoreSelection());

    const TTBMailFolder* inbox = store->Folders.Get(0);
    const TTBMailFolder* sub = inbox->SubFolders.Get(0);
    // Inbox and Sub are unchecked one by one, as a parent does not take its subfolder along. Only
    // the account stays checked.
    choice.CheckFolder(inbox, false);
    choice.CheckFolder(sub, false);
    // Switching the restore off empties the visible choice, but what was checked is remembered for
    // the next mode.
    QVERIFY(choice.SetRestoreType(msrtNoRestore));
    QCOMPARE(choice.CheckCount(), 0);
    // Another mode takes the choice back without the two folders; changing between modes
    // keeps it as it is.
    QVERIFY(choice.SetRestoreType(msrtLoadToImportFolder));
    // One and not three: the remembered choice comes back, and the mode does not check everything
    // a second time.
    QCOMPARE(choice.CheckCount(), 1);
    QVERIFY(choice.IsAccountChecked(store->Accounts.Get(0)));
    QVERIFY(!choice.IsFolderChecked(inbox));
    QVERIFY(choice.SetRestoreType(msrtCreateNewStoreFolder));
    QCOMPARE(choice.CheckCount(), 1);

    // A mode the store does not offer changes neither the mode nor the choice.
    TMailStoreChoice local(target.get(), true);
    QVERIFY(!local.SetRestoreType(msrtCreateNewStoreFolder));
    QCOMPARE(local.RestoreType(), msrtNoRestore);
    QCOMPARE(local.CheckCount(), 0);
}

void TestMailStoreSelection::restoreSettings_data()
{
    // Per store: restore type, index of the target store (-1: none offered) or new folder name.
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<bool>("wrong");
    // A number in this list is the id of a message whose text must appear; anything else is a path
    // below the temporary folder. In the targets, "store" means the existing target store, an
    // empty entry none, and any other name a new folder.
    QTest::addColumn<QStringList>("expected");
    // Each store would replace the content of the same target, so the second would undo the first.
    // The shared folder has to be named a single time.
    QTest::newRow("two overrides of one store")
        << QList<int>{msrtOverrideExistingStore, msrtOverrideExistingStore}
        << QStringList{"store", "store"} << true << QStringList{"24471", "store/"};
    // Imports can share a store, unlike overrides, so this has to pass without a message.
    QTest::newRow("two imports into one store")
        << QList<int>{msrtLoadToImportFolder, msrtLoadToImportFolder}
        << QStringList{"store", "store"} << false << QStringList{};
    QTest::newRow("new store in a folder with a file")
        << QList<int>{msrtCreateNewStoreFolder} << QStringList{"full"} << true
        << QStringList{"24470", "full/"};
    // The folder is shared and also holds a file, but it must appear only once in the text, so it
    // is listed for the clash alone and not again as a folder that is not empty.
    QTest::newRow("one new folder for two stores")
        << QList<int>{msrtCreateNewStoreFolder, msrtCreateNewStoreFolder}
        << QStringList{"full", "full"} << true << QStringList{"24471", "full/"};
    // There is no folder to name here, so only the message text is expected.
    QTest::newRow("override without a target")
        << QList<int>{msrtOverrideExistingStore} << QStringList{""} << true << QStringList{"24473"};
    // Neither folder exists yet, and a missing folder counts as an empty one.
    QTest::newRow("new empty folders")
        << QList<int>{msrtCreateNewStoreFolder, msrtCreateNewStoreFolder}
        << QStringList{"new1", "new2"} << false << QStringList{};
}

void TestMailStoreSelection::restoreSettings()
{
    QFETCH(QList<int>, types);
    QFETCH(QStringList, targets);
    QFETCH(bool, wrong);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    // The trailing slash lets the names in the test data be appended directly.
    const QString base = dir.path() + QLatin1Char('/');
    QDir().mkpath(base + QStringLiteral("store"));
    QDir().mkpath(base + QStringLiteral("full"));
    QFile file(base + QStringLiteral("full/x"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    auto targetStore = MakeStore(akLocalFolders, false, base + QStringLiteral("store/"));

    // Pointers are stored, not objects, because the vectors grow while earlier choices are already
    // referenced from the list below; their addresses must not change.
    std::vector<std::unique_ptr<TTBMailStore>> stores;
    std::vector<std::unique_ptr<TMailStoreChoice>> choices;
    QList<const TMailStoreChoice*> all;
    for (int i = 0; i < types.size(); ++i) {
        stores.push_back(MakeStore(akPOP3, true));
        choices.push_back(std::make_unique<TMailStoreChoice>(stores.back().get(), true));
        TMailStoreChoice& choice = *choices.back();
        choice.CheckAll(true);
        // The target or the new folder is set before the mode, so the choice is complete when the
        // mode is accepted.
        if (targets[i] == QLatin1String("store"))
            choice.AddTargetStore(targetStore.get());
        else if (!targets[i].isEmpty())
            choice.SetNewStoreFolder(base + targets[i]);
        QVERIFY(choice.SetRestoreType(TTBMailStoreRestoreType(types[i])));
        all.append(&choice);
    }
    ScriptedMessageService messages;
    TJobReporter reporter;
    // The result is true when something is wrong, the opposite sense of ValidateBackupTarget.
    QCOMPARE(ValidateRestoreSettings(all, reporter), wrong);
    if (!wrong) {
        QCOMPARE(messages.count(), 0);
        return;
    }
    // Whatever was found is gathered into one message, so the user is not led through a series of
    // them.
    QCOMPARE(messages.shownIds(), QList<uint16_t>{24472});
    const QString text = messages.lastRequest().Text;
    for (const QString& part : expected) {
        bool isId = false;
        const int id = part.toInt(&isId);
        // Only the first 40 characters of a message are searched for. Paths are expected with a
        // trailing slash, although the new folder was set without one.
        const QString wanted = isId ? GetString(uint16_t(id)).left(40) : base + part;
        QVERIFY2(text.contains(wanted), qPrintable(wanted));
        if (!isId)
            QCOMPARE(text.count(wanted), 1); // listed once
    }
}

void TestMailStoreSelection::longListsAreShortened()
{
    QTemporaryDir dir;
    std::vector<std::unique_ptr<TTBMailStore>> stores;
    std::vector<std::unique_ptr<TMailStoreChoice>> choices;
    QList<const TMailStoreChoice*> all;
    // Seven folders that each hold a file give seven findings of the same sort, enough to overflow
    // the list.
    for (int i = 0; i < 7; ++i) {
        const QString folder = dir.path() + QStringLiteral("/f%1/").arg(i);
        QDir().mkpath(folder);
        // The file only has to exist; it is closed when it goes out of scope at the end of each
        // pass.
        QFile file(folder + QStringLiteral("x"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        stores.push_back(MakeStore(akIMAP, true));
        choices.push_back(std::make_unique<TMailStoreChoice>(stores.back().get(), true));
        choices.back()->CheckAll(true);
        choices.back()->SetNewStoreFolder(folder);
        QVERIFY(choices.back()->SetRestoreType(msrtCreateNewStoreFolder));
        all.append(choices.back().get());
    }
    ScriptedMessageService messages;
    TJobReporter reporter;
    QVERIFY(ValidateRestoreSettings(all, reporter));
    const QString text = messages.lastRequest().Text;
    // Every listed path is indented by three blanks, so counting indented paths counts the lines:
    // four of the seven are printed, and a line of dots stands for the rest.
    QCOMPARE(text.count(QStringLiteral("   ") + dir.path()), 4);
    QVERIFY(text.contains(QStringLiteral("   ...\r\n")));
}

QTEST_GUILESS_MAIN(TestMailStoreSelection)
#include "TestMailStoreSelection.moc"
