#pragma once

#include "cli/CliCommand.h"

// kvb schedule: runs a parameter file on a schedule, through a systemd user timer or a crontab
// line; --list shows what is scheduled.
class TScheduleCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("schedule"); }
    QString Summary() const override;
    void Define(QCommandLineParser& parser) override;
    int Execute(const QCommandLineParser& parser, TCliContext& context) override;
};

// kvb unschedule: removes the timer of a parameter file again.
class TUnscheduleCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("unschedule"); }
    QString Summary() const override;
    void Define(QCommandLineParser& parser) override;
    int Execute(const QCommandLineParser& parser, TCliContext& context) override;
};
