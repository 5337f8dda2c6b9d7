/*
 * Runs the detection of Thunderbird against made-up homes: finding the program by registry, search
 * list or PATH, choosing and reading profiles.ini, adding portable copies, opening prefs.js on
 * first use and telling whether the program is running. A test builds a Scratch first, writes its
 * files and registry values, and then lets Detect() create the application, because Create() reads
 * them all in one go. What came out is compared with paths below the scratch home. Tests that
 * change PATH or the working folder put it back before their first check, as a failing check
 * leaves the function at once. The cases that need a fixture, a sleep program or a real
 * Thunderbird are skipped without it.
 */
#include "common/RegistryFunctions.h"
#include "platform/Registry.h"
#include "prefs/PrefsFile.h"
#include "target/ThunderbirdApplication.h"
#include "target/ThunderbirdLocator.h"
#include "target/ThunderbirdPortableApplication.h"
#include "util/ForeignLock.h"
#include "util/ScratchEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

namespace {

// Creates missing parent folders and overwrites an existing file, which the reload test relies on.
// If the file can't be opened, the failure is recorded but only this helper returns.
void WriteFile(const QString& path, const QByteArray& data = {}, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(data);
    // Closed before the permissions change, so the content is written out by then.
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// A fake Thunderbird install folder: the program and its application.ini.
QString MakeProgram(const QString& folder, const QByteArray& version = "115.3.2")
{
    // The literal is split because "E" is a hex digit: written in one piece, "\x7fELF" would make
    // it part of the escape. The content begins like a binary, unlike the launcher scripts, which
    // begin with "#!".
    WriteFile(folder + "thunderbird-bin", "\x7f" "ELF", true);
    WriteFile(folder + "application.ini", "[App]\nName=Thunderbird\nVersion=" + version + "\n");
    return folder + "thunderbird-bin";
}

QString Real(const QString& path)
{
    // Follows all symlinks. The result is empty for a file that does not exist, so create the file
    // before calling this.
    return QFileInfo(path).canonicalFilePath();
}

// A scratch HOME and a fresh registry store inside it.
struct Scratch
{
    // Must stay a member that is set up before the constructor body runs: the registry store is
    // then opened inside the scratch HOME. The destructor body in turn resets the store while this
    // home still exists.
    ScratchEnvironment Env;
    Scratch() { InstallRegistry(nullptr); }
    ~Scratch() { InstallRegistry(nullptr); }
    QString Home() const { return Env.Home(); }
};

std::unique_ptr<TThunderbirdApplication> Detect(const QStringList& programs,
                                                const QStringList& portable = {})
{
    auto app = std::make_unique<TThunderbirdApplication>(portable);
    // The search list has to be replaced between construction and Create(), which uses it. An
    // empty list leaves the registry and the portable folders as the only places to find a
    // program.
    app->ProgramSearchList = programs;
    app->Create();
    return app;
}

QStringList Names(const TProfileNameList& list)
{
    QStringList names;
    for (const auto& entry : list)
        names << entry.Name;
    return names;
}

// A portable copy in the current layout with its profile.
void MakePortable(const QString& root)
{
    WriteFile(root + "App/Thunderbird/Thunderbird.exe", "MZ");
    WriteFile(root + "App/Thunderbird/application.ini", "[App]\nVersion=102.15.1\n");
    WriteFile(root + "Data/settings/ThunderbirdPortableSettings.ini",
              "[ThunderbirdPortableSettings]\n");
    // With this prefs.js the portable profile counts as installed.
    WriteFile(root + "Data/profile/prefs.js", "// prefs\n");
}

// Copies the real profile fixture (profiles.ini, installs.ini, tb-real/) into folder.
bool CopyFixture(const QString& folder)
{
    // KAVOREN_TEST_DATA must be defined by the build as a string literal, since QStringLiteral
    // takes nothing else.
    const QString fixture = QStringLiteral(KAVOREN_TEST_DATA) + "/profiles/";
    // A missing fixture is reported as false, and the callers then skip their test.
    if (!QFileInfo(fixture + "profiles.ini").isFile())
        return false;
    // Without QDir::Hidden the iterator would pass over files whose names begin with a dot.
    QDirIterator it(fixture, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // The path relative to the fixture keeps its folder structure in the copy.
        const QString target = folder + QDir(fixture).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite, so the target folder must not hold these files yet.
        if (!QFile::copy(source, target))
            return false;
    }
    return true;
}

// Ends with a backslash. Where no version is known, the expected key is therefore this text plus
// "\\Main", with two backslashes in a row and an empty version between them.
const QString kMozilla = QStringLiteral("\\Software\\Mozilla\\Mozilla Thunderbird\\");

} // namespace

class TestThunderbirdApplication : public QObject
{
    Q_OBJECT

private slots:
    void registrySteps_data();
    void registrySteps();
    void programOnThisPlatform_data();
    void programOnThisPlatform();
    void pathComesBeforeUsualFolders();
    void profilesIniFolder_data();
    void profilesIniFolder();
    void profilesFromProfilesIni();
    void installDefault_data();
    void installDefault();
    void badProfilesIni_data();
    void badProfilesIni();
    void sectionWithoutPath();
    void installedAndPortableProfiles();
    void portableOnly();
    void portableProfilesSurviveReload();
    void prefsFileOnFirstUse();
    void runningWithLockedProfile();
    void runningProgram();
    void realThunderbird();
};

void TestThunderbirdApplication::registrySteps_data()
{
    QTest::addColumn<QStringList>("plants"); // root|key|name|value, "~" = scratch home
    QTest::addColumn<QString>("exePath");
    QTest::addColumn<QString>("registryKey");

    const QString mainKey = kMozilla + "3.0.4\\Main";
    // CurrentVersion is "3.0.4 (en-US)", but the key is looked up under "3.0.4", the part before
    // the blank.
    QTest::newRow("user key, version cut at the blank")
        << QStringList{"CU|" + kMozilla + "|CurrentVersion|3.0.4 (en-US)",
                       "CU|" + mainKey + "|PathToExe|~tb/thunderbird-bin"}
        << "~tb/thunderbird-bin" << mainKey;
    // The version comes from the user's part of the registry and the path from the machine's part,
    // under the same key name.
    QTest::newRow("machine key with the user's version")
        << QStringList{"CU|" + kMozilla + "|CurrentVersion|3.0.4 (en-US)",
                       "LM|" + mainKey + "|PathToExe|~tb/thunderbird-bin"}
        << "~tb/thunderbird-bin" << mainKey;
    // The user's version has no Main key in either part. Only then is the machine's own
    // CurrentVersion used, which gives "102.0".
    QTest::newRow("machine key with its own version")
        << QStringList{"CU|" + kMozilla + "|CurrentVersion|3.0.4 (en-US)",
                       "LM|" + kMozilla + "|CurrentVersion|102.0 (x64 de)",
                       "LM|" + kMozilla + "102.0\\Main|PathToExe|~tb/thunderbird-bin"}
        << "~tb/thunderbird-bin" << kMozilla + "102.0\\Main";
    const QString appPaths = "\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\thunderbird.exe\\";
    // The empty third field is the unnamed default value of the key. No CurrentVersion is planted,
    // so the expected RegistryKey has an empty version.
    QTest::newRow("user app path") << QStringList{"CU|" + appPaths + "||~tb/thunderbird-bin"}
                                   << "~tb/thunderbird-bin" << kMozilla + "\\Main";
    QTest::newRow("machine app path") << QStringList{"LM|" + appPaths + "||~tb/thunderbird-bin"}
                                      << "~tb/thunderbird-bin" << kMozilla + "\\Main";
    // Icon entries carry an index after the path; ",0" has to be cut off before the file is looked
    // for.
    QTest::newRow("mailto icon")
        << QStringList{"CR|\\Thunderbird.Url.mailto\\DefaultIcon\\||~tb/thunderbird-bin,0"}
        << "~tb/thunderbird-bin" << kMozilla + "\\Main";
    // The command entry is cut in the same way, here with ",1".
    QTest::newRow("mailto command")
        << QStringList{"CR|\\Thunderbird.Url.mailto\\shell\\open\\command||~tb/thunderbird-bin,1"}
        << "~tb/thunderbird-bin" << kMozilla + "\\Main";
    QTest::newRow("eml icon") << QStringList{"CR|\\ThunderbirdEML\\DefaultIcon||~tb/thunderbird-bin,0"}
                              << "~tb/thunderbird-bin" << kMozilla + "\\Main";
    QTest::newRow("mail client icon")
        << QStringList{"LM|\\SOFTWARE\\Clients\\Mail\\Mozilla Thunderbird\\DefaultIcon||~tb/thunderbird-bin,0"}
        << "~tb/thunderbird-bin" << kMozilla + "\\Main";
    // Cutting the index from ",0" leaves no path, so nothing may be found.
    QTest::newRow("icon of two characters names nothing")
        << QStringList{"CR|\\Thunderbird.Url.mailto\\DefaultIcon\\||,0"} << "" << kMozilla + "\\Main";
    // A registry entry counts only if its file exists. The first step names a missing file, and
    // the search goes on to the icon entry.
    QTest::newRow("a missing file goes on to the next step")
        << QStringList{"CU|" + appPaths + "||~nowhere/thunderbird.exe",
                       "CR|\\ThunderbirdEML\\DefaultIcon||~tb/thunderbird-bin,0"}
        << "~tb/thunderbird-bin" << kMozilla + "\\Main";
    // Both files exist, so the result shows the order of the steps: the app path is asked before
    // the icon entry.
    QTest::newRow("the first existing file wins")
        << QStringList{"CU|" + appPaths + "||~tb/thunderbird-bin",
                       "CR|\\ThunderbirdEML\\DefaultIcon||~other/thunderbird-bin,0"}
        << "~tb/thunderbird-bin" << kMozilla + "\\Main";
    // The "#" makes registrySteps() store an integer. Reading it as a path must give nothing, not
    // the text "42".
    QTest::newRow("a number is not a path")
        << QStringList{"CU|" + appPaths + "||#42"} << "" << kMozilla + "\\Main";
}

void TestThunderbirdApplication::registrySteps()
{
    QFETCH(QStringList, plants);
    QFETCH(QString, exePath);
    QFETCH(QString, registryKey);

    Scratch scratch;
    // The two programs have different versions, so the version checked at the end also tells which
    // of them was read.
    MakeProgram(scratch.Home() + "tb/", "3.0.4");
    MakeProgram(scratch.Home() + "other/", "9.0");
    WriteFile(scratch.Home() + ".thunderbird/profiles.ini", "[Profile0]\nPath=p\n");
    // Taken by value because the placeholder is replaced in the copy.
    for (QString plant : plants) {
        plant.replace("~", scratch.Home());
        const QStringList parts = plant.split('|');
        // split() keeps empty fields, so an entry for a default value, with "||" in it, still has
        // four parts.
        QCOMPARE(parts.size(), 4);
        const RootKey root = parts[0] == "CU" ? RootKey::CurrentUser
                             : parts[0] == "LM" ? RootKey::LocalMachine
                                                : RootKey::ClassesRoot;
        if (parts[3].startsWith('#'))
            QVERIFY(WriteInteger(root, parts[1], parts[2], parts[3].mid(1).toInt()));
        else
            QVERIFY(WriteString(root, parts[1], parts[2], parts[3]));
    }
    exePath.replace("~", scratch.Home());

    auto app = Detect({}); // nothing to find outside the registry
    QCOMPARE(app->ExePath, exePath);
    QCOMPARE(app->RegistryKey, registryKey);
    QCOMPARE(app->Installed, !exePath.isEmpty());
    QCOMPARE(app->AppID, QString("Thunderbird"));
    QCOMPARE(app->AppName, QString("Thunderbird"));
    if (exePath.isEmpty()) {
        // The profiles.ini does exist in this home, but without a program it is not looked up.
        QVERIFY(app->ProfilesIniPath.isEmpty());
        QCOMPARE(app->Version, TVersion());
        QCOMPARE(app->Profiles.Count(), 0);
    } else {
        // The version comes from the application.ini beside the program and not from the registry:
        // in the row with the machine's own version the key says 102.0, and 3.0.4 is still
        // expected.
        QCOMPARE(app->Version, TVersion(3, 0, 4, 0));
        QCOMPARE(app->ProfilesIniPath, scratch.Home() + ".thunderbird/profiles.ini");
        QVERIFY(app->InstallationValid);
        QCOMPARE(app->Profiles.Count(), 1);
    }
}

void TestThunderbirdApplication::programOnThisPlatform_data()
{
    QTest::addColumn<QByteArray>("launcher"); // content of bin/thunderbird; "~" = scratch home
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("expected");   // "~" = scratch home, "launcher" = bin/thunderbird
    QTest::addColumn<QString>("version");

    // The script names "thunderbird", which is a symlink. The expected path is its target, so the
    // name read from the script has to be resolved as well.
    QTest::newRow("wrapper script naming the program")
        << QByteArray("#!/bin/sh\nexec ~lib/thunderbird/thunderbird \"$@\"\n") << true
        << "~lib/thunderbird/thunderbird-bin" << "115.3.2.0";
    // The first path in this script is a helper that lies in the install folder too. It must not
    // be taken for the program; the folder in MOZ_LIBDIR leads to it.
    QTest::newRow("wrapper script naming the folder")
        << QByteArray("#!/bin/bash\nTB_HELPER=~lib/thunderbird/thunderbird-wrapper-helper.sh\n"
                      ". \"${TB_HELPER}\"\nMOZ_LIBDIR=~lib/thunderbird\n"
                      "exec \"${MOZ_LIBDIR}\"/\"${MOZ_APP_NAME}\" \"$@\"\n")
        << true << "~lib/thunderbird/thunderbird-bin" << "115.3.2.0";
    // No install folder can be read from this script. The launcher itself then stays the program,
    // and the version is unknown, 0.0.0.0.
    QTest::newRow("launcher without install folder")
        << QByteArray("#!/bin/sh\nexec flatpak run org.mozilla.Thunderbird \"$@\"\n") << true
        << "launcher" << "0.0.0.0";
    QTest::newRow("symlink to the program") << QByteArray("->") << true
                                            << "~lib/thunderbird/thunderbird-bin" << "115.3.2.0";
    // The script names an existing program but can't be executed, so it is passed over without
    // being followed.
    QTest::newRow("not executable") << QByteArray("#!/bin/sh\nexec ~lib/thunderbird/thunderbird\n")
                                    << false << "" << "0.0.0.0";
}

void TestThunderbirdApplication::programOnThisPlatform()
{
    QFETCH(QByteArray, launcher);
    QFETCH(bool, executable);
    QFETCH(QString, expected);
    QFETCH(QString, version);

    Scratch scratch;
    const QString lib = scratch.Home() + "lib/thunderbird/";
    MakeProgram(lib);
    QVERIFY(QFile::link(lib + "thunderbird-bin", lib + "thunderbird"));
    // A helper script beside the program is not the program.
    WriteFile(lib + "thunderbird-wrapper-helper.sh", "#!/bin/sh\n");
    const QString bin = scratch.Home() + "bin/thunderbird";
    // The marker "->" asks for a link instead of a script. The chain has two links,
    // bin/thunderbird to lib/thunderbird/thunderbird to thunderbird-bin, and the last file is
    // expected.
    if (launcher == "->") {
        QDir().mkpath(scratch.Home() + "bin");
        QVERIFY(QFile::link(lib + "thunderbird", bin));
    } else {
        // The home is inserted as file name bytes, since the script is raw data and not a QString.
        WriteFile(bin, launcher.replace("~", QFile::encodeName(scratch.Home())), executable);
    }

    auto app = Detect({bin});
    // A launcher that can't be resolved is kept exactly as it was found, so this path is not made
    // canonical.
    if (expected == "launcher")
        expected = bin;
    else if (!expected.isEmpty())
        expected = Real(expected.replace("~", scratch.Home()));
    QCOMPARE(app->ExePath, expected);
    QCOMPARE(app->Version.ToString(), version);
}

void TestThunderbirdApplication::pathComesBeforeUsualFolders()
{
    Scratch scratch;
    const QString program = MakeProgram(scratch.Home() + "bin/", "128.0");
    QVERIFY(QFile::link(program, scratch.Home() + "bin/thunderbird"));
    const QByteArray oldPath = qgetenv("PATH");
    // PATH holds nothing but the scratch folder, so a Thunderbird on the test machine can't be
    // found through it.
    qputenv("PATH", QFile::encodeName(scratch.Home() + "bin"));
    const QStringList candidates = ThunderbirdLocator::ProgramCandidates();
    // Built without Detect(), because the default search list itself is under test here.
    auto app = std::make_unique<TThunderbirdApplication>();
    app->Create();
    // Restored before the checks, since a failing one returns and would leave later tests with the
    // scratch PATH.
    qputenv("PATH", oldPath);

    // The candidate from PATH comes first and is still the link; the application resolves it
    // later. The usual folders stay in the list behind it.
    QCOMPARE(candidates.first(), scratch.Home() + "bin/thunderbird");
    QVERIFY(candidates.contains("/usr/lib/thunderbird/thunderbird"));
    QCOMPARE(app->ExePath, Real(program));
    QCOMPARE(app->Version, TVersion(128, 0, 0, 0));
}

void TestThunderbirdApplication::profilesIniFolder_data()
{
    QTest::addColumn<QStringList>("withIni");
    QTest::addColumn<QString>("expected");

    const QString native = ".thunderbird/";
    const QString flatpak = ".var/app/org.mozilla.Thunderbird/.thunderbird/";
    const QString snap = "snap/thunderbird/common/.thunderbird/";
    // The rows drop one folder at a time from the front, which fixes the order: native, Flatpak,
    // Snap.
    QTest::newRow("all three") << QStringList{native, flatpak, snap} << native;
    QTest::newRow("flatpak and snap") << QStringList{flatpak, snap} << flatpak;
    QTest::newRow("snap") << QStringList{snap} << snap;
    // With no profiles.ini anywhere the native path is still reported, although the file does not
    // exist. The installation is then not valid.
    QTest::newRow("none") << QStringList{} << native;
}

void TestThunderbirdApplication::profilesIniFolder()
{
    QFETCH(QStringList, withIni);
    QFETCH(QString, expected);

    Scratch scratch;
    const QString program = MakeProgram(scratch.Home() + "tb/");
    for (const QString& folder : withIni) {
        // The content is the same in each folder, so only the path of the profile shows which
        // profiles.ini was read.
        WriteFile(scratch.Home() + folder + "profiles.ini",
                  "[Profile0]\nName=p\nIsRelative=1\nPath=Profiles/p.default\n");
        WriteFile(scratch.Home() + folder + "Profiles/p.default/prefs.js", "// prefs\n");
    }
    auto app = Detect({program});
    QCOMPARE(app->ProfilesIniPath, scratch.Home() + expected + "profiles.ini");
    QCOMPARE(app->InstallationValid, !withIni.isEmpty());
    QCOMPARE(app->HasProfiles, !withIni.isEmpty());
    if (!withIni.isEmpty()) {
        // Relative paths are relative to the folder that holds profiles.ini.
        QCOMPARE(app->Profiles.GetProfile(0)->ProfilePath,
                 scratch.Home() + expected + "Profiles/p.default/");
        QVERIFY(app->Profiles.GetProfile(0)->IsInstalled);
    }
}

void TestThunderbirdApplication::profilesFromProfilesIni()
{
    Scratch scratch;
    const QString program = MakeProgram(scratch.Home() + "tb/");
    const QString data = scratch.Home() + ".thunderbird/";
    const QString elsewhere = scratch.Home() + "mail/store";
    // Each section covers one rule. "profile9" is ignored because of its lower case, "ProfileX"
    // counts although it has no number, a missing IsRelative means relative, and a missing Name is
    // replaced by the section name, as for Profile2.
    WriteFile(data + "profiles.ini",
              "[General]\nStartWithLastProfile=1\n\n"
              "[Profile0]\nName=first\nIsRelative=1\nPath=Profiles/abcd.default\n\n"
              "[Profile1]\nName=second\nIsRelative=0\nPath=" + QFile::encodeName(elsewhere) +
              "\nDefault=1\n\n"
              "[profile9]\nName=lower case is no profile\nPath=x\n\n"
              "[ProfileX]\nName=unnumbered\nPath=Profiles/x\n\n"
              "[Profile2]\nIsRelative=1\nPath=Profiles/unnamed\n");
    WriteFile(data + "Profiles/abcd.default/prefs.js", "// prefs\n");
    WriteFile(elsewhere + "/prefs.js", "// prefs\n");
    QDir().mkpath(data + "Profiles/x"); // a profile Thunderbird never started: no prefs.js

    auto app = Detect({program});
    QCOMPARE(app->Profiles.Count(), 4);
    struct Expected
    {
        QString ID, Name, Path;
        bool Default, Installed;
    };
    // The order is that of the sections in the file and not a numeric one, so ProfileX stands
    // before Profile2. An entry is also listed when its folder has no prefs.js; it is just not
    // installed.
    const QList<Expected> expected = {
        {"Profile0", "first", data + "Profiles/abcd.default/", false, true},
        {"Profile1", "second", elsewhere + "/", true, true},
        {"ProfileX", "unnumbered", data + "Profiles/x/", false, false},
        {"Profile2", "Profile2", data + "Profiles/unnamed/", false, false},
    };
    for (int i = 0; i < expected.size(); ++i) {
        const TAppProfile* profile = app->Profiles.GetProfile(i);
        QCOMPARE(profile->ProfileID, expected[i].ID);
        QCOMPARE(profile->ProfileName, expected[i].Name);
        QCOMPARE(profile->ProfilePath, expected[i].Path);
        QCOMPARE(profile->IsDefault, expected[i].Default);
        QCOMPARE(profile->IsInstalled, expected[i].Installed);
        QCOMPARE(profile->AppVersion, TVersion(115, 3, 2, 0));
        // A plain number on purpose: a change in the number of categories has to be noticed here
        // as well.
        QCOMPARE(profile->CategoryCount, 24);
    }
    // The default profile moves to the front, and the rest keep the order of the file.
    QCOMPARE(Names(app->GetProfileNames()),
             (QStringList{"second", "first", "unnumbered", "Profile2"}));

    // A reload reads profiles.ini again.
    WriteFile(data + "profiles.ini", "[Profile0]\nName=only\nPath=Profiles/abcd.default\n");
    app->ReloadProfiles();
    QCOMPARE(Names(app->GetProfileNames()), QStringList{"only"});
}

void TestThunderbirdApplication::installDefault_data()
{
    QTest::addColumn<QByteArray>("installSection"); // appended to profiles.ini
    QTest::addColumn<QByteArray>("installsIni");
    QTest::addColumn<QString>("defaultID");

    QTest::newRow("flag only") << QByteArray() << QByteArray() << "Profile0";
    // The install section names Profile1 by its path, and that outweighs the Default=1 flag on
    // Profile0.
    QTest::newRow("install section") << QByteArray("[Install4F96D1932A9F858E]\nDefault=Profiles/new\nLocked=1\n")
                                     << QByteArray() << "Profile1";
    QTest::newRow("installs.ini") << QByteArray()
                                  << QByteArray("[4F96D1932A9F858E]\nDefault=Profiles/new\nLocked=1\n")
                                  << "Profile1";
    // The path belongs to none of the listed profiles, so the entry is disregarded and the flag
    // decides again.
    QTest::newRow("stale install entry") << QByteArray("[InstallAB]\nDefault=Profiles/gone\n")
                                         << QByteArray("[AB]\nDefault=Profiles/gone\n") << "Profile0";
}

void TestThunderbirdApplication::installDefault()
{
    QFETCH(QByteArray, installSection);
    QFETCH(QByteArray, installsIni);
    QFETCH(QString, defaultID);

    Scratch scratch;
    const QString program = MakeProgram(scratch.Home() + "tb/");
    const QString data = scratch.Home() + ".thunderbird/";
    // The install section stands before the profiles it refers to, so its default must also be
    // matched when the profile is read later.
    WriteFile(data + "profiles.ini",
              installSection + "\n[Profile0]\nName=old\nIsRelative=1\nPath=Profiles/old\nDefault=1\n\n"
                               "[Profile1]\nName=new\nIsRelative=1\nPath=Profiles/new\n");
    if (!installsIni.isEmpty())
        WriteFile(data + "installs.ini", installsIni);

    auto app = Detect({program});
    QCOMPARE(app->Profiles.Count(), 2);
    // Collects all marked profiles, so the comparison also demands that Profile0 loses its flag
    // when an install entry picks Profile1. Two defaults would fail.
    QStringList defaults;
    for (int i = 0; i < app->Profiles.Count(); ++i)
        if (app->Profiles.GetProfile(i)->IsDefault)
            defaults << app->Profiles.GetProfile(i)->ProfileID;
    QCOMPARE(defaults, QStringList{defaultID});
    QCOMPARE(app->GetProfileNames().first().Profile->ProfileID, defaultID);
}

void TestThunderbirdApplication::badProfilesIni_data()
{
    QTest::addColumn<QByteArray>("content"); // "<missing>", "<folder>", "<unreadable>"
    QTest::addColumn<bool>("installationValid");
    QTest::addColumn<int>("profiles");

    QTest::newRow("missing") << QByteArray("<missing>") << false << 0;
    QTest::newRow("a folder of that name") << QByteArray("<folder>") << false << 0;
    // A file that exists but can't be read still makes the installation valid; it merely yields no
    // profiles.
    QTest::newRow("unreadable") << QByteArray("<unreadable>") << true << 0;
    QTest::newRow("empty") << QByteArray() << true << 0;
    QTest::newRow("no profile section") << QByteArray("[General]\nStartWithLastProfile=1\n") << true << 0;
    static const char binary[] = "\x00\xff\xfe[\x01\n=\n[]\n\x80\x81=\x82";
    // The length is given explicitly because the data begins with a zero byte, at which a length
    // found by strlen would end. The 1 taken off is the terminator of the literal.
    QTest::newRow("binary") << QByteArray(binary, sizeof binary - 1) << true << 0;
    QTest::newRow("unclosed section") << QByteArray("[Profile0\nPath=a\n") << true << 0;
    // The profile is still listed although its folder is gone, so the user can see its name;
    // IsInstalled tells the difference.
    QTest::newRow("vanished profile folder")
        << QByteArray("[Profile0]\nName=gone\nPath=Profiles/gone\nDefault=1\n") << true << 1;
}

void TestThunderbirdApplication::badProfilesIni()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, installationValid);
    QFETCH(int, profiles);

    Scratch scratch;
    const QString program = MakeProgram(scratch.Home() + "tb/");
    const QString ini = scratch.Home() + ".thunderbird/profiles.ini";
    if (content == "<folder>") {
        // Creates a folder with the name profiles.ini, so a test for mere existence would accept
        // it.
        QDir().mkpath(ini);
    } else if (content == "<unreadable>") {
        if (::geteuid() == 0)
            QSKIP("running as root: a file without read permission is still readable");
        WriteFile(ini, "[Profile0]\nPath=p\n");
        // Leaves write permission only. The superuser could read the file regardless, hence the
        // skip above.
        QFile(ini).setPermissions(QFileDevice::WriteOwner);
    } else if (content != "<missing>") {
        WriteFile(ini, content);
    }
    // The content is kept only where the test can read it back. For the other rows the time below
    // is the sole evidence.
    const QByteArray before = QFileInfo(ini).isFile() && content != "<unreadable>"
                                  ? [&] { QFile f(ini); f.open(QIODevice::ReadOnly); return f.readAll(); }()
                                  : QByteArray();
    // For a missing file this is an invalid time. A file created by the detection would have a
    // valid one, so the comparison at the end covers that case too.
    const QDateTime modified = QFileInfo(ini).lastModified();

    auto app = Detect({program});
    // The program is found in each row; a bad profiles.ini must not change that.
    QVERIFY(app->Installed);
    QCOMPARE(app->InstallationValid, installationValid);
    QCOMPARE(app->Profiles.Count(), profiles);
    QCOMPARE(app->HasProfiles, profiles > 0);
    if (profiles > 0) {
        const TAppProfile* profile = app->Profiles.GetProfile(0);
        QVERIFY(!profile->IsInstalled);
        QCOMPARE(Names(app->GetProfileNames()), QStringList{"gone"});
        QVERIFY(!QFileInfo::exists(profile->ProfilePath)); // nothing was created for it
    }
    // Reading never writes.
    QCOMPARE(QFileInfo(ini).lastModified(), modified);
    if (!before.isEmpty()) {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
}

