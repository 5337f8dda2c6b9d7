#pragma once

#include <QString>
#include <sys/types.h>

// Holds a write lock on a file from a child process, as a running Thunderbird holds the lock
// of its profile, until the object goes away.
class ForeignLock
{
public:
    explicit ForeignLock(const QString& file);
    ~ForeignLock();
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;

    bool Locked() const { return m_locked; }

private:
    pid_t m_child = -1;
    int m_release[2] = {-1, -1};
    bool m_locked = false;
};
