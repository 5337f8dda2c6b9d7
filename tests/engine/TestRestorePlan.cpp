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
#include "prefs/PrefsFile.h"
#include "util/CategoryRoundTrip.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

namespace {

// The prefix of the absolute paths in the fixture's prefs.js. CopyFixture() puts the home of the
// test scene in its place, so a copy refers to its own folders.
const QString kFixtureHome = QStringLiteral("/tmp/kavoren-tb-fixture/home/");

// Firefox profiles of this user, each with a bookmark database holding its name and where it
// was written; replaces those there were.
void WriteFirefoxProfiles(const QString& home, const QStringList& names,
                          const QString& where = QStringLiteral("here"))
{
    const QString root = home + QStringLiteral(".mozilla/firefox/");
    // Profiles of an earlier test must go, or their folders would lie beside the new ones. With an
    // empty names list this leaves a profiles.ini that has its General section and no profile.
    QDir(root).removeRecursively();
    QString ini = QStringLiteral("[General]\nStartWithLastProfile=1\n\n");
    for (int i = 0; i < names.size(); ++i) {
        // The index is part of the folder name: {"home", "other"} gives p0.home and p1.other.
        // presetRestoreRuns() reads the databases under these names.
        const QString folder = QStringLiteral("p%1.%2").arg(i).arg(names[i]);
        // The arg() with two strings fills %2 and %3 in one pass, so a percent sign in a profile
        // name is not taken for a place marker.
        ini += QStringLiteral("[Profile%1]\nName=%2\nIsRelative=1\nPath=%3\n\n")
                   .arg(i)
                   .arg(names[i], folder);
        // The content tells whose database it is and which side wrote it: "home backed up" comes
        // from the backup, "home here" was there before the restore.
        WriteTestFile(root + folder + QStringLiteral("/places.sqlite"),
                      (names[i] + QLatin1Char(' ') + where).toUtf8());
    }
    WriteTestFile(root + QStringLiteral("profiles.ini"), ini.toUtf8());
}

// The mail folder categories.
enum : int
{
    // The numbers are used as indexes into MailGroups and as category numbers of the plan, so they
    // have to agree with the order there. Categories from kMailCategoryCount on are not mail.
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

// What Thunderbird shows of a profile's accounts, without the keys it gives them: per listed
// account its server, where its mail lies, its identities with their outgoing servers; which
// one holds Local Folders and which one stands last.
QStringList AccountTree(const QString& profile)
{
    const TTBPrefsFile prefs(profile + QStringLiteral("prefs.js"));
    // Joins a branch such as mail.server.server1 with the name of a value below it. Accounts,
    // servers, identities and outgoing servers refer to each other by key, so the code below
    // follows those keys and puts values, not keys, into the tree.
    auto value = [&](const QString& key, const char* name) {
        return prefs.GetValue(key, QLatin1String(name));
    };
    auto serverOf = [&](const QString& account) {
        return QStringLiteral("mail.server.") + value(QStringLiteral("mail.account.") + account, "server");
    };
    const QString localServer =
        QStringLiteral("mail.server.") + value(QStringLiteral("mail.accountmanager"), "localfoldersserver");
    const QStringList accounts =
        prefs.GetValueList(QStringLiteral("mail.accountmanager"), QStringLiteral("accounts"));
    QStringList tree;
    for (const QString& account : accounts) {
        const QString server = serverOf(account);
        QString line = value(server, "type") + ' ' + value(server, "hostname") + ' ' +
                       value(server, "userName");
        // Local Folders are recognised by the server key that the account manager names, not by
        // type or host name. A profile that has such a server but does not name it there gives a
        // different tree.
        if (server == localServer)
            line += QStringLiteral(" (Local Folders)");
        // The value names an account, not a server, hence the detour through serverOf(). A
        // deferred server shows the host of the account that takes its mail instead of a directory
        // of its own.
        const QString deferred = value(server, "deferred_to_account");
        if (deferred.isEmpty())
            line += QStringLiteral(" in ") + value(server, "directory-rel");
        else
            line += QStringLiteral(" deferred to ") + value(serverOf(deferred), "hostname");
        // Identities stay in the order in which the account lists them, so a changed order makes a
        // different line. An identity that points to another outgoing server shows up as well,
        // through the host name after "via".
        for (const QString& id : prefs.GetValueList(QStringLiteral("mail.account.") + account,
                                                     QStringLiteral("identities"))) {
            const QString identity = QStringLiteral("mail.identity.") + id;
            line += ' ' + value(identity, "useremail") + QStringLiteral(" via ") +
                    value(QStringLiteral("mail.smtpserver.") + value(identity, "smtpServer"),
                          "hostname");
        }
        tree.append(line);
    }
    // Two profiles may list the same accounts in a different order and still compare equal.
    // Sorting comes before the summary lines are added, so these keep their place at the end.
    tree.sort();
    // Taken from the unsorted list, because the sorted tree no longer tells which account stood
    // last. The check is needed since last() must not be called on an empty list.
    if (!accounts.isEmpty())
        tree.append(QStringLiteral("last: ") + value(serverOf(accounts.last()), "hostname"));
    tree.append(QStringLiteral("default: ") +
                value(serverOf(value(QStringLiteral("mail.accountmanager"), "defaultaccount")),
                      "hostname"));
    // The count reveals an outgoing server that was added twice: the identity lines would look the
    // same, as they show just the server they use.
    tree.append(QStringLiteral("outgoing servers: ") +
                QString::number(prefs.GetValueList(QStringLiteral("mail"),
                                                   QStringLiteral("smtpservers")).size()));
    return tree;
}

} // namespace

// One backup of the fixture is made in initTestCase() and shared by the tests. Before every test
// function and data row, init() writes the Firefox profiles, makes a new target profile and opens
// that backup for it, so a test finds a plan with nothing chosen yet. Tests change the plan
// through Plan() and Store(), then look at its answers, at the messages caught by the scene or,
// after Run(), at the files in the target. Tests that need another source or target make their own
// archive and go through RestoreWithDefaults().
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
    void freshProfileGetsTheSourceAccountTree_data();
    void freshProfileGetsTheSourceAccountTree();
    void localFoldersBesideTheProfileRestoreIntoItself();

private:
    // Restores the whole backup with the default modes into the profile in folder.
    void RestoreWithDefaults(const QString& archive, const QString& folder);
    // A backup of everything in a copy of the fixture profile, with extraPrefs added to its
    // prefs.js; empty when it failed.
    QString BackUpFixture(const QString& name, const QByteArray& extraPrefs = {});
    // The copy alone; its folder.
    QString CopyFixture(const QString& name, const QByteArray& extraPrefs = {});
    // A backup of everything in the profile in source, named name.
    QString BackUp(const QString& source, const QString& name);
    // Opens the backup for a new target profile; the plan is the job's.
    void OpenForNewTarget();
    // Opens archive for the profile in folder, as it is now.
    void OpenFor(const QString& archive, const QString& folder);
    // The reference belongs to the current job. OpenFor() and OpenForNewTarget() replace the job,
    // so a plan fetched before such a call must be fetched again after it.
    TRestorePlan& Plan() { return m_job->Plan(); }
    // Store 0 is the one store of a category in kStoreCategories; OpenForNewTarget() checks that
    // it exists. The mail categories outside that list have no store to ask for.
    TMailStoreChoice& Store(int category) { return Plan().MailGroups[category].Store(0); }

