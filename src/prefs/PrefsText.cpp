/*
 * Turns the bytes of a preferences file into a QString and back, keeping bytes that are not valid
 * UTF-8 as lone low surrogates. Both directions first try a plain conversion and walk the data
 * piece by piece only when that will not do. They share kEscapedByteBase, so a change to the
 * mapping in one function has to be made in the other.
 */
#include "prefs/PrefsText.h"

#include <QStringDecoder>

namespace {

constexpr char16_t kEscapedByteBase = 0xDC00;

// Length of the valid UTF-8 sequence at data[i], or 0 when the bytes there do not form one
// (overlong forms, surrogates and values above U+10FFFF count as invalid).
int ValidSequenceLength(const unsigned char* data, qsizetype size, qsizetype i)
{
    const unsigned char b0 = data[i];
    if (b0 < 0x80)
        return 1;
    // The bounds test comes first, so a sequence cut off by the end of the data counts as invalid
    // and nothing past it is read.
    auto cont = [&](qsizetype k) { return i + k < size && (data[i + k] & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        const unsigned char b1 = data[i + 1];
        if (b0 == 0xE0 && b1 < 0xA0)
            return 0; // overlong
        if (b0 == 0xED && b1 >= 0xA0)
            return 0; // UTF-16 surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        const unsigned char b1 = data[i + 1];
        if (b0 == 0xF0 && b1 < 0x90)
            return 0; // overlong
        if (b0 == 0xF4 && b1 >= 0x90)
            return 0; // beyond U+10FFFF
        return 4;
    }
    return 0;
}

} // namespace

QString DecodePrefsBytes(const QByteArray& bytes)
{
    // The common case is clean UTF-8: decode it in one go.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString does the decoding, so hasError() means something only after it.
    // Stateless makes an incomplete sequence at the end an error too.
    QString text = strict.decode(bytes);
    if (!strict.hasError())
        return text;

    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    text.clear();
    text.reserve(size);
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < size) {
        const int len = ValidSequenceLength(data, size, i);
        if (len > 0) {
            i += len;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + runStart, i - runStart);
        // ASCII bytes are valid by themselves, so the byte here is at least 0x80: 41 E9 42 gives
        // "A", U+DCE9, "B".
        text += QChar(char16_t(kEscapedByteBase + data[i]));
        ++i;
        runStart = i;
    }
    text += QString::fromUtf8(bytes.constData() + runStart, size - runStart);
    return text;
}

QByteArray EncodePrefsText(const QString& text)
{
    const qsizetype size = text.size();
    const QChar* chars = text.constData();
    bool hasLoneSurrogate = false;
    for (qsizetype i = 0; i < size && !hasLoneSurrogate; ++i) {
        if (chars[i].isHighSurrogate() && i + 1 < size && chars[i + 1].isLowSurrogate())
            ++i;
        else if (chars[i].isSurrogate())
            hasLoneSurrogate = true;
    }
    if (!hasLoneSurrogate)
        return text.toUtf8();

    QByteArray out;
    out.reserve(size + size / 4);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        // Pairs are skipped whole, since their low half can lie in the escape range: U+10080 is
        // D800 DC80.
        if (chars[i].isHighSurrogate() && i + 1 < size && chars[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        // Other lone surrogates stay in the run and are left to toUtf8().
        if (c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF) {
            out += QStringView(chars + runStart, i - runStart).toUtf8();
            out += char(c - kEscapedByteBase);
            runStart = i + 1;
        }
    }
    out += QStringView(chars + runStart, size - runStart).toUtf8();
    return out;
}
