#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A read-only view of an ini file that keeps the sections in file order, read the way the
// Windows profile functions read them: section and key names without regard to case, the first
// section and the first key of a name win, blanks around names and values dropped, one pair of
// enclosing double quotes removed from a value, lines starting with ";" or "#" ignored.
// A missing or unreadable file reads as an empty one; nothing is ever written back.
class TIniText
{
public:
    TIniText() = default;
    static TIniText FromFile(const QString& path);
    static TIniText FromText(const QString& text);

    QStringList SectionNames() const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& def = {}) const;
    // A whole number as text; anything else (also an empty value) gives def.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Non-zero number: true, zero: false, anything else: def.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

private:
    struct Section
    {
        QString Name;
        QList<QPair<QString, QString>> Values;
    };
    const Section* Find(const QString& section) const;

    QList<Section> m_sections;
};
