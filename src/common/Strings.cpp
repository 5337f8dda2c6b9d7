/*
 * Looks up texts by id in the compiled-in table and fills in their placeholders. GetString is the
 * base of the other lookups, and FormatText does the formatting, throwing EFormatError when text
 * and arguments don't fit. Two wrappers catch that error: GetStringFmt reports it and falls back
 * to the raw text, while FormatMessageText reports it through another message and returns an empty
 * string. As that report may need formatting too, a counter for each thread stops the two from
 * calling each other endlessly.
 */
#include "common/Strings.h"

#include "common/MessageService.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/StringTable.h"

#include <QLoggingCategory>
#include <limits>

Q_LOGGING_CATEGORY(lcStrings, "kavoren.strings")

namespace {

// The loader's buffer holds 1024 characters including the terminator.
constexpr qsizetype kMaxTextLength = 1023;

// Set while message 2020 is being shown, so that a failure to format 2020 itself cannot
// start another round.
thread_local int tReportingFormatFailure = 0;

// The description of a formatting failure, from the run-time library's texts. Filled by plain
// replacement: these texts are not run through the formatter that has just failed.
QString FailureText(uint16_t id, const QString& placeholder)
{
    // If the description itself is missing from the table, EStringNotFound leaves from here, and
    // the handlers for EFormatError do not catch it.
    QString text = GetString(id);
    text.replace(QLatin1String("%s"), placeholder);
    return text;
}

[[noreturn]] void ThrowInvalid(const QString& placeholder)
{
    throw EFormatError(FailureText(sidFormatInvalid, placeholder).toStdString());
}

} // namespace

EStringNotFound::EStringNotFound(uint16_t id)
    : std::runtime_error("Kein String mit ID " + std::to_string(id) + " vorhanden!\r\r0"), m_id(id)
{
}

QString GetString(uint16_t id)
{
    const char* text = FindStringTableText(id);
    if (!text)
        throw EStringNotFound(id);
    // The limit counts UTF-16 units after decoding, not the bytes of the table's UTF-8.
    return QString::fromUtf8(text).left(kMaxTextLength);
}

bool HasString(uint16_t id)
{
    return FindStringTableText(id) != nullptr;
}

QString GetStringFmt(uint16_t id, const MessageArgs& args)
{
    const QString text = GetString(id);
    // Without arguments the formatter is not run, so "100%%" comes back with both percent signs.
    if (args.isEmpty())
        return text;
    try {
        return FormatText(text, args);
    } catch (const EFormatError& e) {
        ShowPlainMsg(QStringLiteral("Fehler bei der String-Formatierung:\r\r") +
                     QString::fromStdString(e.what()));
        return text;
    }
}

// The quotes go on last and enclose the rest: "name" with all four options becomes "Name: " with
// the blank inside the quotes.
QString GetStringEx(TStringOptions options, uint16_t id)
{
    QString text = GetString(id);
    if ((options & soCapitalize) && !text.isEmpty())
        text[0] = text[0].toUpper();
    if (options & soAppendColon)
        text += QLatin1Char(':');
    if (options & soAppendBlank)
        text += QLatin1Char(' ');
    if (options & soQuote)
        text = QLatin1Char('"') + text + QLatin1Char('"');
    return text;
}

QString FormatText(const QString& text, const MessageArgs& args)
{
    QString out;
    out.reserve(text.size() + 32);
    qsizetype next = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i + 1 >= n)
            ThrowInvalid(QStringLiteral("%"));
        // Capital letters count as well, so "%S" works like "%s". Widths and flags are not
        // supported: "%5d" is refused at "%5".
        const QChar kind = text[i + 1].toLower();
        const QString placeholder = text.mid(i, 2);
        ++i;
        if (kind == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        if (kind != QLatin1Char('s') && kind != QLatin1Char('d') && kind != QLatin1Char('u'))
            ThrowInvalid(placeholder);
        if (next >= args.size())
            throw EFormatError(FailureText(sidFormatArgumentMissing, placeholder).toStdString());
        // Only a placeholder that takes a value moves on to the next argument; "%%" has been dealt
        // with above and uses none.
        const MessageArg& arg = args[next++];
        if (kind == QLatin1Char('s')) {
            if (!arg.IsText())
                ThrowInvalid(placeholder);
            out += arg.Text();
            continue;
        }
        if (arg.IsText())
            ThrowInvalid(placeholder);
        const qint64 value = arg.Integer();
        // -1 prints as "-1" for "%d" but as 4294967295 for "%u". A value below the 32-bit range is
        // read as 64 bits: -5000000000 gives 18446744068709551616.
        if (kind == QLatin1Char('d') || value >= 0) {
            out += QString::number(value);
        } else if (value >= std::numeric_limits<qint32>::min()) {
            // "%u" of a negative 32-bit value prints its unsigned reading, as the C
            // runtime's formatting does.
            out += QString::number(quint32(qint32(value)));
        } else {
            out += QString::number(quint64(value));
        }
    }
    return out;
}

QString FormatMessageText(const QString& text, const MessageArgs& args, uint16_t id)
{
    MessageArgs all = args;
    // The id comes after the caller's arguments, so "%s (%d)" with the one argument "a.txt" and id
    // 7 gives "a.txt (7)". A text with no placeholder left for it ignores it.
    all.append(MessageArg(unsigned(id)));
    try {
        return FormatText(text, all);
    } catch (const EFormatError& e) {
        const QString description = QString::fromStdString(e.what());
        if (tReportingFormatFailure > 0) {
            qCWarning(lcStrings) << "message" << id << "cannot be formatted:" << description;
            return {};
        }
        ++tReportingFormatFailure;
        try {
            // The counter is lowered on an exception too; left raised, it would reduce later
            // failures on this thread to log entries.
            ShowErrorMsgFmt(sidFormatFailure, {text, description});
        } catch (...) {
            --tReportingFormatFailure;
            throw;
        }
        --tReportingFormatFailure;
        return {};
    }
}
