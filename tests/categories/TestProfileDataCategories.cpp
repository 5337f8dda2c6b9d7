/*
 * Checks the categories that carry whole files of a profile: signatures, themes, calendars,
 * passwords, certificates, the junk filter and interface files. Tests in the current format write
 * a source profile to an archive and restore it into a target, comparing the lists of entries and
 * paths, the contents and the preferences that have to change with the files. Others build an
 * archive by hand, either with unusual values or in the older folder layout, where the entry path
 * decides the category. The scene shared by the tests is replaced before each run, and a
 * category's construction error makes cleanup fail.
 */
#include "categories/BackupCategory.h"
#include "categories/Calendars.h"
#include "categories/IniFileEdit.h"
#include "categories/SignatureFiles.h"
#include "common/SystemFunctions.h"
#include "format/FileInfoIni.h"
#include "format/ZipArchive.h"
#include "prefs/PrefsFile.h"
#include "util/CategoryRoundTrip.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QtTest>

namespace {

// Category numbers as GetCategory, the restore and the opened backup expect them. The table for
// the older layout uses the same numbering as plain literals, so a change of numbers has to reach
// both places.
constexpr int kSignatures = 10;
constexpr int kThemes = 11;
constexpr int kCalendars = 12;
constexpr int kUISettings = 15;
constexpr int kPasswords = 17;
constexpr int kSpamFilter = 18;
constexpr int kCertificates = 19;

} // namespace

// Private slots run as tests in the order of declaration, with init before and cleanup after each
// one and each data row. Slots ending in _data only supply rows to the test whose name they
// extend.
class TestProfileDataCategories : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void signatureFilesAreStoredOncePerFile();
    void signatureFilesRestoreIntoTheChosenFolder();
    void signatureStartFolder();
    void themeFoldersAreListedOnce();
    void skinNameFromTheBackupStaysAValue();
    void calendarsMoveTheirFileUrlsToTheTarget();
    void passwordCategory_data();
    void passwordCategory();
    void keyDatabaseIsWrittenOnceWhenBothAreRestored();
    void olderSecurityEntriesRestoreByName();
    void userInterfaceFilesGoToTheChromeFolder();
    void junkFilterKeepsItsTraits();
    void olderFormatLayout_data();
    void olderFormatLayout();

private:
    // Made by init and released by cleanup. A test may leave files in any of the scene's folders,
    // because the next run gets another scene.
    std::unique_ptr<TCategoryScene> m_scene;
};

void TestProfileDataCategories::init()
{
    m_scene = std::make_unique<TCategoryScene>();
}

void TestProfileDataCategories::cleanup()
{
    // A category that failed to construct says so through a message: none may have.
    QVERIFY2(m_scene->Messages.shownIds().isEmpty(), "a category reported a construction error");
    m_scene.reset();
}

// Four identities lead to two stored files. The first two share one file outside the profile, the
// third finds its file through the relative path, and the fourth names a file that does not exist
// and is left out.
void TestProfileDataCategories::signatureFilesAreStoredOncePerFile()
{
    const QString outside = m_scene->Env.Home() + "sigs/";
    WriteProfileFolder(
        m_scene->Source,
        {UserPref("mail.identity.id1.sig_file", outside + "sig.txt"),
         UserPref("mail.identity.id2.sig_file", outside + "sig.txt"),
         // Thunderbird's path relative to the profile wins over a stale absolute one.
         UserPref("mail.identity.id3.sig_file", "/moved/away/sig.txt"),
         UserPref("mail.identity.id3.sig_file-rel", "[ProfD]sig.txt"),
         UserPref("mail.identity.id4.sig_file", outside + "missing.txt")});
    WriteTestFile(outside + "sig.txt", "shared");
    WriteTestFile(m_scene->Source + "sig.txt", "inside");
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    TBackupCategory* signatures = source->GetCategory(kSignatures);
    // The relative path [ProfD]sig.txt resolves to the source folder, so the third identity adds
    // the file with the text inside. Equal names in different folders count as different files.
    QCOMPARE(signatures->Files, QStringList({outside + "sig.txt", m_scene->Source + "sig.txt"}));
    // Two files of one name from two folders: the second is stored as "sig (2).txt".
    QCOMPARE(WriteCategoryBackup(*source, {kSignatures}, m_scene->Archive),
             QStringList({"Signaturefiles/sig.txt", "Signaturefiles/sig (2).txt"}));

    TOpenedBackup backup(m_scene->Archive);
    const TContentFile* shared = backup.Structure().FindEntry("Signaturefiles/sig.txt");
    // The shared file is stored once, but its comment still names both identities that use it,
    // joined with a comma.
    QCOMPARE(shared->Infos()->ReadString("TBSignatureFileInfos", "SourceIdentity"),
             QString("id1,id2"));
}

