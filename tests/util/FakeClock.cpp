/*
 * Installs a clock that forwards to the owning TFakeClock, where the test can read and change the
 * time; the destructor uninstalls it before the owner it points to goes.
 */
#include "util/FakeClock.h"

namespace {

class TClockStandIn : public IClock
{
public:
    explicit TClockStandIn(TFakeClock* owner) : m_owner(owner) {}
    QDateTime Now() override { return m_owner->Current; }
    void WaitSeconds(int seconds) override
    {
        m_owner->Waits.append(seconds);
        // A wait of zero or less is still recorded but never turns the time back.
        if (seconds > 0)
            m_owner->Current = m_owner->Current.addSecs(seconds);
    }

private:
    TFakeClock* m_owner;
};

} // namespace

TFakeClock::TFakeClock(const QDateTime& now) : Current(now)
{
    InstallClock(std::make_unique<TClockStandIn>(this));
}

TFakeClock::~TFakeClock()
{
    InstallClock(nullptr);
}
