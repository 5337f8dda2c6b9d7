/*
 * Checks how a portable Thunderbird folder is recognised, named and found. Each layout test builds
 * a small folder tree of marker files below a scratch home, creates a
 * TThunderbirdPorableApplication on it and compares layout, program, version, profile and validity
 * with a table row. Two further tests cover the shortened folder in the display name. The last one
 * gives TThunderbirdApplication a list of folders and checks that usable copies appear in the
 * order of that list.
 */
#include "platform/Registry.h"
#include "target/ThunderbirdPortableApplication.h"
#include "util/ScratchEnvironment.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Creates the parent folders first, so entries can be given in any order. Existing content is
// replaced, which layouts() uses to write its own settings file over the one from MakeEntries.
void WriteFile(const QString& path, const QByteArray& data = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(data);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the entries below root: a name ending in "/" is a folder, any other a file.
void MakeEntries(const QString& root, const QStringList& entries)
{
    // The names are appended directly, so root must end with "/". Only application.ini gets real
    // content, a version that is later expected as 91.13.0.0. The settings file holds just "x" and
    // so has no LastProfileDirectory key.
    for (const QString& entry : entries) {
        if (entry.endsWith('/'))
            QVERIFY(QDir().mkpath(root + entry));
        else
            WriteFile(root + entry, entry.endsWith("application.ini") ? "[App]\nVersion=91.13.0\n" : "x");
    }
}

const QString kSettings = "Data/settings/ThunderbirdPortableSettings.ini";
const QString kProgram1 = "App/Thunderbird/Thunderbird.exe";
const QString kVersion1 = "App/Thunderbird/application.ini";
const QString kProgram2 = "thunderbird/Thunderbird.exe";

// The profile folder is created in both cases. Without prefs.js it is an existing but unusable
// profile, which differs from a copy that has no such folder.
QStringList Layout1(bool withPrefs = true)
{
    QStringList entries = {kSettings, kProgram1, kVersion1, "Data/profile/"};
    if (withPrefs)
        entries << "Data/profile/prefs.js";
    return entries;
}

// Has no application.ini, so the version of such a copy is expected to stay at the default
// TVersion().
QStringList Layout2()
{
    return {kProgram2, "Profilordner/prefs.js"};
}

} // namespace

class TestPortableThunderbird : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row as well as before each plain test, so they all start
    // with the same registry setting.
    void init() { InstallRegistry(nullptr); }
    void layouts_data();
    void layouts();
    void shortenedFolder_data();
    void shortenedFolder();
    void displayName();
    void searchFoldersInOrder();
};

void TestPortableThunderbird::layouts_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("lastProfile"); // "~" = scratch home; empty: key not written
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("profileDir"); // below the root, or "~..." below the scratch home
    QTest::addColumn<bool>("installationValid");
    QTest::addColumn<bool>("usable");

    QTest::newRow("current layout") << Layout1() << QByteArray() << 1 << "Data/profile/" << true << true;
    QTest::newRow("older layout") << Layout2() << QByteArray() << 2 << "Profilordner/" << true << true;
    // When the files of both layouts are present, layout 1 wins, for the profile as well as for
    // the program.
    QTest::newRow("both layouts") << Layout1() + Layout2() << QByteArray() << 1 << "Data/profile/"
                                  << true << true;
    // A layout needs both of its marks: settings and program for layout 1, program and profile
    // folder for layout 2. With only one of them the result in this and the next three rows is 0,
    // with no profile folder.
    QTest::newRow("settings without program")
        << QStringList{kSettings, "Data/profile/prefs.js"} << QByteArray() << 0 << "" << false << false;
    QTest::newRow("program without settings")
        << QStringList{kProgram1, "Data/profile/prefs.js"} << QByteArray() << 0 << "" << false << false;
    QTest::newRow("older program without profile folder")
        << QStringList{kProgram2} << QByteArray() << 0 << "" << false << false;
    QTest::newRow("older profile folder without program")
        << QStringList{"Profilordner/prefs.js"} << QByteArray() << 0 << "" << false << false;
    // The layout is recognised and the profile folder is named, but without prefs.js the copy is
    // neither valid nor usable. The same holds in the next row, where the folder does not exist at
    // all.
    QTest::newRow("profile folder without prefs.js")
        << Layout1(false) << QByteArray() << 1 << "Data/profile/" << false << false;
    QTest::newRow("no profile folder") << QStringList{kSettings, kProgram1, kVersion1} << QByteArray() << 1
                                       << "Data/profile/" << false << false;
    QTest::newRow("last profile elsewhere")
        << Layout1() << QByteArray("~elsewhere/profile") << 1 << "~elsewhere/profile/" << true << true;
    QTest::newRow("last profile with slash")
        << Layout1() << QByteArray("~elsewhere/profile/") << 1 << "~elsewhere/profile/" << true << true;
    // "=" makes the test write the key with an empty value, unlike an empty QByteArray, for which
    // the key is not written at all. Both lead to the default folder.
    QTest::newRow("last profile empty") << Layout1() << QByteArray("=") << 1 << "Data/profile/" << true << true;
    QTest::newRow("last profile missing folder")
        << Layout1() << QByteArray("~nowhere/profile") << 1 << "Data/profile/" << true << true;
    // Relative to the working folder it would exist: it must not be looked up there.
    QTest::newRow("last profile relative")
        << Layout1() << QByteArray("other") << 1 << "Data/profile/" << true << true;
}