// Signatures go to a folder handed to the restore as its last argument, not into the target
// profile. The target has an old path in its preferences to prove that the restore does not
// redirect it.
void TestProfileDataCategories::signatureFilesRestoreIntoTheChosenFolder()
{
    WriteProfileFolder(m_scene->Source,
                       {UserPref("mail.identity.id1.sig_file", m_scene->Source + "a.txt")});
    WriteTestFile(m_scene->Source + "a.txt", "sig a");
    WriteProfileFolder(m_scene->Target, {UserPref("mail.identity.id1.sig_file", "/old/a.txt")});
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    WriteCategoryBackup(*source, {kSignatures}, m_scene->Archive);

    TOpenedBackup backup(m_scene->Archive);
    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    const QString chosen = m_scene->Env.Home() + "chosen/";
    // The folder is created beforehand, so the restore works with an existing choice.
    QDir().mkpath(chosen);
    QCOMPARE(backup.RestoreInto(*target, {kSignatures}, m_scene->Temp, chosen),
             QStringList{chosen + "a.txt"});
    QCOMPARE(ReadTestFile(chosen + "a.txt"), QByteArray("sig a"));
    // The user points the identities at the files: prefs.js is left as it was.
    QCOMPARE(target->PrefsFile()->GetValue("mail.identity.id1", "sig_file"), QString("/old/a.txt"));
}

// A folder that is missing and an empty path both fall back to the desktop. The folder tmp in the
// scratch home is accepted and comes back with a trailing slash, ready for a file name to be
// appended.
void TestProfileDataCategories::signatureStartFolder()
{
    QCOMPARE(SignatureRestoreStartFolder(m_scene->Target + "missing"), DesktopFolder());
    QCOMPARE(SignatureRestoreStartFolder(QString()), DesktopFolder());
    QCOMPARE(SignatureRestoreStartFolder(m_scene->Env.Home() + "tmp"),
             m_scene->Env.Home() + "tmp/");
}

// Covers both directions of extensions.ini: reading the theme folders from it for the backup, and
// adding a folder to it on restore only when it is not listed yet.
void TestProfileDataCategories::themeFoldersAreListedOnce()
{
    const QString themes = m_scene->Source + "extensions/";
    WriteProfileFolder(m_scene->Source, {UserPref("general.skins.selectedSkin", "dark")});
    WriteTestFile(themes + "dark@x/chrome.manifest", "manifest");
    WriteTestFile(themes + "dark@x/icons/a.png", "png");
    // The section ThemeDirs names dark@x twice, once with a trailing slash and once without, and
    // both must count as one folder. The add-on under ExtensionDirs is no theme and must not
    // appear among the files.
    WriteTestFile(m_scene->Source + "extensions.ini",
                  ("[ExtensionDirs]\r\nExtension0=" + themes +
                   "addon@x\r\n[ThemeDirs]\r\nExtension0=" + themes +
                   "dark@x\r\nExtension1=" + themes + "dark@x/\r\n")
                      .toUtf8());
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    QCOMPARE(source->GetCategory(kThemes)->Files,
             QStringList({themes + "dark@x/chrome.manifest", themes + "dark@x/icons/a.png"}));
    // The entries keep the theme's folder name and the path below it, so icons/a.png can be put
    // back in its place.
    QCOMPARE(WriteCategoryBackup(*source, {kThemes}, m_scene->Archive),
             QStringList({"Themes/dark@x/chrome.manifest", "Themes/dark@x/icons/a.png"}));

    // The target lists the folder already: it is not listed again; the skin is selected.
    const QString targetThemes = m_scene->Target + "extensions/";
    WriteProfileFolder(m_scene->Target, {UserPref("general.skins.selectedSkin", "classic")});
    // Kept as bytes, so the later comparison also notices a changed line ending or a rewritten
    // key.
    const QByteArray ini = ("[ThemeDirs]\r\nExtension0=" + targetThemes + "dark@x\r\n").toUtf8();
    WriteTestFile(m_scene->Target + "extensions.ini", ini);
    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    {
        TOpenedBackup backup(m_scene->Archive);
        backup.RestoreInto(*target, {kThemes}, m_scene->Temp);
        QVERIFY(backup.AllFinished);
    }
    QCOMPARE(ReadTestFile(targetThemes + "dark@x/icons/a.png"), QByteArray("png"));
    QCOMPARE(ReadTestFile(m_scene->Target + "extensions.ini"), ini);
    QCOMPARE(target->PrefsFile()->GetValue("general.skins", "selectedSkin"), QString("dark"));

    // A target without the folder gets it listed under the next free key.
    QVERIFY(QFile::remove(m_scene->Target + "extensions.ini"));
    // The existing key has no number and counts as the first one, so the added folder is expected
    // under Extension2. The foreign entry must stay as it is.
    WriteTestFile(m_scene->Target + "extensions.ini", "[ThemeDirs]\r\nExtension=/elsewhere\r\n");
    TOpenedBackup again(m_scene->Archive);
    // The same target is used again, and its theme files are already there from the first restore.
    // The missing line in extensions.ini must still be added, so the listing depends on the file's
    // content and not on whether the folder is new.
    again.RestoreInto(*target, {kThemes}, m_scene->Temp);
    QCOMPARE(ReadIniSection(m_scene->Target + "extensions.ini", "ThemeDirs"),
             (QList<QPair<QString, QString>>{{"Extension", "/elsewhere"},
                                             {"Extension2", targetThemes + "dark@x"}}));
}

