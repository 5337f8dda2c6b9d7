// The restore plan without the command line: a real backup of the fixture profile, opened by the
// restore job for a target profile that Thunderbird has started once (Local Folders only).

#include "categories/BackupCategory.h"
#include "common/Strings.h"
#include "engine/BackupFileCreator.h"
#include "engine/BackupFileLoader.h"
#include "engine/BackupJob.h"
#include "engine/JobReporter.h"
#include "engine/RestoreJob.h"
#include "engine/RestorePlan.h"
#include "util/CategoryRoundTrip.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

namespace {

const QString kFixtureHome = QStringLiteral("/tmp/kavoren-tb-fixture/home/");

// Firefox profiles of this user, each with a bookmark database holding its name and where it
// was written; replaces those there were.
void WriteFirefoxProfiles(const QString& home, const QStringList& names,
                          const QString& where = QStringLiteral("here"))
{
    const QString root = home + QStringLiteral(".mozilla/firefox/");
    QDir(root).removeRecursively();
    QString ini = QStringLiteral("[General]\nStartWithLastProfile=1\n\n");
    for (int i = 0; i < names.size(); ++i) {
        const QString folder = QStringLiteral("p%1.%2").arg(i).arg(names[i]);
        ini += QStringLiteral("[Profile%1]\nName=%2\nIsRelative=1\nPath=%3\n\n")
                   .arg(i)
                   .arg(names[i], folder);
        WriteTestFile(root + folder + QStringLiteral("/places.sqlite"),
                      (names[i] + QLatin1Char(' ') + where).toUtf8());
    }
    WriteTestFile(root + QStringLiteral("profiles.ini"), ini.toUtf8());
}

// The mail folder categories.
enum : int
{
    kLocal = 0,
    kPOP3 = 1,
    kIMAP = 2,
    kNews = 3,
    kRSS = 4,
};
// Those that hold a store in the fixture, one each; the news server's folder was never made,
// its account and subscription file make its store.
const QList<int> kStoreCategories{kLocal, kPOP3, kIMAP, kNews, kRSS};

using Types = QList<int>;

} // namespace

class TestRestorePlan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void planStartsWithNothingRestored();
    void presetPerMailMode_data();
    void presetPerMailMode();
    void presetSkipsCategoriesWithoutData();
    void newStoreFoldersDoNotCollide();
    void newStoresGoWhereThunderbirdKeepsThem();
    void validation_data();
    void validation();
    void signatureFolderThatCannotBeMade_data();
    void signatureFolderThatCannotBeMade();
    void presetRestoreRuns();
    void firefoxProfilesWithoutNamesake_data();
    void firefoxProfilesWithoutNamesake();

private:
    // Opens the backup for a new target profile; the plan is the job's.
    void OpenForNewTarget();
    TRestorePlan& Plan() { return m_job->Plan(); }
    TMailStoreChoice& Store(int category) { return Plan().MailGroups[category].Store(0); }

    std::unique_ptr<TCategoryScene> m_scene;
    TOptionsSnapshot m_options;
    QString m_archive;
    QString m_target;
    int m_targetCount = 0;
    std::unique_ptr<TThunderbirdProfile> m_targetProfile;
    std::unique_ptr<TJobReporter> m_reporter;
    std::unique_ptr<TRestoreJob> m_job;
};

