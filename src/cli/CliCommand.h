#pragma once

#include "cli/CliContext.h"

#include <QCommandLineParser>
#include <QString>

// One subcommand of kvb. Define adds its options and arguments to the parser; Execute runs it
// after the arguments parsed and returns the exit code (or raises ECliExit).
class TCliCommand
{
public:
    virtual ~TCliCommand() = default;
    virtual QString Name() const = 0;
    virtual QString Summary() const = 0;
    virtual void Define(QCommandLineParser& parser) = 0;
    // Whether the command runs a job long enough to show progress (it takes --progress).
    virtual bool ShowsProgress() const { return false; }
    virtual int Execute(const QCommandLineParser& parser, TCliContext& context) = 0;
};

// The exit code of a processor's final status: done, done with warnings, or failed.
int ExitCodeOfStatus(int status);
