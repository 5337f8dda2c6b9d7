/*
 * Drives the category base classes through small categories whose file lists come from globals
 * instead of a search on disk. MakeCategory builds one without a profile for the backup side, or
 * with a backup profile for the restore side, and the tests compare the archive names and restore
 * paths it gives. The tree and registry tests also write an archive and open it again through
 * BackupProfile. Since the globals are read while a category is being made, they must be set
 * before MakeCategory.
 */
#include "categories/BackupCategory.h"
#include "common/RegistryFunctions.h"
#include "target/ThunderbirdApplication.h"
#include "util/ScratchEnvironment.h"

#include "../mailstore/MailTestHelpers.h"

#include <QtTest>

using namespace mailtest;

// The generic categories that the concrete ones are built on: how they name files in the
// archive, where they restore them, and that no entry name leads a restore out of its folder.

namespace {

// Input of the test categories. Both keep their values from one test to the next, so a test that
// uses them has to set them itself.
QStringList g_files;
QString g_directory;

// Scattered files, stored flat.
class TTestScattered : public TMSSFFilesCategory
{
public:
    void InitCategory() override
    {
        CategoryID = QStringLiteral("Test_Scattered");
        CategoryName = QStringLiteral("Scattered");
        ArchiveFolder = QStringLiteral("Notes/");
    }
    void CollectProfileFiles() override { Files = g_files; }
};

// A folder tree below Directory.
class TTestTree : public TCSMFFileCategory
{
public:
    void InitCategory() override
    {
        CategoryID = QStringLiteral("Test_Tree");
        CategoryName = QStringLiteral("Tree");
        ArchiveFolder = QStringLiteral("Calendar/");
        // Taken over while the category is made, so two categories of this class can stand for
        // different folders: treeKeepsSubPaths builds one for P/cal/ and later one for Q/cal/.
        Directory = g_directory;
    }
    void CollectProfileFiles() override { Files = g_files; }
};

// Whatever entry names it is given, restored below RestorePath as they are named.
class TTestEntries : public TBackupCategory
{
public:
    void InitCategory() override
    {
        CategoryID = QStringLiteral("Test_Entries");
        CategoryName = QStringLiteral("Entries");
        ArchiveFolder = QStringLiteral("Lists/");
    }
    // Hands over the names untouched, so an unsafe one reaches GetRestoreFileName without an
    // archive that contains it.
    void CollectBackupFiles() override { Files = g_files; }
    void CollectProfileFiles() override {}
};

const QString kColours = QStringLiteral("\\Software\\Kavoren Test\\Colours");
const QString kMissing = QStringLiteral("\\Software\\Kavoren Test\\Missing");

// Two registry keys, of which only those that exist are taken.
class TTestRegistry : public TBasicRegistryCategory
{
public:
    void InitCategory() override
    {
        // The base class goes first, so that the values set below are the ones that remain.
        TBasicRegistryCategory::InitCategory();
        CategoryID = QStringLiteral("Test_Registry");
        CategoryName = QStringLiteral("Registry");
        ArchiveFolder = QStringLiteral("Settings/");
        RegFileName = QStringLiteral("Colours.reg");
    }
    void CollectProfileFiles() override
    {
        for (const QString& key : {kColours, kMissing})
            if (KeyExists(RootKey::CurrentUser, key))
                RegistryKeys.AddKey(RootKey::CurrentUser, key);
    }
};

// The profile recorded in the backup at path.
struct BackupProfile
{
    // Declared before Profile and therefore destroyed after it: Profile holds a plain pointer to
    // the structure that Archive owns.
    OpenArchive Archive;
    TThunderbirdProfile Profile;

    explicit BackupProfile(const QString& path) : Archive(path)
    {
        Profile.CreateFromBackup(nullptr, {});
        Profile.BackupStructure = Archive.Structure.get();
    }
};

} // namespace

class TestBackupCategories : public QObject
{
    Q_OBJECT

private slots:
    void scatteredFilesGetUniqueNames_data();
    void scatteredFilesGetUniqueNames();
    void treeKeepsSubPaths();
    void registryThroughExportAndImport();
    void unsafeEntryNames_data();
    void unsafeEntryNames();
};