void TestRestorePlan::initTestCase()
{
    m_scene = std::make_unique<TCategoryScene>();
    m_scene->App.AppID = m_scene->App.AppName = QStringLiteral("Thunderbird");
    const QString home = m_scene->Env.Home();
    m_options.Options.TempFolder = m_scene->Temp;
    m_options.ShowOverrideExistingMsg = false;

    // The fixture profile with its paths moved to this home, and two Firefox profiles.
    const QString source = home + QStringLiteral(".thunderbird/tb-real/");
    CopyTestFolder(QStringLiteral(KAVOREN_TEST_DATA "/profiles/tb-real/"), source);
    WriteTestFile(source + QStringLiteral("prefs.js"),
                  ReadTestFile(source + QStringLiteral("prefs.js"))
                      .replace(kFixtureHome.toUtf8(), home.toUtf8()));
    WriteFirefoxProfiles(home, {QStringLiteral("work"), QStringLiteral("home")},
                         QStringLiteral("backed up"));
    auto profile = OpenDiskProfile(m_scene->App, source);

    TJobReporter reporter;
    TBackupJob backup(m_options, reporter);
    backup.SetProfile(profile.get());
    backup.ChooseEverything();
    backup.Target.Folder = home + QStringLiteral("backups/");
    backup.Target.FileName = QStringLiteral("full");
    QVERIFY(QDir().mkpath(backup.Target.Folder));
    TBackupFileCreator creator;
    const TProcessStatus status = backup.Run(creator);
    QVERIFY2(status == psSucceeded || status == psSucceededWithWarnings,
             qPrintable(QString::number(status)));
    m_archive = backup.BackupPath();
    m_scene->Messages.clear();
}

void TestRestorePlan::init()
{
    // Firefox on the restoring computer: one profile of the same name, one other.
    WriteFirefoxProfiles(m_scene->Env.Home(), {QStringLiteral("home"), QStringLiteral("other")});
    OpenForNewTarget();
}

void TestRestorePlan::cleanup()
{
    m_job.reset();
    m_targetProfile.reset();
    m_scene->Messages.clear();
}

void TestRestorePlan::OpenForNewTarget()
{
    m_job.reset();
    m_targetProfile.reset();
    // A profile as Thunderbird leaves it after its first start: Local Folders only.
    m_target = m_scene->Env.Home() + QStringLiteral("target%1/").arg(++m_targetCount);
    const QString local = m_target + QStringLiteral("Mail/Local Folders/");
    WriteTestFile(local + QStringLiteral("Trash"), {});
    WriteProfileFolder(
        m_target, {UserPref(QStringLiteral("mail.accountmanager.accounts"), "account1"),
                   UserPref(QStringLiteral("mail.accountmanager.localfoldersserver"), "server1"),
                   UserPref(QStringLiteral("mail.account.account1.server"), "server1"),
                   UserPref(QStringLiteral("mail.server.server1.directory"), local),
                   UserPref(QStringLiteral("mail.server.server1.hostname"), "Local Folders"),
                   UserPref(QStringLiteral("mail.server.server1.name"), "Local Folders"),
                   UserPref(QStringLiteral("mail.server.server1.type"), "none")});
    m_targetProfile = OpenDiskProfile(m_scene->App, m_target);
    m_reporter = std::make_unique<TJobReporter>();
    m_job = std::make_unique<TRestoreJob>(m_options, *m_reporter);
    QVERIFY(m_job->SetTargetProfile(m_targetProfile.get()));
    QVERIFY(m_job->OpenBackup(m_archive, [] { return std::optional<QString>(); }));
    QVERIFY(m_job->HasPlan());
    for (int i = 0; i < kMailCategoryCount; ++i)
        QCOMPARE(Plan().MailGroups[i].Count(), kStoreCategories.contains(i) ? 1 : 0);
    QVERIFY(m_scene->Messages.shownIds().isEmpty());
}

void TestRestorePlan::planStartsWithNothingRestored()
{
    TRestorePlan& plan = Plan();
    QVERIFY(plan.HasMailData());
    QVERIFY(plan.HasOtherData());
    for (int i : kStoreCategories) {
        QCOMPARE(Store(i).RestoreType(), msrtNoRestore);
        QCOMPARE(Store(i).CheckCount(), 0);
    }
    for (int i = 0; i < plan.BackupProfile().CategoryCount; ++i)
        QVERIFY2(!plan.IsCategorySelected(i), qPrintable(QString::number(i)));
    QVERIFY(!plan.AnyCategorySelected());
    QVERIFY(plan.SignatureFolder.isEmpty());

    // Leaving it so: only the hint that nothing is chosen.
    QVERIFY(!plan.Validate());
    QCOMPARE(m_scene->Messages.shownIds(), QList<uint16_t>{10262});

    // Choosing a mode takes the store's accounts and folders, all remembered as checked.
    QVERIFY(Store(kPOP3).SetRestoreType(msrtOverrideExistingStore));
    QVERIFY(Store(kPOP3).CheckCount() > 0);
    QVERIFY(Store(kPOP3).OneAccountSelected());
    QVERIFY(plan.IsCategorySelected(kPOP3));
    QVERIFY(!plan.IsCategorySelected(kLocal));
}

