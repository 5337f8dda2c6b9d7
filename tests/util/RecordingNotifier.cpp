/*
 * Installs a notifier that appends each notification to its owner's list and reports success;
 * destruction installs null rather than an earlier notifier.
 */
#include "util/RecordingNotifier.h"

namespace {

class TNotifierStandIn : public INotifier
{
public:
    explicit TNotifierStandIn(TRecordingNotifier* owner) : m_owner(owner) {}

    bool Notify(const TNotification& notification) override
    {
        m_owner->Shown.append(notification);
        return true;
    }

private:
    // Not owned: the recorder must outlive this object, so its destructor replaces it.
    TRecordingNotifier* m_owner;
};

} // namespace

TRecordingNotifier::TRecordingNotifier()
{
    InstallNotifier(std::make_unique<TNotifierStandIn>(this));
}

TRecordingNotifier::~TRecordingNotifier()
{
    InstallNotifier(nullptr);
}

QList<TNotificationKind> TRecordingNotifier::Kinds() const
{
    QList<TNotificationKind> kinds;
    for (const TNotification& n : Shown)
        kinds.append(n.Kind);
    return kinds;
}
