#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace {

class TSystemClock : public IClock
{
public:
    QDateTime Now() override { return QDateTime::currentDateTime(); }

    void WaitSeconds(int seconds) override
    {
        if (seconds <= 0)
            return;
        // A steady clock, so that a change of the system time does not stretch the wait;
        // sleep_until may wake early on a signal, hence the loop.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_until(end);
    }
};

} // namespace

std::unique_ptr<IClock> CreateDefaultClock()
{
    return std::make_unique<TSystemClock>();
}