void TestRestorePlan::presetPerMailMode_data()
{
    QTest::addColumn<int>("preset");
    // Per category of kStoreCategories: the mode its store gets, and the refusal (-1: none).
    QTest::addColumn<Types>("types");
    QTest::addColumn<QList<int>>("refusals");
    const int none = -1;
    const int noImport = int(TStoreModeRefusal::ImportNotOffered);
    const int noStore = int(TStoreModeRefusal::NoStoreToReplace);
    // Local Folders have no account: no new store, but the import folder.
    QTest::newRow("new stores") << int(TMailRestorePreset::NewStores)
                                << Types{msrtLoadToImportFolder, msrtCreateNewStoreFolder,
                                         msrtCreateNewStoreFolder, msrtCreateNewStoreFolder,
                                         msrtCreateNewStoreFolder}
                                << QList<int>{none, none, none, none, none};
    // The target has Local Folders only, which a POP3 store may replace as well.
    QTest::newRow("override") << int(TMailRestorePreset::Override)
                              << Types{msrtOverrideExistingStore, msrtOverrideExistingStore,
                                       msrtNoRestore, msrtNoRestore, msrtNoRestore}
                              << QList<int>{none, none, noStore, noStore, noStore};
    QTest::newRow("import folder")
        << int(TMailRestorePreset::ImportFolder)
        << Types{msrtLoadToImportFolder, msrtLoadToImportFolder, msrtNoRestore, msrtNoRestore,
                 msrtNoRestore}
        << QList<int>{none, none, noImport, noImport, noImport};
}

void TestRestorePlan::presetPerMailMode()
{
    QFETCH(int, preset);
    QFETCH(Types, types);
    QFETCH(QList<int>, refusals);
    TRestorePlan& plan = Plan();
    const TRestorePresetResult result = plan.ApplyPreset(TMailRestorePreset(preset));
    QVERIFY(result.WithoutData.isEmpty());

    QList<int> refused(kStoreCategories.size(), -1);
    for (const TStoreModeProblem& problem : result.Problems) {
        const int j = int(kStoreCategories.indexOf(problem.Category));
        QVERIFY(j >= 0);
        QCOMPARE(refused[j], -1); // one store, one problem
        refused[j] = int(problem.Refusal);
        QCOMPARE(problem.StoreName, Store(problem.Category).Store()->StoreName);
    }
    QCOMPARE(refused, refusals);
    for (int j = 0; j < kStoreCategories.size(); ++j) {
        const int i = kStoreCategories[j];
        QCOMPARE(int(Store(i).RestoreType()), types[j]);
        // A store that is restored takes everything it holds; a refused one stays unrestored.
        QCOMPARE(Store(i).CheckCount() > 0, types[j] != msrtNoRestore);
        QCOMPARE(plan.IsCategorySelected(i), types[j] != msrtNoRestore);
    }
    // Every other category with data is chosen, the signatures go into the profile.
    for (int i = kMailCategoryCount; i < plan.BackupProfile().CategoryCount; ++i)
        QCOMPARE(plan.IsCategorySelected(i), plan.CategoryHasData(i));
    QVERIFY(plan.IsCategorySelected(kSignatureCategory));
    QCOMPARE(plan.SignatureFolder, m_target + QStringLiteral("signatures/"));

    // A replaced or imported-into store is the target's Local Folders; a new store lies where
    // Thunderbird keeps a store of its kind, a local one named after the store.
    const QMap<int, QString> newStoreFolders{
        {kIMAP, QStringLiteral("ImapMail/imap.example.invalid/")},
        {kNews, QStringLiteral("News/news.example.invalid/")},
        {kRSS, QStringLiteral("Mail/Feeds/")}};
    for (int i : kStoreCategories) {
        const TMailStoreChoice& store = Store(i);
        if (store.RestoreType() == msrtCreateNewStoreFolder) {
            QCOMPARE(store.RestoreRoot(),
                     m_target + newStoreFolders.value(i, QStringLiteral("Mail/") +
                                                             store.Store()->StoreName + '/'));
        } else if (store.RestoreType() != msrtNoRestore) {
            QCOMPARE(store.RestoreRoot(), m_target + QStringLiteral("Mail/Local Folders/"));
        }
    }
    // The preset starts afresh: applied again it comes to the same.
    const TRestorePresetResult again = plan.ApplyPreset(TMailRestorePreset(preset));
    QCOMPARE(again.Problems.size(), result.Problems.size());
    for (int j = 0; j < kStoreCategories.size(); ++j)
        QCOMPARE(int(Store(kStoreCategories[j]).RestoreType()), types[j]);
}

