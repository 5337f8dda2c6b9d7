#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <variant>

// One argument of a formatted message: a text (for "%s") or an integer (for "%d" and "%u").
class MessageArg
{
public:
    MessageArg(const QString& text) : m_value(text) {}
    MessageArg(const char* text) : m_value(QString::fromUtf8(text)) {}
    MessageArg(int value) : m_value(qint64(value)) {}
    MessageArg(unsigned value) : m_value(qint64(value)) {}
    MessageArg(long value) : m_value(qint64(value)) {}
    MessageArg(long long value) : m_value(qint64(value)) {}
    MessageArg(unsigned long value) : m_value(qint64(value)) {}
    MessageArg(unsigned long long value) : m_value(qint64(value)) {}

    bool IsText() const { return std::holds_alternative<QString>(m_value); }
    QString Text() const { return std::get<QString>(m_value); }
    qint64 Integer() const { return std::get<qint64>(m_value); }

private:
    std::variant<QString, qint64> m_value;
};

// The ordered argument list of a formatted message, consumed by the placeholders in order.
using MessageArgs = QList<MessageArg>;

// Raised when the string table has no text for an id.
class EStringNotFound : public std::runtime_error
{
public:
    explicit EStringNotFound(uint16_t id);
    uint16_t Id() const { return m_id; }

private:
    uint16_t m_id;
};

// Raised when a text does not fit its arguments ("%d" given a text, too few arguments...).
class EFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Options of GetStringEx, applied in the order capitalise, colon, blank, quote.
enum TStringOption : unsigned {
    soQuote = 2,
    soAppendBlank = 4,
    soAppendColon = 8,
    soCapitalize = 16,
};
using TStringOptions = unsigned;

// The raw table text: placeholders and "%%" left as they stand. Throws EStringNotFound.
QString GetString(uint16_t id);
// Whether the table holds a text for the id.
bool HasString(uint16_t id);
// The table text formatted with args; on a formatting failure a plain message box reports it
// and the unformatted text is returned.
QString GetStringFmt(uint16_t id, const MessageArgs& args);
QString GetStringEx(TStringOptions options, uint16_t id);

// Formats text with "%s", "%d", "%u" and "%%". Surplus arguments are ignored. Throws EFormatError.
QString FormatText(const QString& text, const MessageArgs& args);
// Formats text with args followed by id; on failure shows message 2020 and returns "".
QString FormatMessageText(const QString& text, const MessageArgs& args, uint16_t id);
