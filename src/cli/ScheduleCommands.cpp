/*
 * Puts a parameter file on a schedule, lists the schedules and removes them again. Scheduling
 * turns the options into a time, checks that the file loads, and then either prints a crontab line
 * or writes a service and a timer unit and asks systemd to enable the timer. No record is kept
 * besides the unit files: both commands derive the unit name from the file's path, so they must
 * resolve that path in the same way. Where no user manager answers, the files are still written or
 * removed.
 */
#include "cli/ScheduleCommands.h"

#include "cli/ScheduleUnits.h"
#include "engine/JobReporter.h"
#include "engine/ParameterFile.h"
#include "platform/Processes.h"
#include "target/ThunderbirdApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// The option names are shared by Define, which declares them, and the code that queries them, so
// the two cannot drift apart.
const QLatin1String kDaily("daily");
const QLatin1String kWeekly("weekly");
const QLatin1String kOnCalendar("on-calendar");
const QLatin1String kCron("cron");
const QLatin1String kList("list");
const QLatin1String kJson("json");

// Whether this session's systemd user manager answers; without one (a container, a login
// without a session) the units are written and the user is told how to switch them on.
bool UserManagerReachable()
{
    // Asks for the environment because that needs a live manager but changes nothing in it.
    return TheProcesses().RunProgram(QStringLiteral("systemctl"),
                                     {QStringLiteral("--user"), QStringLiteral("show-environment")});
}

bool Systemctl(const QStringList& args)
{
    // Puts --user in front, so that the call goes to the user's own manager and not to the
    // system's.
    return TheProcesses().RunProgram(QStringLiteral("systemctl"),
                                     QStringList{QStringLiteral("--user")} + args);
}

void WriteUnit(const QString& path, const QString& text)
{
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure at any
    // of the three steps leaves an earlier unit of that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw ECliExit{ecFailed, QStringLiteral("kvb schedule: cannot write %1: %2")
                                     .arg(path, file.errorString())};
}

void PrintList(TCliContext& context, bool json)
{
    const QList<TScheduledBackup> backups = ScheduledBackups();
    // With nothing scheduled, JSON still gives an object with an empty array, while the text form
    // says so and names the folder.
    if (json) {
        QJsonArray list;
        for (const TScheduledBackup& backup : backups)
            list.append(QJsonObject{{QStringLiteral("name"), backup.Name},
                                    {QStringLiteral("calendar"), backup.Calendar},
                                    {QStringLiteral("enabled"), backup.Enabled},
                                    {QStringLiteral("parameterFile"), backup.ParameterFile}});
        context.PrintJson({{QStringLiteral("scheduled"), list}});
        return;
    }
    if (backups.isEmpty())
        context.Out << "No scheduled backups in " << UserUnitFolder() << '\n';
    for (const TScheduledBackup& backup : backups)
        context.Out << backup.Name << "  " << backup.Calendar << "  "
                    << (backup.Enabled ? "enabled" : "not enabled") << "  "
                    << backup.ParameterFile << '\n';
}

// Marked noreturn because callers rely on it to leave: WhenOf goes on after a call as if the bad
// case were gone.
[[noreturn]] void UsageError(const QString& text)
{
    throw ECliExit{ecUsage, QStringLiteral("kvb schedule: ") + text};
}

// The timer's calendar expression and the crontab's time field of the options given.
struct TWhen
{
    QString Calendar;
    // Empty for --on-calendar, which has no crontab form here; WhenOf refuses that option together
    // with --cron, so the empty text is not used.
    QString CronTime;
};

TWhen WhenOf(const QCommandLineParser& parser)
{
    // Counts the options given: none makes 0, --daily with --weekly makes 2, and both are refused.
    const int given = int(parser.isSet(kDaily)) + int(parser.isSet(kWeekly)) +
                      int(parser.isSet(kOnCalendar));
    if (given != 1)
        UsageError(QStringLiteral("give one of --daily, --weekly or --on-calendar"));
    if (parser.isSet(kDaily))
        return {QStringLiteral("daily"), QStringLiteral("@daily")};
    if (parser.isSet(kWeekly))
        return {QStringLiteral("weekly"), QStringLiteral("@weekly")};
    if (parser.isSet(kCron))
        UsageError(QStringLiteral("--cron takes --daily or --weekly; for other times edit the "
                                  "time fields of the line it prints"));
    TWhen when;
    try {
        // CheckedCalendar runs first, then systemd-analyze where it is found. The "--" in that
        // call ends the options, so an expression that starts with a dash is still read as an
        // expression.
        when.Calendar = CheckedCalendar(parser.value(kOnCalendar));
    } catch (const EScheduleValue& e) {
        // A bad expression is the user's input, so it becomes a usage error; the same exception
        // from building the units in Execute ends in ecFailed.
        UsageError(e.Text);
    }
    // systemd's own parser has the last word where it is installed.
    if (!QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty() &&
        !TheProcesses().RunProgram(QStringLiteral("systemd-analyze"),
                                   {QStringLiteral("calendar"), QStringLiteral("--"),
                                    when.Calendar}))
        UsageError(QStringLiteral("systemd does not take \"%1\" as a calendar expression "
                                  "(see \"man systemd.time\")")
                       .arg(when.Calendar));
    return when;
}

} // namespace