void TestRestorePlan::presetSkipsCategoriesWithoutData()
{
    TRestorePlan& plan = Plan();
    int empty = -1;
    for (int i = kMailCategoryCount; i < plan.BackupProfile().CategoryCount && empty < 0; ++i)
        if (!plan.CategoryHasData(i))
            empty = i;
    QVERIFY2(empty > 0, "the backup lacks some category");

    const TRestorePresetResult result = plan.ApplyPreset(
        TMailRestorePreset::NewStores, QList<int>{kIMAP, empty, kSignatureCategory});
    QCOMPARE(result.WithoutData, QList<int>{empty});
    QVERIFY(result.Problems.isEmpty());
    for (int i = 0; i < plan.BackupProfile().CategoryCount; ++i)
        QCOMPARE(plan.IsCategorySelected(i), i == kIMAP || i == kSignatureCategory);

    // Nothing asked for is nothing chosen, not everything.
    QVERIFY(plan.ApplyPreset(TMailRestorePreset::NewStores, QList<int>{}).WithoutData.isEmpty());
    QVERIFY(!plan.AnyCategorySelected());
}

void TestRestorePlan::newStoreFoldersDoNotCollide()
{
    TRestorePlan& plan = Plan();
    const QString folder = m_target + QStringLiteral("Mail/") + Store(kPOP3).Store()->StoreName;
    QCOMPARE(plan.ProposedNewStoreFolder(Store(kPOP3)), folder + '/');

    // Taken by another store of the plan.
    Store(kIMAP).SetNewStoreFolder(folder + '/');
    QVERIFY(Store(kIMAP).SetRestoreType(msrtCreateNewStoreFolder));
    const QString other = plan.ProposedNewStoreFolder(Store(kPOP3));
    QVERIFY2(other != folder + '/' && other.startsWith(m_target + QStringLiteral("Mail/")),
             qPrintable(other));
    QVERIFY(other.endsWith('/'));
    QVERIFY(!QFileInfo::exists(other));

    // Taken on disk: the same way out.
    QVERIFY(Store(kIMAP).SetRestoreType(msrtNoRestore));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(plan.ProposedNewStoreFolder(Store(kPOP3)), other);
    QVERIFY(plan.ApplyPreset(TMailRestorePreset::NewStores).Problems.isEmpty());
    QCOMPARE(Store(kPOP3).RestoreRoot(), other);
    QVERIFY(!plan.ValidateRestoreSettings());
}

void TestRestorePlan::newStoresGoWhereThunderbirdKeepsThem()
{
    TRestorePlan& plan = Plan();
    QCOMPARE(plan.ProposedNewStoreFolder(Store(kIMAP)),
             m_target + QStringLiteral("ImapMail/imap.example.invalid/"));
    QCOMPARE(plan.ProposedNewStoreFolder(Store(kRSS)), m_target + QStringLiteral("Mail/Feeds/"));
    // A taken name is numbered before its last dot, as Thunderbird numbers it.
    QVERIFY(QDir().mkpath(m_target + QStringLiteral("ImapMail/imap.example.invalid")));
    QVERIFY(QDir().mkpath(m_target + QStringLiteral("Mail/Feeds")));
    QCOMPARE(plan.ProposedNewStoreFolder(Store(kIMAP)),
             m_target + QStringLiteral("ImapMail/imap.example-1.invalid/"));
    QCOMPARE(plan.ProposedNewStoreFolder(Store(kRSS)), m_target + QStringLiteral("Mail/Feeds-1/"));
}