void TestPortableThunderbird::layouts()
{
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, lastProfile);
    QFETCH(int, layout);
    QFETCH(QString, profileDir);
    QFETCH(bool, installationValid);
    QFETCH(bool, usable);

    ScratchEnvironment env;
    const QString root = env.Home() + "stick/ThunderbirdPortable/";
    QDir().mkpath(root);
    MakeEntries(root, entries);
    MakeEntries(env.Home(), {"elsewhere/profile/prefs.js", "cwd/other/prefs.js"});
    if (!lastProfile.isEmpty()) {
        // The path is written in the encoding of file names, as raw bytes. The key exists in the
        // file only for rows that set lastProfile.
        const QByteArray value = lastProfile == "=" ? QByteArray()
                                                    : lastProfile.replace("~", QFile::encodeName(env.Home()));
        WriteFile(root + kSettings, "[ThunderbirdPortableSettings]\nLastProfileDirectory=" + value + "\n");
    }
    const QByteArray settingsBefore = ReadFile(root + kSettings);
    // Turns the table value into the full path: "~elsewhere/profile/" goes below the scratch home,
    // "Data/profile/" below the root, and an empty value stays empty.
    profileDir = profileDir.startsWith('~') ? profileDir.replace("~", env.Home())
                 : profileDir.isEmpty()     ? QString()
                                            : root + profileDir;

    const QString oldCwd = QDir::currentPath();
    // The folder cwd contains other/prefs.js, so a lookup relative to the working folder would
    // succeed and show up as a wrong ProfileDir. The old folder is restored before the checks,
    // because a failing one leaves the function.
    QVERIFY(QDir::setCurrent(env.Home() + "cwd"));
    auto portable = MakeTargetApplication<TThunderbirdPorableApplication>(env.Home() + "stick/ThunderbirdPortable");
    // The static check has to reach the same answer as the complete object. It gets the root with
    // its final slash, while the object was given the path without one and has to add it.
    const bool isUsable = TThunderbirdPorableApplication::IsUsableFolder(root);
    QDir::setCurrent(oldCwd);

    QCOMPARE(portable->RootFolder, root);
    QCOMPARE(int(portable->Layout), layout);
    QCOMPARE(portable->ProfileDir, profileDir);
    QCOMPARE(portable->Installed, layout != 0);
    const QString program = layout == 1 ? root + kProgram1 : layout == 2 ? root + kProgram2 : QString();
    QCOMPARE(portable->ExePath, program);
    QCOMPARE(portable->Version, layout == 1 ? TVersion(91, 13, 0, 0) : TVersion());
    QCOMPARE(portable->InstallationValid, installationValid);
    QCOMPARE(portable->HasProfiles, usable);
    QCOMPARE(isUsable, usable);
    QCOMPARE(portable->AppID, QString("Thunderbird"));
    QVERIFY(portable->ProfilesIniPath.isEmpty());

    if (usable) {
        QCOMPARE(portable->Profiles.Count(), 1);
        const TAppProfile* profile = portable->Profiles.GetProfile(0);
        QCOMPARE(profile->Application, portable.get());
        QCOMPARE(profile->ProfilePath, profileDir);
        // A portable copy has a single profile with no name of its own, so the display name of the
        // application serves as both ID and name.
        QCOMPARE(profile->ProfileID, portable->AppName);
        QCOMPARE(profile->ProfileName, portable->AppName);
        QVERIFY(profile->IsDefault);
        QVERIFY(profile->IsInstalled);
    } else {
        QCOMPARE(portable->Profiles.Count(), 0);
    }
    // Recognising a copy changes nothing in it.
    QCOMPARE(ReadFile(root + kSettings), settingsBefore);
}