void TestThunderbirdApplication::sectionWithoutPath()
{
    Scratch scratch;
    const QString program = MakeProgram(scratch.Home() + "tb/");
    const QString data = scratch.Home() + ".thunderbird/";
    WriteFile(data + "profiles.ini", "[Profile0]\nName=absolute\nIsRelative=0\n\n"
                                     "[Profile1]\nName=relative\n");
    // A prefs.js in the working folder must not make a profile without a folder usable.
    WriteFile(scratch.Home() + "cwd/prefs.js", "// not a profile\n");
    const QString oldCwd = QDir::currentPath();
    // An empty profile folder plus "prefs.js" would be a relative name and resolve to this working
    // folder. The file planted there makes such a mix-up visible.
    QVERIFY(QDir::setCurrent(scratch.Home() + "cwd"));
    auto app = Detect({program});
    QDir::setCurrent(oldCwd);

    QCOMPARE(app->Profiles.Count(), 2);
    // Without a Path, an absolute profile has no folder at all, while a relative one below gets
    // the folder of profiles.ini. Neither is installed, as the latter holds no prefs.js.
    QCOMPARE(app->Profiles.GetProfile(0)->ProfilePath, QString());
    QVERIFY(!app->Profiles.GetProfile(0)->IsInstalled);
    QCOMPARE(app->Profiles.GetProfile(1)->ProfilePath, data);
    QVERIFY(!app->Profiles.GetProfile(1)->IsInstalled);
}