    std::unique_ptr<TCategoryScene> m_scene;
    TOptionsSnapshot m_options;
    QString m_archive;
    QString m_target;
    // Counts up over the whole run and is not reset, so what one test restored does not lie in the
    // target of the next.
    int m_targetCount = 0;
    std::unique_ptr<TThunderbirdProfile> m_targetProfile;
    std::unique_ptr<TJobReporter> m_reporter;
    // Declared after the profile and the reporter it is given, so it is destroyed before them.
    // Keep that order when adding members.
    std::unique_ptr<TRestoreJob> m_job;
};

void TestRestorePlan::initTestCase()
{
    m_scene = std::make_unique<TCategoryScene>();
    m_scene->App.AppID = m_scene->App.AppName = QStringLiteral("Thunderbird");
    const QString home = m_scene->Env.Home();
    m_options.Options.TempFolder = m_scene->Temp;
    m_options.ShowOverrideExistingMsg = false;

    // The order matters: work is backup profile 0 and home is 1, and the maps expected in
    // firefoxProfilesWithoutNamesake_data() follow it. The text "backed up" sets these databases
    // apart from those init() writes later.
    WriteFirefoxProfiles(home, {QStringLiteral("work"), QStringLiteral("home")},
                         QStringLiteral("backed up"));
    m_archive = BackUpFixture(QStringLiteral("tb-real"));
    // When this fails, QtTest runs none of the test functions, which would have no archive to
    // open.
    QVERIFY(!m_archive.isEmpty());
}

