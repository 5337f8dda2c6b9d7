#pragma once

#include <QList>
#include <QString>

// The units of a scheduled automatic backup: a systemd user service that runs
// "kvb run FILE.kvp" once, and a timer that starts it and catches up on a run missed while the
// computer was off. Only text and names here; writing and switching them on is the command's.

// A value that cannot stand in a unit file or a crontab line (a line break, another control
// character, a calendar expression with characters that no calendar needs).
struct EScheduleValue
{
    QString Text;
};

// The name of the units for a parameter file (without ".service"/".timer"):
// "kavoren-backup-<file name, reduced to letters, digits, '-' and '_'>-<8 hex digits of the
// path's hash>", so that it says what it backs up, cannot carry a path or shell syntax, and two
// different files get two different names. path is taken as given (absolute, resolved).
QString ScheduleUnitName(const QString& path);

// The program of a systemd Exec line: quoted, '%' written "%%" (no specifier). systemd takes
// '$' there as it stands and starts no program whose path holds a backslash or a quote: for those
// and for control characters EScheduleValue is raised.
QString SystemdExecProgram(const QString& path);
// An argument of a systemd Exec line: quoted, with backslash and '"' escaped, '%' written "%%" (no
// specifier) and '$' written "$$" (no variable). Raises EScheduleValue for control characters.
QString SystemdExecArgument(const QString& word);
// One word of a shell command line in a crontab: single-quoted, with '%' escaped as cron wants
// it ("\%", which cron turns back into '%'). Raises EScheduleValue for control characters.
QString CrontabWord(const QString& word);

// A calendar expression for OnCalendar=; raises EScheduleValue when it holds characters that no
// calendar expression uses (the unit file must not receive a second line or a specifier).
QString CheckedCalendar(const QString& calendar);

QString ScheduleServiceText(const QString& kvbPath, const QString& parameterFile);
QString ScheduleTimerText(const QString& calendar, const QString& parameterFile);
// The crontab line that runs the parameter file at cronTime ("@daily", "0 2 * * *").
QString ScheduleCrontabLine(const QString& cronTime, const QString& kvbPath,
                            const QString& parameterFile);

// What a written timer says about itself: read back for "kvb schedule --list".
struct TScheduledBackup
{
    QString Name;          // unit name without suffix
    QString ParameterFile; // as recorded in the unit
    QString Calendar;      // OnCalendar=
    bool Enabled = false;  // linked into timers.target.wants
};

// The folder of the user's own units: $XDG_CONFIG_HOME/systemd/user/ (~/.config/...).
QString UserUnitFolder();
// Kavoren's timers in that folder, by name.
QList<TScheduledBackup> ScheduledBackups();