void TestThunderbirdApplication::installedAndPortableProfiles()
{
    Scratch scratch;
    const QString program = MakeProgram(scratch.Home() + "tb/");
    WriteFile(scratch.Home() + ".thunderbird/profiles.ini",
              "[Profile0]\nName=first\nPath=a\n\n[Profile1]\nName=second\nPath=b\nDefault=1\n");
    MakePortable(scratch.Home() + "stick/TB/");

    // The second portable folder does not exist. It must be passed over without adding a profile
    // or disturbing the first.
    auto app = Detect({program}, {scratch.Home() + "stick/TB/", scratch.Home() + "nowhere/"});
    QVERIFY(app->PortableFound);
    QCOMPARE(app->ExePath, Real(program)); // the installed program stays the program
    // The folder part is built with the same function the application uses, because the scratch
    // path differs from run to run.
    const QString portableName = "Thunderbird Portable ("
                                 + TThunderbirdPorableApplication::ShortenFolder(scratch.Home() + "stick/TB/")
                                 + ")";
    QCOMPARE(Names(app->GetProfileNames()), (QStringList{"second", "first", portableName}));
}

void TestThunderbirdApplication::portableOnly()
{
    Scratch scratch;
    MakePortable(scratch.Home() + "stick/TB/");
    auto app = Detect({}, {scratch.Home() + "stick/TB/"});
    QVERIFY(app->Installed);
    // With no installed program the portable copy supplies both the path and the version of the
    // application.
    QCOMPARE(app->ExePath, scratch.Home() + "stick/TB/App/Thunderbird/Thunderbird.exe");
    QCOMPARE(app->Version, TVersion(102, 15, 1, 0));
    // A portable copy needs no profiles.ini, and the installation is valid without one.
    QVERIFY(app->ProfilesIniPath.isEmpty());
    QVERIFY(app->PortableFound);
    QVERIFY(app->InstallationValid);
    QVERIFY(app->HasProfiles);
    QCOMPARE(app->Profiles.Count(), 1);
    const TAppProfile* profile = app->Profiles.GetProfile(0);
    QVERIFY(profile->IsDefault);
    QVERIFY(profile->IsInstalled);
    QCOMPARE(profile->ProfilePath, scratch.Home() + "stick/TB/Data/profile/");
    // The profile belongs to the application object of its portable copy and not to app itself.
    // That object must live as long as the profile does.
    QVERIFY(dynamic_cast<const TThunderbirdPorableApplication*>(profile->Application));
}