QString TestRestorePlan::CopyFixture(const QString& name, const QByteArray& extraPrefs)
{
    // The fixture profile with its paths moved to this home.
    const QString home = m_scene->Env.Home();
    const QString source = home + QStringLiteral(".thunderbird/") + name + QLatin1Char('/');
    CopyTestFolder(QStringLiteral(KAVOREN_TEST_DATA "/profiles/tb-real/"), source);
    // The home prefix is replaced first, then the folder name, so a path below
    // .../.thunderbird/tb-real/ ends up below this copy. For the name tb-real the second step
    // changes nothing. The extra lines go to the end, behind the fixture's own line for the same
    // preference, which they are meant to override.
    WriteTestFile(source + QStringLiteral("prefs.js"),
                  ReadTestFile(source + QStringLiteral("prefs.js"))
                          .replace(kFixtureHome.toUtf8(), home.toUtf8())
                          .replace("/tb-real/", ('/' + name + '/').toUtf8()) +
                      extraPrefs);
    return source;
}

QString TestRestorePlan::BackUpFixture(const QString& name, const QByteArray& extraPrefs)
{
    return BackUp(CopyFixture(name, extraPrefs), name);
}

QString TestRestorePlan::BackUp(const QString& source, const QString& name)
{
    const QString home = m_scene->Env.Home();
    // Declared before the backup job, which gets a bare pointer to it, and so destroyed after the
    // job.
    auto profile = OpenDiskProfile(m_scene->App, source);

    TJobReporter reporter;
    TBackupJob backup(m_options, reporter);
    backup.SetProfile(profile.get());
    backup.ChooseEverything();
    backup.Target.Folder = home + QStringLiteral("backups/");
    backup.Target.FileName = name;
    if (!QDir().mkpath(backup.Target.Folder))
        return QString();
    TBackupFileCreator creator;
    const TProcessStatus status = backup.Run(creator);
    // What the backup reported must not be counted by tests that compare the complete list of
    // shown messages, such as the check at the end of OpenForNewTarget().
    m_scene->Messages.clear();
    // Warnings still leave a usable archive. Any other status gives an empty path, which the
    // callers test with isEmpty().
    return status == psSucceeded || status == psSucceededWithWarnings ? backup.BackupPath()
                                                                      : QString();
}

void TestRestorePlan::init()
{
    // Firefox on the restoring computer: one profile of the same name, one other.
    WriteFirefoxProfiles(m_scene->Env.Home(), {QStringLiteral("home"), QStringLiteral("other")});
    // Comes after the Firefox profiles are written, because the plan already has its Firefox map
    // when the backup has been opened. If a check in here fails, QtTest does not run the test
    // function itself.
    OpenForNewTarget();
}

void TestRestorePlan::cleanup()
{
    // The job goes first: it was given a plain pointer to the target profile, which is freed in
    // the next step.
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
    // The smallest set of accounts for the tests: one account whose server is named as the Local
    // Folders server. There is thus a store for Local Folders or POP3 to replace, but none for
    // IMAP, news or RSS, and the refusals expected in presetPerMailMode_data() depend on that.
    WriteProfileFolder(
        m_target, {UserPref(QStringLiteral("mail.accountmanager.accounts"), "account1"),
                   UserPref(QStringLiteral("mail.accountmanager.localfoldersserver"), "server1"),
                   UserPref(QStringLiteral("mail.account.account1.server"), "server1"),
                   UserPref(QStringLiteral("mail.server.server1.directory"), local),
                   UserPref(QStringLiteral("mail.server.server1.hostname"), "Local Folders"),
                   UserPref(QStringLiteral("mail.server.server1.name"), "Local Folders"),
                   UserPref(QStringLiteral("mail.server.server1.type"), "none")});
    OpenFor(m_archive, m_target);
    // Makes sure that the archive holds what the tests assume, one store in each category of
    // kStoreCategories and none in the other mail categories, before Store() asks for store 0.
    for (int i = 0; i < kMailCategoryCount; ++i)
        QCOMPARE(Plan().MailGroups[i].Count(), kStoreCategories.contains(i) ? 1 : 0);
    QVERIFY(m_scene->Messages.shownIds().isEmpty());
}

