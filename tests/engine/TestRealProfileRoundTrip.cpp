/*
 * Backs up a copied profile once into an encrypted archive, then restores from that archive into a
 * new profile folder for each test. The setup records which source file each archive entry came
 * from and which category indexes were stored; the tests use the first to compare bytes and the
 * second to find the same categories again. The source profile, the profile inside the archive and
 * the target profile each have their own category objects, and the index is what links them. All
 * tests share the scene and the archive, so the setup has to succeed before any of them can run.
 */
#include "categories/BackupCategory.h"
#include "engine/BackupFileCreator.h"
#include "engine/BackupFileLoader.h"
#include "target/KavorenFileReader.h"
#include "util/CategoryRoundTrip.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

// A real Thunderbird profile backed up by the creator, opened by the reader and restored by
// the loader into other profile folders, through the categories of the factory.
class TestRealProfileRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    // Called once by Qt Test before the test functions; if a check in it fails, they are not run.
    void initTestCase();
    void restoredFilesEqualTheBackedUpOnes();
    void prefsUntouchedIsNotRewritten();

private:
    struct Restored
    {
        // Stays -1 when the archive yields no structure or profile and the loader is not started.
        int Status = -1;
        // A copy of the loader's list, since the loader is gone when the caller looks at it.
        TZipInfos Files;
        QString Folder;
    };
    // Restores the categories with these ids (all with data when empty) into a new profile.
    Restored RestoreInto(const QString& folderName, const QStringList& ids);

    // Declared before the profile that is opened with its application object: members are
    // destroyed in reverse order, so the profile goes first.
    std::unique_ptr<TCategoryScene> m_scene;
    std::unique_ptr<TThunderbirdProfile> m_source;
    // From the name in the archive to the path of the file that was stored under it.
    QMap<QString, QString> m_sourceOfEntry;
    QList<int> m_indexes;
    const QString m_password = QStringLiteral("round trip");
};

void TestRealProfileRoundTrip::initTestCase()
{
    m_scene = std::make_unique<TCategoryScene>();
    // The copy comes before the profile is opened, and the backup works on it, so the test data
    // stays as it is.
    CopyTestFolder(QStringLiteral(KAVOREN_TEST_DATA "/profiles/tb-real/"), m_scene->Source);
    m_source = OpenDiskProfile(m_scene->App, m_scene->Source);
    // Categories 5 and up hold no mail stores: their restore needs no choices of the user.
    TBackupCategoryArray chosen;
    for (int i = 5; i < m_source->CategoryCount; ++i) {
        TBackupCategory* category = m_source->GetCategory(i);
        // A profile may have no category at an index, so the pointer is tested before it is used.
        if (category && category->HasData()) {
            chosen << category;
            // The index is kept and not the pointer, because a restore needs the matching objects
            // of two other profiles.
            m_indexes << i;
        }
    }
    // Keeps the comparison from passing on a backup with next to nothing in it.
    QVERIFY2(chosen.size() > 3, "the fixture has data beyond the mail stores");

    auto info = std::make_unique<TBackupCreationInfo>();
    info->Folder = QFileInfo(m_scene->Archive).absolutePath() + QLatin1Char('/');
    info->FileName = QFileInfo(m_scene->Archive).fileName();
    info->TempFolder = m_scene->Temp;
    info->Categories = chosen;
    info->Password = m_password;
    info->BasicInfo.SourceAppName = QStringLiteral("Thunderbird");
    info->BasicInfo.BackupAppVersion = TVersion(2, 0, 0, 0);
    TBackupFileCreator creator(std::move(info));
    creator.Execute();
    QCOMPARE(creator.GetStatus(), psSucceeded);
    // The creator ends with this function, so its list is copied into the map after a successful
    // run.
    for (const TZipInfo& zipInfo : std::as_const(creator.ZipInfos))
        m_sourceOfEntry.insert(zipInfo.ArchiveName, zipInfo.SourceFile);
}

