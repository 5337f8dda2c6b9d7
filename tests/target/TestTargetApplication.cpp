/*
 * Tests the base application and profile classes: the order of steps in Create(), reading the
 * version, listing, finding and reloading profiles, and how live and backup profiles get their
 * identity and categories. Most tests write a program file into a scratch home, set the public
 * members of the recording application and then call Create(), which runs the overridden steps.
 * Those members must be set before Create(), and ProfilesToLoad is read again by each
 * ReloadProfiles(). The later tests use the Thunderbird classes directly, without Create().
 */
#include "categories/BackupCategory.h"
#include "categories/ThunderbirdCategoryFactory.h"
#include "target/BackupTargetApplication.h"
#include "target/ThunderbirdApplication.h"
#include "util/ScratchEnvironment.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Creates the parent folders and replaces an existing file. A failing QVERIFY2 marks the test as
// failed but only returns from this helper, so the calling test goes on. The data is complete on
// return because the destructor of QFile closes the file.
void WriteFile(const QString& path, const QByteArray& data = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(data);
}

// A profile that only records its identity; categories are plain empty ones.
class TFakeProfile : public TAppProfile
{
public:
    void CreateCategories() override
    {
        for (int i = 0; i < CategoryCount; ++i)
            SetCategory(i, MakeCategory<TEmptyCategory>(this));
    }
    // The 3 is what categoryCount() expects to get back from the application.
    void InitCategoryArray() override { SizeCategoryArray(3); }
};

// Records the order in which the construction sequence calls the steps.
class TRecordingApplication : public TBackupTargetApplication
{
public:
    QStringList Calls;
    // Becomes ExePath in InitApplicationInfo(). It may be a symlink or contain a placeholder,
    // which the base class then has to resolve.
    QString Program;
    // Valid and Supported are the results that the two overridden checks report. They reach
    // InstallationValid and VersionSupported only if Create() gets as far as those checks.
    bool Valid = true;
    bool Supported = true;
    QList<QPair<QString, bool>> ProfilesToLoad; // name, default

    void InitApplicationInfo() override
    {
        Calls << QStringLiteral("InitApplicationInfo");
        TBackupTargetApplication::InitApplicationInfo();
        // Set after the base call, so that nothing the base class stores in ExePath can replace
        // the path under test.
        ExePath = Program;
    }
    void CheckInstallation() override
    {
        Calls << QStringLiteral("CheckInstallation");
        InstallationValid = Valid;
    }
    void CheckExecutable() override
    {
        Calls << QStringLiteral("CheckExecutable");
        // The real check runs here, so the Installed flag and a cleared ExePath come from the base
        // class and not from the recorder.
        TBackupTargetApplication::CheckExecutable();
    }
    void CheckVersionSupported() override
    {
        Calls << QStringLiteral("CheckVersionSupported");
        VersionSupported = Supported;
    }
    TVersion ReadVersion() override
    {
        Calls << QStringLiteral("ReadVersion");
        return TBackupTargetApplication::ReadVersion();
    }
    // Appends to Profiles without clearing it. That a reload does not pile up entries is therefore
    // the work of ReloadProfiles().
    void LoadProfiles() override
    {
        Calls << QStringLiteral("LoadProfiles");
        for (const auto& [name, isDefault] : ProfilesToLoad) {
            // The name is passed as the profile ID too, and the folder stays empty because no test
            // of this application looks at files of a profile.
            auto profile = MakeProfile<TFakeProfile>(this, QString(), name);
            profile->ProfileName = name;
            profile->IsDefault = isDefault;
            Profiles.Add(std::move(profile));
        }
    }
};

QStringList Names(const TProfileNameList& list)
{
    QStringList names;
    for (const auto& entry : list)
        names << entry.Name;
    return names;
}

} // namespace