void TestRestorePlan::OpenFor(const QString& archive, const QString& folder)
{
    // The old job must be gone before the next lines replace the profile and the reporter it was
    // given.
    m_job.reset();
    m_targetProfile = OpenDiskProfile(m_scene->App, folder);
    m_reporter = std::make_unique<TJobReporter>();
    m_job = std::make_unique<TRestoreJob>(m_options, *m_reporter);
    QVERIFY(m_job->SetTargetProfile(m_targetProfile.get()));
    // The callback returns no string. The archive has to open without one, as the backup was made
    // with no further settings.
    QVERIFY(m_job->OpenBackup(archive, [] { return std::optional<QString>(); }));
    QVERIFY(m_job->HasPlan());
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
    // Empty until a preset sets it; presetPerMailMode() finds the signatures folder of the target
    // here after ApplyPreset().
    QVERIFY(plan.SignatureFolder.isEmpty());

    // Leaving it so: only the hint that nothing is chosen.
    QVERIFY(!plan.Validate());
    // Compares the whole list, so a second message would fail the test as much as a missing one.
    QCOMPARE(m_scene->Messages.shownIds(), QList<uint16_t>{10262});

    // Choosing a mode takes the store's accounts and folders, all remembered as checked.
    QVERIFY(Store(kPOP3).SetRestoreType(msrtOverrideExistingStore));
    QVERIFY(Store(kPOP3).CheckCount() > 0);
    QVERIFY(Store(kPOP3).OneAccountSelected());
    QVERIFY(plan.IsCategorySelected(kPOP3));
    // The choice belongs to one store: setting the POP3 store leaves Local Folders unselected.
    QVERIFY(!plan.IsCategorySelected(kLocal));
}

