/*
 * Reads and writes a text of sections and typed values, in the style of an INI file, and converts
 * dates, string lists and versions to and from the text of a value. TFileInfoIni::LoadFromText
 * cuts the text into sections and each section parses its own lines; SaveToText goes the other way
 * and folds long values over several lines. Writing escapes the text first and folds it
 * afterwards, so reading must join the pieces before it unescapes them. Names and keys are
 * compared without regard to case, and lookups that fail return a default instead of raising an
 * error.
 */
#include "format/FileInfoIni.h"

#include "common/TextFunctions.h"
#include "platform/Clock.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace {

const QString kLineBreak = QStringLiteral("\r\n");
// The four characters that stand for a line break inside a stored value.
const QString kEscapedBreak = QStringLiteral("\\r\\n");
constexpr int kMaxLineLength = 80;
const QString kContinuationIndent = QStringLiteral("  ");

// The reader trims every line; whatever it would cut off must never start or end a piece.
bool IsTrimmedChar(QChar c)
{
    // Covers the blank and the control characters below it, but not wider Unicode spaces such as
    // U+00A0.
    return c.unicode() <= 0x20;
}

QString TrimLine(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && IsTrimmedChar(line[begin]))
        ++begin;
    while (end > begin && IsTrimmedChar(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

// Without the Unicode option \w means ASCII letters, digits and underscore, so a section with any
// other name is not recognised when read.
const QRegularExpression& SectionLinePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\[(\\w+)\\]$"));
    return pattern;
}

// The match includes the value's opening quote, so its end is where the value text begins. A line
// with a type name not listed here is no head, and is taken as a continuation if a value is still
// open.
const QRegularExpression& ValueHeadPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\"(\\w+):(string|bool|int|version|date|other)\"=\""));
    return pattern;
}

// Makes the text fit between quotes on one line. Doubling each backslash keeps a typed \r\n apart
// from a real break: the former is stored as \\r\\n, the latter as \r\n.
QString EscapeValueText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\')) {
            out += QLatin1String("\\\\");
        } else if (c == QLatin1Char('"')) {
            out += QLatin1String("\\\"");
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // A lone CR or LF would end the text line and the reader would lose the break
            // (Qt's editors produce bare LF); store every break as the one escape there is.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            out += kEscapedBreak;
        } else {
            out += c;
        }
    }
    return out;
}

// Undoes EscapeValueText from left to right, so \\r\\n comes back as the four characters \r\n and
// not as a break. A backslash that starts no known escape is kept. Breaks return as CR LF even
// where the text had a bare LF.
QString UnescapeValueText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == QLatin1Char('\\') || next == QLatin1Char('"')) {
                out += next;
                ++i;
                continue;
            }
            if (QStringView(text).mid(i, 4) == kEscapedBreak) {
                out += kLineBreak;
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return out;
}

TInfoValueType TypeFromName(const QString& name)
{
    // Relies on the enumerators running without gaps from 0 to Unknown, the last.
    for (int t = 0; t <= int(TInfoValueType::Unknown); ++t) {
        if (InfoValueTypeName(TInfoValueType(t)) == name)
            return TInfoValueType(t);
    }
    return TInfoValueType::Unknown;
}

