#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Text and path helpers. Paths use "/" inside the program, so the "backslash" functions keep
// their established names but work with "/".

// Appends "/" to a text that is not empty and does not end with one.
QString IncludeTrailingBackslash(const QString& path);
// Removes one trailing "/"; the root folder "/" stays as it is.
QString ExcludeTrailingBackslash(const QString& path);

// The parts between separators, empty parts dropped.
QStringList SplitText(const QString& separator, const QString& text);
// The entries joined with the separator (none after the last).
QString JoinTexts(const QString& separator, const QStringList& list);

// The path split at "/" and joined again: doubled and trailing "/" disappear. A leading "/"
// stays (on this platform it makes the path absolute).
QString NormalisePath(const QString& path);
// The file name part without its extension (the extension starts at the last dot; a name's
// leading dot, as in ".parentlock", starts no extension).
QString FileNameWithoutExt(const QString& path);
// For display. A path of fewer than three parts, or one that fits within maxChars, comes back
// unchanged. Otherwise the first part + "/.../" + the last part, with as many of the following
// parts inserted after the first as keep the text within maxChars: "/home/anna/.../Mail.kvb".
// A trailing "/" is kept.
QString ShortenPath(const QString& path, int maxChars);

// Escapes "\", the double quote, LF and CR, in this order and each throughout: LF becomes
// escapeChar + "n", CR escapeChar + "r", the others escapeChar + the character. A null
// escapeChar returns the text unchanged. (prefs.js uses "\" as escapeChar.)
QString EscapeText(const QString& text, QChar escapeChar);
// The reverse: escapeChar followed by escapeChar, a double quote, LF or CR gives that
// character, followed by "n" an LF, by "r" a CR; any other escapeChar (also a last one) is kept
// as it stands. A null escapeChar returns the text unchanged.
QString UnescapeText(const QString& text, QChar escapeChar);

// The lines of a text with CR LF, LF or CR line ends; the line end of the last line starts no
// further line, so "a\r\nb\r\n" and "a\nb" are both two lines and "" is none.
QStringList SplitTextLines(const QString& text);

// The text (spaces around it ignored) converts to a floating-point number in the locale's
// notation, without group separators.
bool IsFloat(const QString& text);
// The MD5 digest of the text's UTF-8 bytes as 32 lower-case hexadecimal digits.
QString Md5Hex(const QString& text);
// A random text of count hexadecimal digits, made of MD5 digests of random numbers.
QString RandomHexText(int count);
// Today as "yyyy-mm-dd"; now as "yyyy-mm-dd_hh-nn-ss" (local time).
QString DateStamp();
QString DateTimeStamp();
// False when the trimmed name is empty or holds one of \ / : * " < > |.
bool IsValidFileNameQuiet(const QString& name);
// The same, showing ShowErrorMsg(2000) when the name is refused.
bool IsValidFileName(const QString& name);
// text made fit to stand as a file name: each character that IsValidFileNameQuiet refuses, and
// each control character, becomes "_"; "_" alone for a text of blanks.
QString AsFileName(const QString& text);
// The whole number of days between two date-times as the clock shows them (absolute
// difference, fraction cut off).
int DaysBetween(const QDateTime& a, const QDateTime& b);