// A preference value may contain quotes, brackets and semicolons. It has to come back from the
// archive, through memory and through a saved prefs.js as the same text.
void TestProfileDataCategories::skinNameFromTheBackupStaysAValue()
{
    // Written without escaping, the line would read user_pref("general.skins.selectedSkin",
    // "dark"); user_pref("mail.evil", "x"); and so set a second preference.
    const QString skin = "dark\"); user_pref(\"mail.evil\", \"x";
    {
        TFileInfoIni infos;
        infos.WriteString("BasicInfos", "CategoryID", "TB_Themes", true);
        infos.WriteString("TBThemesInfos", "SelectedSkin", skin, true);
        TZipWriter writer;
        writer.Create(m_scene->Archive);
        writer.AddData("manifest", "Themes/dark@x/chrome.manifest", infos.SaveToText());
        writer.Close();
    }
    WriteProfileFolder(m_scene->Target, {});
    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    TOpenedBackup backup(m_scene->Archive);
    backup.RestoreInto(*target, {kThemes}, m_scene->Temp);
    TTBPrefsFile* prefs = target->PrefsFile();
    // First the value in memory is checked. The reread after Save then shows that writing escapes
    // it and reading undoes the escaping.
    QCOMPARE(prefs->GetValue("general.skins", "selectedSkin"), skin);
    QVERIFY(prefs->Save());
    const TTBPrefsFile reread(m_scene->Target + "prefs.js");
    QCOMPARE(reread.GetValue("general.skins", "selectedSkin"), skin);
    // The key would exist if the text after the first quote had been read as a line of its own.
    QVERIFY(!reread.KeyExists("mail.evil"));
}

