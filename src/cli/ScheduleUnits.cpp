/*
 * Turns a parameter file path and a time into the texts that schedule a backup (a systemd service
 * with its timer, or a crontab line) and reads written timers back. Paths and calendar expressions
 * pass a quoting or checking helper before they join a text, and a value that cannot be written
 * raises EScheduleValue. Both unit texts begin with Header, whose comment line ScheduledBackups
 * parses later, so the two must change together. Nothing here keeps state or writes a file.
 */
#include "cli/ScheduleUnits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The name builder and the search in ScheduledBackups share this prefix; after a change to it,
// timers already written would no longer be listed.
const QLatin1String kPrefix("kavoren-backup-");
const QLatin1String kFileComment("# Parameter file: ");

void RejectControlCharacters(const QString& text)
{
    // Other_Control covers a tab or a NUL as well as a line break, which could start a new
    // directive in a unit file.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            throw EScheduleValue{
                // Shown as "\n", so that a refused line break does not split the message.
                QStringLiteral("\"%1\" holds a line break or another control character")
                    .arg(QString(text).replace(QLatin1Char('\n'), QStringLiteral("\\n")))};
}

// The lines both units begin with: who wrote them and for which file ("kvb schedule --list"
// reads the file back from there). The quotes keep a backslash from ending the line.
QString Header(const QString& parameterFile)
{
    RejectControlCharacters(parameterFile);
    // The arg() call binds to the last literal only, so a "%1" inside parameterFile is left alone.
    // systemd expands specifiers in Description=, hence the doubled '%' there, while the comment
    // line keeps the path unchanged for reading back.
    return QStringLiteral("# Written by \"kvb schedule\"; \"kvb unschedule\" removes it.\n") +
           kFileComment + QLatin1Char('"') + parameterFile + QStringLiteral("\"\n[Unit]\n") +
           QStringLiteral("Description=Kavoren automatic backup (%1)\n")
               .arg(QFileInfo(parameterFile).fileName().replace(QLatin1Char('%'),
                                                                 QStringLiteral("%%")));
}

} // namespace

QString ScheduleUnitName(const QString& path)
{
    QString stem;
    // At most 32 characters of the name without its last suffix are used: "/home/u/Mail 2.old.kvp"
    // gives "Mail_2_old".
    for (const QChar c : QFileInfo(path).completeBaseName().left(32)) {
        // The ranges are spelled out because isLetterOrNumber() would also accept accented
        // letters.
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('-') || c == QLatin1Char('_');
        stem += plain ? c : QLatin1Char('_');
    }
    // Happens for a name such as ".kvp", which has nothing before its last dot.
    if (stem.isEmpty())
        stem = QStringLiteral("file");
    // The hash covers the whole path, so /a/Mail.kvp and /b/Mail.kvp get different units although
    // their stems are equal. The first 12 hex digits (48 bits) are kept. Another spelling of the
    // same path gives another name.
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
    return kPrefix + stem + QLatin1Char('-') + QString::fromLatin1(hash.toHex().left(12));
}

QString SystemdExecProgram(const QString& path)
{
    RejectControlCharacters(path);
    // In the message the character is filled in before the path, so that a "%1" or "%2" in the
    // path is not taken for a place marker.
    for (const QChar c : QStringLiteral("\\\"'"))
        if (path.contains(c))
            throw EScheduleValue{QStringLiteral("systemd starts no program whose path holds %1: "
                                                "%2")
                                     .arg(c)
                                     .arg(path)};
    return QLatin1Char('"') + QString(path).replace(QLatin1Char('%'), QStringLiteral("%%")) +
           QLatin1Char('"');
}

QString SystemdExecArgument(const QString& word)
{
    RejectControlCharacters(word);
    QString out;
    for (const QChar c : word) {
        // For example, a$b"5% becomes a$$b\"5%% between the outer quotes.
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        else if (c == QLatin1Char('%') || c == QLatin1Char('$'))
            out += c;
        out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString CrontabWord(const QString& word)
{
    RejectControlCharacters(word);
    QString out = word;
    // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote added
    // and the word opened again: it's 5% becomes 'it'\''s 5\%'. cron treats '%' before the shell
    // sees the line, so quoting alone would not protect it.
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    out.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString CheckedCalendar(const QString& calendar)
{
    const QString expression = calendar.trimmed();
    static const QString allowed = QStringLiteral(" *-:.,/~_+");
    // Blanks at the ends are already gone, so a text of blanks alone is refused as empty. '%' and
    // an inner line break are in neither accepted group.
    bool valid = !expression.isEmpty();
    for (const QChar c : expression)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !allowed.contains(c))
            valid = false;
    if (!valid)
        throw EScheduleValue{QStringLiteral("\"%1\" is no calendar expression").arg(calendar)};
    return expression;
}

QString ScheduleServiceText(const QString& kvbPath, const QString& parameterFile)
{
    return Header(parameterFile) + QStringLiteral("\n[Service]\nType=oneshot\nExecStart=") +
           SystemdExecProgram(kvbPath) + QStringLiteral(" run ") +
           SystemdExecArgument(parameterFile) +
           QLatin1Char('\n');
}

// No Unit= line is written, so systemd starts the service that has the timer's name: both files
// must be stored under the same ScheduleUnitName.
QString ScheduleTimerText(const QString& calendar, const QString& parameterFile)
{
    // Persistent: a run missed while the computer was off happens as soon as it is on again.
    return Header(parameterFile) + QStringLiteral("\n[Timer]\nOnCalendar=") +
           CheckedCalendar(calendar) +
           QStringLiteral("\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n");
}

QString ScheduleCrontabLine(const QString& cronTime, const QString& kvbPath,
                            const QString& parameterFile)
{
    return cronTime + QLatin1Char(' ') + CrontabWord(kvbPath) + QStringLiteral(" run ") +
           CrontabWord(parameterFile);
}

QString UserUnitFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/systemd/user/");
}

QList<TScheduledBackup> ScheduledBackups()
{
    QList<TScheduledBackup> list;
    const QDir folder(UserUnitFolder());
    for (const QString& timer : folder.entryList({kPrefix + QStringLiteral("*.timer")},
                                                 QDir::Files, QDir::Name)) {
        TScheduledBackup backup;
        // Drops ".timer", which the name filter guarantees.
        backup.Name = timer.chopped(6);
        QFile file(folder.filePath(timer));
        // An unreadable timer is left out of the list, whereas a readable one without the expected
        // lines is listed with empty fields.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            // The size test makes sure that both quotes can be there: mid() skips the opening one
            // and chopped(1), which must not meet an empty string, drops the closing one.
            if (line.startsWith(kFileComment) && line.size() >= kFileComment.size() + 2)
                backup.ParameterFile = line.mid(kFileComment.size() + 1).chopped(1);
            else if (line.startsWith(QLatin1String("OnCalendar=")))
                backup.Calendar = line.mid(11);
        }
        // Enabling a timer puts a link here. exists() is false for a link whose target is gone, so
        // isSymLink() is asked as well.
        const QFileInfo wanted(folder.filePath(QStringLiteral("timers.target.wants/") + timer));
        backup.Enabled = wanted.exists() || wanted.isSymLink();
        list.append(backup);
    }
    return list;
}