TestRealProfileRoundTrip::Restored TestRealProfileRoundTrip::RestoreInto(const QString& folderName,
                                                                         const QStringList& ids)
{
    Restored result;
    result.Folder = m_scene->Env.Home() + folderName + QLatin1Char('/');
    // One known line gives the target a prefs.js whose later state can be compared exactly.
    WriteProfileFolder(result.Folder, {QStringLiteral("user_pref(\"mail.root.none\", \"x\");")});
    auto target = OpenDiskProfile(m_scene->App, result.Folder);

    // The restore info holds plain pointers to the reader, its categories and the target. All are
    // declared before the loader and so outlive it.
    TKavorenFileReader reader;
    reader.Open(m_scene->Archive);
    if (!reader.Structure || !reader.Profile)
        return result;
    // Set before the loader runs, since the entries were encrypted with it.
    reader.SetPassword(m_password);
    auto info = std::make_unique<TBackupRestoreInfo>();
    info->Folder = QFileInfo(m_scene->Archive).absolutePath() + QLatin1Char('/');
    info->FileName = QFileInfo(m_scene->Archive).fileName();
    info->TempFolder = m_scene->Temp;
    info->TargetProfile = target.get();
    info->Reader = &reader;
    for (int index : std::as_const(m_indexes)) {
        // The category comes from the profile in the archive; its counterpart in the target has
        // the same index.
        TBackupCategory* category = reader.Profile->GetCategory(index);
        if (!ids.isEmpty() && !ids.contains(category->CategoryID))
            continue;
        category->SetRestoreTempPath(m_scene->Temp);
        category->SetTargetCategory(target->GetCategory(index));
        // A path the category already has is left alone; the others go to the new profile folder.
        if (category->RestorePath.isEmpty())
            category->SetRestorePath(result.Folder);
        info->Categories << category;
    }
    TKavorenFileLoader loader(std::move(info));
    loader.Execute();
    result.Status = loader.GetStatus();
    result.Files = loader.ZipInfos;
    return result;
}

void TestRealProfileRoundTrip::restoredFilesEqualTheBackedUpOnes()
{
    const Restored restored = RestoreInto(QStringLiteral("all"), {});
    QCOMPARE(restored.Status, int(psSucceeded));
    QVERIFY(m_scene->Messages.shownIds().isEmpty());
    int compared = 0;
    for (const TZipInfo& zipInfo : restored.Files) {
        // A path back into the source profile would compare a file with itself, so the target is
        // checked first.
        QVERIFY2(zipInfo.SourceFile.startsWith(restored.Folder) ||
                     zipInfo.SourceFile.startsWith(m_scene->Temp),
                 qPrintable(zipInfo.SourceFile));
        const QString from = m_sourceOfEntry.value(zipInfo.ArchiveName);
        // An unknown archive name gives an empty path: the restore would then have produced an
        // entry the backup did not store.
        QVERIFY2(!from.isEmpty(), qPrintable(zipInfo.ArchiveName));
        if (!QFileInfo::exists(zipInfo.SourceFile))
            continue; // consumed by its category's post-processing (preference keys)
        QCOMPARE(ReadTestFile(zipInfo.SourceFile), ReadTestFile(from));
        ++compared;
    }
    // Files that are gone are skipped above, so without this the loop could pass with nothing
    // compared.
    QVERIFY(compared > 5);
    // The categories registered what they restored (calendars, address books): prefs.js was
    // written once at the end, its previous text kept as a dated copy.
    QVERIFY(ReadTestFile(restored.Folder + QStringLiteral("prefs.js")).contains("calendar."));
    QCOMPARE(QDir(restored.Folder).entryList({QStringLiteral("prefs*.bak")}, QDir::Files).size(),
             1);
}

// Restores a single category that consists of one file and registers nothing, so prefs.js has to
// keep its exact bytes.
void TestRealProfileRoundTrip::prefsUntouchedIsNotRewritten()
{
    const Restored restored =
        RestoreInto(QStringLiteral("files-only"), {QStringLiteral("TB_MailViews")});
    QCOMPARE(restored.Status, int(psSucceeded));
    QCOMPARE(restored.Files.size(), 1);
    QCOMPARE(ReadTestFile(restored.Folder + QStringLiteral("prefs.js")),
             QByteArray("user_pref(\"mail.root.none\", \"x\");\n"));
    // No dated copy either, since one is made when prefs.js is rewritten.
    QVERIFY(QDir(restored.Folder).entryList({QStringLiteral("prefs*.bak")}, QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestRealProfileRoundTrip)
#include "TestRealProfileRoundTrip.moc"
