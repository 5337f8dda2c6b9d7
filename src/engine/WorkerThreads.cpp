/*
 * Settles on at least one thread: a variable that is unset, unreadable or not positive falls
 * through to Qt's count.
 */
#include "engine/WorkerThreads.h"

#include <QThread>
#include <QtGlobal>
#include <algorithm>

int WorkerThreadCount(int requested)
{
    if (requested > 0)
        return requested;
    const int configured = qEnvironmentVariableIntValue("KAVOREN_WORKER_THREADS");
    return configured > 0 ? configured : std::max(1, QThread::idealThreadCount());
}
