/*
 * Checks how preference-based categories and address books travel from one profile, through a
 * backup archive, into another. The usual path is to write small profile folders, open the source,
 * write chosen categories to the archive, open that archive, restore into the target and compare
 * entry names, file contents and preference values. Profiles are opened after their files are
 * written, and the archive is finished before it is read. The tests reach all folders and paths
 * through one scene object, which is replaced before each test function and data row, so that one
 * run's files are not the next run's input.
 */
#include "categories/AddressBooks.h"
#include "categories/BackupCategory.h"
#include "format/FileInfoIni.h"
#include "prefs/PrefsFile.h"
#include "util/CategoryRoundTrip.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

namespace {

// These numbers select a category when a backup is written, opened or restored. They must agree
// with the numbering behind GetCategory: with a shifted number a test would look at another
// category's files and fail in a misleading way.
constexpr int kMailTags = 5;
constexpr int kAddressBooks = 7;
constexpr int kAddressHistory = 8;
constexpr int kSettings = 13;

} // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests, in the order of
// declaration. The slots init and cleanup are special names: they run around each test function
// and, for a data-driven test, around each row.
class TestPrefsAndAddressBooks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void mailTagsReplaceTheTargetSubtree();
    void settingsRestoreOnlyTheirRoots();
    void prefsCategoryWithoutKeysHasNoData();
    void settingsCarryUserJsAndSitePermissions();
    // The suffix _data makes this slot the table for the test of the same name. Qt Test calls it
    // to collect the rows and does not run it as a test, so the two names must stay in step.
    void addressBooksAreNumberedAndRegistered_data();
    void addressBooksAreNumberedAndRegistered();
    void personalBookReplacesTheTargetsOwn();
    void directoriesWithoutAFileAreCarried();
    void sqliteBookKeepsItsLogBesideItsNewName();
    void namesFromTheBackupCannotLeaveTheProfile();
    void olderFormatLeavesTheHistoryToItsCategory();

private:
    // Holds a scene from init until the end of cleanup. Its folder paths are joined directly with
    // file names, so they have to end with a separator.
    std::unique_ptr<TCategoryScene> m_scene;
};

// A new scene per run matters for the table test, whose rows put different files and preferences
// into the same target path.
void TestPrefsAndAddressBooks::init()
{
    m_scene = std::make_unique<TCategoryScene>();
}

void TestPrefsAndAddressBooks::cleanup()
{
    // A category that failed to construct says so through a message: none may have.
    QVERIFY2(m_scene->Messages.shownIds().isEmpty(), "a category reported a construction error");
    // A failed check above returns from the function before this line. The old scene then lives
    // until init assigns the next one, so the following test still starts with its own.
    m_scene.reset();
}

// Source and target hold different tags and the same identity key with different names. After the
// restore the target must have $label1 instead of $label2, which proves replacement and not
// merging, while its identity still says Bob.
void TestPrefsAndAddressBooks::mailTagsReplaceTheTargetSubtree()
{
    WriteProfileFolder(m_scene->Source, {UserPref("mailnews.tags.$label1.tag", "Important"),
                                         UserPref("mailnews.tags.$label1.color", "#FF0000"),
                                         UserPref("mail.identity.id1.fullName", "Alice")});
    WriteProfileFolder(m_scene->Target, {UserPref("mailnews.tags.$label2.tag", "Work"),
                                         UserPref("mailnews.tags.$label2.color", "#FF9900"),
                                         UserPref("mail.identity.id1.fullName", "Bob")});
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    // The helper returns the names of the entries it wrote, so this comparison also proves that
    // the category adds nothing else to the archive.
    QCOMPARE(WriteCategoryBackup(*source, {kMailTags}, m_scene->Archive),
             QStringList{"PrefsData/MailTags.prefs"});
    // The temporary file lives only while the backup is written.
    QVERIFY(!QFileInfo::exists(m_scene->Temp + "MailTags.prefs"));

    TOpenedBackup backup(m_scene->Archive);
    // The entry is read as lines and joined again, so that the two searches below can look through
    // the whole text at once.
    const QByteArray carried =
        backup.Structure().ReadEntryText("PrefsData/MailTags.prefs").join('\n').toUtf8();
    QVERIFY(carried.contains("$label1.tag"));
    // An identity key in this entry would show that the export had reached beyond the tag subtree,
    // and a restore could then put Alice over Bob.
    QVERIFY(!carried.contains("fullName"));

    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    backup.RestoreInto(*target, {kMailTags}, m_scene->Temp);
    QVERIFY(backup.AllFinished);
    const TTBPrefsFile* prefs = target->PrefsFile();
    // $label1 has two keys below it, tag and color, yet it is expected once: the children are
    // distinct names at the next level, not one item per key.
    QCOMPARE(prefs->GetChildren("mailnews.tags", false, true), QStringList{"$label1"});
    // GetValue takes the parent path and the last part of the key separately, so
    // mailnews.tags.$label1.color is asked for in two pieces.
    QCOMPARE(prefs->GetValue("mailnews.tags.$label1", "color"), QString("#FF0000"));
    QCOMPARE(prefs->GetValue("mail.identity.id1", "fullName"), QString("Bob"));
    // The imported file is gone from the temporary folder.
    QVERIFY(QDir(m_scene->Temp).entryList(QDir::Files).isEmpty());
}

