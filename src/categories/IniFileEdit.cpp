/*
 * Reads and extends ini files as plain lines, so that comments, blank lines and order survive an
 * edit. Both public functions stop at the header after the first matching section, so they work on
 * the same one. AppendIniValues does not look for keys already present; adding one again gives a
 * second line.
 */
#include "categories/IniFileEdit.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

bool IsSectionHeader(const QString& line, QString* name)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')) || !trimmed.endsWith(QLatin1Char(']')))
        return false;
    if (name)
        *name = trimmed.mid(1, trimmed.size() - 2).trimmed();
    return true;
}

QStringList ReadLines(QFile& file)
{
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Text ending in a line break splits into one empty piece too many; kept, it would add a blank
    // line at every rewrite.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

} // namespace

QList<QPair<QString, QString>> ReadIniSection(const QString& path, const QString& section)
{
    QList<QPair<QString, QString>> values;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return values;
    bool inSection = false;
    for (const QString& line : ReadLines(in)) {
        QString name;
        if (IsSectionHeader(line, &name)) {
            if (inSection)
                break;
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const QString trimmed = line.trimmed();
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        // Position 0 would mean an empty key. Only the first "=" separates, so "a=b=c" gives the
        // value "b=c".
        if (!inSection || equals <= 0 || trimmed.startsWith(QLatin1Char(';')) ||
            trimmed.startsWith(QLatin1Char('#')))
            continue;
        values.append({trimmed.left(equals).trimmed(), trimmed.mid(equals + 1).trimmed()});
    }
    return values;
}

bool AppendIniValues(const QString& path, const QString& section,
                     const QList<QPair<QString, QString>>& values)
{
    QStringList lines;
    QFile in(path);
    if (in.exists()) {
        // An existing file that cannot be read ends the call, as going on would replace it with
        // the new values alone.
        if (!in.open(QIODevice::ReadOnly))
            return false;
        lines = ReadLines(in);
    }

    QStringList added;
    for (const auto& [key, value] : values)
        added.append(key + QLatin1Char('=') + value);

    // After the last non-empty line of the section, or as a new section at the end.
    int insertAt = -1;
    bool inSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        QString name;
        if (IsSectionHeader(lines[i], &name)) {
            if (inSection)
                break;
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                insertAt = i + 1;
        } else if (inSection && !lines[i].trimmed().isEmpty()) {
            // For "[A]", "x=1", "", "[B]" this ends at 2, so new lines go before the blank line
            // that separates the sections.
            insertAt = i + 1;
        }
    }
    if (insertAt < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(added);
    } else {
        for (int i = 0; i < added.size(); ++i)
            lines.insert(insertAt + i, added[i]);
    }

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // ReadLines dropped the line endings, so every line is written with CRLF here.
    out.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    // commit also fails after an earlier write error, which is why the result of write is not
    // checked.
    return out.commit();
}
