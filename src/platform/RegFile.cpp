/*
 * Turns REGEDIT4 text into sections, writes keys back as such text, and replays sections on a
 * store. ParseRegFile decodes the bytes, splits them into lines and feeds each to ParseSection or
 * ParseValueLine. The position in TParser is shared, because ParseData takes further lines itself
 * when a hex list continues. The first failure ends the parse without a result, so a caller gets
 * the whole file or nothing. AppendRegFileSection chooses quoted or hex form by what a single line
 * can hold, and ApplyRegFileSections makes IRegistry calls from parsed sections.
 */
#include "platform/RegFile.h"

#include <QStringDecoder>

namespace {

constexpr int kHexLineWidth = 77; // the registry editor wraps hex lists before column 80

// Escaping byte by byte works because all bytes of a multi-byte UTF-8 character are 0x80 or above,
// so none can be mistaken for a backslash or quote.
QByteArray QuoteText(const QString& text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// The parser splits the file at line feeds before it looks at quotes, so a quoted text with a line
// break would be torn apart.
bool NeedsHexForm(const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0))
            return true;
    }
    return false;
}

// line comes in holding the name and type prefix and then serves as the buffer for the line being
// built. Empty bytes leave just the prefix, which ParseHexList reads back as an empty list.
void AppendHexList(QByteArray& out, QByteArray line, const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const bool last = i + 1 == bytes.size();
        // A byte takes two digits, plus a comma unless it is the last. A continuation line starts
        // with 2 spaces, so 25 bytes fill it to 2 + 25 * 3 = 77, and the backslash makes 78. A
        // prefix that is already too long is broken off before its first byte.
        if (line.size() + (last ? 2 : 3) > kHexLineWidth) {
            out += line + "\\\n";
            line = "  ";
        }
        line += QByteArray::number(uchar(bytes[i]), 16).rightJustified(2, '0');
        if (!last)
            line += ',';
    }
    out += line + '\n';
}

QByteArray ZeroTerminatedUtf8(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes += '\0';
    return bytes;
}

// ----- parsing -----

struct TParser
{
    QStringList Lines;
    // The next line to take, counted from 0. As it moves on when a line is taken, it equals the
    // 1-based number of the line last taken, which Fail reports.
    qsizetype Index = 0;
    bool Unicode = false; // version 5 files: hex(1)/hex(2) hold UTF-16LE
    QString Error;

    bool Fail(const QString& what)
    {
        Error = QStringLiteral("line %1: %2").arg(Index).arg(what);
        return false;
    }
};

// Reads a quoted text starting at pos (which holds the opening quote); pos ends after the
// closing quote.
std::optional<QString> ReadQuoted(const QString& line, qsizetype& pos)
{
    QString text;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == QLatin1Char('"')) {
            ++pos;
            return text;
        }
        // A backslash before any other character stays as text, so "a\b" and "a\\b" both give a\b.
        if (c == QLatin1Char('\\') && pos + 1 < line.size() &&
            (line[pos + 1] == QLatin1Char('\\') || line[pos + 1] == QLatin1Char('"')))
            ++pos;
        text += line[pos];
    }
    return std::nullopt;
}

std::optional<QByteArray> ParseHexList(const QString& list)
{
    QByteArray bytes;
    const QStringList parts = list.split(QLatin1Char(','));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        if (part.isEmpty()) {
            if (i + 1 == parts.size()) // "hex:" with nothing, or a trailing comma
                continue;
            return std::nullopt;
        }
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        // Two digits at most keep the value within 0xff, so the cast to char loses nothing.
        if (!ok || part.size() > 2)
            return std::nullopt;
        bytes += char(value);
    }
    return bytes;
}

QString DecodeHexText(const QByteArray& bytes, bool unicode)
{
    if (unicode) {
        // Pairs are low byte first: ac,20 gives 0xac | 0x20 << 8 = 0x20ac. An odd byte at the end
        // is ignored.
        QString text;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            text += QChar(uint16_t(uchar(bytes[i]) | uchar(bytes[i + 1]) << 8));
        // The terminating zero belongs to the stored form, not to the text. A list without one is
        // accepted too.
        while (text.endsWith(QChar(0)))
            text.chop(1);
        return text;
    }
    QByteArray data = bytes;
    while (data.endsWith('\0'))
        data.chop(1);
    return QString::fromUtf8(data);
}