void TestThunderbirdApplication::portableProfilesSurviveReload()
{
    Scratch scratch;
    MakePortable(scratch.Home() + "one/");
    MakePortable(scratch.Home() + "two/");
    auto app = Detect({}, {scratch.Home() + "one/", scratch.Home() + "two/"});
    // The first round checks the state after Create(), the next two the state after one and two
    // reloads.
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(app->Profiles.Count(), 2);
        for (int i = 0; i < 2; ++i) {
            const TAppProfile* profile = app->Profiles.GetProfile(i);
            // The profile's application must still be alive and be the right one.
            QCOMPARE(profile->Application->AppName, profile->ProfileID);
            // The portable copies keep the order in which their folders were passed in.
            QVERIFY(profile->ProfilePath.startsWith(scratch.Home() + (i == 0 ? "one/" : "two/")));
        }
        app->ReloadProfiles();
    }
}

void TestThunderbirdApplication::prefsFileOnFirstUse()
{
    Scratch scratch;
    const QString program = MakeProgram(scratch.Home() + "tb/");
    const QString data = scratch.Home() + ".thunderbird/";
    if (!CopyFixture(data))
        QSKIP("the Thunderbird profile fixture is missing");
    QFile ini(data + "profiles.ini");
    QVERIFY(ini.open(QIODevice::Append));
    // Begins with a line break, so the new section starts on its own line even if the fixture does
    // not end with one.
    ini.write("\n[Profile1]\nName=never started\nIsRelative=1\nPath=empty\n");
    ini.close();
    // The folder exists but holds no prefs.js, which is enough for the profile not to have a prefs
    // file.
    QDir().mkpath(data + "empty");

    auto app = Detect({program});
    QCOMPARE(app->Profiles.Count(), 2);
    // The list hands out the base type, and PrefsFile() belongs to the Thunderbird profile.
    auto* real = dynamic_cast<TThunderbirdProfile*>(app->Profiles.GetProfile(0));
    auto* empty = dynamic_cast<TThunderbirdProfile*>(app->Profiles.GetProfile(1));
    QVERIFY(real && empty);
    QVERIFY(real->IsInstalled);
    TTBPrefsFile* prefs = real->PrefsFile();
    QVERIFY(prefs != nullptr);
    QCOMPARE(prefs->FileName, data + "tb-real/prefs.js");
    QVERIFY(!prefs->GetValue("mail.accountmanager", "accounts").isEmpty());
    QCOMPARE(real->PrefsFile(), prefs); // read once, kept by the profile
    QVERIFY(empty->PrefsFile() == nullptr);

    // A profile whose prefs.js disappeared after listing has none, without an error.
    auto again = MakeProfile<TThunderbirdProfile>(app.get(), data + "tb-real", "Profile0");
    // IsInstalled was settled while prefs.js was still there. PrefsFile() therefore has to cope
    // with a missing file even for an installed profile.
    QVERIFY(again->IsInstalled);
    QVERIFY(QFile::rename(data + "tb-real/prefs.js", data + "tb-real/prefs.moved"));
    QVERIFY(again->PrefsFile() == nullptr);

    const TRecordedProfile recorded{TVersion(115, 0, 0, 0), false, "x", "Profile0"};
    // A profile from a backup has no folder on this machine, so it has no prefs file either.
    QVERIFY(MakeBackupProfile<TThunderbirdProfile>(nullptr, recorded)->PrefsFile() == nullptr);
}