class TestTargetApplication : public QObject
{
    Q_OBJECT

private slots:
    void constructionSequence_data();
    void constructionSequence();
    void versionFromApplicationIni();
    void placeholderInProgramPath();
    void profileNamesPutDefaultsFirst();
    void findProfileByIdOrName_data();
    void findProfileByIdOrName();
    void reloadRebuildsProfilesButKeepsHasProfiles();
    void profileIndexOutsideList();
    void categoryCount();
    void resetCategories();
    void backupProfile();
    void liveProfilePath_data();
    void liveProfilePath();
};

void TestTargetApplication::constructionSequence_data()
{
    QTest::addColumn<bool>("programExists");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("hasProfiles");

    // Without a program Create() stops after these two steps, so the list ends here for the "no
    // program" row.
    const QStringList start = {"InitApplicationInfo", "CheckExecutable"};
    const QStringList checks = start + QStringList{"ReadVersion", "CheckInstallation",
                                                   "CheckVersionSupported"};
    QTest::newRow("no program") << false << true << true << start << false;
    QTest::newRow("installed") << true << true << true << checks + QStringList{"LoadProfiles"}
                               << true;
    // A failed check does not skip the one after it: CheckVersionSupported still runs on an
    // invalid installation. Only LoadProfiles is left out.
    QTest::newRow("installation invalid") << true << false << true << checks << false;
    QTest::newRow("version unsupported") << true << true << false << checks << false;
}

void TestTargetApplication::constructionSequence()
{
    QFETCH(bool, programExists);
    QFETCH(bool, valid);
    QFETCH(bool, supported);
    QFETCH(QStringList, calls);
    QFETCH(bool, hasProfiles);

    ScratchEnvironment env;
    const QString program = env.Home() + "tb/thunderbird";
    if (programExists) {
        WriteFile(program);
        WriteFile(env.Home() + "tb/application.ini", "[App]\nVersion=115.3.2\n");
    }
    TRecordingApplication app;
    app.Program = program;
    app.Valid = valid;
    app.Supported = supported;
    // The same single profile is offered in each row, so a count of 0 means that LoadProfiles was
    // not called and not that there was nothing to load.
    app.ProfilesToLoad = {{"A", false}};
    app.Create();

    QCOMPARE(app.Calls, calls);
    QCOMPARE(app.Installed, programExists);
    QCOMPARE(app.ExePath, programExists ? program : QString());
    QCOMPARE(app.Version, programExists ? TVersion(115, 3, 2, 0) : TVersion());
    QCOMPARE(app.HasProfiles, hasProfiles);
    QCOMPARE(app.Profiles.Count(), hasProfiles ? 1 : 0);
    // This row passes true for valid and supported, yet both flags must be false, because the
    // steps that would copy them never ran.
    if (!programExists) {
        QVERIFY(!app.InstallationValid);
        QVERIFY(!app.VersionSupported);
    }
}

void TestTargetApplication::versionFromApplicationIni()
{
    // The program is a symlink into its install folder, where application.ini lies.
    ScratchEnvironment env;
    // The folder "bin" gets no application.ini, so the version can be found only by following the
    // link to its target and reading the file beside that.
    WriteFile(env.Home() + "lib/tb/thunderbird-bin");
    WriteFile(env.Home() + "lib/tb/application.ini",
              "[App]\nVendor=Mozilla\nName=Thunderbird\nVersion=128.5.1esr\nBuildID=1\n");
    QDir().mkpath(env.Home() + "bin");
    QVERIFY(QFile::link(env.Home() + "lib/tb/thunderbird-bin", env.Home() + "bin/thunderbird"));

    TRecordingApplication app;
    app.Program = env.Home() + "bin/thunderbird";
    app.Create();
    QVERIFY(app.Installed);
    // From "128.5.1esr" the suffix is dropped and the missing fourth part counts as 0.
    QCOMPARE(app.Version, TVersion(128, 5, 1, 0));
}

