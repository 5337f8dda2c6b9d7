/*
 * Delivers the data of one ZIP entry at a time, straight from the file where the directory's
 * offsets and the local header agree, and through libzip for the rest. Reads, tests and
 * extractions all go through ReadEntryData, which asks Locate first and hands over to ReadLocated
 * or to the handle from Zip. Locate leaves the bytes it read in m_head, and ReadLocated starts
 * from them, so it must follow a successful Locate for the same index. The methods are const but
 * change m_head with no lock taken here, so one reader serves one call at a time.
 */
#include "format/ZipEntryReader.h"

#include "format/EntryData.h"
#include "format/WinZipAes.h"
#include "platform/FileReadAt.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint64 kLocalSize = 30;
// Room read for the local header's name and extra fields beyond its fixed part, with the
// first of the data, so that a small entry takes a single read.
constexpr quint64 kHeaderGuess = 512;

} // namespace

// The file is only named here; Locate opens it at the first entry it can read itself.
TZipEntryReader::TZipEntryReader(const QString& path, const TZipDirectory& directory)
    : m_path(path), m_directory(directory), m_file(path)
{
}

TZipEntryReader::~TZipEntryReader() = default;

const TZipReader& TZipEntryReader::Zip() const
{
    // Opened at the first entry that needs it, and kept only once Open has returned: after an
    // exception m_zip is still empty and the next call tries again.
    if (!m_zip) {
        auto zip = std::make_unique<TZipReader>();
        zip->Open(m_path, TZipOpening::Libzip);
        m_zip = std::move(zip);
    }
    return *m_zip;
}

std::optional<QString> TZipEntryReader::PasswordFor(qint64 index,
                                                    const std::optional<QString>& password) const
{
    return m_directory.At(index).Encrypted ? password : std::nullopt;
}

std::optional<TZipEntryReader::TLocated>
TZipEntryReader::Locate(qint64 index, const std::optional<QString>& password) const
{
    const TZipDirectory::TEntry& entry = m_directory.At(index);
    // Encrypted entries are read here only with WinZip AES and a password; without one,
    // libzip says that one is needed.
    const bool aes = entry.Encrypted && entry.Method == kZipWinZipAesMethod &&
                     entry.AesKeyBytes > 0 && password.has_value();
    // For a WinZip AES entry the method field holds 99, so the packing comes from its extra field:
    // method 99 with AesMethod 8 counts as deflate.
    const quint16 packing = aes ? entry.AesMethod : entry.Method;
    const bool method =
        packing == ZIP_CM_STORE || (packing == ZIP_CM_DEFLATE && TRawInflater::Enabled());
    if (!entry.Located || (entry.Encrypted && !aes) || !method ||
        (aes && entry.CompressedSize < quint64(TWinZipAesCipher::Overhead(entry.AesKeyBytes))))
        return std::nullopt;
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    // Located entries begin before the directory, and their data must end there as well.
    const quint64 room = m_directory.DataEnd() - entry.LocalHeaderOffset;
    // Reads from the local header on, never past the start of the directory. Each call replaces
    // m_head and may move its buffer.
    const auto fill = [&](quint64 wanted) {
        const qint64 size = qint64(std::min(room, wanted));
        m_head.resize(size);
        return ReadFileAt(m_file, entry.LocalHeaderOffset, m_head.data(), size);
    };
    const quint64 firstData = std::min<quint64>(entry.CompressedSize, kZipChunkSize);
    if (room < kLocalSize || !fill(kLocalSize + kHeaderGuess + firstData))
        return std::nullopt;
    const char* header = m_head.constData();
    // The method is compared as stored, 99 for WinZip AES, not as packing. A local header that
    // contradicts the directory leaves the entry to libzip.
    if (qFromLittleEndian<quint32>(header) != kLocalSignature ||
        qFromLittleEndian<quint16>(header + 8) != entry.Method ||
        ((qFromLittleEndian<quint16>(header + 6) & kZipEncryptedFlag) != 0) != entry.Encrypted)
        return std::nullopt;
    // The local header's own lengths count here, as its extra fields may differ in size from those
    // in the directory.
    const quint64 dataOffset = kLocalSize + qFromLittleEndian<quint16>(header + 26) +
                               qFromLittleEndian<quint16>(header + 28);
    // Subtracting from room, once dataOffset is known to fit, keeps a huge CompressedSize from
    // wrapping round in a sum.
    if (dataOffset > room || entry.CompressedSize > room - dataOffset)
        return std::nullopt;
    // Taken before the refill below, after which header may dangle.
    const qsizetype nameSize = qFromLittleEndian<quint16>(header + 26);
    // With 600 bytes of name and extra fields and 10 of data, the first read holds at most 552
    // bytes but the data starts at 630, so 640 are read instead.
    if (dataOffset > quint64(m_head.size()) && !fill(dataOffset + firstData))
        return std::nullopt;
    return TLocated{dataOffset, nameSize};
}

