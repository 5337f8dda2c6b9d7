#pragma once

#include "cli/CliCommand.h"

// kvb categories: the data categories a backup can hold on this system, by number, id and name;
// with --profile also whether that profile has data for each.
class TCategoriesCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("categories"); }
    QString Summary() const override;
    void Define(QCommandLineParser& parser) override;
    int Execute(const QCommandLineParser& parser, TCliContext& context) override;
};
