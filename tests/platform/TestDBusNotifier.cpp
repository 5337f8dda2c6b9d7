/*
 * Checks the D-Bus notifier against a private bus instead of the desktop's own. Before each test a
 * dbus-daemon is started, and the address it prints is what the test's connections are opened
 * with. A fake server on a second thread records the Notify calls that arrive through the daemon,
 * behind a mutex because the test reads them from its own thread. The other test has no receiver
 * at all and expects Notify to return false.
 */
#include "platform/unix/DBusNotifier.h"
#include "util/ScratchEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

namespace {

// What a notification server saw of one Notify call.
struct TNotifyCall
{
    QString AppName;
    QString Icon;
    QString Summary;
    QString Body;
    QVariantMap Hints;
};

// A notification server as a desktop runs one: the Notify method of
// org.freedesktop.Notifications, recording what it is given. It lives on a thread of its own, so
// that it answers while the notifier waits for it on the test's thread.
class TFakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Returns a copy made under the lock, so the caller can go through it while the server thread
    // is still free to append.
    QList<TNotifyCall> Calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

public slots:
    // The parameter types and their order form the D-Bus signature of the call (susssasa{sv}i);
    // with another type here the notifier's call would no longer match this slot.
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(replacesId);
        Q_UNUSED(actions);
        Q_UNUSED(timeout);
        QMutexLocker lock(&m_mutex);
        m_calls.append({appName, icon, summary, body, hints});
        // The new list length serves as the id, so the first call gets 1 and 0 is never sent back.
        return uint(m_calls.size());
    }

private:
    mutable QMutex m_mutex;
    QList<TNotifyCall> m_calls;
};

} // namespace

class TestDBusNotifier : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed (Debian package dbus)");
        m_env = std::make_unique<ScratchEnvironment>();
        // With --nofork the daemon stays a direct child that cleanup() can kill. The socket lies
        // in the scratch home, away from the session bus of the desktop.
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address"),
                                QStringLiteral("--address=unix:path=") + m_env->Home() +
                                    QStringLiteral("bus")});
        QVERIFY(m_daemon.waitForStarted());
        // Output may arrive in pieces, so this waits until a whole line is there, up to 10 seconds
        // for each piece.
        while (!m_daemon.canReadLine())
            QVERIFY2(m_daemon.waitForReadyRead(10000), qPrintable(m_daemon.readAllStandardError()));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void cleanup()
    {
        // Qt keeps connections by name for the whole process. Left in place, "client" would give
        // the next test the old connection to a daemon that is gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        m_daemon.kill();
        m_daemon.waitForFinished();
        m_env.reset();
    }

    void notificationReachesTheServer()
    {
        QDBusConnection server = QDBusConnection::connectToBus(m_address, QStringLiteral("server"));
        QVERIFY(server.isConnected());
        TFakeNotificationServer fake;
        QThread thread;
        // Declared after fake and thread and therefore run before they are destroyed, also when a
        // QVERIFY returns early. A QThread must not be destroyed while it runs.
        const auto stop = qScopeGuard([&thread] {
            thread.quit();
            thread.wait();
        });
        fake.moveToThread(&thread);
        thread.start();
        QVERIFY(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                      QDBusConnection::ExportAllSlots));
        // The name is claimed after the object is registered, so whoever finds the service finds
        // the object too.
        QVERIFY(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

        const auto notifier =
            CreateDBusNotifier(QDBusConnection::connectToBus(m_address, QStringLiteral("client")));
        QVERIFY(
            notifier->Notify({QStringLiteral("Kavoren"), TNotificationKind::Success,
                              QStringLiteral("Done"), QStringLiteral("Backup file: /b/x.kvb")}));
        QVERIFY(notifier->Notify({QStringLiteral("Kavoren"), TNotificationKind::Failure,
                                  QStringLiteral("Failed"), QStringLiteral("Parameter file: p")}));
        server.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        const QList<TNotifyCall> calls = fake.Calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].AppName, QStringLiteral("Kavoren"));
        QCOMPARE(calls[0].Icon, QStringLiteral(KAVOREN_APP_ID));
        QCOMPARE(calls[0].Summary, QStringLiteral("Done"));
        QCOMPARE(calls[0].Body, QStringLiteral("Backup file: /b/x.kvb"));
        QCOMPARE(calls[0].Hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral(KAVOREN_APP_ID));
        // A failure stays on screen until it is seen; success is ordinary news.
        QCOMPARE(calls[0].Hints.value(QStringLiteral("urgency")).toInt(), 1);
        QCOMPARE(calls[1].Hints.value(QStringLiteral("urgency")).toInt(), 2);
        QCOMPARE(calls[1].Summary, QStringLiteral("Failed"));
    }

    // A bus without a notification service, and no bus at all: nothing shown, nothing fails.
    void withoutServiceOrBusNothingIsShown()
    {
        const auto onBus =
            CreateDBusNotifier(QDBusConnection::connectToBus(m_address, QStringLiteral("client")));
        QVERIFY(!onBus->Notify({QStringLiteral("Kavoren"), TNotificationKind::Success,
                                QStringLiteral("Done"), QString()}));
        // No daemon listens on this path, so the notifier is given a connection that was never
        // made.
        const auto noBus = CreateDBusNotifier(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=") + m_env->Home() + QStringLiteral("no-bus"),
            QStringLiteral("nowhere")));
        QVERIFY(!noBus->Notify({QStringLiteral("Kavoren"), TNotificationKind::Failure,
                                QStringLiteral("Failed"), QString()}));
        // cleanup() drops only "server" and "client", so this name has to go here.
        QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
    }

private:
    std::unique_ptr<ScratchEnvironment> m_env;
    QProcess m_daemon;
    QString m_address;
};

QTEST_GUILESS_MAIN(TestDBusNotifier)
#include "TestDBusNotifier.moc"