void TestRestorePlan::presetPerMailMode_data()
{
    QTest::addColumn<int>("preset");
    // Per category of kStoreCategories: the mode its store gets, and the refusal (-1: none).
    QTest::addColumn<Types>("types");
    QTest::addColumn<QList<int>>("refusals");
    const int none = -1;
    // The refusals are stored as int so that they fit into one column with -1, which stands for no
    // refusal.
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
    // Here the last three are refused because their kind has no import folder mode, whatever the
    // target holds. In the row before they are refused because the target has no store of their
    // kind.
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

    // Turns the list of problems into one entry per category of kStoreCategories, to be compared
    // as a whole. In the override row, for example, the problem for kIMAP lands at index 2, and
    // the two entries before it stay -1.
    QList<int> refused(kStoreCategories.size(), -1);
    for (const TStoreModeProblem& problem : result.Problems) {
        const int j = int(kStoreCategories.indexOf(problem.Category));
        // indexOf() gives -1 for a category without a store in the fixture; a problem reported for
        // such a category fails here instead of being used as an index.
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
    // Thunderbird keeps a store of its kind, named as in the source profile.
    const QMap<int, QString> newStoreFolders{
        {kPOP3, QStringLiteral("Mail/pop.example.invalid/")},
        {kIMAP, QStringLiteral("ImapMail/imap.example.invalid/")},
        {kNews, QStringLiteral("News/news.example.invalid/")},
        {kRSS, QStringLiteral("Mail/Feeds/")}};
    for (int i : kStoreCategories) {
        const TMailStoreChoice& store = Store(i);
        // The folder map has no entry for Local Folders, and needs none: in no row do they get a
        // new store. Stores that are not restored have no folder to compare.
        if (store.RestoreType() == msrtCreateNewStoreFolder) {
            QCOMPARE(store.RestoreRoot(), m_target + newStoreFolders.value(i));
        } else if (store.RestoreType() != msrtNoRestore) {
            QCOMPARE(store.RestoreRoot(), m_target + QStringLiteral("Mail/Local Folders/"));
        }
    }
    // The preset starts afresh: applied again it comes to the same.
    const TRestorePresetResult again = plan.ApplyPreset(TMailRestorePreset(preset));
    // Also guards against the folders of the first run being counted as problems in the second.
    QCOMPARE(again.Problems.size(), result.Problems.size());
    for (int j = 0; j < kStoreCategories.size(); ++j)
        QCOMPARE(int(Store(kStoreCategories[j]).RestoreType()), types[j]);
}

void TestRestorePlan::presetSkipsCategoriesWithoutData()
{
    TRestorePlan& plan = Plan();
    int empty = -1;
    // Stops at the first category beyond mail that the backup has no data for. The check below
    // makes sure there is one, as the test would prove nothing about missing data otherwise.
    for (int i = kMailCategoryCount; i < plan.BackupProfile().CategoryCount && empty < 0; ++i)
        if (!plan.CategoryHasData(i))
            empty = i;
    QVERIFY2(empty > 0, "the backup lacks some category");

    const TRestorePresetResult result = plan.ApplyPreset(
        TMailRestorePreset::NewStores, QList<int>{kIMAP, empty, kSignatureCategory});
    // A category that was asked for by number and has no data is reported. With no list given, as
    // in presetPerMailMode(), WithoutData stays empty, since nobody asked for the missing ones.
    QCOMPARE(result.WithoutData, QList<int>{empty});
    QVERIFY(result.Problems.isEmpty());
    // Exactly the two that were asked for and have data: the other mail stores stay out although
    // the preset has a mode for them.
    for (int i = 0; i < plan.BackupProfile().CategoryCount; ++i)
        QCOMPARE(plan.IsCategorySelected(i), i == kIMAP || i == kSignatureCategory);

    // Nothing asked for is nothing chosen, not everything.
    QVERIFY(plan.ApplyPreset(TMailRestorePreset::NewStores, QList<int>{}).WithoutData.isEmpty());
    QVERIFY(!plan.AnyCategorySelected());
}

void TestRestorePlan::newStoreFoldersDoNotCollide()
{
    TRestorePlan& plan = Plan();
    const QString folder = m_target + QStringLiteral("Mail/pop.example.invalid");
    QCOMPARE(plan.ProposedNewStoreFolder(Store(kPOP3)), folder + '/');

    // Taken by another store of the plan.
    Store(kIMAP).SetNewStoreFolder(folder + '/');
    // The folder counts as taken because the IMAP store now goes there as a new store. It does not
    // exist on disk, so the plan has to look at its own stores too.
    QVERIFY(Store(kIMAP).SetRestoreType(msrtCreateNewStoreFolder));
    const QString other = plan.ProposedNewStoreFolder(Store(kPOP3));
    QVERIFY2(other != folder + '/' && other.startsWith(m_target + QStringLiteral("Mail/")),
             qPrintable(other));
    QVERIFY(other.endsWith('/'));
    // The proposal must be free on disk, and asking for it does not make the folder.
    QVERIFY(!QFileInfo::exists(other));

    // Taken on disk: the same way out.
    QVERIFY(Store(kIMAP).SetRestoreType(msrtNoRestore));
    QVERIFY(QDir().mkpath(folder));
    // The IMAP store was set back to no restore first, so the folder on disk is now the sole
    // obstacle. The result has to be the same name as before.
    QCOMPARE(plan.ProposedNewStoreFolder(Store(kPOP3)), other);
    QVERIFY(plan.ApplyPreset(TMailRestorePreset::NewStores).Problems.isEmpty());
    QCOMPARE(Store(kPOP3).RestoreRoot(), other);
    // Reads the other way round from Validate(): this one gives something that counts as false
    // when there is nothing to object to.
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
    // The last dot stands before "invalid", so the number goes in front of it:
    // imap.example.invalid becomes imap.example-1.invalid. Feeds has no dot and gets the number at
    // its end, Feeds-1.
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
    // This setup matches none of the branches in validation(), so the plan stays as it was opened.
    QTest::newRow("nothing chosen") << "nothing" << QList<int>{10262} << QList<int>{};
    QTest::newRow("two stores replace one")
        << "two overrides" << QList<int>{24472} << QList<int>{24471};
    QTest::newRow("a new store in a folder with a file")
        << "full folder" << QList<int>{24472} << QList<int>{24470};
    QTest::newRow("nothing to replace") << "no target" << QList<int>{24472} << QList<int>{24473};
    // The words are chosen for the tests in validation(): the text starts with "full folder" and
    // ends with "no target", so both mistakes are set up and one message has to list both.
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
        // The target has a single store that either may replace, its Local Folders. Each mode is
        // accepted when set; the conflict comes up when the plan is validated as a whole.
        QVERIFY(Store(kLocal).SetRestoreType(msrtOverrideExistingStore));
        QVERIFY(Store(kPOP3).SetRestoreType(msrtOverrideExistingStore));
    }
    if (setup.startsWith(QLatin1String("full folder"))) {
        const QString folder = m_target + QStringLiteral("Mail/full/");
        WriteTestFile(folder + QStringLiteral("x"), "x");
        // Set by hand, since ProposedNewStoreFolder() avoids a folder that exists. The file x
        // makes it a folder with content.
        Store(kPOP3).SetNewStoreFolder(folder);
        QVERIFY(Store(kPOP3).SetRestoreType(msrtCreateNewStoreFolder));
    }
    // The mode can be set although the target has no IMAP store; validation is what objects.
    if (setup.endsWith(QLatin1String("no target")))
        QVERIFY(Store(kIMAP).SetRestoreType(msrtOverrideExistingStore));

    QCOMPARE(plan.Validate(), shown.isEmpty());
    QList<int> ids;
    for (uint16_t id : m_scene->Messages.shownIds())
        ids.append(id);
    QCOMPARE(ids, shown);
    // The rows without parts show either no message or the hint that nothing is chosen, which
    // lists no texts.
    if (parts.isEmpty())
        return;
    const QString text = m_scene->Messages.lastRequest().Text;
    // Checks all three texts both ways, those expected must be there and the others must not. The
    // first 40 characters of a text are enough to tell, so whatever follows them may differ in the
    // message.
    for (int id : {24470, 24471, 24473})
        QCOMPARE(text.contains(GetString(uint16_t(id)).left(40)), parts.contains(id));
}

