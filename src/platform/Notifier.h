#pragma once

#include <QString>
#include <memory>

// A short message in the desktop's notification area, for work that ends while nobody watches
// the window or the terminal (an automatic backup started by a timer).
enum class TNotificationKind : uint8_t
{
    Success,
    Warnings,
    Failure,
};

struct TNotification
{
    QString AppName;
    TNotificationKind Kind = TNotificationKind::Success;
    QString Summary;
    QString Body;
};

// The desktop's notification service. Where there is none (no session bus, no service on it)
// nothing is shown, and nothing fails or waits for long.
class INotifier
{
public:
    virtual ~INotifier() = default;
    // True when the service took the notification.
    virtual bool Notify(const TNotification& notification) = 0;
};

INotifier& TheNotifier();
// Replaces the process's instance (tests); nullptr puts the default back.
void InstallNotifier(std::unique_ptr<INotifier> notifier);
// The freedesktop notification service on the session bus.
std::unique_ptr<INotifier> CreateDefaultNotifier();
