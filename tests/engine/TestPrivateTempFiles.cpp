// The files a backup or a restore makes on the way (preference exports, account settings) live
// in a folder of the run's own: two runs at once never see each other's files, nothing planted
// in the shared temporary folder is followed, and what a killed run left goes with the next.

#include "categories/BackupCategory.h"
#include "common/PrivateTempFolder.h"
#include "common/TextFunctions.h"
#include "engine/BackupFileCreator.h"
#include "format/ZipArchive.h"
#include "util/CategoryRoundTrip.h"
#include "util/EngineFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TBackupCategory* CategoryById(TAppProfile& profile, const QString& id)
{
    for (int i = 0; i < profile.CategoryCount; ++i)
        if (TBackupCategory* category = profile.GetCategory(i); category && category->CategoryID == id)
            return category;
    return nullptr;
}

QByteArray EntryData(const QString& archive, const QString& name)
{
    TZipReader reader;
    reader.Open(archive);
    for (const TZipEntry& entry : reader.Entries())
        if (entry.Name == name)
            return reader.ExtractToMemory(entry.Index);
    return "<no entry>";
}

} // namespace

class TestPrivateTempFiles : public QObject
{
    Q_OBJECT

private slots:
    void twoBackupsAtOnceKeepTheirOwnSettings();
    void leftoversOfEndedRunsAreRemoved();
};

void TestPrivateTempFiles::twoBackupsAtOnceKeepTheirOwnSettings()
{
    TCategoryScene scene;
    TThunderbirdApplication app;
    const QString first = scene.Env.Home() + QStringLiteral("first/");
    const QString second = scene.Env.Home() + QStringLiteral("second/");
    WriteProfileFolder(first, {UserPref(QStringLiteral("mail.compose.default_to"), QStringLiteral("alice")),
                               UserPref(QStringLiteral("mailnews.tags.a.tag"), QStringLiteral("Alpha"))});
    WriteProfileFolder(second, {UserPref(QStringLiteral("mail.compose.default_to"), QStringLiteral("bob")),
                                UserPref(QStringLiteral("mailnews.tags.b.tag"), QStringLiteral("Beta"))});
    auto firstProfile = OpenDiskProfile(app, first);
    auto secondProfile = OpenDiskProfile(app, second);
    const QStringList ids = {QStringLiteral("TB_Settings"), QStringLiteral("TB_MailTags")};
    TBackupCategoryArray firstCategories;
    TBackupCategoryArray secondCategories;
    for (const QString& id : ids) {
        firstCategories << CategoryById(*firstProfile, id);
        secondCategories << CategoryById(*secondProfile, id);
        QVERIFY(firstCategories.last() && firstCategories.last()->HasData());
        QVERIFY(secondCategories.last() && secondCategories.last()->HasData());
    }

    // Another user's links under the names the exports have, pointing at a file of theirs.
    const QString victim = scene.Env.Home() + QStringLiteral("victim");
    WriteTestFile(victim, "not yours");
    for (const char* name : {"Settings.prefs", "MailTags.prefs"})
        QVERIFY(QFile::link(victim, scene.Temp + QLatin1String(name)));

    const QString backups = scene.Env.Home() + QStringLiteral("backups/");
    QDir().mkpath(backups);
    auto firstInfo = MakeCreationInfo(backups, QStringLiteral("first.kvb"), firstCategories);
    firstInfo->TempFolder = scene.Temp;
    auto secondInfo = MakeCreationInfo(backups, QStringLiteral("second.kvb"), secondCategories);
    secondInfo->TempFolder = scene.Temp;
    TBackupFileCreator firstCreator(std::move(firstInfo));
    TBackupFileCreator secondCreator(std::move(secondInfo));
    // The second backup runs whole while the first has written its exports and not yet
    // stored them.
    bool ranBetween = false;
    firstCreator.OnStatusChange = [&](TBackupFileProcessor*, TProcessStatus, TProcessStatus next) {
        if (next != psCompressing || ranBetween)
            return;
        ranBetween = true;
        secondCreator.Execute();
    };
    firstCreator.Execute();
    QVERIFY(ranBetween);
    QCOMPARE(firstCreator.GetStatus(), psSucceeded);
    QCOMPARE(secondCreator.GetStatus(), psSucceeded);

    const QByteArray firstSettings = EntryData(backups + QStringLiteral("first.kvb"),
                                               QStringLiteral("PrefsData/Settings.prefs"));
    const QByteArray secondSettings = EntryData(backups + QStringLiteral("second.kvb"),
                                                QStringLiteral("PrefsData/Settings.prefs"));
    QVERIFY2(firstSettings.contains("alice") && !firstSettings.contains("bob"), firstSettings);
    QVERIFY2(secondSettings.contains("bob") && !secondSettings.contains("alice"), secondSettings);
    const QByteArray firstTags = EntryData(backups + QStringLiteral("first.kvb"),
                                           QStringLiteral("PrefsData/MailTags.prefs"));
    QVERIFY2(firstTags.contains("Alpha") && !firstTags.contains("Beta"), firstTags);

    // The links were not followed, and the runs' own folders are gone.
    QCOMPARE(ReadTestFile(victim), QByteArray("not yours"));
    QCOMPARE(FolderEntries(scene.Temp),
             (QStringList{QStringLiteral("MailTags.prefs"), QStringLiteral("Settings.prefs")}));
}

void TestPrivateTempFiles::leftoversOfEndedRunsAreRemoved()
{
    TCategoryScene scene;
    const QString mine = QStringLiteral("kavoren-%1-").arg(::getuid());
    // A run killed long enough ago to hold no lock any more, with what it left.
    const QString killed = scene.Temp + mine + QStringLiteral("Killed01");
    WriteTestFile(killed + QStringLiteral("/Settings.prefs"), "left behind");
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(killed).constData(), anHourAgo, 0), 0);
    // A run that is still going on, and another program's folder.
    TPrivateTempFolder running(scene.Temp);
    QVERIFY(running.IsValid());
    QCOMPARE(QFileInfo(running.Path()).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                  QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    QVERIFY(QDir().mkpath(scene.Temp + QStringLiteral("other-program")));

    {
        TPrivateTempFolder next(scene.Temp);
        QVERIFY(next.IsValid());
        QVERIFY(QDir(next.Path()).exists());
        QVERIFY(!QFileInfo::exists(killed));
        QVERIFY(QDir(running.Path()).exists());
    }
    QStringList left = FolderEntries(scene.Temp);
    left.sort();
    QCOMPARE(left, (QStringList{QFileInfo(ExcludeTrailingBackslash(running.Path())).fileName(),
                                QStringLiteral("other-program")}));
}

QTEST_GUILESS_MAIN(TestPrivateTempFiles)
#include "TestPrivateTempFiles.moc"