// Three cases meet here: mail.compose is in both profiles, intl.locale is in the target alone, and
// mail.server is in both but belongs to no settings root. They expect replacement, no change and
// no change, in that order.
void TestPrefsAndAddressBooks::settingsRestoreOnlyTheirRoots()
{
    WriteProfileFolder(m_scene->Source,
                       {UserPref("mail.compose.default_to_paragraph", "true"),
                        UserPref("font.name.serif.x-western", "Serif"),
                        UserPref("mail.server.server1.hostname", "source.invalid")});
    WriteProfileFolder(m_scene->Target,
                       {UserPref("mail.compose.other", "old"),
                        UserPref("intl.locale.requested", "de"),
                        UserPref("mail.server.server1.hostname", "target.invalid")});
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    WriteCategoryBackup(*source, {kSettings}, m_scene->Archive);
    TOpenedBackup backup(m_scene->Archive);
    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    backup.RestoreInto(*target, {kSettings}, m_scene->Temp);

    const TTBPrefsFile* prefs = target->PrefsFile();
    // A root in the backup replaces the target's whole subtree ...
    QCOMPARE(prefs->GetValue("mail.compose", "default_to_paragraph"), QString("true"));
    // The old key must go although the backup says nothing about it, because its root mail.compose
    // was carried. A null QString compares equal to an empty one, so this accepts a missing key as
    // well as an empty value.
    QCOMPARE(prefs->GetValue("mail.compose", "other"), QString());
    QCOMPARE(prefs->GetValue("font.name.serif", "x-western"), QString("Serif"));
    // ... a root the backup lacks stays, and keys outside the roots are never touched.
    QCOMPARE(prefs->GetValue("intl.locale", "requested"), QString("de"));
    // The key shares its first part, mail, with mail.compose. Treating all of mail as one root
    // would replace the target's servers with those of the source.
    QCOMPARE(prefs->GetValue("mail.server.server1", "hostname"), QString("target.invalid"));
}

// The source does have a preference, but one outside both categories. HasData must therefore
// depend on a category's own keys and not on whether prefs.js has content.
void TestPrefsAndAddressBooks::prefsCategoryWithoutKeysHasNoData()
{
    WriteProfileFolder(m_scene->Source, {UserPref("mail.identity.id1.fullName", "Alice")});
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    QVERIFY(!source->GetCategory(kMailTags)->HasData());
    QVERIFY(!source->GetCategory(kSettings)->HasData());
}