// Appends the lines of one value entry: no line longer than 80 characters, every line but the
// last ending in a backslash, continuation lines indented by two blanks.
void AppendValueLines(const TFileInfoIniValue& value, QStringList& lines)
{
    QString line = QLatin1Char('"') + value.Key + QLatin1Char(':') +
                   InfoValueTypeName(value.ValueType) + QLatin1String("\"=");
    QString rest = QLatin1Char('"') + EscapeValueText(value.Text) + QLatin1Char('"');
    for (;;) {
        // With key Name and type string the head takes 14 characters and leaves room for 66: 65 of
        // the value and the backslash make 80. Continuation lines have room for 78, hence 77 and
        // the backslash.
        const qsizetype room = kMaxLineLength - line.size();
        if (rest.size() <= room) {
            lines.append(line + rest);
            return;
        }
        // Every line carries at least one character: a continuation line so that the loop
        // ends, the first line so that the value's opening quote stays with its head (a very
        // long key leaves no room for it otherwise, and the head would not be recognised).
        const qsizetype least = 1;
        // One column is kept back for the backslash. Even when a long key makes room negative,
        // rest[cut] exists, because rest then still holds both its quotes.
        qsizetype cut = std::max(room - 1, least);
        // The reader trims each line, so a piece must not begin with a blank or control
        // character; and a surrogate pair must stay on one line to stay valid UTF-16.
        qsizetype c = cut;
        // c is where the next line would begin, so it moves left until that character survives
        // trimming. Blanks at the end of this piece need no care, because the backslash follows
        // them.
        while (c > least && (IsTrimmedChar(rest[c]) || rest[c].isLowSurrogate()))
            --c;
        if (c < rest.size() && (IsTrimmedChar(rest[c]) || rest[c].isLowSurrogate())) {
            // Only blanks would fit: keep the whole run on this line, longer than usual.
            c = cut;
            while (c < rest.size() && (IsTrimmedChar(rest[c]) || rest[c].isLowSurrogate()))
                ++c;
        }
        // An escape may be split here, say between the two backslashes of a pair: the reader takes
        // off just the last backslash and joins the pieces before it unescapes.
        lines.append(line + rest.left(c) + QLatin1Char('\\'));
        rest.remove(0, c);
        line = kContinuationIndent;
    }
}

// Accepts ASCII digits alone, so a sign or a blank fails. The callers' limits of 2 and 4 digits
// keep the sum far from overflow. After a failure value may hold a partial number.
bool ParseDigits(QStringView text, int maxDigits, int& value)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return true;
}

enum class DateOrder
{
    DMY,
    MDY,
    YMD
};

// Returns an invalid QDateTime unless the whole text fits. A time that cannot be read spoils the
// date as well, so that the caller goes on to its next format; a text without a time means
// midnight, and one without seconds means second 0.
QDateTime TryParseDate(const QString& text, DateOrder order, QChar dateSep,
                       const QList<QChar>& timeSeps)
{
    const QString trimmed = text.trimmed();
    const qsizetype blank = trimmed.indexOf(QRegularExpression(QStringLiteral("\\s")));
    const QString datePart = blank < 0 ? trimmed : trimmed.left(blank);
    const QString timePart = blank < 0 ? QString() : trimmed.mid(blank).trimmed();

    const QStringList parts = datePart.split(dateSep);
    if (parts.size() != 3)
        return {};
    int day = 0, month = 0, year = 0;
    int yearDigits = 0;
    const int yi = order == DateOrder::YMD ? 0 : 2;
    const int mi = order == DateOrder::MDY ? 0 : 1;
    const int di = order == DateOrder::DMY ? 0 : (order == DateOrder::MDY ? 1 : 2);
    if (!ParseDigits(parts[di], 2, day) || !ParseDigits(parts[mi], 2, month) ||
        !ParseDigits(parts[yi], 4, year))
        return {};
    // The number of digits decides, not the value: "0099" is the year 99, while "99" is completed
    // to a full year below.
    yearDigits = int(parts[yi].size());
    if (yearDigits <= 2) {
        // Two-digit years fall into the 100 years around today, as the old program read them.
        const int current = TheClock().Now().date().year();
        // With 2025 as the current year, 99 first becomes 2099, which lies past 2075 and drops to
        // 1999; 30 becomes 2030 and stays. In 2060, 05 becomes 2005, lies before 2010 and rises to
        // 2105.
        year += (current / 100) * 100;
        if (year < current - 50)
            year += 100;
        else if (year > current + 50)
            year -= 100;
    }
    const QDate date(year, month, day);
    if (!date.isValid())
        return {};

    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        bool parsed = false;
        for (QChar sep : timeSeps) {
            const QStringList t = timePart.split(sep);
            if (t.size() < 2 || t.size() > 3)
                continue;
            int h = 0, m = 0, s = 0;
            if (!ParseDigits(t[0], 2, h) || !ParseDigits(t[1], 2, m) ||
                (t.size() == 3 && !ParseDigits(t[2], 2, s)))
                continue;
            time = QTime(h, m, s);
            parsed = time.isValid();
            if (parsed)
                break;
        }
        if (!parsed)
            return {};
    }
    return QDateTime(date, time);
}