// Picks the form by how data starts. data must come trimmed, since the continuation test looks at
// its very last character.
std::optional<TRegValue> ParseData(TParser& p, QString data)
{
    if (data.startsWith(QLatin1Char('"'))) {
        qsizetype pos = 0;
        const std::optional<QString> text = ReadQuoted(data, pos);
        if (!text || !data.mid(pos).trimmed().isEmpty())
            return std::nullopt;
        return TRegValue::String(*text);
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = data.mid(6).trimmed();
        bool ok = false;
        const uint value = digits.toUInt(&ok, 16);
        // A 32-bit number needs eight hex digits at most: 0000002a gives 42. The plus sign is
        // refused here because toUInt would accept it.
        if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith(QLatin1Char('+')))
            return std::nullopt;
        return TRegValue::DWord(value);
    }
    if (!data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive))
        return std::nullopt;

    // A hex list may go on over following lines, each line but the last ending in "\".
    while (data.endsWith(QLatin1Char('\\'))) {
        // Taking lines through p.Index keeps ParseRegFile from reading them again as value lines.
        // "hex:01,\" followed by "  02" becomes "hex:01,02"; a backslash on the file's last line
        // fails.
        data.chop(1);
        if (p.Index >= p.Lines.size())
            return std::nullopt;
        data += p.Lines[p.Index++].trimmed();
    }

    uint type = uint(TRegDataType::Binary);
    qsizetype colon = data.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString kind = data.left(colon).trimmed();
    if (kind.compare(QLatin1String("hex"), Qt::CaseInsensitive) != 0) {
        if (!kind.startsWith(QLatin1String("hex("), Qt::CaseInsensitive) ||
            !kind.endsWith(QLatin1Char(')')))
            return std::nullopt;
        bool ok = false;
        // For "hex(2)" the size is 6, so mid(4, 1) cuts out "2". The type is itself hexadecimal:
        // hex(b) is 11 and ends in the default case below.
        type = kind.mid(4, kind.size() - 5).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
    }
    const std::optional<QByteArray> bytes = ParseHexList(data.mid(colon + 1));
    if (!bytes)
        return std::nullopt;
    switch (type) {
    case uint(TRegDataType::String):
        return TRegValue::String(DecodeHexText(*bytes, p.Unicode));
    case uint(TRegDataType::ExpandString):
        return TRegValue::ExpandString(DecodeHexText(*bytes, p.Unicode));
    case uint(TRegDataType::Binary):
        return TRegValue::Binary(*bytes);
    case uint(TRegDataType::DWord):
        if (bytes->size() != 4)
            return std::nullopt;
        // Low byte first: 2a,00,00,00 gives 42. The uchar casts prevent sign extension, and
        // widening before the shift keeps the top byte out of the sign bit of an int.
        return TRegValue::DWord(uint32_t(uchar((*bytes)[0])) | uint32_t(uchar((*bytes)[1])) << 8 |
                                uint32_t(uchar((*bytes)[2])) << 16 |
                                uint32_t(uchar((*bytes)[3])) << 24);
    default:
        return std::nullopt; // types the store does not hold
    }
}

bool ParseSection(TParser& p, const QString& line, TRegFileSection& section)
{
    // Taking the last bracket lets a key name contain "]" itself.
    const qsizetype end = line.lastIndexOf(QLatin1Char(']'));
    if (end < 0 || !line.mid(end + 1).trimmed().isEmpty())
        return p.Fail(QStringLiteral("key line without \"]\""));
    QString path = line.mid(1, end - 1).trimmed();
    if (path.startsWith(QLatin1Char('-'))) {
        section.DeleteKey = true;
        path = path.mid(1);
    }
    QStringList names = SplitKeyPath(path);
    if (names.isEmpty())
        return p.Fail(QStringLiteral("empty key"));
    const std::optional<RootKey> root = ParseRootName(names.takeFirst());
    if (!root)
        return p.Fail(QStringLiteral("unknown root key"));
    for (const QString& name : names) {
        for (const QChar c : name) {
            // IRegistry refuses such names; failing here names the line instead of stopping
            // ApplyRegFileSections halfway.
            if (c.unicode() < 0x20)
                return p.Fail(QStringLiteral("control character in a key name"));
        }
    }
    section.Root = *root;
    section.KeyNames = names;
    return true;
}

// entry.Name stays empty for "@", and entry.Value stays unset for "-", which ApplyRegFileSections
// takes as a deletion. May move p.Index on through ParseData.
bool ParseValueLine(TParser& p, const QString& line, TRegFileEntry& entry)
{
    qsizetype pos = 0;
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else {
        const std::optional<QString> name = ReadQuoted(line, pos);
        if (!name)
            return p.Fail(QStringLiteral("value name without closing quote"));
        entry.Name = *name;
    }
    while (pos < line.size() && line[pos].isSpace())
        ++pos;
    if (pos >= line.size() || line[pos] != QLatin1Char('='))
        return p.Fail(QStringLiteral("\"=\" missing after the value name"));
    const QString data = line.mid(pos + 1).trimmed();
    if (data == QLatin1String("-"))
        return true;
    entry.Value = ParseData(p, data);
    if (!entry.Value)
        return p.Fail(QStringLiteral("value data not understood"));
    return true;
}

