/*
 * Carries out the commands of kvb that make backups or prepare them. TBackupCommand and
 * TParamsCommand both build a job through TBackupChoices::MakeJob; the first runs it, the second
 * saves it as a parameter file, and TRunCommand loads such a file into a job of its own. Both
 * commands that run a job may first ask whether to go on while Thunderbird is open, then validate
 * the job and pass it to RunBackupJob. The resulting path or JSON goes to the context's output,
 * and the return value is the exit code.
 */
#include "cli/BackupCommands.h"

#include "cli/BackupChoices.h"
#include "cli/BackupRun.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/SystemFunctions.h"
#include "engine/AutomaticBackupNotice.h"
#include "engine/BackupJob.h"
#include "engine/JobReporter.h"
#include "engine/ParameterFile.h"
#include "platform/Clock.h"
#include "target/ThunderbirdApplication.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Asked before a backup starts while Thunderbird runs; without --yes the answer is no.
bool GoOnWhileRunning(TCliContext& context, uint16_t id)
{
    TThunderbirdApplication& application = context.Application();
    // The option is tested first: with the question switched off, the backup goes on without
    // looking for a running application.
    if (!context.Options().ShowAppActiveMsg || !application.IsRunning())
        return true;
    return ConfirmMsgFmt(id, {application.AppName, application.AppName});
}

} // namespace

QString TBackupCommand::Summary() const
{
    return QStringLiteral("Back up a Thunderbird profile into a backup file.");
}

void TBackupCommand::Define(QCommandLineParser& parser)
{
    TBackupChoices::Define(parser);
    parser.addOption({QStringLiteral("json"), QStringLiteral("Print the result as JSON.")});
}

int TBackupCommand::Execute(const QCommandLineParser& parser, TCliContext& context)
{
    TJobReporter reporter;
    bool warned = false;
    // Looked up here only for the default file name; MakeJob finds the profile again from the same
    // option.
    TAppProfile* profile = context.FindProfile(parser.value(QStringLiteral("profile")));
    auto job = TBackupChoices::MakeJob(
        parser, context, reporter, ManualBackupFileName(profile->ProfileName, TheClock().Now().date()),
        warned);
    // Declining the question ends the command before Validate is called.
    if (!GoOnWhileRunning(context, sidMsgAppActive) || !job->Validate())
        return ecFailed;
    QList<TLeftOutItem> leftOut;
    QJsonObject result;
    const int code = RunBackupJob(*job, context, &leftOut, &result);
    // A failed run prints neither path nor JSON, so a path on the output stands for a backup that
    // was written.
    if (code == ecFailed)
        return code;
    if (parser.isSet(QStringLiteral("json"))) {
        result.insert(QStringLiteral("file"), job->BackupPath());
        // The flag joins two sources: code covers the run itself, warned the categories that
        // MakeJob skipped.
        result.insert(QStringLiteral("warnings"), code == ecWarnings || warned);
        result.insert(QStringLiteral("leftOut"), LeftOutAsJson(leftOut));
        context.PrintJson(result);
    } else {
        context.Out << job->BackupPath() << '\n';
    }
    // Failure has returned above, so warned can only raise ecDone to ecWarnings here and cannot
    // hide a failed run.
    return warned ? ecWarnings : code;
}

QString TParamsCommand::Summary() const
{
    return QStringLiteral("Write a parameter file (.kvp) for automatic backups.");
}

void TParamsCommand::Define(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE.kvp"),
                                 QStringLiteral("The parameter file to write."));
    TBackupChoices::Define(parser);
    parser.addOption({QStringLiteral("json"), QStringLiteral("Print the result as JSON.")});
}

int TParamsCommand::Execute(const QCommandLineParser& parser, TCliContext& context)
{
    if (parser.positionalArguments().size() != 1)
        throw ECliExit{ecUsage, QStringLiteral("kvb params: give one parameter file")};
    // A run takes these from the options of its day; a parameter file has no place for them.
    for (const char* option : {"level", "no-verify"})
        if (parser.isSet(QLatin1String(option)))
            throw ECliExit{ecUsage, QStringLiteral("kvb params: --%1 cannot be kept in a parameter "
                                                   "file; a run takes it from the options")
                                        .arg(QLatin1String(option))};
    TJobReporter reporter;
    bool warned = false;
    // The default name is the plain application name, whereas a manual backup passes the current
    // date to ManualBackupFileName.
    auto job =
        TBackupChoices::MakeJob(parser, context, reporter, context.Application().AppName, warned);
    // MakeJob skips listed categories without data, so nothing may be selected although every item
    // of the list was valid.
    if (!job->AnyCategorySelected()) {
        reporter.Hint(sidMsgNothingChosenToBackUp);
        return ecFailed;
    }
    // Checked as the wizard checks its page, without asking about a file of the same name:
    // each run adds its own time to the name.
    job->Target.AskBeforeReplacing = false;
    if (!ValidateBackupTarget(job->Target, reporter))
        return ecFailed;
    TParameterFile file(context.Application().GetCategoryCount());
    try {
        // Only EParameterFileError becomes a message and ecFailed here; other exceptions pass on
        // to the caller.
        job->SaveParameterFile(file, parser.positionalArguments().first());
    } catch (const EParameterFileError& e) {
        reporter.Failure(e);
        return ecFailed;
    }
    // Both forms print the name that file holds after saving, not the argument as it was typed.
    if (parser.isSet(QStringLiteral("json")))
        context.PrintJson({{QStringLiteral("file"), file.FileName},
                           {QStringLiteral("warnings"), warned}});
    else
        context.Out << file.FileName << '\n';
    return warned ? ecWarnings : ecDone;
}