// Calendar files and the calendar preferences belong together: a registry entry with a file URL
// into the source profile would point to the wrong place after the restore, so its folder part has
// to be changed to the target's.
void TestProfileDataCategories::calendarsMoveTheirFileUrlsToTheTarget()
{
    // Built the same way as the expected URL further down. Full encoding matters when the path
    // holds characters such as spaces, because the preference is compared as text.
    const QString sourceUrl = QUrl::fromLocalFile(m_scene->Source).toString(QUrl::FullyEncoded);
    WriteProfileFolder(m_scene->Source,
                       {UserPref("calendar.registry.c1.type", "ics"),
                        UserPref("calendar.registry.c1.uri", sourceUrl + "calendar-data/h.ics"),
                        UserPref("calendar.registry.c2.uri", "https://example.invalid/cal.ics"),
                        UserPref("calendar.timezone.local", "UTC")});
    WriteTestFile(m_scene->Source + "calendar-data/local.sqlite", "db");
    WriteTestFile(m_scene->Source + "calendar-data/h.ics", "BEGIN:VCALENDAR");
    // Lies one level below calendar-data and is not expected in the backup.
    WriteTestFile(m_scene->Source + "calendar-data/sub/ignored.txt", "not a calendar");
    WriteProfileFolder(m_scene->Target, {UserPref("calendar.registry.old.type", "storage"),
                                         UserPref("mail.identity.id1.fullName", "Bob")});
    // Only the log exists in the target, without its database. It must go all the same, since a
    // restored local.sqlite would otherwise find a log that was never its own.
    WriteTestFile(m_scene->Target + "calendar-data/local.sqlite-wal", "stale log");

    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    QCOMPARE(WriteCategoryBackup(*source, {kCalendars}, m_scene->Archive),
             QStringList({"Calendars/Lightning/calendar-data/h.ics",
                          "Calendars/Lightning/calendar-data/local.sqlite"}));
    TOpenedBackup backup(m_scene->Archive);
    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    backup.RestoreInto(*target, {kCalendars}, m_scene->Temp);

    const TTBPrefsFile* prefs = target->PrefsFile();
    const QString targetUrl = QUrl::fromLocalFile(m_scene->Target).toString(QUrl::FullyEncoded);
    // Only the part that names the profile folder changes: the URL of the source plus
    // calendar-data/h.ics becomes the URL of the target plus the same rest. The web address below
    // has no such part and stays as it was.
    QCOMPARE(prefs->GetValue("calendar.registry.c1", "uri"), targetUrl + "calendar-data/h.ics");
    QCOMPARE(prefs->GetValue("calendar.registry.c2", "uri"),
             QString("https://example.invalid/cal.ics"));
    // The target's own calendar entry is gone, so the registry is replaced and not merged, while
    // the identity outside the calendar keys is kept.
    QVERIFY(!prefs->KeyExists("calendar.registry.old"));
    QCOMPARE(prefs->GetValue("mail.identity.id1", "fullName"), QString("Bob"));
    QCOMPARE(ReadTestFile(m_scene->Target + "calendar-data/local.sqlite"), QByteArray("db"));
    QVERIFY(!QFileInfo::exists(m_scene->Target + "calendar-data/local.sqlite-wal"));
}

// Each row lists the files present in the source, those the category should carry in this order,
// and the name recorded in the archive's information for a store with an older name.
void TestProfileDataCategories::passwordCategory_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("carried");
    QTest::addColumn<QString>("recordedName");

    QTest::newRow("no signons file") << QStringList() << QStringList() << QString();
    // Both older names are present, but one store is carried: signons.s is preferred to
    // signons.txt, and its name is recorded.
    QTest::newRow("older names in order")
        << QStringList{"signons.txt", "signons.s"} << QStringList{"signons.s"} << "signons.s";
    // A key without any logins is of no use here, so the category must report that it has no data.
    QTest::newRow("key database alone") << QStringList{"key4.db"} << QStringList() << QString();
    // Current stores are carried side by side, with the log directly after its database and the
    // key last. No older name applies, so the recorded name is empty.
    QTest::newRow("current stores with their key")
        << QStringList{"logins.json", "logins.db", "logins.db-wal", "key4.db"}
        << QStringList{"logins.json", "logins.db", "logins.db-wal", "key4.db"} << QString();
}

void TestProfileDataCategories::passwordCategory()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, carried);
    QFETCH(QString, recordedName);
    WriteProfileFolder(m_scene->Source, {});
    // The content of each file is its own name, so a file restored under a wrong name shows up in
    // the last loop.
    for (const QString& name : present)
        WriteTestFile(m_scene->Source + name, name.toUtf8());
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    TBackupCategory* passwords = source->GetCategory(kPasswords);
    QStringList expected;
    for (const QString& name : carried)
        expected.append(m_scene->Source + name);
    QCOMPARE(passwords->Files, expected);
    QCOMPARE(passwords->HasData(), !carried.isEmpty());
    // Rows without files end here, since there is nothing to write or restore.
    if (carried.isEmpty())
        return;

    WriteCategoryBackup(*source, {kPasswords}, m_scene->Archive);
    TOpenedBackup backup(m_scene->Archive);
    QCOMPARE(backup.Structure().Infos->ReadString("CategoryInfos", "TB_PasswordFile_FileName"),
             recordedName);
    WriteProfileFolder(m_scene->Target, {});
    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    backup.RestoreInto(*target, {kPasswords}, m_scene->Temp);
    for (const QString& name : carried)
        QCOMPARE(ReadTestFile(m_scene->Target + name), name.toUtf8());
}