void TestRestorePlan::validation_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QList<int>>("shown");
    // The texts that 24472 lists.
    QTest::addColumn<QList<int>>("parts");
    QTest::newRow("the preset") << "preset" << QList<int>{} << QList<int>{};
    QTest::newRow("nothing chosen") << "nothing" << QList<int>{10262} << QList<int>{};
    QTest::newRow("two stores replace one")
        << "two overrides" << QList<int>{24472} << QList<int>{24471};
    QTest::newRow("a new store in a folder with a file")
        << "full folder" << QList<int>{24472} << QList<int>{24470};
    QTest::newRow("nothing to replace") << "no target" << QList<int>{24472} << QList<int>{24473};
    QTest::newRow("two mistakes") << "full folder and no target" << QList<int>{24472}
                                  << QList<int>{24470, 24473};
}

void TestRestorePlan::validation()
{
    QFETCH(QString, setup);
    QFETCH(QList<int>, shown);
    QFETCH(QList<int>, parts);
    TRestorePlan& plan = Plan();
    if (setup == QLatin1String("preset")) {
        QVERIFY(plan.ApplyPreset(TMailRestorePreset::NewStores).Problems.isEmpty());
    } else if (setup == QLatin1String("two overrides")) {
        QVERIFY(Store(kLocal).SetRestoreType(msrtOverrideExistingStore));
        QVERIFY(Store(kPOP3).SetRestoreType(msrtOverrideExistingStore));
    }
    if (setup.startsWith(QLatin1String("full folder"))) {
        const QString folder = m_target + QStringLiteral("Mail/full/");
        WriteTestFile(folder + QStringLiteral("x"), "x");
        Store(kPOP3).SetNewStoreFolder(folder);
        QVERIFY(Store(kPOP3).SetRestoreType(msrtCreateNewStoreFolder));
    }
    if (setup.endsWith(QLatin1String("no target")))
        QVERIFY(Store(kIMAP).SetRestoreType(msrtOverrideExistingStore));

    QCOMPARE(plan.Validate(), shown.isEmpty());
    QList<int> ids;
    for (uint16_t id : m_scene->Messages.shownIds())
        ids.append(id);
    QCOMPARE(ids, shown);
    if (parts.isEmpty())
        return;
    const QString text = m_scene->Messages.lastRequest().Text;
    for (int id : {24470, 24471, 24473})
        QCOMPARE(text.contains(GetString(uint16_t(id)).left(40)), parts.contains(id));
}

void TestRestorePlan::signatureFolderThatCannotBeMade_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("a file in its place") << "blocked";
    QTest::newRow("below a file") << "blocked/signatures";
}

void TestRestorePlan::signatureFolderThatCannotBeMade()
{
    QFETCH(QString, folder);
    TRestorePlan& plan = Plan();
    QVERIFY(plan.ApplyPreset(TMailRestorePreset::NewStores).Problems.isEmpty());
    WriteTestFile(m_target + QStringLiteral("blocked"), "a file");
    plan.SignatureFolder = m_target + folder + '/';
    QVERIFY(m_job->Validate());
    QVERIFY(m_job->ConfirmStart());
    const QByteArray prefsBefore = ReadTestFile(m_target + QStringLiteral("prefs.js"));

    TKavorenFileLoader loader;
    QCOMPARE(m_job->Run(loader), psPreparationFailed);
    QCOMPARE(m_scene->Messages.shownIds(), QList<uint16_t>{2006});
    QVERIFY(m_scene->Messages.lastRequest().Text.contains(plan.SignatureFolder));
    // Nothing was restored.
    QCOMPARE(loader.GetStatus(), psIdle);
    QVERIFY(!QFileInfo::exists(m_target + QStringLiteral("abook.sqlite")));
    QCOMPARE(ReadTestFile(m_target + QStringLiteral("prefs.js")), prefsBefore);
    QCOMPARE(ReadTestFile(m_target + QStringLiteral("blocked")), QByteArray("a file"));
}

