#include "platform/Clock.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>

void KeepLocalTimeZone()
{
    // ":/etc/localtime" is the zone the C library uses without TZ; given as TZ, it is read once.
    if (std::getenv("TZ") == nullptr && access("/etc/localtime", R_OK) == 0) {
        setenv("TZ", ":/etc/localtime", 0);
        tzset();
    }
}