// The key database belongs to the passwords and to the certificates. Restoring both must write it
// once, and restoring either one alone must not leave it out.
void TestProfileDataCategories::keyDatabaseIsWrittenOnceWhenBothAreRestored()
{
    WriteProfileFolder(m_scene->Source, {});
    for (const QString name :
         {"logins.json", "key4.db", "cert9.db", "openpgp.sqlite", "pubring.gpg"})
        WriteTestFile(m_scene->Source + name, name.toUtf8());
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    QCOMPARE(source->GetCategory(kCertificates)->Files,
             QStringList({m_scene->Source + "cert9.db", m_scene->Source + "key4.db",
                          m_scene->Source + "openpgp.sqlite", m_scene->Source + "pubring.gpg"}));
    WriteCategoryBackup(*source, {kPasswords, kCertificates}, m_scene->Archive);

    WriteProfileFolder(m_scene->Target, {});
    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    {
        TOpenedBackup backup(m_scene->Archive);
        const QStringList restored =
            backup.RestoreInto(*target, {kPasswords, kCertificates}, m_scene->Temp);
        // The two categories list six files between them: logins.json and key4.db, then cert9.db,
        // key4.db, openpgp.sqlite and pubring.gpg. With the shared key counted once, five restored
        // paths remain.
        QCOMPARE(restored.count(m_scene->Target + "key4.db"), 1);
        QCOMPARE(restored.size(), 5);
    }
    // Passwords alone still bring the key that opens them.
    QVERIFY(QFile::remove(m_scene->Target + "key4.db"));
    // The key was deleted from the target just above, so its path in this result can only come
    // from the password restore.
    TOpenedBackup backup(m_scene->Archive);
    QVERIFY(backup.RestoreInto(*target, {kPasswords}, m_scene->Temp)
                .contains(m_scene->Target + "key4.db"));
}

// The older layout keeps all security files in one folder, so names must sort them. Of the four
// entries, two are certificates, one is a password store and training.dat belongs to neither.
void TestProfileDataCategories::olderSecurityEntriesRestoreByName()
{
    {
        TZipWriter writer;
        writer.Create(m_scene->Archive);
        for (const QString name : {"cert8.db", "key3.db", "signons.txt", "training.dat"})
            writer.AddData(name.toUtf8(), "Sicherheit/" + name);
        writer.Close();
    }
    TOpenedBackup backup(m_scene->Archive, TCategoryFormat::Older);
    QCOMPARE(backup.Category(kCertificates)->Files,
             QStringList({"Sicherheit/cert8.db", "Sicherheit/key3.db"}));
    QCOMPARE(backup.Category(kPasswords)->Files, QStringList{"Sicherheit/signons.txt"});
    WriteProfileFolder(m_scene->Target, {});
    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    const QStringList restored =
        backup.RestoreInto(*target, {kPasswords, kCertificates}, m_scene->Temp);
    // All paths lose the archive's folder and lie directly in the profile. The passwords come
    // before the certificates, and training.dat is absent because its category was not asked for.
    QCOMPARE(restored, QStringList({m_scene->Target + "signons.txt", m_scene->Target + "cert8.db",
                                    m_scene->Target + "key3.db"}));
}

void TestProfileDataCategories::junkFilterKeepsItsTraits()
{
    // What the filter learned is worthless without the traits it learned it by.
    WriteProfileFolder(m_scene->Source, {});
    WriteTestFile(m_scene->Source + "training.dat", "tokens");
    WriteTestFile(m_scene->Source + "traits.dat", "traits");
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    QCOMPARE(WriteCategoryBackup(*source, {kSpamFilter}, m_scene->Archive),
             (QStringList{"Security/Spamfilter/training.dat", "Security/Spamfilter/traits.dat"}));
    WriteProfileFolder(m_scene->Target, {});
    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    TOpenedBackup backup(m_scene->Archive);
    QCOMPARE(backup.RestoreInto(*target, {kSpamFilter}, m_scene->Temp),
             (QStringList{m_scene->Target + "training.dat", m_scene->Target + "traits.dat"}));
    QCOMPARE(ReadTestFile(m_scene->Target + "traits.dat"), QByteArray("traits"));
}

