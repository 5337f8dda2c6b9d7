#pragma once

#include <QString>

// The locked-file add-on as the rest of the program sees it. None of the operations throws;
// an add-on that cannot be reached answers as "not installed".
class ILockbridge
{
public:
    virtual ~ILockbridge() = default;
    virtual bool IsInstalled() = 0;
    virtual bool IsActive() = 0;
    virtual bool Start() = 0;                        // true when it runs afterwards
    virtual bool Stop() = 0;                         // true when it is stopped afterwards
    virtual QString Version() = 0;                   // "0.0.0.0" when not installed
    virtual bool SendPath(const QString& path) = 0;  // always false
};
