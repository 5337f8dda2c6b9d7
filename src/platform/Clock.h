#pragma once

#include <QDateTime>
#include <memory>

// The time of day and waiting. Everything that asks for "now" or waits goes through the
// process's clock, so that tests can set the time and let waits pass at once.
class IClock
{
public:
    virtual ~IClock() = default;
    // The local date and time.
    virtual QDateTime Now() = 0;
    // Returns after the given whole seconds (none for 0 or less) without serving the event
    // loop.
    virtual void WaitSeconds(int seconds) = 0;
};

IClock& TheClock();
// Replaces the process's clock (tests); nullptr puts the system clock back.
void InstallClock(std::unique_ptr<IClock> clock);
std::unique_ptr<IClock> CreateDefaultClock();

// Called once at start-up, before any other thread runs: lets the C library read the local
// time zone once. Without a TZ setting it looks at /etc/localtime again for every local time it
// converts, and libzip converts every entry's time when it opens an archive (a fifth of a
// second for 100,000 entries). A TZ the user set is kept.
void KeepLocalTimeZone();