// Settings consist of exported preferences plus whole files from the profile. The first half
// checks what is written and that the source survives it; the second half makes a backup without
// the database log and restores it over a target that has one.
void TestPrefsAndAddressBooks::settingsCarryUserJsAndSitePermissions()
{
    WriteProfileFolder(m_scene->Source, {UserPref("mail.uidensity", "2")});
    WriteTestFile(m_scene->Source + "user.js", "user_pref(\"mail.tabs.autoHide\", true);\n");
    WriteTestFile(m_scene->Source + "permissions.sqlite", "remote content allowed");
    WriteTestFile(m_scene->Source + "permissions.sqlite-wal", "source log");
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    // The order is part of the check: the preferences come first, then user.js, then the database
    // directly followed by its log.
    QCOMPARE(WriteCategoryBackup(*source, {kSettings}, m_scene->Archive),
             (QStringList{"PrefsData/Settings.prefs", "PrefsData/user.js",
                          "PrefsData/permissions.sqlite", "PrefsData/permissions.sqlite-wal"}));
    // Writing the backup removed its own preferences file, never the profile's files.
    QVERIFY(!QFileInfo::exists(m_scene->Temp + "Settings.prefs"));
    QCOMPARE(ReadTestFile(m_scene->Source + "user.js"),
             QByteArray("user_pref(\"mail.tabs.autoHide\", true);\n"));
    QVERIFY(QFileInfo::exists(m_scene->Source + "permissions.sqlite-wal"));

    // Without a log in the backup, the target's own log must go with its database.
    QFile::remove(m_scene->Source + "permissions.sqlite-wal");
    // The profile is opened again after the log is deleted, so the category gathers its files from
    // the folder as it is now and not from the earlier state.
    auto withoutLog = OpenDiskProfile(m_scene->App, m_scene->Source);
    WriteCategoryBackup(*withoutLog, {kSettings}, m_scene->Archive);
    WriteProfileFolder(m_scene->Target, {UserPref("mail.uidensity", "0")});
    WriteTestFile(m_scene->Target + "permissions.sqlite", "target's own");
    WriteTestFile(m_scene->Target + "permissions.sqlite-wal", "target log");
    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    TOpenedBackup backup(m_scene->Archive);
    // The returned list holds the paths the entries were extracted to. Settings.prefs appears
    // under the temporary folder because its keys are merged into the target's preferences, while
    // the two other files go straight into the profile.
    QCOMPARE(backup.RestoreInto(*target, {kSettings}, m_scene->Temp),
             (QStringList{m_scene->Temp + "Settings.prefs", m_scene->Target + "user.js",
                          m_scene->Target + "permissions.sqlite"}));
    QVERIFY(backup.AllFinished);
    QCOMPARE(target->PrefsFile()->GetValue("mail", "uidensity"), QString("2"));
    QCOMPARE(ReadTestFile(m_scene->Target + "permissions.sqlite"),
             QByteArray("remote content allowed"));
    // This log was written beside the target's previous database. It does not belong to the
    // restored one, so the two must not be left as a pair.
    QVERIFY(!QFileInfo::exists(m_scene->Target + "permissions.sqlite-wal"));
    QVERIFY(QFileInfo::exists(m_scene->Target + "user.js"));
}

// The first two columns describe what the target holds before the restore; the last three are the
// expected server key, description and file name. The source is the same for each row: a book Work
// stored in abook-1.mab.
void TestPrefsAndAddressBooks::addressBooksAreNumberedAndRegistered_data()
{
    QTest::addColumn<QStringList>("targetPrefs");
    QTest::addColumn<QStringList>("targetFiles");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("file");

    QTest::newRow("free target keeps the names") << QStringList() << QStringList() << "Work"
                                                 << "Work"
                                                 << "abook-1.mab";
    // Both names are taken, and they are changed in different ways: the description gets a suffix,
    // Work to Work-2, while the number inside the file name moves on, abook-1.mab to abook-2.mab.
    QTest::newRow("description and file taken")
        << QStringList{UserPref("ldap_2.servers.Work.description", "Work"),
                       UserPref("ldap_2.servers.Work.filename", "abook-1.mab")}
        << QStringList{"abook-1.mab"} << "Work-2"
        << "Work-2"
        << "abook-2.mab";
    // A file on disk blocks its name even though no preference mentions it. The description is
    // free, so only the file is renumbered.
    QTest::newRow("file present but not registered")
        << QStringList() << QStringList{"abook-1.mab"} << "Work"
        << "Work"
        << "abook-2.mab";
    // The opposite case: the target knows the description but has no such file. The server becomes
    // Work-2 and the file keeps abook-1.mab, so the two names are settled independently.
    QTest::newRow("description that is no key")
        << QStringList{UserPref("ldap_2.servers.Work.description", "Work")} << QStringList()
        << "Work-2"
        << "Work-2"
        << "abook-1.mab";
}