// The chrome folder is left out of the entry names and added again on restore. That is why files
// from the older layout, which never had it in their path, end up in the same place.
void TestProfileDataCategories::userInterfaceFilesGoToTheChromeFolder()
{
    WriteProfileFolder(m_scene->Source, {});
    WriteTestFile(m_scene->Source + "chrome/userChrome.css", "chrome css");
    // Sits in the right folder but has a name that is not expected in the backup, so the category
    // goes by file names and does not take all of chrome.
    WriteTestFile(m_scene->Source + "chrome/other.css", "not carried");
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    QCOMPARE(WriteCategoryBackup(*source, {kUISettings}, m_scene->Archive),
             QStringList{"Userdata/UISettings/userChrome.css"});
    WriteProfileFolder(m_scene->Target, {});
    auto target = OpenDiskProfile(m_scene->App, m_scene->Target);
    TOpenedBackup backup(m_scene->Archive);
    QCOMPARE(backup.RestoreInto(*target, {kUISettings}, m_scene->Temp),
             QStringList{m_scene->Target + "chrome/userChrome.css"});

    // The older format kept the files beside other data; they still go to chrome/.
    const QString older = m_scene->Env.Home() + "older.kvb";
    {
        TZipWriter writer;
        writer.Create(older);
        // The two entries share a folder, but mailViews.dat belongs to another category and must
        // not be restored with the interface files.
        writer.AddData("content css", "Benutzerdaten/userContent.css");
        writer.AddData("views", "Benutzerdaten/mailViews.dat");
        writer.Close();
    }
    TOpenedBackup olderBackup(older, TCategoryFormat::Older);
    QCOMPARE(olderBackup.RestoreInto(*target, {kUISettings}, m_scene->Temp),
             QStringList{m_scene->Target + "chrome/userContent.css"});
}

// Pairs a category number with the entries it should claim from one archive that holds the files
// of all rows.
void TestProfileDataCategories::olderFormatLayout_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("virtual folders") << 6 << QStringList{"E-Maildaten/virtualFolders.dat"};
    QTest::newRow("signatures") << 10 << QStringList{"E-Maildaten/Signaturdateien/sig.txt"};
    QTest::newRow("calendars") << 12 << QStringList{"Benutzerdaten/Kalender/storage.sdb"};
    QTest::newRow("settings") << 13 << QStringList{"Benutzerdaten/Einstellungen.kvz"};
    QTest::newRow("mail views") << 14 << QStringList{"Benutzerdaten/mailViews.dat"};
    QTest::newRow("dictionary") << 16 << QStringList{"Benutzerdaten/persdict.dat"};
    QTest::newRow("spam filter") << 18 << QStringList{"Sicherheit/training.dat"};
    QTest::newRow("Firefox") << 20
                             << QStringList{
                                    "Browserdaten/Firefox-Lesezeichen/Profile1/places.sqlite"};
    // Shows two rules at once: entries in subfolders count, and the extension is matched without
    // regard to case, since b.URL is found as well as a.url.
    QTest::newRow("IE favourites anywhere")
        << 21 << QStringList{"Browserdaten/IE/a.url", "Browserdaten/IE/Sub/b.URL"};
    // The archive does contain PrefsData/MailTags.prefs, but that is a path of the current format.
    // Read as the older one, the category must stay empty.
    QTest::newRow("no mail tags in the older format") << 5 << QStringList();
}

// Because the archive is the same for each row, a category that claims too much fails just as one
// that finds too little.
void TestProfileDataCategories::olderFormatLayout()
{
    QFETCH(int, index);
    QFETCH(QStringList, files);
    {
        TZipWriter writer;
        writer.Create(m_scene->Archive);
        for (const QString name :
             {"E-Maildaten/virtualFolders.dat", "E-Maildaten/Signaturdateien/sig.txt",
              "Benutzerdaten/Kalender/storage.sdb", "Benutzerdaten/Einstellungen.kvz",
              "Benutzerdaten/mailViews.dat", "Benutzerdaten/persdict.dat",
              "Sicherheit/training.dat", "Browserdaten/Firefox-Lesezeichen/Profile1/places.sqlite",
              "Browserdaten/IE/a.url", "Browserdaten/IE/Sub/b.URL", "PrefsData/MailTags.prefs"})
            writer.AddData(name.toUtf8(), name);
        writer.Close();
    }
    TOpenedBackup backup(m_scene->Archive, TCategoryFormat::Older);
    // The whole list is compared, so the order of the entries counts too. It matches the order in
    // which they were added above.
    QCOMPARE(backup.Category(index)->Files, files);
}

// Supplies this program's main without a graphical application, so the tests can run where no
// display exists.
QTEST_GUILESS_MAIN(TestProfileDataCategories)
#include "TestProfileDataCategories.moc"
