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
constexpr quint16 kAesField = 0x9901;
constexpr quint16 kUtf8Flag = 1 << 11;
constexpr quint16 kEncryptedFlag = 1 << 0;
constexpr quint16 kAesMethod = 99;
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

// Takes what the extra fields of a directory record add to it: the ZIP64 values (only those
// whose 32-bit field is saturated are there, in this order) and the WinZip AES parameters, and
// tells whether the record has a Unicode name field. False when a ZIP64 value that is needed is
// not there.
bool ApplyExtraFields(const char* extra, qint64 extraSize, TZipDirectory::TEntry& entry,
                      bool& unicodeName)
{
    const bool needSize = entry.Size == 0xFFFFFFFF;
    const bool needCompressed = entry.CompressedSize == 0xFFFFFFFF;
    const bool needOffset = entry.LocalHeaderOffset == 0xFFFFFFFF;
    bool applied = !needSize && !needCompressed && !needOffset;
    for (qint64 at = 0; at + 4 <= extraSize;) {
        const quint16 id = Le16(extra + at);
        const qint64 size = Le16(extra + at + 2);
        const char* field = extra + at + 4;
        if (at + 4 + size > extraSize)
            break;
        if (id == kUnicodeNameField)
            unicodeName = true;
        if (id == kAesField && size >= 7 && field[2] == 'A' && field[3] == 'E' && field[4] >= 1 &&
            field[4] <= 3) {
            entry.AesKeyBytes = quint8(8 + 8 * field[4]);
            entry.AesCrcRecorded = Le16(field) == 1;
            entry.AesMethod = Le16(field + 5);
        }
        if (id == kZip64Field && !applied) {
            qint64 used = 0;
            const auto take = [&](quint64& value) {
                if (used + 8 > size)
                    return false;
                value = Le64(field + used);
                used += 8;
                return true;
            };
            applied = (!needSize || take(entry.Size)) &&
                      (!needCompressed || take(entry.CompressedSize)) &&
                      (!needOffset || take(entry.LocalHeaderOffset));
        }
        at += 4 + size;
    }
    return applied;
}

} // namespace

void TZipDirectory::Read(const QString& path)
{
    m_entries.clear();
    m_dataEnd = 0;
    if (ReadOwn(path))
        return;
    TZipReader zip;
    zip.Open(path);
    ReadFromLibzip(zip);
}

bool TZipDirectory::ReadOwn(const QString& path)
{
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
        entry.Encrypted = (entry.Flags & kEncryptedFlag) != 0 || entry.Method == kAesMethod;
        bool unicodeName = false;
        if (!ApplyExtraFields(r + kCentralSize + nameSize, extraSize, entry, unicodeName))
            return false;
        // libzip hands names out as C strings: one with a NUL in it is cut there.
        const char* name = r + kCentralSize;
        entry.PlainName =
            memchr(name, 0, size_t(nameSize)) == nullptr &&
            ((entry.Flags & kUtf8Flag) != 0 || (!unicodeName && IsPrintableAscii(name, nameSize)));
        entry.Located = entry.LocalHeaderOffset < directoryOffset;
        entries.push_back(entry);
        at += recordSize;
    }
    if (at != qint64(directorySize))
        return false;
    m_entries = std::move(entries);
    m_dataEnd = directoryOffset;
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

std::optional<QString> TZipDirectory::Name(QFile& file, qint64 index) const
{
    const TEntry& entry = At(index);
    if (!entry.Located || !entry.PlainName)
        return std::nullopt;
    char record[kCentralSize];
    if (!ReadFileAt(file, entry.CentralOffset, record, kCentralSize))
        return std::nullopt;
    QByteArray name(Le16(record + 28), Qt::Uninitialized);
    if (!ReadFileAt(file, entry.CentralOffset + kCentralSize, name.data(), name.size()))
        return std::nullopt;
    return QString::fromUtf8(name);
}