// The date order and separator of a locale's short date format ("M/d/yy" -> MDY and '/').
bool LocaleDateOrder(const QLocale& locale, DateOrder& order, QChar& sep)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype d = format.indexOf(QLatin1Char('d'));
    const qsizetype m = format.indexOf(QLatin1Char('M'));
    const qsizetype y = format.indexOf(QLatin1Char('y'));
    if (d < 0 || m < 0 || y < 0)
        return false;
    sep = QChar();
    for (QChar c : format) {
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace()) {
            sep = c;
            break;
        }
    }
    if (sep.isNull())
        return false;
    if (d < m && m < y)
        order = DateOrder::DMY;
    else if (m < d && d < y)
        order = DateOrder::MDY;
    else if (y < m && m < d)
        order = DateOrder::YMD;
    else
        return false;
    return true;
}

// Starts the search at the hour, so that punctuation in front of it is not taken for the
// separator. A format such as HH.mm gives the dot; one without an hour or a separator falls back
// to the colon.
QChar LocaleTimeSeparator(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype h = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    if (h < 0)
        return QLatin1Char(':');
    for (qsizetype i = h; i < format.size(); ++i) {
        const QChar c = format[i];
        if (!c.isLetter() && !c.isSpace())
            return c;
    }
    return QLatin1Char(':');
}

} // namespace

namespace {

// Day 0 is 30 December 1899, and the fraction counts forward from midnight before that day too:
// 1.5 is noon on 31 December, while -1.25 is 06:00 on 29 December.
QDateTime LocalDateFromDayNumber(double days)
{
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    const QDate date = QDate(1899, 12, 30).addDays(qint64(whole));
    const int msecs = int(std::llround(fraction * 86400000.0));
    // A fraction just under 1 can round up to 86400000, a full day, which addMSecs would wrap to
    // midnight of the same day; the limit keeps it at the last millisecond.
    return QDateTime(date, QTime(0, 0).addMSecs(std::min(msecs, 86399999)));
}

} // namespace

QDateTime DateFromDayNumber(double days)
{
    // Days 0 and 1.0 mark dates never set or not readable, and every archive entry starts
    // with them; each local date asks the C library for the time zone, which made opening a
    // large backup several times slower.
    if (days == 0.0) {
        static const QDateTime zero = LocalDateFromDayNumber(0.0);
        return zero;
    }
    if (days == 1.0) {
        static const QDateTime one = LocalDateFromDayNumber(1.0);
        return one;
    }
    return LocalDateFromDayNumber(days);
}