void TestThunderbirdApplication::runningWithLockedProfile()
{
    Scratch scratch;
    const QString program = MakeProgram(scratch.Home() + "tb/");
    const QString profile = scratch.Home() + ".thunderbird/p/";
    WriteFile(scratch.Home() + ".thunderbird/profiles.ini", "[Profile0]\nPath=p\n");
    WriteFile(profile + "prefs.js", "// prefs\n");
    // Thunderbird leaves its lock file behind when it ends: present but unlocked.
    WriteFile(profile + ".parentlock");

    auto app = Detect({program});
    auto* tbProfile = dynamic_cast<TThunderbirdProfile*>(app->Profiles.GetProfile(0));
    QVERIFY(tbProfile);
    QVERIFY(!tbProfile->IsLocked());
    QVERIFY(!app->IsRunning());
    {
        // The lock lasts until the end of this block. The checks after it show that the state is
        // asked anew each time and not remembered.
        ForeignLock lock(profile + ".parentlock");
        QVERIFY(lock.Locked());
        QVERIFY(tbProfile->IsLocked());
        // No process of the program exists here, so a locked profile is enough for the application
        // to count as running.
        QVERIFY(app->IsRunning());
    }
    QVERIFY(!tbProfile->IsLocked());
    QVERIFY(!app->IsRunning());
}

