#include "format/ZipDirectory.h"

#include "format/ZipArchive.h"
#include "platform/FileReadAt.h"

#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kEnd64Signature = 0x06064b50;
constexpr quint32 kEnd64LocatorSignature = 0x07064b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr qint64 kEndSize = 22;
constexpr qint64 kEnd64Size = 56;
constexpr qint64 kEnd64LocatorSize = 20;
constexpr qint64 kCentralSize = 46;
constexpr qint64 kMaxComment = 0xFFFF;
constexpr quint16 kZip64Field = 0x0001;
constexpr quint16 kUnicodeNameField = 0x7075;
constexpr quint16 kUnicodeCommentField = 0x6375;
constexpr quint16 kAesField = 0x9901;
// Records asked for one by one are read in windows of this size.
constexpr qint64 kRecordWindow = 64 * 1024;
// The directory is read in pieces of this size, so that its whole text is never in memory.
constexpr qint64 kWindow = 1 << 20;

quint16 Le16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 Le32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

quint64 Le64(const char* p)
{
    return qFromLittleEndian<quint64>(p);
}

// Printable ASCII: what every reader reads alike. libzip takes a name with control characters
// as CP437, whose table gives them pictures.
bool IsPrintableAscii(const char* p, qint64 n)
{
    return std::all_of(p, p + n, [](char c) { return uchar(c) >= 0x20 && uchar(c) < 0x7F; });
}

