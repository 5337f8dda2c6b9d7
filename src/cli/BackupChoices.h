#pragma once

#include "cli/CliContext.h"

#include <QCommandLineParser>
#include <memory>

class TBackupJob;
class TJobReporter;

// The options that say what a backup takes and where it goes; kvb backup runs them and kvb
// params stores them.
class TBackupChoices
{
public:
    static void Define(QCommandLineParser& parser);

    // Builds the job from the parsed options: the profile, the categories (a listed category
    // without data is skipped with a warning), folder, name, comment, password, level and
    // checks. Raises ECliExit for unusable options. defaultName names the file when --name is
    // not given.
    static std::unique_ptr<TBackupJob> MakeJob(const QCommandLineParser& parser,
                                               TCliContext& context, TJobReporter& reporter,
                                               const QString& defaultName, bool& warned);
};

// Category indexes from a comma-separated list of indexes and category ids (in any letter
// case); raises ECliExit 2 naming the first item that names no category. An empty id stands
// for a category this system cannot have: it is not offered. An index below 5 stands for a mail
// folder category as a whole.
QList<int> ParseCategoryList(const QString& list, const QStringList& categoryIDs);