void TestTargetApplication::placeholderInProgramPath()
{
    ScratchEnvironment env;
    WriteFile(env.Home() + "apps/thunderbird");
    TRecordingApplication app;
    app.Program = "%UserProfile%/apps/thunderbird";
    app.Create();
    QVERIFY(app.Installed);
    // Canonical paths make the comparison independent of doubled slashes and of symlinks in the
    // scratch path. Two missing files would both give an empty string, so Installed is checked
    // first.
    QCOMPARE(QFileInfo(app.ExePath).canonicalFilePath(),
             QFileInfo(env.Home() + "apps/thunderbird").canonicalFilePath());
}

void TestTargetApplication::profileNamesPutDefaultsFirst()
{
    ScratchEnvironment env;
    // No application.ini is written, so there is no version to read. The profiles are loaded all
    // the same, because the overridden check reports the version as supported.
    WriteFile(env.Home() + "tb/thunderbird");
    TRecordingApplication app;
    app.Program = env.Home() + "tb/thunderbird";
    app.ProfilesToLoad = {{"A", false}, {"B", true}, {"C", false}, {"D", true}};
    app.Create();

    const TProfileNameList names = app.GetProfileNames();
    // Default profiles lead, the one loaded last in front: B and D come out as D, B. The others
    // keep their load order, A before C.
    QCOMPARE(Names(names), (QStringList{"D", "B", "A", "C"}));
    // Each entry carries the profile it names, still owned by the list.
    QCOMPARE(names.at(0).Profile, app.Profiles.GetProfile(3));
    QCOMPARE(names.at(3).Profile, app.Profiles.GetProfile(2));
}

void TestTargetApplication::findProfileByIdOrName_data()
{
    // Profiles as "id:name", a trailing "*" marks a default one.
    QTest::addColumn<QStringList>("profiles");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("foundID");
    // Chosen for its overlaps: "work" is the name of two profiles, and "home" is both the name of
    // p1 and the ID of the fourth profile.
    const QStringList usual{"p0:work", "p1:home*", "p2:work", "home:other"};
    const int found = int(TProfileLookup::Found);
    QTest::newRow("empty: the default") << usual << "" << found << "p1";
    QTest::newRow("empty without a default: the first")
        << QStringList{"p0:a", "p1:b"} << "" << found << "p0";
    QTest::newRow("empty without profiles")
        << QStringList{} << "" << int(TProfileLookup::NotFound) << "";
    QTest::newRow("by id") << usual << "p2" << found << "p2";
    // The ID wins, so "home" gives the fourth profile and not p1, which has that name. It is also
    // not ambiguous.
    QTest::newRow("an id before a name") << usual << "home" << found << "home";
    QTest::newRow("by name") << usual << "other" << found << "home";
    QTest::newRow("a name two profiles have")
        << usual << "work" << int(TProfileLookup::Ambiguous) << "";
    QTest::newRow("names compared exactly")
        << usual << "Other" << int(TProfileLookup::NotFound) << "";
    QTest::newRow("nothing of that id or name")
        << usual << "nobody" << int(TProfileLookup::NotFound) << "";
}

void TestTargetApplication::findProfileByIdOrName()
{
    QFETCH(QStringList, profiles);
    QFETCH(QString, asked);
    QFETCH(int, result);
    QFETCH(QString, foundID);
    ScratchEnvironment env;
    WriteFile(env.Home() + "tb/thunderbird");
    TRecordingApplication app;
    app.Program = env.Home() + "tb/thunderbird";
    // The whole text such as "p1:home*" is loaded as the name at first; only the default mark is
    // evaluated here, because it has to be known before Create().
    for (const QString& profile : profiles)
        app.ProfilesToLoad.append({profile, profile.endsWith('*')});
    app.Create();
    for (int i = 0; i < app.Profiles.Count(); ++i) {
        // ID and name are split only now, since LoadProfiles() gives both the same value. Position
        // i fits because the profiles are added in the order of the list. "p1:home*" becomes the
        // ID "p1" and the name "home".
        QString name = profiles[i].section(':', 1);
        if (name.endsWith('*'))
            name.chop(1);
        app.Profiles.GetProfile(i)->ProfileID = profiles[i].section(':', 0, 0);
        app.Profiles.GetProfile(i)->ProfileName = name;
    }

    const TProfileMatch match = app.FindProfile(asked);
    QCOMPARE(int(match.Result), result);
    // Without a single match the profile pointer is null, which is compared as an empty ID.
    QCOMPARE(match.Profile ? match.Profile->ProfileID : QString(), foundID);
    // ProfileByID() must not look at names. For "other" FindProfile() finds the profile with the
    // ID "home", so the lookup by ID has to return null; for "p2" both give the same profile.
    if (!asked.isEmpty())
        QCOMPARE(app.ProfileByID(asked), foundID == asked ? match.Profile : nullptr);
}