void TestThunderbirdApplication::runningProgram()
{
    Scratch scratch;
    const QString sleepProgram = QStandardPaths::findExecutable("sleep");
    if (sleepProgram.isEmpty())
        QSKIP("no sleep program to stand in for a running Thunderbird");
    // A copy of a real program stands in for Thunderbird's binary, reached through a symlink.
    const QString folder = scratch.Home() + "lib/thunderbird/";
    QDir().mkpath(folder);
    // A shell script would not do, since its process runs the interpreter and not the script file.
    QVERIFY(QFile::copy(Real(sleepProgram), folder + "thunderbird-bin"));
    WriteFile(folder + "application.ini", "[App]\nVersion=115.0\n");
    QVERIFY(QFile::link(folder + "thunderbird-bin", folder + "thunderbird"));

    auto app = Detect({folder + "thunderbird"});
    QVERIFY(app->Installed);
    QVERIFY(!app->IsRunning());

    QProcess process;
    // Started through the link, while the application knows the resolved path; both must lead to
    // the same program. The 300 seconds only have to outlast the check.
    process.start(folder + "thunderbird", {"300"});
    QVERIFY(process.waitForStarted());
    // The result is stored and checked after the process has ended, because a failing QVERIFY
    // would return before the kill.
    const bool running = app->IsRunning();
    process.kill();
    // Waits until the process is really gone, or the last check could still find it.
    process.waitForFinished();
    QVERIFY(running);
    QVERIFY(!app->IsRunning());
}

