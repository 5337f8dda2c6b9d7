/*
 * Takes the Firefox bookmarks and Windows data categories through backup and restore inside a
 * scratch home. init makes a scene with a source profile; the tests then write Firefox, Windows or
 * registry data and open the profile afterwards, because the categories look for their data at
 * that point. WriteCategoryBackup fills the archive, and TOpenedBackup reads it and restores into
 * a target profile. Which backed-up Firefox profile goes where is a list of indexes, tested both
 * through a restore and on its own in TFirefoxProfileChoice. cleanup turns any message shown
 * during the test into a failure.
 */
#include "categories/BackupCategory.h"
#include "categories/FirefoxBookmarks.h"
#include "categories/FirefoxProfileChoice.h"
#include "categories/WindowsDataCategories.h"
#include "common/RegistryFunctions.h"
#include "util/CategoryRoundTrip.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

namespace {

// These numbers select categories in GetCategory and in the backup and restore helpers. A wrong
// one would select a different category without a compile error.
constexpr int kWindowsContacts = 9;
constexpr int kFirefox = 20;
constexpr int kIEFavorites = 21;
constexpr int kCookieSettings = 22;
constexpr int kSiteSettings = 23;

const QString kP3PKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\P3P\\";

TBCFirefoxBM* Firefox(TAppProfile& profile)
{
    // The cast gives null when the category at this index is of another type.
    return dynamic_cast<TBCFirefoxBM*>(profile.GetCategory(kFirefox));
}

} // namespace

class TestBrowserAndWindowsCategories : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firefoxProfilesFromProfilesIni();
    void firefoxProfilesWithoutProfilesIni();
    void restoreMapChoosesWhatIsRestoredAndWhere();
    void restoreMapMustFitTheBookmarks();
    void profileChoice_data();
    void profileChoice();
    void oneRowPerExistingProfile();
    void windowsFoldersHoldNoDataOnLinux();
    void windowsContactsWhereTheSystemHasThem();
    void registryCategoriesCarryTheirKey();

private:
    void WriteFirefox(const QString& home, const QString& ini,
                      const QList<QPair<QString, QString>>& files);

    std::unique_ptr<TCategoryScene> m_scene;
};

void TestBrowserAndWindowsCategories::init()
{
    m_scene = std::make_unique<TCategoryScene>();
    WriteProfileFolder(m_scene->Source, {});
}

void TestBrowserAndWindowsCategories::cleanup()
{
    // A category that failed to construct says so through a message: none may have.
    QVERIFY2(m_scene->Messages.shownIds().isEmpty(), "a category reported a construction error");
    m_scene.reset();
}

void TestBrowserAndWindowsCategories::WriteFirefox(const QString& home, const QString& ini,
                                                   const QList<QPair<QString, QString>>& files)
{
    const QString data = home + ".mozilla/firefox/";
    // An empty ini leaves a profiles.ini that is already there as it is. Files of earlier calls
    // stay as well, so a test can build up its data in several calls.
    if (!ini.isEmpty())
        WriteTestFile(data + "profiles.ini", ini.toUtf8());
    for (const auto& [path, content] : files)
        WriteTestFile(data + path, content.toUtf8());
}