void TestTargetApplication::reloadRebuildsProfilesButKeepsHasProfiles()
{
    ScratchEnvironment env;
    WriteFile(env.Home() + "tb/thunderbird");
    TRecordingApplication app;
    app.Program = env.Home() + "tb/thunderbird";
    app.ProfilesToLoad = {{"A", false}, {"B", false}};
    app.Create();
    QVERIFY(app.HasProfiles);

    app.ProfilesToLoad = {{"C", false}};
    app.ReloadProfiles();
    // One and not three: the reload drops A and B before it loads C.
    QCOMPARE(app.Profiles.Count(), 1);
    QCOMPARE(app.Profiles.GetProfile(0)->ProfileName, QString("C"));

    app.ProfilesToLoad.clear();
    app.ReloadProfiles();
    QCOMPARE(app.Profiles.Count(), 0);
    // HasProfiles keeps the result from Create(), even when a later reload finds nothing.
    QVERIFY(app.HasProfiles);
}

void TestTargetApplication::profileIndexOutsideList()
{
    TAppProfileList list;
    list.Add(std::make_unique<TFakeProfile>());
    QVERIFY(list.GetProfile(0) != nullptr);
    // The list holds one profile, so 1 is the first index behind it.
    for (int index : {-1, 1, 5}) {
        try {
            list.GetProfile(index);
            QFAIL("no error for an index outside the list");
        } catch (const ETargetModelError& e) {
            QVERIFY2(e.Text().startsWith(
                         QStringLiteral("Ungültiger Index beim Zugriff auf GetProfile(). Meldung:\r")),
                     qPrintable(e.Text()));
            // The message must also name the index that was asked for, in addition to its fixed
            // beginning.
            QVERIFY(e.Text().contains(QString::number(index)));
        }
    }
}

void TestTargetApplication::categoryCount()
{
    ScratchEnvironment env;
    WriteFile(env.Home() + "tb/thunderbird");
    TRecordingApplication app;
    app.Program = env.Home() + "tb/thunderbird";
    app.Create();
    // The count comes from the profiles and not from the application, so it is 0 as long as the
    // list is empty.
    QCOMPARE(app.GetCategoryCount(), 0);

    app.ProfilesToLoad = {{"A", false}};
    app.ReloadProfiles();
    QCOMPARE(app.GetCategoryCount(), 3);
}

void TestTargetApplication::resetCategories()
{
    ScratchEnvironment env;
    // The prefs.js is what makes the folder count as an installed profile. The folder "gone" is
    // never created, so the second profile is not installed.
    WriteFile(env.Home() + "profile/prefs.js", "// Mozilla User Preferences\n");
    TThunderbirdApplication app;
    auto installed = MakeProfile<TThunderbirdProfile>(&app, env.Home() + "profile", "Profile0");
    auto missing = MakeProfile<TThunderbirdProfile>(&app, env.Home() + "gone", "Profile1");
    QVERIFY(installed->IsInstalled);
    QVERIFY(!missing->IsInstalled);
    QCOMPARE(installed->CategoryCount, kThunderbirdCategoryCount);

    // The constructor leaves the categories to ResetCategories.
    for (int i = 0; i < kThunderbirdCategoryCount; ++i)
        QVERIFY(installed->GetCategory(i) == nullptr);

    // For a profile that is not installed ResetCategories() creates nothing, and the slots stay
    // null. Callers have to expect that from GetCategory().
    missing->ResetCategories();
    for (int i = 0; i < kThunderbirdCategoryCount; ++i)
        QVERIFY(missing->GetCategory(i) == nullptr);

    installed->ResetCategories();
    for (int i = 0; i < kThunderbirdCategoryCount; ++i) {
        const TBackupCategory* category = installed->GetCategory(i);
        QVERIFY(category != nullptr);
        QCOMPARE(category->Profile, installed.get());
        QVERIFY(!category->FromBackup);
    }
    // All categories exist, but a lone prefs.js gives none of them data to offer.
    QCOMPARE(installed->GetAvailableCategories(), 0u);

    QVERIFY_THROWS_EXCEPTION(ETargetModelError, installed->GetCategory(kThunderbirdCategoryCount));
}

