/*
 * Cuts, joins, shortens, escapes and checks texts and "/" paths, and makes digests, random texts
 * and date stamps. The functions hand back new texts and share no changing state; larger ones
 * build on smaller ones, as NormalisePath does on SplitText and JoinTexts, or RandomHexText on
 * Md5Hex. The stamps take their time from TheClock(), and IsValidFileName is the one that also
 * shows a message.
 */
#include "common/TextFunctions.h"

#include "common/Messages.h"
#include "common/StringIds.h"
#include "platform/Clock.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QRandomGenerator>
#include <algorithm>

namespace {
constexpr QChar kDelimiter = QLatin1Char('/');
}

QString IncludeTrailingBackslash(const QString& path)
{
    // An empty path stays empty: with "/" added it would name the root folder.
    if (path.isEmpty() || path.endsWith(kDelimiter))
        return path;
    return path + kDelimiter;
}

QString ExcludeTrailingBackslash(const QString& path)
{
    if (path.size() > 1 && path.endsWith(kDelimiter))
        return path.chopped(1);
    return path;
}

QStringList SplitText(const QString& separator, const QString& text)
{
    // QString::split() would cut the text into single characters at an empty separator, so the
    // text comes back whole.
    if (separator.isEmpty())
        return text.isEmpty() ? QStringList() : QStringList{text};
    return text.split(separator, Qt::SkipEmptyParts);
}

QString JoinTexts(const QString& separator, const QStringList& list)
{
    return list.join(separator);
}

QString NormalisePath(const QString& path)
{
    const QString joined = JoinTexts(QString(kDelimiter), SplitText(QString(kDelimiter), path));
    // The split drops the empty part before a leading "/", so it is put back: "//a//b/" gives
    // "a/b", then "/a/b".
    return path.startsWith(kDelimiter) ? kDelimiter + joined : joined;
}

QString FileNameWithoutExt(const QString& path)
{
    // Without a "/" lastIndexOf() gives -1 and the name starts at 0; after a trailing "/" the name
    // is empty.
    const QString name = path.mid(path.lastIndexOf(kDelimiter) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString ShortenPath(const QString& path, int maxChars)
{
    QString body = path;
    const bool trailing = body.size() > 1 && body.endsWith(kDelimiter);
    if (trailing)
        body.chop(1);
    const QStringList parts = body.split(kDelimiter);
    if (parts.size() < 3 || path.size() <= maxChars)
        return path;
    const QString tail = kDelimiter + QStringLiteral("...") + kDelimiter + parts.last() +
                         (trailing ? QString(kDelimiter) : QString());
    QString head = parts.first();
    // "/home/anna/Documents/Mail.kvb" (29 characters) with maxChars 25: the tail "/.../Mail.kvb"
    // takes 13, "/home/anna" makes 23 and fits, "/home/anna/Documents" would make 33. The loop
    // breaks before it has taken every middle part, as that would be longer than the path itself,
    // so "..." stands for at least one part. When nothing fits, the first part and the tail are
    // returned even if longer than maxChars.
    for (qsizetype i = 1; i < parts.size() - 1; ++i) {
        const QString longer = head + kDelimiter + parts[i];
        if (longer.size() + tail.size() > maxChars)
            break;
        head = longer;
    }
    return head + tail;
}

QString EscapeText(const QString& text, QChar escapeChar)
{
    if (escapeChar.isNull())
        return text;
    QString result = text;
    // The backslash goes first: with "\" as escapeChar, a later turn would double the ones put in
    // for quotes and line ends.
    result.replace(QLatin1Char('\\'), QString(escapeChar) + QLatin1Char('\\'));
    result.replace(QLatin1Char('"'), QString(escapeChar) + QLatin1Char('"'));
    result.replace(QLatin1Char('\n'), QString(escapeChar) + QLatin1Char('n'));
    result.replace(QLatin1Char('\r'), QString(escapeChar) + QLatin1Char('r'));
    return result;
}

QString UnescapeText(const QString& text, QChar escapeChar)
{
    if (escapeChar.isNull())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype pos = 0;
    for (;;) {
        // One pass from left to right, so that a pair is used up as a whole: "\\n" gives a
        // backslash and "n", not a line feed, which separate replacements could produce.
        const qsizetype found = text.indexOf(escapeChar, pos);
        if (found < 0)
            break;
        result += QStringView(text).mid(pos, found - pos);
        if (found + 1 >= text.size()) { // the last character
            result += escapeChar;
            pos = found + 1;
            break;
        }
        const QChar next = text[found + 1];
        if (next == escapeChar || next == QLatin1Char('"') || next == QLatin1Char('\n') ||
            next == QLatin1Char('\r')) {
            result += next;
            pos = found + 2;
        } else if (next == QLatin1Char('n')) {
            result += QLatin1Char('\n');
            pos = found + 2;
        } else if (next == QLatin1Char('r')) {
            result += QLatin1Char('\r');
            pos = found + 2;
        } else {
            result += escapeChar; // not an escape: the next character is ordinary text
            pos = found + 1;
        }
    }
    result += QStringView(text).mid(pos);
    return result;
}

bool IsFloat(const QString& text)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    locale.toDouble(text.trimmed(), &ok);
    return ok;
}

QString Md5Hex(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString RandomHexText(int count)
{
    QString text;
    // Each round adds 32 digits: a count of 40 takes two rounds and is cut from 64.
    while (text.size() < count)
        text += Md5Hex(QString::number(QRandomGenerator::global()->bounded(1000000)));
    return text.left(qMax(count, 0));
}

QString DateStamp()
{
    return TheClock().Now().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString DateTimeStamp()
{
    return TheClock().Now().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

namespace {

bool FitsFileName(QChar c)
{
    static const QString kInvalid = QStringLiteral("\\/:*\"<>|");
    return !kInvalid.contains(c);
}

} // namespace

bool IsValidFileNameQuiet(const QString& name)
{
    // all_of() is true for an empty range, so the empty name needs its own test.
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && std::all_of(trimmed.begin(), trimmed.end(), FitsFileName);
}

QString AsFileName(const QString& text)
{
    QString name = text.trimmed();
    for (QChar& c : name)
        if (!FitsFileName(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    return name.isEmpty() ? QStringLiteral("_") : name;
}

bool IsValidFileName(const QString& name)
{
    const bool valid = IsValidFileNameQuiet(name);
    if (!valid)
        ShowErrorMsg(sidInvalidFileName);
    return valid;
}

QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF is one line end: without skipping the LF, "a\r\nb" would get an empty line between
        // "a" and "b".
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n) // the line end of the last line starts no further line
        lines.append(text.mid(start));
    return lines;
}

int DaysBetween(const QDateTime& a, const QDateTime& b)
{
    // As the clock shows it, so that a day with a daylight-saving change is still one day.
    constexpr qint64 kMsecsPerDay = 86400000;
    // Date and time become milliseconds on an even scale of 24-hour days. Noon to noon across a
    // change to summer time is 1 day, though only 23 hours pass; 23:00 to 22:00 the next day is 0.
    const auto wallClock = [](const QDateTime& t) {
        const QDateTime local = t.toLocalTime();
        return local.date().toJulianDay() * kMsecsPerDay + local.time().msecsSinceStartOfDay();
    };
    return int(qAbs(wallClock(a) - wallClock(b)) / kMsecsPerDay);
}