void TestRestorePlan::presetRestoreRuns()
{
    TRestorePlan& plan = Plan();
    QVERIFY(plan.ApplyPreset(TMailRestorePreset::NewStores).Problems.isEmpty());
    QVERIFY(!QFileInfo::exists(plan.SignatureFolder));
    QVERIFY(m_job->Validate());
    TKavorenFileLoader loader;
    const TProcessStatus status = m_job->Run(loader);
    QVERIFY2(status == psSucceeded || status == psSucceededWithWarnings,
             qPrintable(QString::number(status)));

    const QString source = m_scene->Env.Home() + QStringLiteral(".thunderbird/tb-real/");
    QCOMPARE(ReadTestFile(m_target + QStringLiteral("signatures/signature-alice.txt")),
             ReadTestFile(source + QStringLiteral("signature-alice.txt")));
    const QString pop3 = Store(kPOP3).RestoreRoot();
    for (const char* file : {"Inbox", "Sent", "Trash"})
        QCOMPARE(ReadTestFile(pop3 + QLatin1String(file)),
                 ReadTestFile(source + QStringLiteral("Mail/pop.example.invalid/") +
                              QLatin1String(file)));
    // The backed-up "home" went into the profile of that name, "work" nowhere.
    QCOMPARE(ReadTestFile(m_scene->Env.Home() +
                          QStringLiteral(".mozilla/firefox/p0.home/places.sqlite")),
             QByteArray("home backed up"));
    QCOMPARE(ReadTestFile(m_scene->Env.Home() +
                          QStringLiteral(".mozilla/firefox/p1.other/places.sqlite")),
             QByteArray("other here"));
}

void TestRestorePlan::firefoxProfilesWithoutNamesake_data()
{
    // The backup holds the profiles "work" and "home", in this order.
    QTest::addColumn<QStringList>("here");
    QTest::addColumn<QList<qint16>>("map");
    QTest::addColumn<QStringList>("unmatched");
    QTest::newRow("one namesake") << QStringList{"home", "other"} << QList<qint16>{-1, 0}
                                  << QStringList{"work"};
    QTest::newRow("both, in another order")
        << QStringList{"home", "work"} << QList<qint16>{1, 0} << QStringList{};
    QTest::newRow("no Firefox here")
        << QStringList{} << QList<qint16>{-1, -1} << QStringList{"work", "home"};
    QTest::newRow("one other profile")
        << QStringList{"x"} << QList<qint16>{-1, -1} << QStringList{"work", "home"};
}

void TestRestorePlan::firefoxProfilesWithoutNamesake()
{
    QFETCH(QStringList, here);
    QFETCH(QList<qint16>, map);
    QFETCH(QStringList, unmatched);
    WriteFirefoxProfiles(m_scene->Env.Home(), here);
    OpenForNewTarget();
    TRestorePlan& plan = Plan();
    QCOMPARE(plan.FirefoxBackupProfiles(), (QStringList{"work", "home"}));
    QCOMPARE(plan.FirefoxTargetProfiles(), here);
    // The new plan and the preset map alike.
    QCOMPARE(plan.FirefoxMap, map);
    QCOMPARE(plan.UnmatchedFirefoxProfiles(), unmatched);
    plan.FirefoxMap.fill(0);
    plan.ApplyPreset(TMailRestorePreset::NewStores);
    QCOMPARE(plan.FirefoxMap, map);
    QCOMPARE(plan.UnmatchedFirefoxProfiles(), unmatched);
}

QTEST_GUILESS_MAIN(TestRestorePlan)
#include "TestRestorePlan.moc"
