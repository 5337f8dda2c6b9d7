/*
 * Checks how the application detects, queries, starts and stops the Lockbridge add-on, and what
 * the options manager shows of it, without a real automation server. The installed bridge gets a
 * factory that hands out fakes, and each fake points at one shared state, so a test can change the
 * server's behaviour before a call and inspect the effect after it. Detection also depends on a
 * registry key and a file in the scratch home, so tests set these up before the calls. The bridge
 * and registry are installed globally, which is why init and cleanup reset them around each test.
 */
#include "app/AppManager.h"
#include "app/Lockbridge.h"
#include "app/OptionsManager.h"
#include "common/RegistryFunctions.h"
#include "platform/Registry.h"
#include "util/ScratchEnvironment.h"

#include <QFile>
#include <QTest>

namespace {

// The add-on's server as the fake holds it; shared so the test can look after the calls.
struct ServerState
{
    // 0 is stopped and 1 is running; Start and Stop in the fake write just these two values.
    int State = 0;
    int Version = 2051;
    bool StartWorks = true;
    bool Throws = false;
    QStringList Paths;
    // Counts runs of the factory, so a test can tell that no connection was even tried.
    int Connections = 0;
};

class FakeServer : public ILockbridgeServer
{
public:
    explicit FakeServer(ServerState* state) : m_state(state) {}
    int GetState() override
    {
        // GetState alone throws; the fake's other methods succeed even while Throws is set.
        if (m_state->Throws)
            throw std::runtime_error("server gone");
        return m_state->State;
    }
    void Start() override
    {
        // With StartWorks off the call returns normally but the state stays as it was, so the
        // caller can notice the failure only by asking for the state again.
        if (m_state->StartWorks)
            m_state->State = 1;
    }
    void Stop() override { m_state->State = 0; }
    void SendApplicationPath(const QString& path) override { m_state->Paths.append(path); }
    int GetVersion() override { return m_state->Version; }

private:
    // Not owned: it points at the fixture's member, which outlives the fakes.
    ServerState* m_state;
};

} // namespace

class TestLockbridge : public QObject
{
    Q_OBJECT

    void InstallFake()
    {
        InstallLockbridge(std::make_unique<TLockbridge>([this](const QString&) {
            ++m_state.Connections;
            return std::make_unique<FakeServer>(&m_state);
        }));
    }
    QString RegisterServer(bool createFile)
    {
        // Joined without a separator, so Home() has to end in a slash for the file to land inside
        // it.
        const QString file = m_env->Home() + QStringLiteral("lockbridge.so");
        if (createFile) {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
        }
        // The key is written either way; createFile decides only whether the path it holds exists.
        WriteString(RootKey::ClassesRoot, LockbridgeClassKey(), QString(), file);
        return file;
    }

private slots:
    void init()
    {
        m_env = std::make_unique<ScratchEnvironment>();
        InstallRegistry(nullptr);
        m_state = ServerState();
    }
    void cleanup()
    {
        InstallLockbridge(nullptr);
        InstallRegistry(nullptr);
        m_env.reset();
    }

    void thisBuildHasNoAddOn()
    {
        // Even with a class key and a server file there is no automation server to reach.
        RegisterServer(true);
        InstallLockbridge(nullptr);
        QVERIFY(!IsLockbridgeInstalled());
        QVERIFY(!IsLockbridgeActive());
        QVERIFY(!StartLockbridge());
        QVERIFY(!StopLockbridge());
        QCOMPARE(GetLockbridgeVersion(), QStringLiteral("0.0.0.0"));
        QVERIFY(!SendPathToLockbridge(QStringLiteral("/opt/kavoren/kavoren")));
    }

    void installedNeedsKeyAndServerFile_data()
    {
        QTest::addColumn<bool>("key");
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("installed");
        QTest::newRow("no key") << false << false << false;
        QTest::newRow("server file gone") << true << false << false;
        QTest::newRow("key and file") << true << true << true;
    }
    void installedNeedsKeyAndServerFile()
    {
        QFETCH(bool, key);
        QFETCH(bool, file);
        QFETCH(bool, installed);
        if (key)
            RegisterServer(file);
        InstallFake();
        QCOMPARE(IsLockbridgeInstalled(), installed);
        QCOMPARE(GetLockbridgeVersion(),
                 installed ? QStringLiteral("2.051") : QStringLiteral("0.0.0.0"));
        // Both calls above connect once when the add-on is installed, hence 2. In the other rows
        // the factory must not run.
        QCOMPARE(m_state.Connections, installed ? 2 : 0);
    }

    void startStopAndErrors()
    {
        RegisterServer(true);
        InstallFake();
        QVERIFY(!IsLockbridgeActive());
        QVERIFY(StartLockbridge());
        QVERIFY(IsLockbridgeActive());
        QVERIFY(StopLockbridge());
        QVERIFY(!IsLockbridgeActive());
        // Start now leaves the state at 0, so success has to be judged by the state afterwards.
        m_state.StartWorks = false;
        QVERIFY(!StartLockbridge());
        // The exception must come out of the calls below as false and not reach the caller.
        m_state.Throws = true;
        QVERIFY(!IsLockbridgeActive());
        QVERIFY(!StartLockbridge());
        QVERIFY(!SendPathToLockbridge(QStringLiteral("/x")));
    }

    void versionText_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("2051") << 2051 << "2.051";
        // One digit goes before the point and at most three after it, so 20519 loses its 9; 31
        // gives 3.1 without padding.
        QTest::newRow("five digits cut") << 20519 << "2.051";
        QTest::newRow("two digits") << 31 << "3.1";
    }
    void versionText()
    {
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(TLockbridge::FormatVersion(number), text);
    }

    void optionsShowTheAddOn()
    {
        RegisterServer(true);
        InstallFake();
        // Set before the manager is constructed, because the checks below expect the running state
        // without any refresh.
        m_state.State = 1;
        TKavorenAppManager app({QStringLiteral("/opt/kavoren/kavoren")});
        app.SetApplicationIdentity();
        TTBOptionsManager options(&app);
        QVERIFY(options.AddOnInstalled);
        QVERIFY(options.AddOnActive);
        // The text 2.051 is split at the point and its parts read as numbers, so 051 becomes 51.
        QCOMPARE(options.AddOnVersion, TVersion(2, 51, 0, 0));
        QCOMPARE(m_state.Paths, QStringList{QStringLiteral("/opt/kavoren/kavoren")});
        TAddOnView view = options.AddOnView();
        QCOMPARE(view.InstalledText, QStringLiteral("Yes"));
        QCOMPARE(view.ActiveText, QStringLiteral("Yes"));
        QCOMPARE(view.ButtonCaption, QStringLiteral("Stop"));
        QVERIFY(view.ButtonEnabled && view.AutoRunEnabled);

        // One click handler serves both directions: it stops a running server and starts a stopped
        // one.
        options.AddOnStartStopClick();
        QCOMPARE(m_state.State, 0);
        QVERIFY(!options.AddOnActive);
        view = options.AddOnView();
        QCOMPARE(view.ButtonCaption, QStringLiteral("Start"));
        QCOMPARE(view.ActiveText, QStringLiteral("No"));
        options.AddOnStartStopClick();
        QVERIFY(options.AddOnActive);
    }

private:
    std::unique_ptr<ScratchEnvironment> m_env;
    ServerState m_state;
};

QTEST_GUILESS_MAIN(TestLockbridge)
#include "TestLockbridge.moc"
