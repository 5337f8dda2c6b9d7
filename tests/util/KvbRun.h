#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>

// What one kvb command, run in process, printed and how it ended.
struct TKvbResult
{
    int Code = -1;
    QString Out;
    QString Err;
};

// Runs kvb with args (without the program name) in this process; program stands where kvb's
// main puts the path of the running kvb.
TKvbResult RunKvbInProcess(QStringList args, const QString& program = QStringLiteral("kvb"));

// Everything written to file (a scratch file from tmpfile()), read from its start; closes it.
QString ReadBack(FILE* file);
