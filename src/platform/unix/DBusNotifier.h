#pragma once

#include "platform/Notifier.h"

class QDBusConnection;

// The freedesktop notification service reached over bus (the session bus by default; tests
// give a bus of their own).
std::unique_ptr<INotifier> CreateDBusNotifier(const QDBusConnection& bus);