void TestRestorePlan::signatureFolderThatCannotBeMade_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("a file in its place") << "blocked";
    // Here the folder itself is not taken, but the one above it is a file, so the path cannot be
    // made either.
    QTest::newRow("below a file") << "blocked/signatures";
}

void TestRestorePlan::signatureFolderThatCannotBeMade()
{
    QFETCH(QString, folder);
    TRestorePlan& plan = Plan();
    QVERIFY(plan.ApplyPreset(TMailRestorePreset::NewStores).Problems.isEmpty());
    WriteTestFile(m_target + QStringLiteral("blocked"), "a file");
    // Has to follow ApplyPreset(), which sets the signature folder itself and would replace this
    // one.
    plan.SignatureFolder = m_target + folder + '/';
    // Validation and confirmation still pass: a folder that cannot be made shows when Run()
    // prepares the restore.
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
    // Compared with the copy read just before Run(), so a change to the accounts would show even
    // though the job reports failure.
    QCOMPARE(ReadTestFile(m_target + QStringLiteral("prefs.js")), prefsBefore);
    QCOMPARE(ReadTestFile(m_target + QStringLiteral("blocked")), QByteArray("a file"));
}

void TestRestorePlan::presetRestoreRuns()
{
    TRestorePlan& plan = Plan();
    QVERIFY(plan.ApplyPreset(TMailRestorePreset::NewStores).Problems.isEmpty());
    // The folder is missing after the preset and the validation, so the signature found below
    // shows that Run() made it.
    QVERIFY(!QFileInfo::exists(plan.SignatureFolder));
    QVERIFY(m_job->Validate());
    TKavorenFileLoader loader;
    const TProcessStatus status = m_job->Run(loader);
    QVERIFY2(status == psSucceeded || status == psSucceededWithWarnings,
             qPrintable(QString::number(status)));

    const QString source = m_scene->Env.Home() + QStringLiteral(".thunderbird/tb-real/");
    QCOMPARE(ReadTestFile(m_target + QStringLiteral("signatures/signature-alice.txt")),
             ReadTestFile(source + QStringLiteral("signature-alice.txt")));
    // Asked from the plan rather than spelled out, as the preset chose this folder.
    const QString pop3 = Store(kPOP3).RestoreRoot();
    for (const char* file : {"Inbox", "Sent", "Trash"})
        QCOMPARE(ReadTestFile(pop3 + QLatin1String(file)),
                 ReadTestFile(source + QStringLiteral("Mail/pop.example.invalid/") +
                              QLatin1String(file)));
    // The backed-up "home" went into the profile of that name, "work" nowhere.
    QCOMPARE(ReadTestFile(m_scene->Env.Home() +
                          QStringLiteral(".mozilla/firefox/p0.home/places.sqlite")),
             QByteArray("home backed up"));
    // init() wrote this profile; the backup has none of that name, so its database must keep the
    // text "here".
    QCOMPARE(ReadTestFile(m_scene->Env.Home() +
                          QStringLiteral(".mozilla/firefox/p1.other/places.sqlite")),
             QByteArray("other here"));
}