void TZipEntryReader::ReadLocated(qint64 index, const TLocated& located,
                                  const std::optional<QString>& password,
                                  const TZipReadProgress& progress, const TZipDataSink& sink) const
{
    const TZipDirectory::TEntry& entry = m_directory.At(index);
    const quint64 dataOffset = located.DataOffset;
    const int keyBytes = entry.Method == kZipWinZipAesMethod ? entry.AesKeyBytes : 0;
    const TEntryExpectation expected{
        QString::fromUtf8(m_head.constData() + kLocalSize, located.NameSize),
        qint64(std::min<quint64>(entry.Size, INT64_MAX)), entry.Crc,
        keyBytes == 0 || entry.AesCrcRecorded};
    // First what came with the header, then the rest from the file.
    const char* held = m_head.constData() + dataOffset;
    qint64 inHead =
        qint64(std::min<quint64>(quint64(m_head.size()) - dataOffset, entry.CompressedSize));
    quint64 next = entry.LocalHeaderOffset + dataOffset + quint64(inHead);
    quint64 remaining = entry.CompressedSize - quint64(inHead);
    // Returns 0 once all is handed out. With 1000 compressed bytes, 600 of them in m_head, and a
    // capacity of 256, the calls give 256, 256 and 88 from memory, then 256 and 144 from the file.
    const auto readStored = [&](char* buffer, qint64 capacity) -> qint64 {
        if (inHead > 0) {
            const qint64 n = std::min(capacity, inHead);
            memcpy(buffer, held, size_t(n));
            held += n;
            inHead -= n;
            return n;
        }
        const qint64 n = qint64(std::min(quint64(capacity), remaining));
        if (n > 0 && !ReadFileAt(m_file, next, buffer, n))
            throw EZipError::FromCode(ZIP_ER_READ, expected.Name);
        next += quint64(n);
        remaining -= quint64(n);
        return n;
    };
    if (keyBytes == 0)
        UnpackEntryData(readStored, entry.Method, expected, progress, sink);
    else
        DecryptWinZipAesEntryData(readStored, qint64(entry.CompressedSize), keyBytes,
                                  entry.AesMethod, password.value_or(QString()), expected, progress,
                                  sink);
}

void TZipEntryReader::ReadEntryData(qint64 index, const std::optional<QString>& password,
                                    const TZipReadProgress& progress,
                                    const TZipDataSink& sink) const
{
    // Locate passes nothing to the sink, so libzip can still start from the first byte. Once
    // ReadLocated has begun, a failure is thrown and not retried through libzip.
    if (const std::optional<TLocated> located = Locate(index, password))
        ReadLocated(index, *located, password, progress, sink);
    else
        Zip().ReadEntryData(index, PasswordFor(index, password), progress, sink);
}

void TZipEntryReader::TestEntry(qint64 index, const std::optional<QString>& password,
                                const TZipReadProgress& progress) const
{
    ReadEntryData(index, password, progress, [](const char*, qint64) {});
}

void TZipEntryReader::ExtractToStagedFile(qint64 index, TStagedFile& staged,
                                          const QDateTime& modified,
                                          const std::optional<QString>& password,
                                          const TZipReadProgress& progress) const
{
    WriteStagedEntry(staged, modified, false, [&](const TZipDataSink& sink) {
        ReadEntryData(index, password, progress, sink);
    });
}