// Restores the one source book into the target described by the row. The book must arrive under
// the expected names with its content intact, and files the target already had must keep theirs.
void TestPrefsAndAddressBooks::addressBooksAreNumberedAndRegistered()
{
    QFETCH(QStringList, targetPrefs);
    QFETCH(QStringList, targetFiles);
    QFETCH(QString, key);
    QFETCH(QString, description);
    QFETCH(QString, file);

    WriteProfileFolder(m_scene->Source, {UserPref("ldap_2.servers.Work.description", "Work"),
                                         UserPref("ldap_2.servers.Work.filename", "abook-1.mab"),
                                         "user_pref(\"ldap_2.servers.Work.dirType\", 2);"});
    WriteTestFile(m_scene->Source + "abook-1.mab", "work book");
    WriteProfileFolder(m_scene->Target, targetPrefs);
    for (const QString& name : targetFiles)
        WriteTestFile(m_scene->Target + name, "target's own");

    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    auto* books = dynamic_cast<TTBAddressBooks*>(source->GetCategory(kAddressBooks));
    // The cast is needed because GetCategory returns the base type and InfoOf belongs to the
    // address books. The null test comes first, so a failed cast ends in a failed check and not in
    // a crash. InfoOf is asked with the full path of the file.
    QVERIFY(books && books->InfoOf(m_scene->Source + "abook-1.mab"));
    WriteCategoryBackup(*source, {kAddressBooks}, m_scene->Archive);

    TOpenedBackup backup(m_scene->Archive);
    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    const QStringList restored = backup.RestoreInto(*target, {kAddressBooks}, m_scene->Temp);
    QCOMPARE(restored, QStringList{m_scene->Target + file});
    QCOMPARE(ReadTestFile(m_scene->Target + file), QByteArray("work book"));
    // Each file that was there before must still have its old content. Without this, a book
    // written over abook-1.mab could go unnoticed in the rows that expect a new name.
    for (const QString& name : targetFiles)
        QCOMPARE(ReadTestFile(m_scene->Target + name), QByteArray("target's own"));

    const TTBPrefsFile* prefs = target->PrefsFile();
    // The key part after ldap_2.servers. follows the new description, so all three values are
    // looked up below Work-2 when the name was taken.
    const QString server = "ldap_2.servers." + key;
    QCOMPARE(prefs->GetValue(server, "description"), description);
    QCOMPARE(prefs->GetValue(server, "filename"), file);
    // The source line holds the number 2 without quotes, and GetValue gives it back as text. It
    // shows that other settings of the server move to the new key along with the book.
    QCOMPARE(prefs->GetValue(server, "dirType"), QString("2"));
}

// The personal book abook.mab is found without any preference in the source. It is not numbered
// like other books: its content replaces the target's file and the existing pab server stays the
// only one.
void TestPrefsAndAddressBooks::personalBookReplacesTheTargetsOwn()
{
    WriteProfileFolder(m_scene->Source, {});
    WriteTestFile(m_scene->Source + "abook.mab", "backed-up personal");
    WriteProfileFolder(m_scene->Target, {UserPref("ldap_2.servers.pab.description", "Personal")});
    WriteTestFile(m_scene->Target + "abook.mab", "target personal");
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    WriteCategoryBackup(*source, {kAddressBooks}, m_scene->Archive);

    TOpenedBackup backup(m_scene->Archive);
    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    QCOMPARE(backup.RestoreInto(*target, {kAddressBooks}, m_scene->Temp),
             QStringList{m_scene->Target + "abook.mab"});
    QCOMPARE(ReadTestFile(m_scene->Target + "abook.mab"), QByteArray("backed-up personal"));
    QCOMPARE(target->PrefsFile()->GetChildren("ldap_2.servers", false, true), QStringList{"pab"});
}

