/*
 * Checks what the adapter reports about a Thunderbird installation: whether it is found, correctly
 * installed, supported and has user data. The tests lay out a program folder and a profile below
 * the scratch home, and Detect runs the model over them and hands it to an adapter. Files must be
 * on disk before Detect is called, so the first test detects anew after adding a profile.
 */
#include "app/TargetApplicationAdapter.h"
#include "platform/Registry.h"
#include "target/ThunderbirdApplication.h"
#include "util/ScratchEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestTargetApplicationAdapter : public QObject
{
    Q_OBJECT

    static void Write(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // On failure QVERIFY leaves this helper, not the calling test, which goes on.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // A Thunderbird program folder of our own, so the result does not depend on the machine.
    QString FakeProgram()
    {
        const QString exe = m_env->Home() + QStringLiteral("tb/thunderbird");
        Write(exe, "#!/bin/sh\n");
        // A newly written file has no execute bit, so the owner's is added to the permissions it
        // already has.
        QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
        Write(m_env->Home() + QStringLiteral("tb/application.ini"),
              "[App]\nName=Thunderbird\nVersion=115.3.1\n");
        return exe;
    }

    std::unique_ptr<TTargetApplicationAdapter> Detect(const QString& exe)
    {
        auto app = std::make_unique<TThunderbirdApplication>();
        // Must be set before Create, and names just the one path to try.
        app->ProgramSearchList = QStringList{exe};
        app->Create();
        return std::make_unique<TTargetApplicationAdapter>(std::move(app));
    }

private slots:
    void init()
    {
        m_env = std::make_unique<ScratchEnvironment>();
        InstallRegistry(nullptr);
    }
    void cleanup()
    {
        InstallRegistry(nullptr);
        m_env.reset();
    }

    void mapsTheModelsFindings()
    {
        const QString exe = FakeProgram();
        // A program without any profile counts as found, but not as correctly installed.
        auto noProfiles = Detect(exe);
        QVERIFY(noProfiles->IsFound());
        QVERIFY(!noProfiles->IsCorrectlyInstalled());
        QVERIFY(!noProfiles->HasUserData());
        QCOMPARE(noProfiles->AppName(), QStringLiteral("Thunderbird"));

        Write(m_env->Home() + QStringLiteral(".thunderbird/profiles.ini"),
              "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
              "Path=abcd.default\nDefault=1\n");
        // IsRelative=1 makes Path relative to the folder of profiles.ini, so the profile folder is
        // made beside that file.
        QDir().mkpath(m_env->Home() + QStringLiteral(".thunderbird/abcd.default"));
        auto withProfile = Detect(exe);
        QVERIFY(withProfile->IsFound());
        QVERIFY(withProfile->IsCorrectlyInstalled());
        QVERIFY(withProfile->IsVersionSupported());
        QVERIFY(withProfile->HasUserData());
        // The three parts of "115.3.1" are filled up with 0 as the fourth.
        QCOMPARE(withProfile->AppVersion(), TVersion(115, 3, 1, 0));
    }

    void missingProgramIsNotFound()
    {
        auto missing = Detect(m_env->Home() + QStringLiteral("nowhere/thunderbird"));
        QVERIFY(!missing->IsFound());
        QVERIFY(!missing->HasUserData());
    }

private:
    std::unique_ptr<ScratchEnvironment> m_env;
};

QTEST_GUILESS_MAIN(TestTargetApplicationAdapter)
#include "TestTargetApplicationAdapter.moc"