// Data without a byte order mark is taken as UTF-8. When *ok comes back false, the text returned
// must not be used.
QString DecodeFile(const QByteArray& data, bool* ok)
{
    *ok = true;
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF") ||
        data.startsWith("\xEF\xBB\xBF")) {
        std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(data);
        QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
        QString text = decoder.decode(data);
        if (decoder.hasError())
            *ok = false;
        // A mark left in the text would keep the first line from matching a header.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    QStringDecoder decoder(QStringConverter::Utf8);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        *ok = false;
    return text;
}

} // namespace

std::optional<QList<TRegFileSection>> ParseRegFile(const QByteArray& data, QString* error)
{
    TParser p;
    bool decoded = false;
    const QString text = DecodeFile(data, &decoded);
    if (!decoded) {
        if (error)
            *error = QStringLiteral("not valid UTF-8 or UTF-16 text");
        return std::nullopt;
    }
    p.Lines = text.split(QLatin1Char('\n'));
    for (QString& line : p.Lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }

    QList<TRegFileSection> sections;
    bool header = false;
    bool ok = true;
    while (ok && p.Index < p.Lines.size()) {
        const QString line = p.Lines[p.Index++].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // The header decides p.Unicode, so it has to come before any value data; only blank lines
        // and comments may stand ahead of it.
        if (!header) {
            if (line == QLatin1String(kRegEdit4Header)) {
                header = true;
            } else if (line == QLatin1String("Windows Registry Editor Version 5.00")) {
                header = true;
                p.Unicode = true;
            } else {
                ok = p.Fail(QStringLiteral("no REGEDIT4 header"));
            }
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            TRegFileSection section;
            ok = ParseSection(p, line, section);
            sections.append(section);
            continue;
        }
        if (sections.isEmpty()) {
            ok = p.Fail(QStringLiteral("value outside a key"));
            continue;
        }
        // ApplyRegFileSections does not look at the entries of a deleted key, so values here would
        // be dropped silently.
        if (sections.last().DeleteKey) {
            ok = p.Fail(QStringLiteral("value below a deleted key"));
            continue;
        }
        TRegFileEntry entry;
        ok = ParseValueLine(p, line, entry);
        sections.last().Entries.append(entry);
    }
    // Reached by a file that is empty or holds only blank lines and comments.
    if (ok && !header)
        ok = p.Fail(QStringLiteral("no REGEDIT4 header"));
    if (!ok) {
        if (error)
            *error = p.Error;
        return std::nullopt;
    }
    return sections;
}

// Writes no header: the caller puts kRegEdit4Header ahead of the first section. Below the version
// 5 header the parser would take the UTF-8 bytes of hex(1) and hex(2) for UTF-16. Names have no
// hex form, so they must not hold line breaks.
void AppendRegFileSection(QByteArray& out, RootKey root, const QStringList& keyNames,
                          const QList<QPair<QString, TRegValue>>& values)
{
    QStringList path{RootKeyName(root)};
    path += keyNames;
    out += '[' + path.join(QLatin1Char('\\')).toUtf8() + "]\n";
    for (const auto& [name, value] : values) {
        const QByteArray prefix = (name.isEmpty() ? QByteArray("@") : QuoteText(name)) + '=';
        switch (value.Type) {
        case TRegDataType::String:
            if (NeedsHexForm(value.Text))
                AppendHexList(out, prefix + "hex(1):", ZeroTerminatedUtf8(value.Text));
            else
                out += prefix + QuoteText(value.Text) + '\n';
            break;
        case TRegDataType::ExpandString:
            AppendHexList(out, prefix + "hex(2):", ZeroTerminatedUtf8(value.Text));
            break;
        case TRegDataType::DWord:
            out += prefix + "dword:" +
                   QByteArray::number(value.Number, 16).rightJustified(8, '0') + '\n';
            break;
        case TRegDataType::Binary:
            AppendHexList(out, prefix + "hex:", value.Data);
            break;
        }
    }
    out += '\n';
}

// Stops at the first failure and leaves earlier changes in place; run it inside IRegistry::Update
// to have them undone. Order matters: "[-key]" followed by "[key]" clears a key and fills it anew.
bool ApplyRegFileSections(IRegistry& registry, const QList<TRegFileSection>& sections)
{
    for (const TRegFileSection& section : sections) {
        const QString key = section.KeyNames.join(QLatin1Char('\\'));
        if (section.DeleteKey) {
            if (!registry.DeleteKey(section.Root, key))
                return false;
            continue;
        }
        // Also done for a section without entries, so that an empty key is created.
        if (!registry.CreateKey(section.Root, key))
            return false;
        for (const TRegFileEntry& entry : section.Entries) {
            if (entry.Value) {
                if (!registry.WriteValue(section.Root, key, entry.Name, *entry.Value))
                    return false;
            } else {
                registry.DeleteValue(section.Root, key, entry.Name); // missing is fine
            }
        }
    }
    return true;
}
