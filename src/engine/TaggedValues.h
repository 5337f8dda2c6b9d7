#pragma once

#include "common/KavorenError.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

// The tagged value stream of parameter files: every value starts with a one-byte tag that says
// how its payload is stored. Integers and lengths are little-endian.
enum : uint8_t
{
    tvInt8 = 2,
    tvInt16 = 3,
    tvInt32 = 4,
    tvAnsiText = 6, // 1-byte length
    tvFalse = 8,
    tvTrue = 9,
    tvLongAnsiText = 12, // 4-byte length
    tvUtf16Text = 18,    // 4-byte count of UTF-16 code units
    tvUtf8Text = 20,     // 4-byte byte count
};

// Raised when the stream does not hold the value asked for: a wrong tag, a short stream or a
// length that runs past its end.
class ETaggedValueError : public EKavorenError
{
public:
    // The user sees "File is of an invalid format".
    explicit ETaggedValueError(const char* detail);
};

class TTaggedWriter
{
public:
    // The smallest of the three integer forms that holds value.
    void WriteInteger(int value);
    void WriteBoolean(bool value);
    // UTF-8 when that is shorter than UTF-16, else UTF-16. The short "ANSI" tags are never
    // written: the ANSI code page of this platform is UTF-8, and a reader that knows tag 6
    // knows tag 20 as well.
    void WriteText(const QString& text);

    const QByteArray& Data() const { return m_data; }

private:
    void WriteBytes(const void* bytes, qsizetype count);
    void WriteUInt32(uint32_t value);

    QByteArray m_data;
};

class TTaggedReader
{
public:
    explicit TTaggedReader(QByteArray data) : m_data(std::move(data)) {}

    // Tags 2, 3 and 4.
    int ReadInteger();
    // True exactly for tag 9; any other tag is false.
    bool ReadBoolean();
    // Tags 6, 12, 18 and 20; the ANSI forms are read as UTF-8, the ANSI code page here.
    QString ReadText();

    qsizetype Position() const { return m_pos; }
    void Seek(qsizetype position) { m_pos = position; }
    bool AtEnd() const { return m_pos >= m_data.size(); }

private:
    uint8_t ReadTag();
    QByteArray ReadBytes(qint64 count);
    uint32_t ReadUInt32();

    QByteArray m_data;
    qsizetype m_pos = 0;
};
