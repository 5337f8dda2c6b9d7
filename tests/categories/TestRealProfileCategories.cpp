/*
 * Checks the category backup against a copy of a real Thunderbird profile. One test compares the
 * files that the categories report with two tables, so that a file of the profile is either user
 * data with its expected categories or is explained as something else; the other writes a backup
 * and restores it into a second profile. Both start from CopyFixture, which puts the profile below
 * the scratch home and adapts its prefs.js. The ScratchEnvironment has to be constructed first,
 * because its Home() is the root of the paths used afterwards.
 */
#include "categories/BackupCategory.h"
#include "prefs/PrefsFile.h"
#include "util/CategoryRoundTrip.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUrl>
#include <QtTest>

namespace {

// Where the fixture's Thunderbird lived: its absolute paths in prefs.js begin here.
const QString kFixtureHome = QStringLiteral("/tmp/kavoren-tb-fixture/home/");

struct TCarriedFile
{
    QString Path; // below the profile folder
    // In ascending order: the test collects the indexes by counting upwards and compares whole
    // lists, so {17, 19} matches key4.db where {19, 17} would not.
    QList<int> Categories;
    QString Reason;
};

// Every file of the fixture profile that holds the user's data, with the categories that must
// carry it. A file Thunderbird adds to a newer fixture fails the test until it is listed here
// or below.
const QList<TCarriedFile> kUserData = {
    {"abook.sqlite", {7}, "the personal address book"},
    {"abook-1.sqlite", {7}, "the second address book, registered as Work"},
    {"history.sqlite", {8}, "the collected addresses"},
    {"calendar-data/local.sqlite", {12}, "the events of the local calendar"},
    {"calendar-data/deleted.sqlite", {12}, "which events were deleted, for calendar sync"},
    {"calendar-data/holidays.ics", {12}, "a local iCalendar file calendar"},
    {"signature-alice.txt", {10}, "a signature file inside the profile"},
    {"mailViews.dat", {14}, "the user's mail views"},
    {"logins.json", {17}, "the saved passwords"},
    {"logins.db", {17}, "the saved passwords of the newer store"},
    {"key4.db", {17, 19}, "the key that decrypts the passwords and the private keys"},
    {"cert9.db", {19}, "certificates"},
    {"pkcs11.txt", {19}, "security modules"},
    {"openpgp.sqlite", {19}, "the OpenPGP key acceptance and settings"},
    {"encrypted-openpgp-passphrase.txt", {19}, "the passphrase of the OpenPGP keys"},
};

// Files that hold no data of the user's, each with the reason.
const QMap<QString, QString> kNotUserData = {
    {"prefs.js", "carried as preference subtrees (settings, tags, calendars, address book "
                 "registrations) and with the accounts of the mail folders"},
    {"addonStartup.json.lz4", "start-up cache of add-on locations, rebuilt"},
    {"addons.json", "cached add-on catalogue data"},
    {"compatibility.ini", "which build last ran the profile, rewritten at start"},
    {"extension-preferences.json", "permissions of built-in add-ons"},
    {"extensions.json", "add-on registry, rebuilt from the installed add-ons"},
    {"search.json.mozlz4", "search engine list, rebuilt from defaults"},
    {"times.json", "the profile's creation time"},
};

// Compared with the start of paths relative to the profile. The closing slash keeps a file at the
// top level whose name merely begins with Mail from passing as part of a store.
const QStringList kMailStoreFolders = {"Mail/", "ImapMail/", "News/"};

} // namespace

class TestRealProfileCategories : public QObject
{
    Q_OBJECT

private slots:
    void everyUserDataFileIsCarried();
    void backupOfTheRealProfileRestoresIntoAnother();

private:
    // The fixture copied into home as it lay in the home it was made in, with the signature
    // file that lies outside the profile.
    QString CopyFixture(const QString& home);
};

QString TestRealProfileCategories::CopyFixture(const QString& home)
{
    const QString fixture = QStringLiteral(KAVOREN_TEST_DATA) + "/profiles/tb-real/";
    const QString profile = home + ".thunderbird/tb-real/";
    CopyTestFolder(fixture, profile);
    QFile prefs(profile + "prefs.js");
    if (!prefs.open(QIODevice::ReadOnly))
        return {};
    // Both prefixes end in a slash, so the rest of a path stays intact: one that ended in
    // signatures/bob.sig below the old home names the same file below the new one.
    const QByteArray text = prefs.readAll().replace(kFixtureHome.toUtf8(), home.toUtf8());
    // Closed before the same path is opened again for writing.
    prefs.close();
    WriteTestFile(profile + "prefs.js", text);
    WriteTestFile(home + "signatures/bob.sig", "-- \r\nBob\r\n");
    return profile;
}