// UTF-8 as libzip accepts it for text flagged as UTF-8, or stricter: no control characters
// but tab, line feed and carriage return.
bool IsStrictUtf8(const char* p, qint64 n)
{
    const bool noControls = std::all_of(
        p, p + n, [](char c) { return uchar(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r'; });
    return noControls && QByteArrayView(p, n).isValidUtf8();
}

// Takes what the extra fields of a directory record add to it: the ZIP64 values (only those
// whose 32-bit field is saturated are there, in this order) and the WinZip AES parameters, and
// tells whether the record has a Unicode name or comment field. False where libzip could read
// the fields otherwise or refuse them: fields that do not fill the space exactly, a ZIP64
// field that is needed and missing or holds more, a WinZip AES entry without a valid field.
bool ApplyExtraFields(const char* extra, qint64 extraSize, TZipDirectory::TEntry& entry,
                      bool& unicodeText)
{
    const bool needSize = entry.Size == 0xFFFFFFFF;
    const bool needCompressed = entry.CompressedSize == 0xFFFFFFFF;
    const bool needOffset = entry.LocalHeaderOffset == 0xFFFFFFFF;
    bool zip64Seen = false;
    bool aesSeen = false;
    qint64 at = 0;
    for (; at + 4 <= extraSize;) {
        const quint16 id = Le16(extra + at);
        const qint64 size = Le16(extra + at + 2);
        const char* field = extra + at + 4;
        if (at + 4 + size > extraSize)
            return false;
        if (id == kUnicodeNameField || id == kUnicodeCommentField)
            unicodeText = true;
        // libzip takes the first field of an id.
        if (id == kAesField && !aesSeen) {
            aesSeen = true;
            const quint16 version = Le16(field);
            if (size == 7 && (version == 1 || version == 2) && field[2] == 'A' && field[3] == 'E' &&
                field[4] >= 1 && field[4] <= 3) {
                entry.AesKeyBytes = quint8(8 + 8 * field[4]);
                entry.AesCrcRecorded = version == 1;
                entry.AesMethod = Le16(field + 5);
            }
        }
        if (id == kZip64Field && !zip64Seen) {
            zip64Seen = true;
            qint64 used = 0;
            const auto take = [&](quint64& value) {
                if (used + 8 > size)
                    return false;
                value = Le64(field + used);
                used += 8;
                return true;
            };
            if (needSize || needCompressed || needOffset) {
                if (!((!needSize || take(entry.Size)) &&
                      (!needCompressed || take(entry.CompressedSize)) &&
                      (!needOffset || take(entry.LocalHeaderOffset)) && used == size))
                    return false;
            }
        }
        at += 4 + size;
    }
    if (at != extraSize || ((needSize || needCompressed || needOffset) && !zip64Seen))
        return false;
    return entry.Method != kZipWinZipAesMethod || entry.AesKeyBytes > 0;
}

} // namespace

void TZipDirectory::Read(const QString& path)
{
    if (ReadItself(path))
        return;
    TZipReader zip;
    zip.Open(path, TZipOpening::Libzip);
    ReadFromLibzip(zip);
}

bool TZipDirectory::ReadItself(const QString& path)
{
    m_entries.clear();
    m_dataEnd = 0;
    m_readItself = false;
    m_comment.clear();
    {
        const std::lock_guard lock(m_recordsLock);
        m_records.clear();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const qint64 fileSize = file.size();
    if (fileSize < kEndSize)
        return false;

    // The end record: the one signature in the tail of the file, with a comment that reaches
    // exactly to the end. Where there are several, libzip weighs them against each other, and
    // only its choice may count.
    const qint64 tailSize = std::min(fileSize, kEndSize + kMaxComment + kEnd64LocatorSize);
    QByteArray tail(tailSize, Qt::Uninitialized);
    if (!ReadFileAt(file, quint64(fileSize - tailSize), tail.data(), tailSize))
        return false;
    qint64 end = -1;
    for (qint64 at = tailSize - 4; at >= 0; --at) {
        if (Le32(tail.constData() + at) != kEndSignature)
            continue;
        if (end >= 0 || at + kEndSize > tailSize ||
            at + kEndSize + Le16(tail.constData() + at + 20) != tailSize)
            return false;
        end = at;
    }
    if (end < 0)
        return false;
    const char* record = tail.constData() + end;
    const qint64 endOffset = fileSize - tailSize + end;
    quint64 count = Le16(record + 10);
    quint64 directorySize = Le32(record + 12);
    quint64 directoryOffset = Le32(record + 16);
    if (Le16(record + 4) != 0 || Le16(record + 6) != 0 || Le16(record + 8) != count)
        return false; // several disks
    quint64 directoryEnd = quint64(endOffset);
    // ZIP64 end records, when a locator says so, stand between the directory and the end
    // record; their fields count even where the end record's are not saturated.
    char locator[kEnd64LocatorSize];
    const bool zip64 =
        endOffset >= kEnd64LocatorSize &&
        ReadFileAt(file, quint64(endOffset - kEnd64LocatorSize), locator, kEnd64LocatorSize) &&
        Le32(locator) == kEnd64LocatorSignature;
    if (zip64) {
        char end64[kEnd64Size];
        if (Le32(locator + 4) != 0)
            return false;
        directoryEnd = Le64(locator + 8);
        if (directoryEnd + kEnd64Size > quint64(endOffset - kEnd64LocatorSize) ||
            !ReadFileAt(file, directoryEnd, end64, kEnd64Size) || Le32(end64) != kEnd64Signature ||
            Le32(end64 + 16) != 0 || Le32(end64 + 20) != 0 || Le64(end64 + 24) != Le64(end64 + 32))
            return false;
        count = Le64(end64 + 32);
        directorySize = Le64(end64 + 40);
        directoryOffset = Le64(end64 + 48);
    } else if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        return false;
    }
    // The directory must end where the end record begins: otherwise data was put before the
    // archive, or the records do not describe this file.
    if (directoryOffset > directoryEnd || directoryEnd - directoryOffset != directorySize ||
        count > directorySize / kCentralSize)
        return false;

    std::vector<TEntry> entries;
    entries.reserve(size_t(count));
    QByteArray window;
    qint64 windowStart = 0; // offset in the directory of window's first byte
    qint64 at = 0;          // offset in the directory of the next record
    const auto have = [&](qint64 n) {
        if (at + n > qint64(directorySize))
            return false;
        if (at + n <= windowStart + window.size())
            return true;
        const qint64 size = std::min<qint64>(std::max(n, kWindow), qint64(directorySize) - at);
        window.resize(size);
        windowStart = at;
        return ReadFileAt(file, directoryOffset + quint64(at), window.data(), size);
    };
    for (quint64 i = 0; i < count; ++i) {
        if (!have(kCentralSize))
            return false;
        const char* r = window.constData() + (at - windowStart);
        const qint64 nameSize = Le16(r + 28);
        const qint64 extraSize = Le16(r + 30);
        const qint64 commentSize = Le16(r + 32);
        const qint64 recordSize = kCentralSize + nameSize + extraSize + commentSize;
        if (Le32(r) != kCentralSignature || !have(recordSize))
            return false;
        r = window.constData() + (at - windowStart);
        TEntry entry;
        entry.CentralOffset = directoryOffset + quint64(at);
        entry.Flags = Le16(r + 8);
        entry.Method = Le16(r + 10);
        entry.Crc = Le32(r + 16);
        entry.CompressedSize = Le32(r + 20);
        entry.Size = Le32(r + 24);
        entry.LocalHeaderOffset = Le32(r + 42);
        entry.Encrypted =
            (entry.Flags & kZipEncryptedFlag) != 0 || entry.Method == kZipWinZipAesMethod;
        bool unicodeText = false;
        if (Le16(r + 34) != 0 ||
            !ApplyExtraFields(r + kCentralSize + nameSize, extraSize, entry, unicodeText) ||
            entry.LocalHeaderOffset > quint64(INT64_MAX))
            return false;
        const char* name = r + kCentralSize;
        const bool utf8 = (entry.Flags & kZipUtf8Flag) != 0;
        // libzip refuses a whole archive where a name or comment flagged as UTF-8 is not.
        if (utf8 && !(IsStrictUtf8(name, nameSize) &&
                      IsStrictUtf8(name + nameSize + extraSize, commentSize)))
            return false;
        // libzip hands names out as C strings: one with a NUL in it is cut there.
        entry.PlainName = !unicodeText && memchr(name, 0, size_t(nameSize)) == nullptr &&
                          (utf8 || IsPrintableAscii(name, nameSize));
        entry.Located = entry.LocalHeaderOffset < directoryOffset;
        entries.push_back(entry);
        at += recordSize;
    }
    if (at != qint64(directorySize))
        return false;
    m_entries = std::move(entries);
    m_dataEnd = directoryOffset;
    m_readItself = true;
    m_directoryEnd = directoryOffset + directorySize;
    m_comment = QByteArray(record + kEndSize, Le16(record + 20));
    return true;
}

void TZipDirectory::ReadFromLibzip(const TZipReader& zip)
{
    const qint64 count = zip.EntryCount();
    m_entries.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip.Handle(), zip_uint64_t(i), 0, &st) != 0)
            throw EZipError::FromError(zip_get_error(zip.Handle()),
                                       QStringLiteral("entry %1").arg(i));
        TEntry entry;
        entry.Size = st.size;
        entry.CompressedSize = st.comp_size;
        entry.Crc = st.crc;
        entry.Method = st.comp_method;
        entry.Encrypted = st.encryption_method != ZIP_EM_NONE;
        m_entries.push_back(entry);
    }
}