void TestPrefsAndAddressBooks::directoriesWithoutAFileAreCarried()
{
    // An LDAP directory never copied for offline use has settings only; the name of its copy
    // is taken in the target by a book of its own.
    WriteProfileFolder(m_scene->Source,
                       {UserPref("ldap_2.servers.Corp.description", "Corp"),
                        UserPref("ldap_2.servers.Corp.uri", "ldap://ldap.example.invalid/dc=x"),
                        UserPref("ldap_2.servers.Corp.filename", "ldap.sqlite"),
                        UserPref("ldap_2.servers.Corp.auth.dn", "cn=alice")});
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    QVERIFY(source->GetCategory(kAddressBooks)->HasData());
    // With no ldap.sqlite on disk there is no book file to attach the settings to, so they travel
    // as a preferences entry of their own, the only one in the archive.
    QCOMPARE(WriteCategoryBackup(*source, {kAddressBooks}, m_scene->Archive),
             QStringList{"Addresses/Addressbooks/Directories.prefs"});
    QVERIFY(QDir(m_scene->Temp).entryList(QDir::Files).isEmpty());

    WriteProfileFolder(m_scene->Target, {UserPref("ldap_2.servers.Corp.description", "Corp"),
                                         UserPref("ldap_2.servers.Corp.filename", "ldap.sqlite")});
    WriteTestFile(m_scene->Target + "ldap.sqlite", "target's own book");
    // The first run must add Corp-2, since Corp is already a different directory in the target.
    // The second run must recognise Corp-2 as the one from the backup and not add a Corp-3.
    for (int run = 0; run < 2; ++run) {
        // The second restore finds the directory there already and adds no copy.
        TOpenedBackup backup(m_scene->Archive);
        auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
        backup.RestoreInto(*target, {kAddressBooks}, m_scene->Temp);
        QVERIFY(backup.AllFinished);
        // Saving writes the new server to prefs.js, which the next run reads when it opens the
        // target again. Without it the second run would start from the old preferences and prove
        // nothing.
        QVERIFY(target->PrefsFile()->Save());
        QStringList servers = target->PrefsFile()->GetChildren("ldap_2.servers", false, true);
        // The test cares which servers exist, not in what order they are listed, so the names are
        // sorted before they are compared.
        servers.sort();
        QCOMPARE(servers, (QStringList{"Corp", "Corp-2"}));
    }
    // Reading the file with a new object checks what was really saved, not what the profile object
    // still had in memory.
    TTBPrefsFile prefs(m_scene->Target + "prefs.js");
    QCOMPARE(prefs.GetValue("ldap_2.servers.Corp-2", "uri"),
             QString("ldap://ldap.example.invalid/dc=x"));
    // Keys deeper than one level below the server move as well: Corp.auth.dn has become
    // Corp-2.auth.dn.
    QCOMPARE(prefs.GetValue("ldap_2.servers.Corp-2.auth", "dn"), QString("cn=alice"));
    QCOMPARE(prefs.GetValue("ldap_2.servers.Corp-2", "description"), QString("Corp-2"));
    // The file name is dropped on the way. Kept as ldap.sqlite, it would tie the new directory to
    // the book that the target's Corp uses.
    QCOMPARE(prefs.GetValue("ldap_2.servers.Corp-2", "filename"), QString());
    QCOMPARE(ReadTestFile(m_scene->Target + "ldap.sqlite"), QByteArray("target's own book"));
    QVERIFY(QDir(m_scene->Temp).entryList(QDir::Files).isEmpty());
}

// Source and target register the same book under one uid, which forces a renamed copy. The
// database log has to follow the new name, since SQLite finds it by the database name plus -wal.
void TestPrefsAndAddressBooks::sqliteBookKeepsItsLogBesideItsNewName()
{
    const QString uid = "5d1c7a2e-0000-4000-8000-00000000000a";
    const QStringList bookPrefs = {UserPref("ldap_2.servers.Work.description", "Work"),
                                   UserPref("ldap_2.servers.Work.filename", "abook-1.sqlite"),
                                   UserPref("ldap_2.servers.Work.uid", uid)};
    WriteProfileFolder(m_scene->Source, bookPrefs);
    WriteTestFile(m_scene->Source + "abook.sqlite", "personal db");
    WriteTestFile(m_scene->Source + "abook-1.sqlite", "work db");
    WriteTestFile(m_scene->Source + "abook-1.sqlite-wal", "work log");
    WriteTestFile(m_scene->Source + "history.sqlite", "history db");
    // The target is the same profile's state: its Work book and a stale log of its personal book.
    WriteProfileFolder(m_scene->Target, bookPrefs);
    WriteTestFile(m_scene->Target + "abook-1.sqlite", "target work db");
    WriteTestFile(m_scene->Target + "abook.sqlite", "target personal db");
    WriteTestFile(m_scene->Target + "abook.sqlite-wal", "stale log");

    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    // The history is not an address book: it has its own category.
    QCOMPARE(source->GetCategory(kAddressBooks)->Files,
             QStringList({m_scene->Source + "abook.sqlite", m_scene->Source + "abook-1.sqlite",
                          m_scene->Source + "abook-1.sqlite-wal"}));
    QCOMPARE(source->GetCategory(kAddressHistory)->Files,
             QStringList{m_scene->Source + "history.sqlite"});
    WriteCategoryBackup(*source, {kAddressBooks}, m_scene->Archive);

    TOpenedBackup backup(m_scene->Archive);
    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    const QStringList restored = backup.RestoreInto(*target, {kAddressBooks}, m_scene->Temp);
    // The personal book keeps its fixed name. The book abook-1.sqlite is taken in the target and
    // becomes abook-2.sqlite, and its log changes by the same number.
    QCOMPARE(restored,
             QStringList({m_scene->Target + "abook.sqlite", m_scene->Target + "abook-2.sqlite",
                          m_scene->Target + "abook-2.sqlite-wal"}));
    QCOMPARE(ReadTestFile(m_scene->Target + "abook-2.sqlite-wal"), QByteArray("work log"));
    QCOMPARE(ReadTestFile(m_scene->Target + "abook-1.sqlite"), QByteArray("target work db"));
    // SQLite would replay the stale log into the restored personal book.
    QVERIFY(!QFileInfo::exists(m_scene->Target + "abook.sqlite-wal"));

    const TTBPrefsFile* prefs = target->PrefsFile();
    QCOMPARE(prefs->GetValue("ldap_2.servers.Work-2", "filename"), QString("abook-2.sqlite"));
    // Two books of one uid would shadow each other in Thunderbird; the copy gets a new one.
    QCOMPARE(prefs->GetValue("ldap_2.servers.Work-2", "uid"), QString());
    // The book that was there first keeps its uid; only the copy loses it.
    QCOMPARE(prefs->GetValue("ldap_2.servers.Work", "uid"), uid);
}

