#pragma once

#include "common/Version.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

// Day numbers on the scale the backup format inherited: day 0 is 1899-12-30 00:00 local time,
// the fraction is the time of day. Old code paths compare against day 0 ("never set") and day
// 1.0 ("a date that could not be read"), so both must map to one exact QDateTime each.
QDateTime DateFromDayNumber(double days);
double DayNumberFromDate(const QDateTime& dateTime);

// Type of a stored value; the number is part of the file format.
enum class TInfoValueType : uint8_t {
    String = 0,
    Bool = 1,
    Int = 2,
    Version = 3,
    Date = 4,
    Other = 5,
    Unknown = 6,
};

// The name written into the text for a type ("string", "bool", ...).
QString InfoValueTypeName(TInfoValueType type);

// Reads a stored date text: the locale's own date order and separators first, then the fixed
// orders "dd.MM.yyyy", "dd/MM/yyyy", "MM/dd/yyyy". Returns an invalid QDateTime when none fits.
QDateTime ParseInfoDate(const QString& text, const QLocale& locale);
// The text form that is written: "dd.MM.yyyy hh:mm:ss".
QString FormatInfoDate(const QDateTime& dateTime);

// Joins lines into one string value and back (backslash-r-backslash-n after every line,
// backslashes inside a line doubled).
QString JoinInfoStrings(const QStringList& lines);
QStringList SplitInfoStrings(const QString& text);

// The longest information text that is read at all.
inline constexpr qsizetype kInfoTextMaxChars = 1024 * 1024;

class TFileInfoIniValue
{
public:
    QString Key;
    TInfoValueType ValueType = TInfoValueType::String;
    QString Text;

    TFileInfoIniValue() = default;
    TFileInfoIniValue(const QString& key, TInfoValueType type, const QString& text)
        : Key(key), ValueType(type), Text(text)
    {
    }
};

class TFileInfoIniSection
{
public:
    QString Name;

    // Slots 3 and 4.
    explicit TFileInfoIniSection(const QString& name = QString());
    static std::unique_ptr<TFileInfoIniSection> CreateFromText(const QString& text);

    virtual bool AddValue(std::unique_ptr<TFileInfoIniValue> value, bool replace);
    virtual int IndexOfKey(const QString& key) const;
    virtual void LoadFromText(const QString& text);
    virtual ~TFileInfoIniSection();
    virtual TInfoValueType GetValueType(const QString& key) const;
    virtual bool ReadBool(const QString& key) const;
    virtual int ReadInteger(const QString& key) const;
    virtual QString ReadString(const QString& key) const;
    virtual QStringList ReadStrings(const QString& key) const;
    virtual bool RenameKey(const QString& oldKey, const QString& newKey);
    virtual QString SaveToText() const;
    virtual bool HasKey(const QString& key) const;
    virtual bool WriteBool(const QString& key, bool value, bool replace);
    virtual bool WriteInteger(const QString& key, int value, bool replace);
    virtual bool WriteString(const QString& key, const QString& value, bool replace);
    virtual bool WriteStrings(const QString& key, const QStringList& list, bool replace);
    virtual bool WriteVersion(const QString& key, const TVersion& version, bool replace);
    virtual bool WriteDate(const QString& key, bool replace, const QDateTime& dateTime);

    TVersion ReadVersion(const QString& key) const;
    // Day 1.0 when the key is missing, is not a date or cannot be read.
    QDateTime ReadDate(const QString& key) const;
    // The same, with the locale that is tried first given explicitly.
    QDateTime ReadDate(const QString& key, const QLocale& locale) const;

    int ValueCount() const { return int(m_values.size()); }
    const TFileInfoIniValue* ValueAt(int index) const;
    const TFileInfoIniValue* FindValue(const QString& key) const;

    TFileInfoIniSection(const TFileInfoIniSection&) = delete;
    TFileInfoIniSection& operator=(const TFileInfoIniSection&) = delete;

private:
    const TFileInfoIniValue* TypedValue(const QString& key, TInfoValueType type) const;

    std::vector<std::unique_ptr<TFileInfoIniValue>> m_values;
};

class TFileInfoIni
{
public:
    virtual int IndexOfSection(const QString& name) const;
    virtual TFileInfoIniSection* GetSectionAt(int index) const;
    virtual int SectionCount() const;
    virtual bool AddValue(const QString& sectionName, std::unique_ptr<TFileInfoIniValue> value,
                          bool replace);
    // Slots 4 and 5.
    TFileInfoIni();
    static std::unique_ptr<TFileInfoIni> CreateFromText(const QString& text);
    virtual ~TFileInfoIni();
    virtual void Clear();
    virtual void DeleteSection(const QString& name);
    virtual TFileInfoIniSection* GetSection(const QString& name, bool create);
    virtual bool RenameSection(const QString& oldName, const QString& newName);
    virtual bool HasSection(const QString& name) const;
    virtual QString SaveToText() const;
    virtual bool WriteBool(const QString& section, const QString& key, bool value, bool replace);
    virtual bool WriteInteger(const QString& section, const QString& key, int value,
                              bool replace);
    virtual bool WriteString(const QString& section, const QString& key, const QString& value,
                             bool replace);
    virtual bool WriteStrings(const QString& section, const QString& key,
                              const QStringList& list, bool replace);
    virtual bool WriteVersion(const QString& section, const QString& key,
                              const TVersion& version, bool replace);
    virtual bool WriteDate(const QString& section, const QString& key, bool replace,
                           const QDateTime& dateTime);
    virtual void Merge(const TFileInfoIni& other, bool replace);
    virtual bool ReadBool(const QString& section, const QString& key) const;
    virtual int ReadInteger(const QString& section, const QString& key) const;
    virtual QString ReadString(const QString& section, const QString& key) const;
    virtual QStringList ReadStrings(const QString& section, const QString& key) const;
    virtual TVersion ReadVersion(const QString& section, const QString& key) const;
    // Day 0 when the section is missing, day 1.0 when only the value is missing or unreadable.
    virtual QDateTime ReadDate(const QString& section, const QString& key) const;

    // Replaces the whole content with the sections parsed from text.
    void LoadFromText(const QString& text);
    // The first section of that name, or a new one appended at the end.
    TFileInfoIniSection* AddSection(const QString& name);

    TFileInfoIni(const TFileInfoIni&) = delete;
    TFileInfoIni& operator=(const TFileInfoIni&) = delete;

private:
    const TFileInfoIniSection* FindSection(const QString& name) const;

    std::vector<std::unique_ptr<TFileInfoIniSection>> m_sections;
};
