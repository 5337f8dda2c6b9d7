/*
 * Runs a prepared TBackupJob and reports on it for the command line. RunBackupJob lets the job
 * drive a TBackupFileCreator, passes its progress to the context and afterwards asks the creator
 * what was damaged or left out. The job's status becomes an exit code, and the figures on size,
 * entries and time follow only if that code is not ecFailed. Messages go to the context's error
 * stream, while leftOut and figures carry the facts to a caller that wants them as data.
 */
#include "cli/BackupRun.h"

#include "cli/CliCommand.h"
#include "engine/BackupFileCreator.h"
#include "engine/BackupJob.h"

#include "common/FileFunctions.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>

namespace {

void PrintLines(QTextStream& stream, const QStringList& lines)
{
    for (const QString& line : lines)
        stream << line << '\n';
}

// These words appear in the notes and as "reason" in the JSON, so a change here also changes what
// scripts read.
QString ReasonName(TLeftOutReason reason)
{
    switch (reason) {
    case TLeftOutReason::Vanished:
        return QStringLiteral("vanished");
    case TLeftOutReason::Unreadable:
        return QStringLiteral("unreadable");
    case TLeftOutReason::CategoryFailed:
        return QStringLiteral("category failed");
    case TLeftOutReason::FolderGone:
        return QStringLiteral("folder gone");
    }
    return QString();
}

// "kvb: 12.3 MB, 345 entries in 4.5 s (2.73 MB/s)" for the file just written; entries -1 where
// the count is not known.
void ReportFigures(const QString& path, qint64 entries, qint64 milliseconds, TCliContext& context,
                   QJsonObject* figures)
{
    // The size is read from the disk, so the backup must be written by now; QFileInfo gives 0 for
    // a file that does not exist.
    const qint64 size = QFileInfo(path).size();
    // Filled before the test for notes, so that a quiet run still delivers its figures. An unknown
    // count goes in as -1, whereas the printed line leaves it out.
    if (figures) {
        figures->insert(QStringLiteral("size"), size);
        figures->insert(QStringLiteral("entries"), entries);
        figures->insert(QStringLiteral("seconds"), TenthsOfSeconds(milliseconds));
    }
    if (!context.ShowsNotes())
        return;
    context.Err << "kvb: " << FormatFileSize(size) << ", ";
    if (entries >= 0)
        context.Err << entries << " entries ";
    context.Err << DurationAndRate(size, milliseconds) << '\n';
}

} // namespace

int ExitCodeOfStatus(int status)
{
    switch (status) {
    case psSucceeded:
        return ecDone;
    case psSucceededWithWarnings:
        return ecWarnings;
    // psSucceededWithErrors ends here too: a backup whose checks found bad, missing or wrongly
    // sized files counts as failed.
    default:
        return ecFailed;
    }
}

QJsonArray LeftOutAsJson(const QList<TLeftOutItem>& items)
{
    QJsonArray list;
    for (const TLeftOutItem& item : items) {
        QJsonObject object{{QStringLiteral("item"), item.What},
                           {QStringLiteral("reason"), ReasonName(item.Reason)}};
        if (!item.Detail.isEmpty())
            object.insert(QStringLiteral("detail"), item.Detail);
        list.append(object);
    }
    return list;
}

int RunBackupJob(TBackupJob& job, TCliContext& context, QList<TLeftOutItem>* leftOut,
                 QJsonObject* figures)
{
    QElapsedTimer clock;
    clock.start();
    // The notes printed so far come before the job's own messages, which are written unbuffered.
    context.Err.flush();
    TBackupFileCreator creator;
    // The lambda refers to context directly, which holds because creator does not outlive this
    // function.
    creator.OnProgress = [&context](TBackupFileProcessor* processor, int percent) {
        context.ShowProgress(*processor, percent);
    };
    const TProcessStatus status = job.Run(creator);
    // The progress display is ended before any further lines go to the same stream.
    context.EndProgress();
    if (status == psSucceededWithErrors) {
        PrintLines(context.Err, creator.BadCRCFiles);
        PrintLines(context.Err, creator.MissingFiles);
        PrintLines(context.Err, creator.SizeErrorFiles);
    }
    // Whatever the checks found, the user learns what the backup does not hold.
    const QList<TLeftOutItem> missing = creator.LeftOut();
    for (const TLeftOutItem& item : context.ShowsNotes() ? missing : QList<TLeftOutItem>())
        context.Err << QStringLiteral("kvb: not in the backup (%1): %2%3\n")
                           .arg(ReasonName(item.Reason), item.What,
                                item.Detail.isEmpty() ? QString() : QStringLiteral(": ") + item.Detail);
    // Filled after a failure as well, and also where the notes are not shown.
    if (leftOut)
        *leftOut = missing;
    const int code = ExitCodeOfStatus(status);
    if (code != ecFailed)
        ReportFigures(job.BackupPath(), creator.WrittenEntryCount(), clock.elapsed(), context,
                      figures);
    context.Err.flush();
    return code;
}