void TestBackupCategories::scatteredFilesGetUniqueNames_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("names");
    // The first file keeps its name and counting starts at 2, with the number placed before the
    // extension.
    QTest::newRow("same name thrice")
        << QStringList{"/a/x.txt", "/b/x.txt", "/c/x.txt"}
        << QStringList{"Notes/x.txt", "Notes/x (2).txt", "Notes/x (3).txt"};
    // Names that differ only in case are two names here.
    QTest::newRow("case twins") << QStringList{"/a/x.txt", "/b/X.TXT", "/c/x.txt"}
                                << QStringList{"Notes/x.txt", "Notes/X.TXT", "Notes/x (2).txt"};
    // A number already in the name counts on instead of getting a second one.
    QTest::newRow("numbered name") << QStringList{"/a/notes (7).txt", "/b/notes (7).txt"}
                                   << QStringList{"Notes/notes (7).txt", "Notes/notes (8).txt"};
}

void TestBackupCategories::scatteredFilesGetUniqueNames()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, names);
    g_files = files;
    auto category = MakeCategory<TTestScattered>(nullptr);
    // Asked in reverse order, each file keeps the name its place in the list gives it.
    for (int i = files.size() - 1; i >= 0; --i)
        QCOMPARE(category->GetArchiveFileName(files[i]), names[i]);
    // A path that is not in Files has no place in the list, so it gets an error instead of a next
    // free name such as "x (4).txt".
    QVERIFY_THROWS_EXCEPTION(EBackupCategoryError, category->GetArchiveFileName("/d/x.txt"));
}

void TestBackupCategories::treeKeepsSubPaths()
{
    ScratchEnvironment env;
    const QString home = env.Home();
    g_directory = home + "P/cal/";
    MakeTree(g_directory, {"top.ics", "sub/a.ics", "sub/deeper/b.ics"});
    g_files = {g_directory + "top.ics", g_directory + "sub/a.ics",
               g_directory + "sub/deeper/b.ics"};
    auto source = MakeCategory<TTestTree>(nullptr);
    QList<Entry> entries;
    for (const QString& file : std::as_const(source->Files))
        entries.append({source->GetArchiveFileName(file), ReadAll(file), {}});
    // The part below Directory is kept behind ArchiveFolder: P/cal/sub/a.ics becomes
    // Calendar/sub/a.ics.
    QCOMPARE(entries[1].Name, QString("Calendar/sub/a.ics"));
    WriteArchive(home + "b.kvb", entries);

    // Restored into the folder of the target profile's category, sub-folders and all.
    BackupProfile backup(home + "b.kvb");
    auto restored = MakeCategory<TTestTree>(&backup.Profile);
    QCOMPARE(restored->Files,
             (QStringList{"Calendar/top.ics", "Calendar/sub/a.ics", "Calendar/sub/deeper/b.ics"}));
    // restored has been built already, so the change reaches just the target category made below.
    // That one needs no files, as its Directory is all the restore asks of it.
    g_directory = home + "Q/cal/";
    g_files.clear();
    auto target = MakeCategory<TTestTree>(nullptr);
    restored->SetTargetCategory(target.get());
    QCOMPARE(restored->RestorePath, g_directory);
    // "Calendar/" is cut off and the rest, sub/deeper/b.ics, is put behind Q/cal/.
    QCOMPARE(restored->GetRestoreFileName("Calendar/sub/deeper/b.ics", {}),
             g_directory + "sub/deeper/b.ics");
}