void TestPortableThunderbird::shortenedFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("shortened");

    // The first and the last part are always kept, even if the result is longer than 20
    // characters, as it is here with 26. A shortened path loses its final slash; one with only two
    // parts is returned unchanged.
    QTest::newRow("drive, two levels") << "D:/PortableApps/ThunderbirdPortable/" << "D:/.../ThunderbirdPortable";
    QTest::newRow("two parts unchanged") << "E:/TB/" << "E:/TB/";
    QTest::newRow("absolute, two parts unchanged") << "/media/TB/" << "/media/TB/";
    // Middle parts are added from the left as long as the whole stays within 20 characters. This
    // result has 17, and the dots are there although no part was left out.
    QTest::newRow("middle part fits") << "/media/usb/TB/" << "/media/usb/.../TB";
    // The kept parts take 14 characters, "/..." 4 and "/h" 2, which makes exactly 20. In the next
    // row "gg" would make it 21, so that part is dropped and 18 remain.
    QTest::newRow("exactly twenty") << "/a/b/c/d/e/f/g/h/" << "/a/b/c/d/e/f/g/.../h";
    QTest::newRow("one over twenty") << "/a/b/c/d/e/f/gg/h/" << "/a/b/c/d/e/f/.../h";
    QTest::newRow("stops at the first that does not fit")
        << "/a/bbbbbbbbbbbbbbbb/c/d/" << "/a/.../d";
    QTest::newRow("longer than twenty anyway")
        << "/verylongfoldername/x/anotherlongname/" << "/verylongfoldername/.../anotherlongname";
    QTest::newRow("doubled separators dropped") << "/media//usb///TB/" << "/media/usb/.../TB";
}

void TestPortableThunderbird::shortenedFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, shortened);
    QCOMPARE(TThunderbirdPorableApplication::ShortenFolder(folder), shortened);
}

void TestPortableThunderbird::displayName()
{
    ScratchEnvironment env;
    // Not a portable copy at all: the name is given all the same.
    auto portable = MakeTargetApplication<TThunderbirdPorableApplication>(
        "/nonexistent/PortableApps/ThunderbirdPortable");
    // The folder does not exist, so the name must come from the path alone. The first and last
    // part already exceed 20 characters with the dots, so PortableApps is left out.
    QCOMPARE(portable->AppName, QString("Thunderbird Portable (/nonexistent/.../ThunderbirdPortable)"));
    QVERIFY(!portable->Installed);
    QVERIFY(portable->ExePath.isEmpty());
    QCOMPARE(portable->Version, TVersion());
}

void TestPortableThunderbird::searchFoldersInOrder()
{
    ScratchEnvironment env;
    const QString first = env.Home() + "a/TB/";
    const QString broken = env.Home() + "b/TB/";
    const QString second = env.Home() + "c/TB/";
    MakeEntries(first, Layout2());
    // Has program and settings but no prefs.js. Such a copy must be passed over without ending the
    // search.
    MakeEntries(broken, Layout1(false));
    MakeEntries(second, Layout1());

    // The list names c before a, so the expected result can come only from the order of the list
    // and not from sorting by path. Its first two folders, a missing one and the broken one,
    // contribute nothing.
    TThunderbirdApplication app({env.Home() + "missing/", broken, second, first});
    // Emptied before Create(), which does the search, so that a Thunderbird installed on the test
    // machine cannot supply the program or the version.
    app.ProgramSearchList = QStringList();
    app.Create();

    QVERIFY(app.Installed);
    QVERIFY(app.PortableFound);
    // The first usable copy in the search order supplies program and version.
    QCOMPARE(app.ExePath, second + kProgram1);
    QCOMPARE(app.Version, TVersion(91, 13, 0, 0));
    const TProfileNameList names = app.GetProfileNames();
    // One name for each usable copy. The second copy in the list adds its profile, though program
    // and version come from the first.
    QCOMPARE(names.size(), 2);
    QCOMPARE(names.at(0).Profile->ProfilePath, second + "Data/profile/");
    QCOMPARE(names.at(1).Profile->ProfilePath, first + "Profilordner/");
    QCOMPARE(names.at(1).Name, "Thunderbird Portable (" + TThunderbirdPorableApplication::ShortenFolder(first) + ")");
}

QTEST_GUILESS_MAIN(TestPortableThunderbird)
#include "TestPortableThunderbird.moc"