void TestBrowserAndWindowsCategories::firefoxProfilesFromProfilesIni()
{
    const QString absolute = m_scene->Env.Home() + "elsewhere/abs.profile/";
    // Each section tests one rule. "default" has both a database and an HTML export, and the
    // database is taken. "work" has no IsRelative line and counts as relative. "gone" names a
    // folder that does not exist and is left out. "absolute" lies outside the Firefox folder. The
    // folder called General holds a database too, but the [General] section is not a profile.
    WriteFirefox(m_scene->Env.Home(),
                 "[General]\nStartWithLastProfile=1\n\n"
                 "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/abc.default\n\n"
                 "[Profile1]\nName=work\nPath=Profiles/def.work\n\n"
                 "[Profile2]\nName=gone\nIsRelative=1\nPath=Profiles/none\n\n"
                 "[Profile3]\nName=absolute\nIsRelative=0\nPath=" +
                     absolute + "\n",
                 {{"Profiles/abc.default/places.sqlite", "places of default"},
                  {"Profiles/abc.default/bookmarks.html", "older export"},
                  {"Profiles/def.work/Bookmarks.html", "html of work"},
                  {"General/places.sqlite", "not a profile"}});
    WriteTestFile(absolute + "places.sqlite", "places of absolute");
    auto profile = OpenDiskProfile(m_scene->App, m_scene->Source);
    TBCFirefoxBM* firefox = Firefox(*profile);
    const QString data = m_scene->Env.Home() + ".mozilla/firefox/";
    QCOMPARE(firefox->ProfilesIniPath, data + "profiles.ini");
    QCOMPARE(firefox->GetProfileNames(), QStringList({"default", "work", "absolute"}));
    QCOMPARE(firefox->Files,
             QStringList({data + "Profiles/abc.default/places.sqlite",
                          data + "Profiles/def.work/Bookmarks.html", absolute + "places.sqlite"}));
    // The archive folders count the profiles that were found, starting at 1, and do not follow the
    // section numbers: "work" is [Profile1] in the ini file but Profile2 here.
    QCOMPARE(WriteCategoryBackup(*profile, {kFirefox}, m_scene->Archive),
             QStringList({"Browser/Firefox Bookmarks/Profile1/places.sqlite",
                          "Browser/Firefox Bookmarks/Profile2/Bookmarks.html",
                          "Browser/Firefox Bookmarks/Profile3/places.sqlite"}));

    TOpenedBackup backup(m_scene->Archive);
    TBCFirefoxBM* backedUp = dynamic_cast<TBCFirefoxBM*>(backup.Category(kFirefox));
    // The archive folders carry just numbers, yet the names and the original paths come back from
    // the backup.
    QCOMPARE(backedUp->GetProfileNames(), QStringList({"default", "work", "absolute"}));
    QCOMPARE(backedUp->Bookmarks[1].FilePath, data + "Profiles/def.work/Bookmarks.html");
    QCOMPARE(backedUp->Bookmarks[1].EntryName,
             QString("Browser/Firefox Bookmarks/Profile2/Bookmarks.html"));
}

void TestBrowserAndWindowsCategories::firefoxProfilesWithoutProfilesIni()
{
    // Without profiles.ini the folder names decide: "k3j5h2l1.default-release" gives the name
    // behind its first dot. "Crash Reports" has no such prefix and is passed over although it
    // holds a places.sqlite.
    WriteFirefox(m_scene->Env.Home(), QString(),
                 {{"k3j5h2l1.default-release/places.sqlite", "db"},
                  {"Crash Reports/places.sqlite", "not a profile"}});
    auto profile = OpenDiskProfile(m_scene->App, m_scene->Source);
    QCOMPARE(Firefox(*profile)->GetProfileNames(), QStringList{"default-release"});
}

void TestBrowserAndWindowsCategories::restoreMapChoosesWhatIsRestoredAndWhere()
{
    const QString data = m_scene->Env.Home() + ".mozilla/firefox/";
    const QString sourceIni =
        "[Profile0]\nName=first\nPath=a.first\n[Profile1]\nName=second\nPath=b.second\n";
    const QString targetIni = "[Profile0]\nName=only\nPath=c.only\n";
    // c.only exists from the start but is not named in sourceIni, so it stays out of the backup.
    // Its files play the part of the target's own bookmarks.
    WriteFirefox(m_scene->Env.Home(), sourceIni,
                 {{"a.first/places.sqlite", "first places"},
                  {"b.second/places.sqlite", "second places"},
                  {"c.only/places.sqlite", "target places"},
                  {"c.only/places.sqlite-wal", "stale"}});
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    WriteCategoryBackup(*source, {kFirefox}, m_scene->Archive);
    // The computer the backup goes back to has one Firefox profile.
    WriteFirefox(m_scene->Env.Home(), targetIni, {});
    // Source and target share one home and one profile folder. What sets them apart is the
    // profiles.ini in place when each is opened, so this call must follow the change to targetIni.
    auto target = OpenDiskProfile(m_scene->App, m_scene->Source);
    QCOMPARE(Firefox(*target)->GetProfileNames(), QStringList{"only"});

    TOpenedBackup backup(m_scene->Archive);
    TBCFirefoxBM* backedUp = dynamic_cast<TBCFirefoxBM*>(backup.Category(kFirefox));
    // One number for each backed-up profile: the index of the existing profile it goes to, or -1
    // for none. Here "first" is skipped and "second" goes to "only", the one at index 0.
    backedUp->SetRestoreMap({-1, 0});
    // The first backed-up file is not extracted at all.
    QCOMPARE(backedUp->GetFileList(),
             QStringList{"Browser/Firefox Bookmarks/Profile2/places.sqlite"});
    const QString into = data + "c.only/";
    QCOMPARE(backup.RestoreInto(*target, {kFirefox}, m_scene->Temp),
             QStringList{into + "places.sqlite"});
    QCOMPARE(ReadTestFile(into + "places.sqlite"), QByteArray("second places"));
    // A write-ahead log belongs to the database it was written for. If the old one stayed beside
    // the restored places.sqlite, SQLite could take it for that file's log.
    QVERIFY(!QFileInfo::exists(into + "places.sqlite-wal"));

    // A backed-up bookmarks.html keeps its name: it never overwrites a database.
    QVERIFY(QFile::remove(data + "b.second/places.sqlite"));
    WriteFirefox(m_scene->Env.Home(), sourceIni, {{"b.second/bookmarks.html", "html"}});
    auto htmlSource = OpenDiskProfile(m_scene->App, m_scene->Source);
    WriteCategoryBackup(*htmlSource, {kFirefox}, m_scene->Archive);
    TOpenedBackup htmlBackup(m_scene->Archive);
    dynamic_cast<TBCFirefoxBM*>(htmlBackup.Category(kFirefox))->SetRestoreMap({-1, 0});
    QCOMPARE(htmlBackup.RestoreInto(*target, {kFirefox}, m_scene->Temp),
             QStringList{into + "bookmarks.html"});
    QCOMPARE(ReadTestFile(into + "places.sqlite"), QByteArray("second places"));
}