void TestRestorePlan::firefoxProfilesWithoutNamesake_data()
{
    // The backup holds the profiles "work" and "home", in this order.
    QTest::addColumn<QStringList>("here");
    // One entry per backup profile, work first. With home and other on this computer, work has no
    // namesake and home is at index 0: {-1, 0}. The unmatched column names the backup profiles
    // whose entry is -1.
    QTest::addColumn<QList<qint16>>("map");
    QTest::addColumn<QStringList>("unmatched");
    QTest::newRow("one namesake") << QStringList{"home", "other"} << QList<qint16>{-1, 0}
                                  << QStringList{"work"};
    QTest::newRow("both, in another order")
        << QStringList{"home", "work"} << QList<qint16>{1, 0} << QStringList{};
    QTest::newRow("no Firefox here")
        << QStringList{} << QList<qint16>{-1, -1} << QStringList{"work", "home"};
    // A single profile here does not take in a stranger when the backup holds two, unlike the one
    // to one row of TestRestoreJob.
    QTest::newRow("one other profile")
        << QStringList{"x"} << QList<qint16>{-1, -1} << QStringList{"work", "home"};
}

void TestRestorePlan::firefoxProfilesWithoutNamesake()
{
    QFETCH(QStringList, here);
    QFETCH(QList<qint16>, map);
    QFETCH(QStringList, unmatched);
    WriteFirefoxProfiles(m_scene->Env.Home(), here);
    // The plan from init() was made for other Firefox profiles, so the backup is opened again for
    // the ones just written.
    OpenForNewTarget();
    TRestorePlan& plan = Plan();
    QCOMPARE(plan.FirefoxBackupProfiles(), (QStringList{"work", "home"}));
    QCOMPARE(plan.FirefoxTargetProfiles(), here);
    // The new plan and the preset map alike.
    QCOMPARE(plan.FirefoxMap, map);
    QCOMPARE(plan.UnmatchedFirefoxProfiles(), unmatched);
    // Puts in a map that is wrong for every row, so the comparison after the preset passes only if
    // the preset works the map out anew.
    plan.FirefoxMap.fill(0);
    plan.ApplyPreset(TMailRestorePreset::NewStores);
    QCOMPARE(plan.FirefoxMap, map);
    QCOMPARE(plan.UnmatchedFirefoxProfiles(), unmatched);
}

// Gives a main() with a QCoreApplication, without a display. The moc file is included because the
// class with Q_OBJECT stands in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRestorePlan)
#include "TestRestorePlan.moc"

void TestRestorePlan::RestoreWithDefaults(const QString& archive, const QString& folder)
{
    // Opens the folder as it is at this moment, so a second call for the same folder sees what the
    // first one restored.
    OpenFor(archive, folder);
    QVERIFY(Plan().ApplyPreset(TMailRestorePreset::NewStores).Problems.isEmpty());
    QVERIFY(m_job->Validate());
    TKavorenFileLoader loader;
    const TProcessStatus status = m_job->Run(loader);
    QVERIFY2(status == psSucceeded || status == psSucceededWithWarnings,
             qPrintable(QString::number(status)));
    // Lets go of the job and then of the profile, so that callers read the files on disk after
    // both have finished with them.
    m_job.reset();
    m_targetProfile.reset();
}

void TestRestorePlan::freshProfileGetsTheSourceAccountTree_data()
{
    QTest::addColumn<QByteArray>("extraPrefs");
    QTest::newRow("accounts with stores of their own") << QByteArray();
    // The usual POP3 account: its mail in Local Folders, which have no account of their own.
    QTest::newRow("POP3 deferred to Local Folders")
        << QByteArray("user_pref(\"mail.server.server2.deferred_to_account\", \"account1\");\n"
                      "user_pref(\"mail.server.server2.defer_get_new_mail\", true);\n");
}