void TestTargetApplication::backupProfile()
{
    const TRecordedProfile recorded{TVersion(102, 1, 0, 0), true, "Work", "Profile3"};
    // Both archive formats must give the same identity and a category at each index. In the older
    // one some of those are empty categories, so the positions stay the same.
    for (bool olderFormat : {false, true}) {
        std::unique_ptr<TThunderbirdProfile> profile =
            olderFormat ? MakeBackupProfile<TThunderbirdProfileVx>(nullptr, recorded)
                        : MakeBackupProfile<TThunderbirdProfile>(nullptr, recorded);
        QVERIFY(profile->FromBackup);
        // A backup profile counts as installed although it has no folder. ResetCategories() below
        // would otherwise leave its slots null.
        QVERIFY(profile->IsInstalled);
        QVERIFY(profile->ProfilePath.isEmpty());
        QVERIFY(profile->IsDefault);
        QCOMPARE(profile->ProfileName, QString("Work"));
        QCOMPARE(profile->ProfileID, QString("Profile3"));
        QCOMPARE(profile->AppVersion, TVersion(102, 1, 0, 0));
        // The placeholder application: neutral identity, nothing installed, no profiles.
        QVERIFY(profile->Application != nullptr);
        QCOMPARE(profile->Application->AppID, QString("ABC"));
        QVERIFY(!profile->Application->Installed);
        QCOMPARE(profile->Application->Version, TVersion());
        QCOMPARE(profile->Application->Profiles.Count(), 0);

        profile->ResetCategories();
        for (int i = 0; i < kThunderbirdCategoryCount; ++i) {
            QVERIFY(profile->GetCategory(i) != nullptr);
            QVERIFY(profile->GetCategory(i)->FromBackup);
        }
    }
}

void TestTargetApplication::liveProfilePath_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected"); // "~" stands for the scratch home

    QTest::newRow("slash added") << "/data/mail/profile" << "/data/mail/profile/";
    QTest::newRow("slash kept") << "/data/mail/profile/" << "/data/mail/profile/";
    // An empty path must not get the slash, because "/" would be the root folder.
    QTest::newRow("empty stays empty") << "" << "";
    QTest::newRow("placeholder expanded") << "%USERPROFILE%/mail" << "~/mail/";
}

void TestTargetApplication::liveProfilePath()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    ScratchEnvironment env;
    // Home() ends with a slash, so "~/" is replaced as a whole: "~/mail/" becomes the home path
    // followed by "mail/". Rows without it stay unchanged.
    expected.replace("~/", env.Home());

    TThunderbirdApplication app;
    auto profile = MakeProfile<TThunderbirdProfile>(&app, given, "Profile0");
    QCOMPARE(profile->ProfilePath, expected);
    QVERIFY(!profile->FromBackup);
    QCOMPARE(profile->ProfileID, QString("Profile0"));
    // None of the given folders is created, so the path is normalised whether or not the profile
    // exists.
    QVERIFY(!profile->IsInstalled);
}

QTEST_GUILESS_MAIN(TestTargetApplication)
#include "TestTargetApplication.moc"