void TestBrowserAndWindowsCategories::restoreMapMustFitTheBookmarks()
{
    WriteFirefox(m_scene->Env.Home(), "[Profile0]\nName=p\nPath=x.p\n",
                 {{"x.p/places.sqlite", "db"}});
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    WriteCategoryBackup(*source, {kFirefox}, m_scene->Archive);
    TOpenedBackup backup(m_scene->Archive);
    TBCFirefoxBM* backedUp = dynamic_cast<TBCFirefoxBM*>(backup.Category(kFirefox));
    // There is one backed-up profile but the map has two numbers. It is refused as a whole, and
    // the earlier map, still empty, stays in force.
    QVERIFY_THROWS_EXCEPTION(EBackupCategoryError, backedUp->SetRestoreMap({0, 1}));
    QVERIFY(backedUp->RestoreMap.isEmpty());
    // Without a choice there is nowhere to restore to.
    backedUp->SetTargetCategory(Firefox(*source));
    QVERIFY_THROWS_EXCEPTION(EBackupCategoryError,
                             backedUp->GetRestoreFileName(backedUp->Files.first(), {}));
}

void TestBrowserAndWindowsCategories::profileChoice_data()
{
    QTest::addColumn<QStringList>("backupNames");
    QTest::addColumn<QStringList>("systemNames");
    QTest::addColumn<TSmallIntArray>("previous");
    // One number for each backed-up name: an index into systemNames, or -1 for no restoration. The
    // same holds for "previous", where an empty list means that no earlier choice exists.
    QTest::addColumn<TSmallIntArray>("map");

    QTest::newRow("name preselects") << QStringList{"default"} << QStringList{"work", "default"}
                                     << TSmallIntArray() << TSmallIntArray{1};
    QTest::newRow("no match: no restoration")
        << QStringList{"a", "b"} << QStringList{"c"} << TSmallIntArray() << TSmallIntArray{-1, -1};
    QTest::newRow("previous choice wins")
        << QStringList{"default"} << QStringList{"work", "default"} << TSmallIntArray{0}
        << TSmallIntArray{0};
    QTest::newRow("previous -1 wins over the name")
        << QStringList{"default"} << QStringList{"default"} << TSmallIntArray{-1}
        << TSmallIntArray{-1};
    // Index 5 does not exist in a list of one, so the row falls back to the match by name, which
    // is index 0.
    QTest::newRow("previous outside the list ignored")
        << QStringList{"default"} << QStringList{"default"} << TSmallIntArray{5}
        << TSmallIntArray{0};
    // An existing profile can take in one backed-up profile at most, so the second "p" is left
    // without a target.
    QTest::newRow("one backed-up name twice: the first row keeps it")
        << QStringList{"p", "p"} << QStringList{"p"} << TSmallIntArray() << TSmallIntArray{0, -1};
}

void TestBrowserAndWindowsCategories::profileChoice()
{
    QFETCH(QStringList, backupNames);
    QFETCH(QStringList, systemNames);
    QFETCH(TSmallIntArray, previous);
    QFETCH(TSmallIntArray, map);
    const TFirefoxProfileChoice choice(backupNames, systemNames, previous);
    QCOMPARE(choice.Map(), map);
    QCOMPARE(choice.AnyChosen(),
             std::any_of(map.begin(), map.end(), [](qint16 i) { return i >= 0; }));
    // The text for no restoration comes first, so an item's position is its index in the map plus
    // one: -1 is item 0 and index 0 is item 1.
    QCOMPARE(choice.Items("No restoration"), QStringList{"No restoration"} + systemNames);
}

