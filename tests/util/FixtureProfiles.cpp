/*
 * Lays out a .thunderbird folder under a given home: a recorded profile copied from the test data,
 * a second one written from literals, and a profiles.ini listing both. InstallProfiles makes the
 * profile folders and WriteProfilesIni the list; neither calls the other. The home is joined to
 * names without a separator throughout, so it must end in "/".
 */
#include "util/FixtureProfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

// Where the fixture's prefs.js was recorded; its paths are moved to the test's home.
const QString kFixtureHome = QStringLiteral("/tmp/kavoren-tb-fixture/home/");

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // By default a failing QVERIFY records the failure and returns from this helper only, so the
    // caller carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void CopyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy never overwrites, so installing the same profile twice under one home fails
        // here.
        QVERIFY(QFile::copy(source, target));
    }
}

} // namespace

void InstallFixtureProfile(const QString& home, const QString& name, const QString& fixtureHome)
{
    const QString folder = home + QStringLiteral(".thunderbird/") + name + QLatin1Char('/');
    CopyFolder(QStringLiteral(KAVOREN_TEST_DATA "/profiles/") + name + QLatin1Char('/'), folder);
    QFile prefs(folder + QStringLiteral("prefs.js"));
    QVERIFY(prefs.open(QIODevice::ReadOnly));
    // Both homes need the trailing "/" for the paths to stay whole: with home "/tmp/t1/", a
    // recorded "/tmp/kavoren-tb-fixture/home/signatures/bob.sig" becomes
    // "/tmp/t1/signatures/bob.sig".
    const QByteArray text = prefs.readAll().replace(fixtureHome.toUtf8(), home.toUtf8());
    prefs.close();
    WriteFile(folder + QStringLiteral("prefs.js"), text);
}

void InstallProfiles(const QString& home)
{
    const QString root = home + QStringLiteral(".thunderbird/");
    InstallFixtureProfile(home, QStringLiteral("tb-real"), kFixtureHome);
    // Bob's signature lies beside the profile, where the profile was made with it.
    WriteFile(home + QStringLiteral("signatures/bob.sig"), "-- \r\nBob\r\n");
    // The second profile as Thunderbird leaves it after its first start: Local Folders only.
    const QString local = root + QStringLiteral("second/Mail/Local Folders");
    // Writing the empty file also creates the Local Folders directory that the prefs.js below
    // names.
    WriteFile(local + QStringLiteral("/Trash"), "");
    WriteFile(root + QStringLiteral("second/prefs.js"),
              QStringLiteral("user_pref(\"mail.accountmanager.accounts\", \"account1\");\n"
                             "user_pref(\"mail.accountmanager.localfoldersserver\", \"server1\");\n"
                             "user_pref(\"mail.account.account1.server\", \"server1\");\n"
                             "user_pref(\"mail.server.server1.directory\", \"%1\");\n"
                             "user_pref(\"mail.server.server1.hostname\", \"Local Folders\");\n"
                             "user_pref(\"mail.server.server1.name\", \"Local Folders\");\n"
                             "user_pref(\"mail.server.server1.type\", \"none\");\n")
                  .arg(local)
                  .toUtf8());
}

void WriteProfilesIni(const QString& home, const QString& secondName, const QString& secondPath)
{
    // IsRelative=1 makes each Path count from the folder of profiles.ini, so "second" means
    // .thunderbird/second. Another secondPath lists a folder that InstallProfiles does not create.
    WriteFile(home + QStringLiteral(".thunderbird/profiles.ini"),
              QStringLiteral("[Profile0]\nName=tb-real\nIsRelative=1\nPath=tb-real\nDefault=1\n\n"
                             "[Profile1]\nName=%1\nIsRelative=1\nPath=%2\n\n"
                             "[General]\nStartWithLastProfile=1\nVersion=2\n")
                  .arg(secondName, secondPath)
                  .toUtf8());
}