void TestRestorePlan::freshProfileGetsTheSourceAccountTree()
{
    QFETCH(QByteArray, extraPrefs);
    // The comparison gives 1 for the tag that begins with P and 0 for the other, so the rows use
    // source1 and source0 and share neither profile, archive nor target.
    const QString name = QStringLiteral("source%1").arg(QTest::currentDataTag()[0] == 'P');
    const QString archive = BackUpFixture(name, extraPrefs);
    QVERIFY(!archive.isEmpty());
    const QString source = m_scene->Env.Home() + QStringLiteral(".thunderbird/") + name + '/';

    // As Thunderbird 153 leaves a profile that it started once without setting up an account:
    // no Local Folders yet.
    const QString target = m_scene->Env.Home() + QStringLiteral("fresh-") + name + '/';
    // One preference that has nothing to do with accounts: the restore has to bring the account
    // list, Local Folders and outgoing servers itself, unlike with the targets of
    // OpenForNewTarget().
    WriteProfileFolder(target, {UserPref(QStringLiteral("mail.ui.folderpane.version"), "7")});
    RestoreWithDefaults(archive, target);
    const QStringList tree = AccountTree(target);
    QCOMPARE(tree, AccountTree(source));
    // Equal trees could both lack Local Folders. This line pins down that they are named as such
    // and lie inside the target, at a path relative to the profile.
    QVERIFY2(tree.join('\n').contains(QStringLiteral("(Local Folders) in [ProfD]Mail/Local Folders")),
             qPrintable(tree.join('\n')));
    // The second file is a subfolder: Thunderbird keeps the children of Inbox in Inbox.sbd, so
    // this covers the nested level too.
    for (const char* file : {"Inbox", "Inbox.sbd/Projects"})
        QCOMPARE(ReadTestFile(target + QStringLiteral("Mail/Local Folders/") + QLatin1String(file)),
                 ReadTestFile(source + QStringLiteral("Mail/Local Folders/") + QLatin1String(file)));

    // The same backup again: every account, identity and outgoing server is there once.
    RestoreWithDefaults(archive, target);
    QCOMPARE(AccountTree(target), tree);
}

void TestRestorePlan::localFoldersBesideTheProfileRestoreIntoItself()
{
    // Local Folders that Thunderbird finds through "[ProfD]../..": outside the profile folder.
    const QString home = m_scene->Env.Home();
    const QString elsewhere = home + QStringLiteral("elsewhere/Local Folders");
    // The profile lies in .thunderbird/beside/ below home, so two steps up lead to home and the
    // relative path means the same folder as the absolute one. Both are given so that they agree.
    const QString source = CopyFixture(
        QStringLiteral("beside"),
        "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]../../elsewhere/Local Folders\");\n"
        "user_pref(\"mail.server.server1.directory\", \"" + elsewhere.toUtf8() + "\");\n");
    QVERIFY(QDir().mkpath(home + QStringLiteral("elsewhere")));
    // Moves the folder to where the preferences now point. The parent is made first, as rename()
    // does not make it.
    QVERIFY(QDir().rename(source + QStringLiteral("Mail/Local Folders"), elsewhere));
    // BackUp() and not BackUpFixture(), which would start from a new copy with the mail folders
    // still inside the profile.
    const QString archive = BackUp(source, QStringLiteral("beside"));
    QVERIFY(!archive.isEmpty());
    const QStringList tree = AccountTree(source);

    RestoreWithDefaults(archive, source);
    // The accounts are already there, so restoring the profile into itself must neither double
    // them nor move Local Folders back inside.
    QCOMPARE(AccountTree(source), tree);
    // Local Folders were there: the restored ones came into their import folder.
    const QStringList imported =
        QDir(elsewhere + QStringLiteral("/Kavoren Storage.sbd")).entryList(QDir::Files);
    // One restore makes one entry in the import folder. Its name is not fixed here, so it is taken
    // from the listing, and the restored Inbox is then looked up in the .sbd folder that goes with
    // it.
    QCOMPARE(imported.size(), 1);
    QCOMPARE(ReadTestFile(elsewhere + QStringLiteral("/Kavoren Storage.sbd/") + imported[0] +
                          QStringLiteral(".sbd/Inbox")),
             ReadTestFile(elsewhere + QStringLiteral("/Inbox")));
}