void TestRealProfileCategories::everyUserDataFileIsCarried()
{
    ScratchEnvironment env;
    ScriptedMessageService messages;
    const QString profilePath = CopyFixture(env.Home());
    TThunderbirdApplication app;
    auto profile = OpenDiskProfile(app, profilePath);
    QVERIFY(messages.shownIds().isEmpty());

    // Turns the categories round: from a file's path relative to the profile to the indexes of the
    // categories that list it. A file outside the profile gets a key beginning with ../ and so
    // cannot match a table entry.
    QMap<QString, QList<int>> carriedBy;
    for (int index = 0; index < profile->CategoryCount; ++index)
        for (const QString& file : profile->GetCategory(index)->Files)
            carriedBy[QDir(profilePath).relativeFilePath(file)].append(index);

    for (const TCarriedFile& data : kUserData) {
        QVERIFY2(QFileInfo::exists(profilePath + data.Path),
                 qPrintable("fixture lacks " + data.Path));
        // A file that no category carries gives an empty list and one carried once too often a
        // longer list; both differ from the expected one.
        QVERIFY2(carriedBy.value(data.Path) == data.Categories,
                 qPrintable(data.Path + " (" + data.Reason + ") is not carried as expected"));
    }
    // The signature outside the profile is found through the identity as well.
    QVERIFY(profile->GetCategory(10)->Files.contains(env.Home() + "signatures/bob.sig"));

    // With the empty placeholder as category 0, the loop below passes over the mail stores without
    // asking for a category.
    const bool mailCategoriesBuilt = profile->GetCategory(0)->CategoryID != "DM_EmptyCategory";
    // Hidden files are included, so a new dot file in the profile has to be listed as well.
    QDirIterator it(profilePath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(profilePath).relativeFilePath(it.next());
        const bool inMailStore = std::any_of(kMailStoreFolders.begin(), kMailStoreFolders.end(),
                                             [&](const QString& f) { return file.startsWith(f); });
        if (inMailStore) {
            // The mail folder categories carry the stores; they hold the messages and summaries.
            if (mailCategoriesBuilt && file.endsWith(".msf") == false && !file.contains("newsrc"))
                QVERIFY2(!carriedBy.value(file).isEmpty(),
                         qPrintable(file + " of a mail store is not carried"));
            // Store files are not looked up in the two tables, so the fixture may gain messages
            // without new entries there.
            continue;
        }
        const bool listed = kNotUserData.contains(file) ||
                            std::any_of(kUserData.begin(), kUserData.end(),
                                        [&](const TCarriedFile& d) { return d.Path == file; });
        QVERIFY2(listed, qPrintable(file + " is neither listed as user data nor explained"));
    }
}

void TestRealProfileCategories::backupOfTheRealProfileRestoresIntoAnother()
{
    ScratchEnvironment env;
    ScriptedMessageService messages;
    const QString profilePath = CopyFixture(env.Home());
    const QString temp = env.Home() + "tmp/";
    QDir().mkpath(temp);
    SetProgramTempFolder(temp);
    TThunderbirdApplication app;
    auto source = OpenDiskProfile(app, profilePath);
    // Used for the backup and the restore alike. Categories 17 and 19 both carry key4.db, so the
    // archive gets two entries that lead to one target file.
    const QList<int> indexes = {5, 7, 8, 10, 12, 13, 14, 17, 19};
    const QString archive = env.Home() + "real.kvb";
    const QStringList written = WriteCategoryBackup(*source, indexes, archive);
    QVERIFY(written.contains("PrefsData/MailTags.prefs"));
    QVERIFY(written.contains("Addresses/Addressbooks/abook-1.sqlite"));
    QVERIFY(written.contains("Security/PasswordFile/key4.db"));
    QVERIFY(written.contains("Security/Certificates/key4.db"));

    // A fresh profile of the same user: Thunderbird's own empty personal book, no other book.
    const QString targetPath = env.Home() + ".thunderbird/fresh/";
    WriteProfileFolder(targetPath, {"user_pref(\"ldap_2.servers.pab.uid\", \"new-uid\");"});
    // Differs from the fixture's address book, so the comparison below passes only if the restore
    // replaced this file.
    WriteTestFile(targetPath + "abook.sqlite", "fresh");
    auto target = OpenDiskProfile(app, targetPath);
    TOpenedBackup backup(archive);
    const QStringList restored = backup.RestoreInto(*target, indexes, temp, env.Home());
    QVERIFY(backup.AllFinished);
    // Restored from two entries of the archive, yet reported once.
    QCOMPARE(restored.count(targetPath + "key4.db"), 1);

    for (const QString name : {"abook.sqlite", "abook-1.sqlite", "history.sqlite", "logins.json",
                               "cert9.db", "openpgp.sqlite", "calendar-data/local.sqlite"})
        QVERIFY2(ReadTestFile(targetPath + name) == ReadTestFile(profilePath + name),
                 qPrintable(name));
    const TTBPrefsFile* prefs = target->PrefsFile();
    QCOMPARE(prefs->GetValue("ldap_2.servers.Work", "filename"), QString("abook-1.sqlite"));
    QCOMPARE(prefs->GetValue("mailnews.tags.$label2", "tag"), QString("Work"));
    // The registered address is a file URL with the profile folder in it. It has to name the
    // target now; one that still led to the source profile would fail here.
    QCOMPARE(prefs->GetValue("calendar.registry.0c1b2a39-5e1e-4d5e-9a5e-00000000a1c5", "uri"),
             QUrl::fromLocalFile(targetPath).toString(QUrl::FullyEncoded) +
                 "calendar-data/holidays.ics");
    QVERIFY(messages.shownIds().isEmpty());
}

QTEST_GUILESS_MAIN(TestRealProfileCategories)
#include "TestRealProfileCategories.moc"