QString TRunCommand::Summary() const
{
    return QStringLiteral("Run the automatic backup of a parameter file.");
}

void TRunCommand::Define(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE.kvp"), QStringLiteral("Parameter file."));
    parser.addPositionalArgument(QStringLiteral("SECONDS"),
                                 QStringLiteral("Wait this long first (10 when not a number)."),
                                 QStringLiteral("[SECONDS]"));
    parser.addOption({QStringLiteral("yes"), QStringLiteral("Answer questions with yes.")});
    parser.addOption({QStringLiteral("json"), QStringLiteral("Print the result as JSON.")});
}

namespace {

// The run itself; backupPath is set once the backup file's name is known.
int RunParameterFile(const QCommandLineParser& parser, TCliContext& context, QString& backupPath)
{
    // Execute has already made sure that there are one or two arguments, so args[0] exists.
    const QStringList args = parser.positionalArguments();
    TJobReporter reporter(true);
    TParameterFile file(context.Application().GetCategoryCount());
    if (!file.LoadFromFile(args[0], &reporter))
        return ecFailed;
    // The wait comes after loading, so an unusable parameter file ends the run at once and not
    // after the delay. Without a second argument there is no wait.
    if (args.size() == 2)
        WaitSeconds(StartDelaySeconds(args[1]));

    TBackupJob job(context.Options(), reporter);
    // Whether to ask before replacing a file follows the user's options here, while MakeJob
    // decides it by the --name option.
    job.Target.AskBeforeReplacing = context.Options().ShowOverrideBackupMsg;
    if (!job.ApplyParameterFile(file, context.Application()))
        return ecFailed;
    if (!GoOnWhileRunning(context, sidMsgAppActiveForAutomaticBackup) || !job.Validate())
        return ecFailed;
    QList<TLeftOutItem> leftOut;
    QJsonObject result;
    const int code = RunBackupJob(job, context, &leftOut, &result);
    // Set before the exit code is examined, so that the closing announcement receives the path
    // after a failed run too. It stays empty if the run stops at an earlier step.
    backupPath = job.BackupPath();
    QStringList removed;
    // Old backups are removed only after a run without warnings. With ecWarnings the new file may
    // lack something that an older backup still holds, so this step leaves the older ones alone.
    if (code == ecDone)
        removed = job.DeleteOldBackups();
    for (const QString& file : context.ShowsNotes() ? removed : QStringList())
        context.Err << QStringLiteral("kvb: moved old backup to the trash: %1\n").arg(file);
    if (code == ecFailed)
        return code;
    if (parser.isSet(QStringLiteral("json"))) {
        result.insert(QStringLiteral("file"), job.BackupPath());
        result.insert(QStringLiteral("warnings"), code == ecWarnings);
        result.insert(QStringLiteral("leftOut"), LeftOutAsJson(leftOut));
        // The list names the removed files even where notes are not shown, and it is empty after a
        // run with warnings.
        result.insert(QStringLiteral("removed"), QJsonArray::fromStringList(removed));
        context.PrintJson(result);
    } else {
        context.Out << job.BackupPath() << '\n';
    }
    return code;
}

} // namespace

// Wraps RunParameterFile so that its end is announced whether it returns or throws. The check of
// the argument count stands before the try block, so a wrong call raises its usage error without
// an announcement.
int TRunCommand::Execute(const QCommandLineParser& parser, TCliContext& context)
{
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty() || args.size() > 2)
        throw ECliExit{ecUsage, QStringLiteral("kvb run: give a parameter file and optionally "
                                               "a delay in seconds")};
    QString backupPath;
    int code = ecFailed;
    try {
        code = RunParameterFile(parser, context, backupPath);
    } catch (...) {
        // A run that ends by an exception (a question nobody can answer, a refused switch)
        // has failed just the same, and nobody may be watching its terminal.
        AnnounceAutomaticBackupEnd(TNotificationKind::Failure, args[0], backupPath);
        // The bare throw passes on the original exception, so the announcement comes in addition
        // to the caller's own error handling.
        throw;
    }
    // Any code other than ecDone and ecWarnings is announced as a failure. For example, a
    // parameter file that cannot be loaded gives ecFailed, and the announcement then gets an empty
    // backupPath.
    AnnounceAutomaticBackupEnd(code == ecDone       ? TNotificationKind::Success
                               : code == ecWarnings ? TNotificationKind::Warnings
                                                    : TNotificationKind::Failure,
                               args[0], backupPath);
    return code;
}