void TestThunderbirdApplication::realThunderbird()
{
    // This one case looks for the machine's own program: the stub steps aside.
    const QStringList systemPath = {"/usr/local/bin", "/usr/bin", "/bin"};
    // Either sign of an installation is enough to run the test; it is skipped only if both are
    // absent.
    if (!QFileInfo("/usr/lib/thunderbird/application.ini").isFile()
        && QStandardPaths::findExecutable("thunderbird", systemPath).isEmpty())
        QSKIP("Thunderbird is not installed on this machine (apt-get install thunderbird)");

    Scratch scratch;
    const QString data = scratch.Home() + ".thunderbird/";
    if (!CopyFixture(data))
        QSKIP("the Thunderbird profile fixture is missing");

    const QByteArray stubPath = qgetenv("PATH");
    // Only the system folders are searched, so a thunderbird elsewhere in the test's own PATH is
    // not picked up. The old value returns before the checks.
    qputenv("PATH", QFile::encodeName(systemPath.join(':')));
    auto app = std::make_unique<TThunderbirdApplication>();
    app->Create();
    qputenv("PATH", stubPath);
    QVERIFY2(app->Installed, "Thunderbird is installed but was not found");
    QVERIFY(QFileInfo(app->ExePath).isExecutable());
    // The path must lead to the install folder and not stop at a launcher script, since
    // application.ini lies beside the program.
    QVERIFY2(QFileInfo::exists(QFileInfo(app->ExePath).absolutePath() + "/application.ini"),
             qPrintable(app->ExePath));
    // A lower limit, because the installed version differs between machines; it still rules out a
    // version that could not be read, which has 0 here.
    QVERIFY2(app->Version.Major >= 60, qPrintable(app->Version.ToString()));
    QCOMPARE(app->ProfilesIniPath, data + "profiles.ini");
    QVERIFY(app->InstallationValid);
    QVERIFY(app->HasProfiles);
    const TProfileNameList names = app->GetProfileNames();
    QCOMPARE(names.size(), 1);
    QCOMPARE(names.first().Name, QString("tb-real"));
    QVERIFY(names.first().Profile->IsDefault);
    QVERIFY(names.first().Profile->IsInstalled);
    QCOMPARE(names.first().Profile->ProfilePath, data + "tb-real/");
    auto* profile = dynamic_cast<TThunderbirdProfile*>(names.first().Profile);
    // The cast gives null for another profile type, so it is tested before PrefsFile() is called.
    QVERIFY(profile && profile->PrefsFile());
}

QTEST_GUILESS_MAIN(TestThunderbirdApplication)
#include "TestThunderbirdApplication.moc"
