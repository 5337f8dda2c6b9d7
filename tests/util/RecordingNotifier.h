#pragma once

#include "platform/Notifier.h"

#include <QList>

// Stands in for the desktop's notification service while it lives: records every notification
// and takes it, as a running service would.
class TRecordingNotifier
{
public:
    TRecordingNotifier();
    ~TRecordingNotifier();
    TRecordingNotifier(const TRecordingNotifier&) = delete;
    TRecordingNotifier& operator=(const TRecordingNotifier&) = delete;

    QList<TNotification> Shown;
    QList<TNotificationKind> Kinds() const;
};
