#pragma once

#include <QtGlobal>
#include <limits>

// Sizes read from an archive's directory are untrusted: a sum of them must not wrap around
// into a small or negative figure that a free-space check would then accept.
inline qint64 AddSaturated(qint64 a, qint64 b)
{
    if (b > 0 && a > std::numeric_limits<qint64>::max() - b)
        return std::numeric_limits<qint64>::max();
    return a + b;
}