void TestBackupCategories::registryThroughExportAndImport()
{
    ScratchEnvironment env;
    const QString home = env.Home();
    QVERIFY(QDir().mkpath(home + "tmp"));
    // The registry category exports its keys to a file in this folder, so the folder must exist
    // and be set before the file list is asked for.
    SetProgramTempFolder(home + "tmp");
    QVERIFY(WriteString(RootKey::CurrentUser, kColours, "Background", "dark blue"));
    // A number in a sub-key, to show that the export goes below the named key and keeps more than
    // texts.
    QVERIFY(WriteInteger(RootKey::CurrentUser, kColours + "\\Sizes", "Font", 12));

    auto source = MakeCategory<TTestRegistry>(nullptr);
    QVERIFY(source->HasData());
    // Asking for the list yields the exported file. It has to be read into the archive before
    // FinishBackup, which deletes it.
    const QStringList files = source->GetFileList();
    QCOMPARE(files, QStringList{home + "tmp/Colours.reg"});
    WriteArchive(home + "b.kvb", {{source->GetArchiveFileName(files[0]), ReadAll(files[0]), {}}});
    source->FinishBackup();
    QVERIFY(!QFileInfo::exists(files[0]));

    // With the keys gone, the values read at the end can come from nowhere but the import.
    QVERIFY(DeleteKey(RootKey::CurrentUser, "\\Software\\Kavoren Test"));
    BackupProfile backup(home + "b.kvb");
    auto restored = MakeCategory<TTestRegistry>(&backup.Profile);
    QCOMPARE(restored->Files, QStringList{"Settings/Colours.reg"});
    QVERIFY(QDir().mkpath(home + "restore-tmp"));
    // The .reg file is not restored to a place of its own: it is extracted here, imported by
    // FinishRestore and then deleted.
    restored->SetRestoreTempPath(home + "restore-tmp");
    const QString target = restored->GetRestoreFileName("Settings/Colours.reg", {});
    QCOMPARE(target, home + "restore-tmp/Colours.reg");
    qint64 index = -1;
    QVERIFY(backup.Archive.Structure->FindEntryIndex("Settings/Colours.reg", index));
    backup.Archive.Reader.ExtractToFile(index, target);
    // FinishRestore works through the files announced here, so the file must be extracted by then.
    restored->AddRestoredFile(target);

    QVERIFY(restored->FinishRestore());
    QString background;
    ReadStringNoCreate(RootKey::CurrentUser, kColours, "Background", background);
    QCOMPARE(background, QString("dark blue"));
    // The default 0 differs from the stored 12, so a missing value cannot pass.
    QCOMPARE(ReadInteger(RootKey::CurrentUser, kColours + "\\Sizes", "Font", false, 0), 12);
    QVERIFY(!QFileInfo::exists(target)); // imported, then removed

    // A file the import cannot read is reported, and kept for the report.
    restored->AddRestoredFile(home + "restore-tmp/broken.reg");
    // The file was announced before it exists; it has to be there when FinishRestore opens it.
    MakeTree(home + "restore-tmp/", {"broken.reg"});
    QVERIFY(!restored->FinishRestore());
    QCOMPARE(restored->FailedFiles, QStringList{home + "restore-tmp/broken.reg"});
    // The setting outlives this test, whereas env and the folder it points into do not.
    SetProgramTempFolder(QString());
}

void TestBackupCategories::unsafeEntryNames_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "Lists/sub/a.txt" << true;
    QTest::newRow("climbs out") << "Lists/../../evil" << false;
    QTest::newRow("starts above") << "../evil" << false;
    QTest::newRow("absolute") << "/etc/cron.d/evil" << false;
    QTest::newRow("drive letter") << "C:/evil" << false;
    // Backslashes count as separators on Linux too, where they could be part of a plain file name.
    QTest::newRow("backslash parts") << "Lists\\..\\..\\evil" << false;
    // This name and the next would stay inside the folder, yet parts that are "." or empty are
    // refused as well.
    QTest::newRow("dot part") << "Lists/./a.txt" << false;
    QTest::newRow("empty part") << "Lists//a.txt" << false;
}

void TestBackupCategories::unsafeEntryNames()
{
    QFETCH(QString, entry);
    QFETCH(bool, safe);
    ScratchEnvironment env;
    QVERIFY(QDir().mkpath(env.Home() + "restore"));
    // The entry is listed as one of the category's files, so a refusal comes from the form of its
    // name and not from its being unknown.
    g_files = {entry};
    TThunderbirdProfile backupProfile;
    backupProfile.CreateFromBackup(nullptr, {});
    auto category = MakeCategory<TTestEntries>(&backupProfile);
    category->SetRestorePath(env.Home() + "restore");
    if (safe) {
        // The whole entry name, "Lists/" included, goes below the restore path, and the missing
        // slash after "restore" is supplied.
        QCOMPARE(category->GetRestoreFileName(entry, {}), env.Home() + "restore/" + entry);
        return;
    }
    // Caught by hand because the name carried by the exception is checked too, which
    // QVERIFY_THROWS_EXCEPTION gives no access to.
    try {
        category->GetRestoreFileName(entry, {});
        QFAIL("an unsafe name was given a restore path");
    } catch (const EUnsafeEntryName& e) {
        QCOMPARE(e.EntryName(), entry);
    }
}

QTEST_GUILESS_MAIN(TestBackupCategories)
#include "TestBackupCategories.moc"
