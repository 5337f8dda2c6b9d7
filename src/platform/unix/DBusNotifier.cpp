#include "platform/unix/DBusNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

// The end of a run must not wait on a notification service that is slow to start or hangs:
// the message is with the bus once sent, whether or not the answer comes in time.
constexpr int kReplyTimeoutMs = 1500;

// org.freedesktop.Notifications on the session bus, as every Linux desktop offers it.
class TDBusNotifier : public INotifier
{
public:
    explicit TDBusNotifier(const QDBusConnection& bus) : m_bus(bus) {}

    bool Notify(const TNotification& notification) override
    {
        // Without a session bus (a cron job, a service without a login session) nobody could
        // see a notification: nothing is attempted.
        if (!m_bus.isConnected())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        QVariantMap hints;
        // Urgency 2 (critical) keeps a failure on screen until it is seen.
        hints.insert(
            QStringLiteral("urgency"),
            QVariant::fromValue<uchar>(notification.Kind == TNotificationKind::Failure ? 2 : 1));
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral(KAVOREN_APP_ID));
        call << notification.AppName << uint(0) << QStringLiteral(KAVOREN_APP_ID)
             << notification.Summary << notification.Body << QStringList() << hints << int(-1);
        // Where the bus has no such service it answers at once with an error.
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, kReplyTimeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

private:
    QDBusConnection m_bus;
};

} // namespace

std::unique_ptr<INotifier> CreateDBusNotifier(const QDBusConnection& bus)
{
    return std::make_unique<TDBusNotifier>(bus);
}

std::unique_ptr<INotifier> CreateDefaultNotifier()
{
    // Made at the first notification: a run that ends without one never looks for a bus.
    return CreateDBusNotifier(QDBusConnection::sessionBus());
}
