/*
 * Writer and reader are mirror images: one appends a tag and its payload to a growing buffer, the
 * other moves a position through a buffer it holds. The stream stores no names or types beyond the
 * tags, so values must be read in the order they were written. Payload reads go through ReadBytes,
 * which checks the bounds, and failures surface as ETaggedValueError.
 */
#include "engine/TaggedValues.h"

#include "common/StringIds.h"

#include <QtEndian>
#include <cstring>
#include <limits>

ETaggedValueError::ETaggedValueError(const char* detail)
    : EKavorenError(sidInvalidFileFormat, {}, QString::fromUtf8(detail))
{
}

void TTaggedWriter::WriteBytes(const void* bytes, qsizetype count)
{
    m_data.append(static_cast<const char*>(bytes), count);
}

void TTaggedWriter::WriteUInt32(uint32_t value)
{
    const uint32_t le = qToLittleEndian(value);
    WriteBytes(&le, 4);
}

void TTaggedWriter::WriteInteger(int value)
{
    // The ranges are tested from narrow to wide: 100 takes tag 2 and one byte, 200 exceeds 127 and
    // takes tag 3 with the bytes C8 00.
    if (value >= std::numeric_limits<int8_t>::min() &&
        value <= std::numeric_limits<int8_t>::max()) {
        m_data.append(char(tvInt8));
        m_data.append(char(int8_t(value)));
    } else if (value >= std::numeric_limits<int16_t>::min() &&
               value <= std::numeric_limits<int16_t>::max()) {
        m_data.append(char(tvInt16));
        const int16_t le = qToLittleEndian(int16_t(value));
        WriteBytes(&le, 2);
    } else {
        m_data.append(char(tvInt32));
        WriteUInt32(uint32_t(value));
    }
}

void TTaggedWriter::WriteBoolean(bool value)
{
    m_data.append(char(value ? tvTrue : tvFalse));
}

void TTaggedWriter::WriteText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // A tie goes to UTF-16: "abc" needs 3 bytes against 6 and becomes UTF-8, while empty text (0
    // against 0) is written as tag 18 with count 0.
    if (utf8.size() < 2 * text.size()) {
        m_data.append(char(tvUtf8Text));
        WriteUInt32(uint32_t(utf8.size()));
        m_data.append(utf8);
        return;
    }
    m_data.append(char(tvUtf16Text));
    // This length counts code units, not bytes as in the UTF-8 form; ReadText doubles it.
    WriteUInt32(uint32_t(text.size()));
    for (QChar c : text) {
        const uint16_t le = qToLittleEndian(c.unicode());
        WriteBytes(&le, 2);
    }
}

uint8_t TTaggedReader::ReadTag()
{
    if (m_pos >= m_data.size())
        throw ETaggedValueError("value missing at the end of the data");
    return uint8_t(m_data.at(m_pos++));
}

QByteArray TTaggedReader::ReadBytes(qint64 count)
{
    // Comparing with the bytes left avoids a sum that could overflow, and throwing before m_pos
    // moves leaves the position unchanged.
    if (count < 0 || count > m_data.size() - m_pos)
        throw ETaggedValueError("value runs past the end of the data");
    QByteArray bytes = m_data.mid(m_pos, qsizetype(count));
    m_pos += qsizetype(count);
    return bytes;
}

uint32_t TTaggedReader::ReadUInt32()
{
    const QByteArray bytes = ReadBytes(4);
    return qFromLittleEndian<uint32_t>(bytes.constData());
}

int TTaggedReader::ReadInteger()
{
    // A wrong tag or a short payload puts the position back on the tag, so the caller can try
    // another type there.
    const qsizetype start = m_pos;
    try {
        switch (ReadTag()) {
        case tvInt8:
            return int8_t(ReadBytes(1).at(0));
        case tvInt16:
            return qFromLittleEndian<int16_t>(ReadBytes(2).constData());
        case tvInt32:
            return int32_t(ReadUInt32());
        default:
            throw ETaggedValueError("integer expected");
        }
    } catch (...) {
        m_pos = start;
        throw;
    }
}

bool TTaggedReader::ReadBoolean()
{
    // Consumes just the tag byte and, unlike the other two public reads, does not rewind on an
    // unexpected tag.
    return ReadTag() == tvTrue;
}

QString TTaggedReader::ReadText()
{
    const qsizetype start = m_pos;
    try {
        switch (ReadTag()) {
        case tvAnsiText:
            // The cast keeps lengths above 127 positive: byte C8 means 200, not -56, which
            // ReadBytes would reject.
            return QString::fromUtf8(ReadBytes(uint8_t(ReadBytes(1).at(0))));
        case tvLongAnsiText:
            return QString::fromUtf8(ReadBytes(ReadUInt32()));
        case tvUtf8Text:
            return QString::fromUtf8(ReadBytes(ReadUInt32()));
        case tvUtf16Text: {
            // Widened before doubling, since a count of 0x80000000 would wrap to 0 in 32 bits and
            // pass the bounds check.
            const QByteArray bytes = ReadBytes(qint64(ReadUInt32()) * 2);
            QString text(bytes.size() / 2, Qt::Uninitialized);
            for (qsizetype i = 0; i < text.size(); ++i)
                text[i] = QChar(qFromLittleEndian<uint16_t>(bytes.constData() + 2 * i));
            return text;
        }
        default:
            throw ETaggedValueError("text expected");
        }
    } catch (...) {
        m_pos = start;
        throw;
    }
}
