#pragma once

#include "cli/CliCommand.h"

// kvb restore: restores a backup file into a profile.
class TRestoreCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("restore"); }
    QString Summary() const override;
    bool ShowsProgress() const override { return true; }
    void Define(QCommandLineParser& parser) override;
    int Execute(const QCommandLineParser& parser, TCliContext& context) override;
};
