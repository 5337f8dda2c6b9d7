#pragma once

#include <QString>
#include <QStringList>

// What one kvb command, run in process, printed and how it ended.
struct TKvbResult
{
    int Code = -1;
    QString Out;
    QString Err;
};

// Runs kvb with args (without the program name) in this process.
TKvbResult RunKvbInProcess(QStringList args);