void TestPrefsAndAddressBooks::namesFromTheBackupCannotLeaveTheProfile()
{
    // A hand-made archive whose address book comment names a file outside the profile and a
    // description that reaches into another server's keys.
    {
        // The inner block ends the writer's life before the archive is opened for reading below.
        TZipWriter writer;
        writer.Create(m_scene->Archive);
        TFileInfoIni infos;
        infos.WriteString("BasicInfos", "CategoryID", "TB_Addressbooks", true);
        // Appended unchanged to ldap_2.servers., this description would give
        // ldap_2.servers.pab.filename, which is the very key that names the target's personal
        // book.
        infos.WriteString("TTBAddressBooksInfos", "Description", "pab.filename", true);
        infos.WriteString("TTBAddressBooksInfos", "Filename", "../../outside.sqlite", true);
        infos.WriteString("TTBAddressBooksInfos", "FilePath", "/x/", true);
        infos.WriteStrings("TTBAddressBooksInfos", "PrefsLines",
                           {"user_pref(\"ldap_2.servers.evil.dirType\", 101);"}, true);
        const QString comment = infos.SaveToText();
        writer.AddData("evil book", "Addresses/Addressbooks/evil.sqlite", comment);
        writer.Close();
    }
    WriteProfileFolder(m_scene->Target, {UserPref("ldap_2.servers.pab.filename", "abook.sqlite")});
    TOpenedBackup backup(m_scene->Archive);
    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    const QStringList restored = backup.RestoreInto(*target, {kAddressBooks}, m_scene->Temp);
    // Only the last part of the stored path survives, so ../../outside.sqlite becomes
    // outside.sqlite inside the target folder.
    QCOMPARE(restored, QStringList{m_scene->Target + "outside.sqlite"});
    QVERIFY(!QFileInfo::exists(m_scene->Env.Home() + "outside.sqlite"));
    const TTBPrefsFile* prefs = target->PrefsFile();
    QCOMPARE(prefs->GetValue("ldap_2.servers.pab", "filename"), QString("abook.sqlite"));
    // The dot is removed when the description becomes a key, giving the single level pabfilename.
    // The description value itself keeps its dot, as the next check shows.
    QCOMPARE(prefs->GetValue("ldap_2.servers.pabfilename", "filename"), QString("outside.sqlite"));
    QCOMPARE(prefs->GetValue("ldap_2.servers.pabfilename", "description"), QString("pab.filename"));
}

// Both files lie in one folder of the archive and carry no comment, so their names alone must
// decide the category.
void TestPrefsAndAddressBooks::olderFormatLeavesTheHistoryToItsCategory()
{
    {
        TZipWriter writer;
        writer.Create(m_scene->Archive);
        writer.AddData("book", "Adressen/abook.mab");
        writer.AddData("history", "Adressen/history.mab");
        writer.Close();
    }
    TOpenedBackup backup(m_scene->Archive, TCategoryFormat::Older);
    // For an opened backup, Files holds entry names from the archive, not paths on disk as it does
    // for a profile.
    QCOMPARE(backup.Category(kAddressBooks)->Files, QStringList{"Adressen/abook.mab"});
    QCOMPARE(backup.Category(kAddressHistory)->Files, QStringList{"Adressen/history.mab"});
}

// Defines main with a QCoreApplication, so no display is needed. Each such file has its own main
// and must be built as a separate program. The include after it brings in the moc code that a
// Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(TestPrefsAndAddressBooks)
#include "TestPrefsAndAddressBooks.moc"