QString TScheduleCommand::Summary() const
{
    return QStringLiteral("Run a parameter file on a schedule (systemd user timer or cron).");
}

void TScheduleCommand::Define(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE.kvp"), QStringLiteral("Parameter file."));
    parser.addOptions({
        {kDaily, QStringLiteral("Every day at midnight.")},
        {kWeekly, QStringLiteral("Every Monday at midnight.")},
        {kOnCalendar,
         QStringLiteral("At the times of a systemd calendar expression, e.g. \"Mon..Fri 02:00\"."),
         QStringLiteral("CALENDAR")},
        {kCron, QStringLiteral("Print a crontab line instead of writing a systemd timer.")},
        {kList, QStringLiteral("List the scheduled backups.")},
        {kJson, QStringLiteral("Print the result as JSON.")},
    });
}

int TScheduleCommand::Execute(const QCommandLineParser& parser, TCliContext& context)
{
    const QStringList args = parser.positionalArguments();
    // Handled before the file is asked for, since a list needs none. --json is left out of the
    // test because it only picks the form of the output.
    if (parser.isSet(kList)) {
        if (!args.isEmpty() || parser.isSet(kDaily) || parser.isSet(kWeekly) ||
            parser.isSet(kOnCalendar) || parser.isSet(kCron))
            UsageError(QStringLiteral("--list takes nothing else"));
        PrintList(context, parser.isSet(kJson));
        return ecDone;
    }
    if (args.size() != 1)
        UsageError(QStringLiteral("give one parameter file"));
    // Settled before the file is read, so that wrong options are reported without loading
    // anything.
    const TWhen when = WhenOf(parser);

    // Nothing is written for a file that a run could not use.
    TJobReporter reporter;
    // Loaded only as a check; the schedule keeps the path, not the contents, so later edits to the
    // file need no new schedule.
    TParameterFile file(context.Application().GetCategoryCount());
    if (!file.LoadFromFile(QFileInfo(args[0]).absoluteFilePath(), &reporter))
        return ecFailed;
    // Resolves symbolic links and gives an empty string for a file that does not exist, so it
    // comes after the load has succeeded. The unit name is built from this form of the path, and
    // unschedule looks for the same one.
    const QString path = QFileInfo(args[0]).canonicalFilePath();
    const QString kvb = context.ProgramFile;
    const bool json = parser.isSet(kJson);

    QString service;
    QString timer;
    // All texts are made before the first write, so a value that cannot be put into a unit or a
    // crontab line leaves no files behind.
    try {
        // Only prints the line: the crontab itself is not changed, and neither units nor systemd
        // are touched.
        if (parser.isSet(kCron)) {
            const QString line = ScheduleCrontabLine(when.CronTime, kvb, path);
            if (json)
                context.PrintJson({{QStringLiteral("crontab"), line}});
            else
                context.Out << line << '\n';
            return ecDone;
        }
        service = ScheduleServiceText(kvb, path);
        timer = ScheduleTimerText(when.Calendar, path);
    } catch (const EScheduleValue& e) {
        throw ECliExit{ecFailed, QStringLiteral("kvb schedule: ") + e.Text};
    }
    const QString folder = UserUnitFolder();
    if (!QDir().mkpath(folder))
        throw ECliExit{ecFailed, QStringLiteral("kvb schedule: cannot create %1").arg(folder)};
    // Made from the path alone, so scheduling the same file again replaces its units instead of
    // adding a second pair.
    const QString name = ScheduleUnitName(path);
    // The folder text is joined directly to the name, so it must end in a separator. If the timer
    // cannot be written, the service stays, and unschedule accepts a service without a timer.
    WriteUnit(folder + name + QStringLiteral(".service"), service);
    WriteUnit(folder + name + QStringLiteral(".timer"), timer);
    // With --json standard output holds the result alone; what a person is told goes to stderr.
    QTextStream& told = json ? context.Err : context.Out;
    told << "Wrote " << name << ".service and .timer in " << folder << ":\n  runs:  " << kvb
         << " run " << path << "\n  when:  " << when.Calendar
         << " (a run missed while the computer was off follows at its next start)\n";

    // The command for the user to run by hand, shown both when no manager answers and when
    // systemctl fails.
    const QString enable = QStringLiteral("systemctl --user enable --now %1.timer").arg(name);
    bool enabled = false;
    // There are three outcomes: no manager, a systemctl that failed, or success. daemon-reload
    // must precede enable, because the manager has to read the new units first; if it fails,
    // enable is not tried.
    if (!UserManagerReachable()) {
        told << "No systemd user manager answers here; in your desktop session switch the "
                "timer on with:\n  systemctl --user daemon-reload\n  "
             << enable << '\n';
    } else if (!Systemctl({QStringLiteral("daemon-reload")}) ||
               !Systemctl({QStringLiteral("enable"), QStringLiteral("--now"), name + ".timer"})) {
        // Goes to stderr in either form of output, as this is a failure and not part of the
        // result.
        context.Err << "kvb schedule: systemctl could not switch the timer on; try:\n  " << enable
                    << '\n';
    } else {
        enabled = true;
        told << "Enabled " << name << ".timer; \"systemctl --user list-timers " << name
             << ".timer\" shows its next run.\n";
    }
    // Printed even when the timer is not running; the "enabled" field tells the two cases apart.
    if (json)
        context.PrintJson(
            {{QStringLiteral("name"), name},
             {QStringLiteral("service"), folder + name + QStringLiteral(".service")},
             {QStringLiteral("timer"), folder + name + QStringLiteral(".timer")},
             {QStringLiteral("calendar"), when.Calendar},
             {QStringLiteral("command"), QJsonArray{kvb, QStringLiteral("run"), path}},
             {QStringLiteral("enabled"), enabled}});
    // Units that were written but not switched on count as a warning, since no run will start
    // until the user acts.
    return enabled ? ecDone : ecWarnings;
}