// The inverse of DateFromDayNumber. Before day 0 the fraction is subtracted, because it counts
// forward within a negative day: 06:00 on 29 December 1899 is day -1 and a quarter, so -1.25,
// where adding would give -0.75.
double DayNumberFromDate(const QDateTime& dateTime)
{
    const qint64 days = QDate(1899, 12, 30).daysTo(dateTime.date());
    const double fraction = dateTime.time().msecsSinceStartOfDay() / 86400000.0;
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

// These names end up in stored texts and must agree with those in ValueHeadPattern; TypeFromName
// searches them in reverse through this function.
QString InfoValueTypeName(TInfoValueType type)
{
    switch (type) {
    case TInfoValueType::String:
        return QStringLiteral("string");
    case TInfoValueType::Bool:
        return QStringLiteral("bool");
    case TInfoValueType::Int:
        return QStringLiteral("int");
    case TInfoValueType::Version:
        return QStringLiteral("version");
    case TInfoValueType::Date:
        return QStringLiteral("date");
    case TInfoValueType::Other:
        return QStringLiteral("other");
    case TInfoValueType::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// Tries the locale's own order first, then fixed ones, and takes the first that yields a valid
// date. An ambiguous text therefore depends on the locale: 03/04/2024 is 4 March where the locale
// writes month/day/year with slashes, but 3 April under one that uses dots, since day/month comes
// first among the fallbacks with a slash.
QDateTime ParseInfoDate(const QString& text, const QLocale& locale)
{
    const QChar localeTimeSep = LocaleTimeSeparator(locale);
    // The colon is always among them, because FormatInfoDate writes it whatever the locale.
    QList<QChar> timeSeps{localeTimeSep};
    if (localeTimeSep != QLatin1Char(':'))
        timeSeps.append(QLatin1Char(':'));

    DateOrder order;
    QChar sep;
    if (LocaleDateOrder(locale, order, sep)) {
        const QDateTime result = TryParseDate(text, order, sep, timeSeps);
        if (result.isValid())
            return result;
    }
    const struct
    {
        DateOrder order;
        char sep;
    } fallbacks[] = {{DateOrder::DMY, '.'}, {DateOrder::DMY, '/'}, {DateOrder::MDY, '/'}};
    for (const auto& f : fallbacks) {
        const QDateTime result = TryParseDate(text, f.order, QLatin1Char(f.sep), timeSeps);
        if (result.isValid())
            return result;
    }
    return {};
}

QString FormatInfoDate(const QDateTime& dateTime)
{
    return dateTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// An empty list gives an empty text, and a list of one empty line gives just a separator, so the
// two stay distinct. Doubling the backslashes protects a line that itself holds the four
// characters: it becomes \\r\\n, in which the separator does not occur.
QString JoinInfoStrings(const QStringList& lines)
{
    QString out;
    for (const QString& line : lines) {
        QString escaped = line;
        escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
        out += escaped + kEscapedBreak;
    }
    return out;
}

QStringList SplitInfoStrings(const QString& text)
{
    // Split before the backslashes are halved; the other way round, doubled ones could turn into
    // separators.
    QStringList lines = text.split(kEscapedBreak);
    // Every line, the last included, is followed by a separator: the final piece is empty.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        line.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return lines;
}

// ---------------------------------------------------------------------------------------------

TFileInfoIniSection::TFileInfoIniSection(const QString& name) : Name(name) {}

std::unique_ptr<TFileInfoIniSection> TFileInfoIniSection::CreateFromText(const QString& text)
{
    auto section = std::make_unique<TFileInfoIniSection>();
    section->LoadFromText(text);
    return section;
}

TFileInfoIniSection::~TFileInfoIniSection() = default;

// Takes the value over in any case; one that is not stored is destroyed. Replacing keeps the
// position in the list but adopts the new key's spelling and destroys the old value, so pointers
// to it no longer hold.
bool TFileInfoIniSection::AddValue(std::unique_ptr<TFileInfoIniValue> value, bool replace)
{
    if (!value)
        return false;
    const int index = IndexOfKey(value->Key);
    if (index < 0) {
        m_values.push_back(std::move(value));
        return true;
    }
    if (!replace)
        return false;
    m_values[size_t(index)] = std::move(value);
    return true;
}

int TFileInfoIniSection::IndexOfKey(const QString& key) const
{
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (m_values[i]->Key.compare(key, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Starts from empty, so that a text without a usable section line leaves no name or values from
// before. Of two values with the same key the later one wins, at the place of the first.
void TFileInfoIniSection::LoadFromText(const QString& text)
{
    Name.clear();
    m_values.clear();
    const QStringList lines = SplitTextLines(TrimLine(text));
    if (lines.isEmpty())
        return;
    const QRegularExpressionMatch head = SectionLinePattern().match(TrimLine(lines.first()));
    if (!head.hasMatch())
        return;
    Name = head.captured(1);

    bool open = false;
    QString key;
    TInfoValueType type = TInfoValueType::Unknown;
    QString collected;
    // Uses key, type and collected as they stand, so it has to run before a new head overwrites
    // them.
    auto store = [&] {
        AddValue(std::make_unique<TFileInfoIniValue>(key, type, UnescapeValueText(collected)),
                 true);
        open = false;
    };
    auto takePiece = [&](const QString& piece) {
        if (piece.endsWith(QLatin1Char('"'))) {
            collected += piece.chopped(1);
            store();
        } else if (piece.endsWith(QLatin1Char('\\'))) {
            collected += piece.chopped(1);
        } else {
            collected += piece;
        }
    };

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = TrimLine(lines[i]);
        const QRegularExpressionMatch m = ValueHeadPattern().match(line);
        if (m.hasMatch()) {
            // The previous value never met its closing quote; what was collected is kept, unlike
            // at the end of the text.
            if (open)
                store();
            open = true;
            key = m.captured(1);
            type = TypeFromName(m.captured(2));
            collected.clear();
            takePiece(line.mid(m.capturedEnd()));
        } else if (open) {
            takePiece(line);
        }
    }
    // A value still open here lost its end; half a value is worse than none.
}

TInfoValueType TFileInfoIniSection::GetValueType(const QString& key) const
{
    const TFileInfoIniValue* value = FindValue(key);
    return value ? value->ValueType : TInfoValueType::Unknown;
}

bool TFileInfoIniSection::ReadBool(const QString& key) const
{
    const TFileInfoIniValue* value = TypedValue(key, TInfoValueType::Bool);
    return value && value->Text == QLatin1String("1");
}

int TFileInfoIniSection::ReadInteger(const QString& key) const
{
    const TFileInfoIniValue* value = TypedValue(key, TInfoValueType::Int);
    if (!value)
        return 0;
    bool ok = false;
    // toInt also fails on a number outside the range of int, which then reads as 0.
    const int result = value->Text.toInt(&ok, 10);
    return ok ? result : 0;
}

QString TFileInfoIniSection::ReadString(const QString& key) const
{
    const TFileInfoIniValue* value = TypedValue(key, TInfoValueType::String);
    return value ? value->Text : QString();
}

QStringList TFileInfoIniSection::ReadStrings(const QString& key) const
{
    const TFileInfoIniValue* value = TypedValue(key, TInfoValueType::String);
    return value ? SplitInfoStrings(value->Text) : QStringList();
}

bool TFileInfoIniSection::RenameKey(const QString& oldKey, const QString& newKey)
{
    const int index = IndexOfKey(oldKey);
    if (index < 0)
        return false;
    const int existing = IndexOfKey(newKey);
    if (existing >= 0 && existing != index)
        return false;
    m_values[size_t(index)]->Key = newKey;
    return true;
}

// Keys and the section name go out as they are, so they must consist of ASCII letters, digits and
// underscores for LoadFromText to recognise them.
QString TFileInfoIniSection::SaveToText() const
{
    QStringList lines;
    lines.append(QLatin1Char('[') + Name + QLatin1Char(']'));
    for (const auto& value : m_values)
        AppendValueLines(*value, lines);
    return lines.join(kLineBreak) + kLineBreak;
}

bool TFileInfoIniSection::HasKey(const QString& key) const
{
    return IndexOfKey(key) >= 0;
}

bool TFileInfoIniSection::WriteBool(const QString& key, bool value, bool replace)
{
    return AddValue(
        std::make_unique<TFileInfoIniValue>(key, TInfoValueType::Bool,
                                            value ? QStringLiteral("1") : QStringLiteral("0")),
        replace);
}

bool TFileInfoIniSection::WriteInteger(const QString& key, int value, bool replace)
{
    return AddValue(
        std::make_unique<TFileInfoIniValue>(key, TInfoValueType::Int, QString::number(value)),
        replace);
}

bool TFileInfoIniSection::WriteString(const QString& key, const QString& value, bool replace)
{
    return AddValue(std::make_unique<TFileInfoIniValue>(key, TInfoValueType::String, value),
                    replace);
}

bool TFileInfoIniSection::WriteStrings(const QString& key, const QStringList& list, bool replace)
{
    return WriteString(key, JoinInfoStrings(list), replace);
}

bool TFileInfoIniSection::WriteVersion(const QString& key, const TVersion& version, bool replace)
{
    return AddValue(
        std::make_unique<TFileInfoIniValue>(key, TInfoValueType::Version, version.ToString()),
        replace);
}

// The date comes last here, after replace, unlike the value in the other Write methods.
bool TFileInfoIniSection::WriteDate(const QString& key, bool replace, const QDateTime& dateTime)
{
    return AddValue(
        std::make_unique<TFileInfoIniValue>(key, TInfoValueType::Date, FormatInfoDate(dateTime)),
        replace);
}

TVersion TFileInfoIniSection::ReadVersion(const QString& key) const
{
    const TFileInfoIniValue* value = TypedValue(key, TInfoValueType::Version);
    return value ? TVersion(value->Text) : TVersion();
}

QDateTime TFileInfoIniSection::ReadDate(const QString& key) const
{
    return ReadDate(key, QLocale::system());
}

// A missing key, another type and an unreadable date all give day number 1, 31 December 1899; a
// missing section gives day 0 in TFileInfoIni::ReadDate, so callers can tell the two apart.
QDateTime TFileInfoIniSection::ReadDate(const QString& key, const QLocale& locale) const
{
    const TFileInfoIniValue* value = TypedValue(key, TInfoValueType::Date);
    if (value) {
        const QDateTime result = ParseInfoDate(value->Text, locale);
        if (result.isValid())
            return result;
    }
    return DateFromDayNumber(1.0);
}

const TFileInfoIniValue* TFileInfoIniSection::ValueAt(int index) const
{
    if (index < 0 || size_t(index) >= m_values.size())
        return nullptr;
    return m_values[size_t(index)].get();
}

const TFileInfoIniValue* TFileInfoIniSection::FindValue(const QString& key) const
{
    return ValueAt(IndexOfKey(key));
}

const TFileInfoIniValue* TFileInfoIniSection::TypedValue(const QString& key,
                                                         TInfoValueType type) const
{
    const TFileInfoIniValue* value = FindValue(key);
    return value && value->ValueType == type ? value : nullptr;
}

// ---------------------------------------------------------------------------------------------

TFileInfoIni::TFileInfoIni() = default;

TFileInfoIni::~TFileInfoIni() = default;

std::unique_ptr<TFileInfoIni> TFileInfoIni::CreateFromText(const QString& text)
{
    auto ini = std::make_unique<TFileInfoIni>();
    ini->LoadFromText(text);
    return ini;
}

int TFileInfoIni::IndexOfSection(const QString& name) const
{
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (m_sections[i]->Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// The pointer stays good while sections are added, as m_sections holds pointers and not the
// objects; it ends with Clear, DeleteSection or LoadFromText.
TFileInfoIniSection* TFileInfoIni::GetSectionAt(int index) const
{
    if (index < 0 || size_t(index) >= m_sections.size())
        return nullptr;
    return m_sections[size_t(index)].get();
}

int TFileInfoIni::SectionCount() const
{
    return int(m_sections.size());
}

bool TFileInfoIni::AddValue(const QString& sectionName, std::unique_ptr<TFileInfoIniValue> value,
                            bool replace)
{
    return AddSection(sectionName)->AddValue(std::move(value), replace);
}

void TFileInfoIni::Clear()
{
    m_sections.clear();
}

void TFileInfoIni::DeleteSection(const QString& name)
{
    const int index = IndexOfSection(name);
    if (index >= 0)
        m_sections.erase(m_sections.begin() + index);
}

TFileInfoIniSection* TFileInfoIni::GetSection(const QString& name, bool create)
{
    if (create)
        return AddSection(name);
    return GetSectionAt(IndexOfSection(name));
}

bool TFileInfoIni::RenameSection(const QString& oldName, const QString& newName)
{
    const int index = IndexOfSection(oldName);
    if (index < 0)
        return false;
    const int existing = IndexOfSection(newName);
    if (existing >= 0 && existing != index)
        return false;
    m_sections[size_t(index)]->Name = newName;
    return true;
}

bool TFileInfoIni::HasSection(const QString& name) const
{
    return IndexOfSection(name) >= 0;
}

QString TFileInfoIni::SaveToText() const
{
    QStringList parts;
    for (const auto& section : m_sections)
        parts.append(section->SaveToText());
    if (parts.isEmpty())
        return QString();
    // Section texts end with a line break; two more make the two empty lines between them.
    return parts.join(kLineBreak + kLineBreak) + kLineBreak;
}

// Like the other Write methods here, creates the section when it is absent; false therefore means
// that the key exists and replace is not set.
bool TFileInfoIni::WriteBool(const QString& section, const QString& key, bool value, bool replace)
{
    return AddSection(section)->WriteBool(key, value, replace);
}

bool TFileInfoIni::WriteInteger(const QString& section, const QString& key, int value, bool replace)
{
    return AddSection(section)->WriteInteger(key, value, replace);
}

bool TFileInfoIni::WriteString(const QString& section, const QString& key, const QString& value,
                               bool replace)
{
    return AddSection(section)->WriteString(key, value, replace);
}

bool TFileInfoIni::WriteStrings(const QString& section, const QString& key, const QStringList& list,
                                bool replace)
{
    return AddSection(section)->WriteStrings(key, list, replace);
}

bool TFileInfoIni::WriteVersion(const QString& section, const QString& key, const TVersion& version,
                                bool replace)
{
    return AddSection(section)->WriteVersion(key, version, replace);
}

bool TFileInfoIni::WriteDate(const QString& section, const QString& key, bool replace,
                             const QDateTime& dateTime)
{
    return AddSection(section)->WriteDate(key, replace, dateTime);
}

// Adds copies, so other keeps its values. With replace set other wins on equal keys, otherwise the
// present values stay. A section of other that holds no values is not carried over.
void TFileInfoIni::Merge(const TFileInfoIni& other, bool replace)
{
    if (&other == this)
        return;
    for (const auto& section : other.m_sections) {
        for (int i = 0; i < section->ValueCount(); ++i) {
            const TFileInfoIniValue* value = section->ValueAt(i);
            AddValue(section->Name, std::make_unique<TFileInfoIniValue>(*value), replace);
        }
    }
}

// The Read methods look the section up with FindSection, which creates nothing, and give the same
// default for a missing section as for a missing key; ReadDate alone differs.
bool TFileInfoIni::ReadBool(const QString& section, const QString& key) const
{
    const TFileInfoIniSection* s = FindSection(section);
    return s ? s->ReadBool(key) : false;
}

int TFileInfoIni::ReadInteger(const QString& section, const QString& key) const
{
    const TFileInfoIniSection* s = FindSection(section);
    return s ? s->ReadInteger(key) : 0;
}

QString TFileInfoIni::ReadString(const QString& section, const QString& key) const
{
    const TFileInfoIniSection* s = FindSection(section);
    return s ? s->ReadString(key) : QString();
}

QStringList TFileInfoIni::ReadStrings(const QString& section, const QString& key) const
{
    const TFileInfoIniSection* s = FindSection(section);
    return s ? s->ReadStrings(key) : QStringList();
}

TVersion TFileInfoIni::ReadVersion(const QString& section, const QString& key) const
{
    const TFileInfoIniSection* s = FindSection(section);
    return s ? s->ReadVersion(key) : TVersion();
}

QDateTime TFileInfoIni::ReadDate(const QString& section, const QString& key) const
{
    const TFileInfoIniSection* s = FindSection(section);
    return s ? s->ReadDate(key) : DateFromDayNumber(0.0);
}

// Lines before the first section line are ignored. Sections of the same name are not united: each
// is stored, and lookups find the first.
void TFileInfoIni::LoadFromText(const QString& text)
{
    Clear();
    // A ZIP comment holds at most 64 KiB; a text far longer did not come from one and is
    // taken as damaged, with nothing read from it.
    if (text.size() > kInfoTextMaxChars)
        return;
    QStringList block;
    auto flush = [&] {
        if (!block.isEmpty())
            m_sections.push_back(TFileInfoIniSection::CreateFromText(block.join(kLineBreak)));
        block.clear();
    };
    for (const QString& raw : SplitTextLines(text)) {
        const QString line = TrimLine(raw);
        if (line.isEmpty())
            continue;
        // A value's continuation lines cannot match here, because AppendValueLines ends them in a
        // backslash or a quote, not a bracket.
        if (SectionLinePattern().match(line).hasMatch()) {
            flush();
            block.append(line);
        } else if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A section line with an unusable name: its values must not leak into the
            // section before it, so they are skipped with it.
            flush();
        } else if (!block.isEmpty()) {
            block.append(line);
        }
    }
    flush();
}

// An existing section keeps the spelling of its name, even where name differs in case. A new one
// goes to the end, which is also its place in the saved text.
TFileInfoIniSection* TFileInfoIni::AddSection(const QString& name)
{
    if (TFileInfoIniSection* existing = GetSectionAt(IndexOfSection(name)))
        return existing;
    m_sections.push_back(std::make_unique<TFileInfoIniSection>(name));
    return m_sections.back().get();
}

const TFileInfoIniSection* TFileInfoIni::FindSection(const QString& name) const
{
    return GetSectionAt(IndexOfSection(name));
}