std::optional<TZipDirectory::TRecord> TZipDirectory::Record(QFile& file, qint64 index) const
{
    if (!m_readItself)
        return std::nullopt;
    const TEntry& entry = At(index);
    const std::lock_guard lock(m_recordsLock);
    // Records are mostly asked for in order: a window of them is read at a time.
    const auto hold = [&](qint64 size) {
        const quint64 end = entry.CentralOffset + quint64(size);
        if (entry.CentralOffset >= m_recordsStart &&
            end <= m_recordsStart + quint64(m_records.size()))
            return true;
        if (end > m_directoryEnd)
            return false;
        m_records.resize(qint64(std::min<quint64>(std::max(size, kRecordWindow),
                                                  m_directoryEnd - entry.CentralOffset)));
        m_recordsStart = entry.CentralOffset;
        if (ReadFileAt(file, m_recordsStart, m_records.data(), m_records.size()))
            return true;
        m_records.clear();
        return false;
    };
    if (!hold(kCentralSize))
        return std::nullopt;
    const char* r = m_records.constData() + (entry.CentralOffset - m_recordsStart);
    const qint64 nameSize = Le16(r + 28);
    const qint64 extraSize = Le16(r + 30);
    const qint64 commentSize = Le16(r + 32);
    if (!hold(kCentralSize + nameSize + extraSize + commentSize))
        return std::nullopt;
    r = m_records.constData() + (entry.CentralOffset - m_recordsStart);
    TRecord record;
    record.Name = QByteArray(r + kCentralSize, nameSize);
    record.Comment = QByteArray(r + kCentralSize + nameSize + extraSize, commentSize);
    record.MadeBySystem = quint8(r[5]);
    record.DosTime = Le16(r + 12);
    record.DosDate = Le16(r + 14);
    record.ExternalAttributes = Le32(r + 38);
    return record;
}

std::optional<QString> TZipDirectory::Name(QFile& file, qint64 index) const
{
    if (!At(index).PlainName)
        return std::nullopt;
    const std::optional<TRecord> record = Record(file, index);
    if (!record)
        return std::nullopt;
    return QString::fromUtf8(record->Name);
}
