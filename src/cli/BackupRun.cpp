#include "cli/BackupRun.h"

#include "cli/CliCommand.h"
#include "engine/BackupFileCreator.h"
#include "engine/BackupJob.h"

namespace {

void PrintLines(QTextStream& stream, const QStringList& lines)
{
    for (const QString& line : lines)
        stream << line << '\n';
}

} // namespace

int ExitCodeOfStatus(int status)
{
    switch (status) {
    case psSucceeded:
        return ecDone;
    case psSucceededWithWarnings:
        return ecWarnings;
    default:
        return ecFailed;
    }
}

int RunBackupJob(TBackupJob& job, TCliContext& context)
{
    TBackupFileCreator creator;
    if (context.ErrIsTerminal) {
        creator.OnProgress = [&context](TBackupFileProcessor*, int percent) {
            context.Err << QStringLiteral("\r%1%").arg(percent, 3) << Qt::flush;
        };
    }
    const TProcessStatus status = job.Run(creator);
    if (context.ErrIsTerminal)
        context.Err << '\n';
    if (status == psSucceededWithErrors) {
        PrintLines(context.Err, creator.BadCRCFiles);
        PrintLines(context.Err, creator.MissingFiles);
        PrintLines(context.Err, creator.SizeErrorFiles);
    }
    if (status == psSucceededWithWarnings) {
        PrintLines(context.Err, creator.GetSkippedReport());
        PrintLines(context.Err, creator.GetNotFoundReport());
    }
    context.Err.flush();
    return ExitCodeOfStatus(status);
}
