/*
 * Parses ini text once into a list of sections with their key and value pairs and answers lookups
 * from that list. FromText drops later duplicates while parsing, so the lookups can stop at the
 * first match. ReadBool rests on ReadInteger and that on ReadString, so all three find an entry
 * the same way.
 */
#include "target/IniText.h"

#include <QFile>

TIniText TIniText::FromFile(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return FromText(QString::fromUtf8(file.readAll()));
}

TIniText TIniText::FromText(const QString& text)
{
    TIniText ini;
    Section* current = nullptr;
    QString body = text;
    // trimmed() does not remove a byte order mark, which would hide a "[" at the start of the
    // first line.
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    const QStringList lines = body.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            // A header without "]" is skipped and the section before it stays current.
            if (close < 0)
                continue;
            const QString name = line.mid(1, close - 1).trimmed();
            // A repeated section adds nothing: its first occurrence is the one that is read.
            const Section* existing = ini.Find(name);
            if (existing) {
                // With no current section, the keys under the repeated header are dropped too.
                current = nullptr;
                continue;
            }
            ini.m_sections.append({name, {}});
            // append() may move the sections, so the pointer is taken anew after each one.
            current = &ini.m_sections.last();
            continue;
        }
        if (!current)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // Drops lines without "=" (-1) and with an empty key (0). "a=b=c" splits at the first sign
        // into "a" and "b=c".
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // The size test keeps a lone double quote from matching as both ends.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        bool known = false;
        for (const auto& pair : current->Values)
            known = known || pair.first.compare(key, Qt::CaseInsensitive) == 0;
        if (!known)
            current->Values.append({key, value});
    }
    return ini;
}

const TIniText::Section* TIniText::Find(const QString& section) const
{
    for (const Section& s : m_sections)
        if (s.Name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

QStringList TIniText::SectionNames() const
{
    QStringList names;
    for (const Section& s : m_sections)
        names.append(s.Name);
    return names;
}

bool TIniText::SectionExists(const QString& section) const
{
    return Find(section) != nullptr;
}

bool TIniText::ValueExists(const QString& section, const QString& key) const
{
    const Section* s = Find(section);
    if (!s)
        return false;
    for (const auto& pair : s->Values)
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// An entry present with an empty value gives the empty text, not def.
QString TIniText::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const Section* s = Find(section);
    if (!s)
        return def;
    for (const auto& pair : s->Values)
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            return pair.second;
    return def;
}

int TIniText::ReadInteger(const QString& section, const QString& key, int def) const
{
    bool ok = false;
    const int value = ReadString(section, key).toInt(&ok);
    return ok ? value : def;
}

bool TIniText::ReadBool(const QString& section, const QString& key, bool def) const
{
    // def travels as 1 or 0, so "true" with def false gives false, while "2" gives true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}