QString TUnscheduleCommand::Summary() const
{
    return QStringLiteral("Remove the schedule of a parameter file.");
}

void TUnscheduleCommand::Define(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE.kvp"),
                                 QStringLiteral("Parameter file (it may be gone already)."));
    parser.addOption({kJson, QStringLiteral("Print the result as JSON.")});
}

int TUnscheduleCommand::Execute(const QCommandLineParser& parser, TCliContext& context)
{
    if (parser.positionalArguments().size() != 1)
        throw ECliExit{ecUsage, QStringLiteral("kvb unschedule: give one parameter file")};
    const QFileInfo info(parser.positionalArguments().first());
    // An existing file is resolved as schedule does it; one that is gone has no canonical path, so
    // the absolute path has to do.
    const QString path = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QString folder = UserUnitFolder();
    // The name fits when the path resolves as it did at scheduling. Otherwise the recorded paths
    // are searched, for example when a file that was scheduled through a link has been deleted.
    // Without a match the name stays, and the test below reports the file as not scheduled.
    QString name = ScheduleUnitName(path);
    if (!QFileInfo::exists(folder + name + QStringLiteral(".timer")))
        // A file moved or removed since: the timer that records its path.
        for (const TScheduledBackup& backup : ScheduledBackups())
            if (backup.ParameterFile == path || backup.ParameterFile == info.absoluteFilePath())
                name = backup.Name;
    const QString timer = folder + name + QStringLiteral(".timer");
    const QString service = folder + name + QStringLiteral(".service");
    // Fails only when both are missing, so half a pair can still be cleared away.
    if (!QFileInfo::exists(timer) && !QFileInfo::exists(service))
        throw ECliExit{ecFailed, QStringLiteral("kvb unschedule: %1 is not scheduled").arg(path)};

    // Asked once, and the answer guards both systemctl calls below.
    const bool manager = UserManagerReachable();
    // Stops and disables the timer while its unit file still exists, since systemctl needs the
    // file to know what to disable.
    if (manager)
        Systemctl({QStringLiteral("disable"), QStringLiteral("--now"), name + ".timer"});
    // Removes the link that enabling made, in case no manager was there to do it. The result is
    // ignored because the link is normally gone after a disable.
    QFile::remove(folder + QStringLiteral("timers.target.wants/") + name + ".timer");
    // A unit that does not exist is passed over; one that exists but cannot be removed ends the
    // command.
    for (const QString& unit : {timer, service})
        if (QFileInfo::exists(unit) && !QFile::remove(unit))
            throw ECliExit{ecFailed, QStringLiteral("kvb unschedule: cannot remove %1").arg(unit)};
    // Comes after the removal, so that the manager drops the units it had loaded.
    if (manager)
        Systemctl({QStringLiteral("daemon-reload")});
    if (parser.isSet(kJson))
        context.PrintJson({{QStringLiteral("name"), name},
                           {QStringLiteral("removed"), QJsonArray{timer, service}}});
    else
        context.Out << "Removed " << folder << name << ".timer and " << name << ".service\n";
    return ecDone;
}
