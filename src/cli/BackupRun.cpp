#include "cli/BackupRun.h"

#include "cli/CliCommand.h"
#include "engine/BackupFileCreator.h"
#include "engine/BackupJob.h"

#include <QJsonObject>

namespace {

void PrintLines(QTextStream& stream, const QStringList& lines)
{
    for (const QString& line : lines)
        stream << line << '\n';
}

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

int RunBackupJob(TBackupJob& job, TCliContext& context, QList<TLeftOutItem>* leftOut)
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
    // Whatever the checks found, the user learns what the backup does not hold.
    const QList<TLeftOutItem> missing = creator.LeftOut();
    for (const TLeftOutItem& item : missing)
        context.Err << QStringLiteral("kvb: not in the backup (%1): %2%3\n")
                           .arg(ReasonName(item.Reason), item.What,
                                item.Detail.isEmpty() ? QString() : QStringLiteral(": ") + item.Detail);
    if (leftOut)
        *leftOut = missing;
    context.Err.flush();
    return ExitCodeOfStatus(status);
}
