#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QList>

// Stands in for the process's clock while it lives: the time stands still until the test or a
// wait moves it on, and waits return at once and are recorded.
class TFakeClock
{
public:
    explicit TFakeClock(const QDateTime& now = QDateTime(QDate(2024, 3, 9), QTime(14, 5, 6)));
    ~TFakeClock();
    TFakeClock(const TFakeClock&) = delete;
    TFakeClock& operator=(const TFakeClock&) = delete;

    // What Now() answers.
    QDateTime Current;
    // The seconds of every wait, in order.
    QList<int> Waits;
};
