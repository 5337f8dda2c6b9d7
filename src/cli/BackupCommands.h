#pragma once

#include "cli/CliCommand.h"

// kvb backup: backs up a profile now.
class TBackupCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("backup"); }
    QString Summary() const override;
    bool ShowsProgress() const override { return true; }
    void Define(QCommandLineParser& parser) override;
    int Execute(const QCommandLineParser& parser, TCliContext& context) override;
};

// kvb params: stores the same choices in a parameter file for automatic backups.
class TParamsCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("params"); }
    QString Summary() const override;
    void Define(QCommandLineParser& parser) override;
    int Execute(const QCommandLineParser& parser, TCliContext& context) override;
};

// kvb run: the automatic backup of a parameter file.
class TRunCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("run"); }
    QString Summary() const override;
    bool ShowsProgress() const override { return true; }
    void Define(QCommandLineParser& parser) override;
    int Execute(const QCommandLineParser& parser, TCliContext& context) override;
};
