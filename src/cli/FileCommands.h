#pragma once

#include "cli/CliCommand.h"

// kvb profiles: the Thunderbird found and its profiles.
class TProfilesCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("profiles"); }
    QString Summary() const override;
    void Define(QCommandLineParser& parser) override;
    int Execute(const QCommandLineParser& parser, TCliContext& context) override;
};

// kvb info: what a backup file records about itself.
class TInfoCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("info"); }
    QString Summary() const override;
    void Define(QCommandLineParser& parser) override;
    int Execute(const QCommandLineParser& parser, TCliContext& context) override;
};

// kvb test: reads every entry of a backup file and compares its checksum.
class TTestCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("test"); }
    QString Summary() const override;
    bool ShowsProgress() const override { return true; }
    void Define(QCommandLineParser& parser) override;
    int Execute(const QCommandLineParser& parser, TCliContext& context) override;
};

// kvb comment: replaces the comment stored in a backup file.
class TCommentCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("comment"); }
    QString Summary() const override;
    void Define(QCommandLineParser& parser) override;
    int Execute(const QCommandLineParser& parser, TCliContext& context) override;
};

// kvb list: the categories of a backup file with their stores, folders, accounts and entries.
class TListCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("list"); }
    QString Summary() const override;
    void Define(QCommandLineParser& parser) override;
    int Execute(const QCommandLineParser& parser, TCliContext& context) override;
};