void TestBrowserAndWindowsCategories::oneRowPerExistingProfile()
{
    // No names match, so all three rows start at -1. Row 0 takes item 1 ("x", index 0) and row 1
    // takes item 2 ("y", index 1). Then row 2 takes "x" as well, which throws row 0 back to -1 and
    // gives {-1, 1, 0}.
    TFirefoxProfileChoice choice({"a", "b", "c"}, {"x", "y"}, {});
    choice.Select(0, 1);
    choice.Select(1, 2);
    choice.Select(2, 1);
    QCOMPARE(choice.Map(), (TSmallIntArray{-1, 1, 0}));
    // Item 0 is "no restoration"; it frees "x" but does not give it back to row 0.
    choice.Select(2, 0);
    QCOMPARE(choice.Map(), (TSmallIntArray{-1, 1, -1}));
    choice.Select(1, 7); // not an item: nothing changes
    QCOMPARE(choice.Map(), (TSmallIntArray{-1, 1, -1}));
}

void TestBrowserAndWindowsCategories::windowsFoldersHoldNoDataOnLinux()
{
    // A Contacts folder in a Linux home is not Windows data. Without USERPROFILE it must not be
    // picked up, even though it holds a .contact file.
    qunsetenv("USERPROFILE");
    WriteTestFile(m_scene->Env.Home() + "Contacts/a.contact", "contact");
    auto profile = OpenDiskProfile(m_scene->App, m_scene->Source);
    for (int index : {kWindowsContacts, kIEFavorites, kCookieSettings, kSiteSettings})
        QVERIFY2(!profile->GetCategory(index)->HasData(), qPrintable(QString::number(index)));
}

void TestBrowserAndWindowsCategories::windowsContactsWhereTheSystemHasThem()
{
    const QString user = m_scene->Env.Home() + "winuser";
    qputenv("USERPROFILE", user.toUtf8());
    WriteTestFile(user + "/Contacts/a.contact", "a");
    WriteTestFile(user + "/Contacts/Friends/b.contact", "b");
    WriteTestFile(user + "/Contacts/notes.txt", "no contact");
    auto profile = OpenDiskProfile(m_scene->App, m_scene->Source);
    // The category found its folder when the profile was opened, so the variable can go now. It
    // goes before the comparison because a failing QCOMPARE leaves the test at once and would let
    // it reach later tests.
    qunsetenv("USERPROFILE");
    QCOMPARE(WriteCategoryBackup(*profile, {kWindowsContacts}, m_scene->Archive),
             QStringList({"Addresses/Contacts/a.contact", "Addresses/Contacts/Friends/b.contact"}));
}

void TestBrowserAndWindowsCategories::registryCategoriesCarryTheirKey()
{
    // The value lies in a sub-key of P3P, and writing it creates the keys above it. That is enough
    // for the cookie category to have data.
    QVERIFY(WriteString(RootKey::CurrentUser, kP3PKey + "History", "Level", "3"));
    auto source = OpenDiskProfile(m_scene->App, m_scene->Source);
    QVERIFY(source->GetCategory(kCookieSettings)->HasData());
    QVERIFY(!source->GetCategory(kSiteSettings)->HasData());
    // Both categories are asked for, but the one without data adds no entry.
    QCOMPARE(WriteCategoryBackup(*source, {kCookieSettings, kSiteSettings}, m_scene->Archive),
             QStringList{"Registry/IECookieSettings.reg"});
    QVERIFY(QDir(m_scene->Temp).entryList(QDir::Files).isEmpty());

    // Deleted so that the value read at the end must come from the backup.
    QVERIFY(DeleteKey(RootKey::CurrentUser, kP3PKey));
    TOpenedBackup backup(m_scene->Archive);
    QVERIFY(!backup.Category(kSiteSettings)->HasData());
    backup.RestoreInto(*source, {kCookieSettings}, m_scene->Temp);
    QVERIFY(backup.AllFinished);
    QString level;
    ReadStringNoCreate(RootKey::CurrentUser, kP3PKey + "History", "Level", level);
    QCOMPARE(level, QString("3"));
    // The .reg file was extracted to the temporary folder for the import and must be gone again,
    // as after the backup.
    QVERIFY(QDir(m_scene->Temp).entryList(QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestBrowserAndWindowsCategories)
#include "TestBrowserAndWindowsCategories.moc"
