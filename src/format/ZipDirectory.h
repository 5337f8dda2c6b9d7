#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <mutex>
#include <optional>
#include <vector>

class TZipReader;

// Values of the ZIP format that the readers of its records share.
inline constexpr quint16 kZipWinZipAesMethod = 99; // the method field of a WinZip AES entry
inline constexpr quint16 kZipEncryptedFlag = 1 << 0;
inline constexpr quint16 kZipStrongEncryptionFlag = 1 << 6;
inline constexpr quint16 kZipUtf8Flag = 1 << 11;

// Where each entry's data lies in a ZIP file and what it must come to, read from the central
// directory in one pass and kept small (about 40 bytes an entry): a libzip handle keeps some
// 650 bytes an entry, once for every thread that reads. With it, entries that are neither
// encrypted nor packed by another method than store or deflate can be read straight from the
// file (see TZipEntryReader).
class TZipDirectory
{
public:
    struct TEntry
    {
        quint64 LocalHeaderOffset = 0;
        quint64 CentralOffset = 0; // of the entry's record in the central directory
        quint64 CompressedSize = 0;
        quint64 Size = 0;
        quint32 Crc = 0;
        quint16 Method = 0;
        quint16 Flags = 0;
        // Located: its data can be found by the offsets above (false: only libzip reads it).
        bool Located = false;
        bool Encrypted = false;
        // The stored name and comment read the same whatever the reader guesses of their
        // encoding, and no Unicode field of the record stands in for them.
        bool PlainName = false;
        // WinZip AES: the key length (16, 24 or 32; 0 for other entries), the method the
        // data was compressed with before it was encrypted, and whether the CRC is recorded
        // (AE-1; AE-2 entries leave it 0 and count on the authentication code alone).
        quint8 AesKeyBytes = 0;
        bool AesCrcRecorded = false;
        quint16 AesMethod = 0;
    };

    // What an entry's record holds beyond TEntry, read again from the file when asked.
    struct TRecord
    {
        QByteArray Name;
        QByteArray Comment;
        quint8 MadeBySystem = 0;
        quint32 ExternalAttributes = 0;
        quint16 DosTime = 0;
        quint16 DosDate = 0;
    };

    // Reads the directory of the file at path. Where the file holds what this reader does not
    // take on (several disks, data before the archive, records that do not fill the directory
    // exactly, anything libzip would refuse), libzip opens it (raising EZipError when it
    // cannot) and describes every entry, and none is located.
    void Read(const QString& path);
    // Reads it only where this reader takes it on; false leaves the directory empty.
    bool ReadItself(const QString& path);

    qint64 Count() const { return qint64(m_entries.size()); }
    const TEntry& At(qint64 index) const { return m_entries[size_t(index)]; }
    // Where the entries' data must end: the start of the central directory.
    quint64 DataEnd() const { return m_dataEnd; }
    // The entry's name as libzip gives it, read again from the file; nullopt where libzip's
    // reading of it could differ (a name neither flagged as UTF-8 nor plain ASCII, or one with
    // a Unicode name field of its own), and where the directory was read by libzip.
    std::optional<QString> Name(QFile& file, qint64 index) const;
    // The entry's record; nullopt where the file cannot be read or the directory was read by
    // libzip.
    std::optional<TRecord> Record(QFile& file, qint64 index) const;
    // The archive comment as stored, where the directory was read here.
    const QByteArray& Comment() const { return m_comment; }

private:
    void ReadFromLibzip(const TZipReader& zip);

    std::vector<TEntry> m_entries;
    quint64 m_dataEnd = 0;
    bool m_readItself = false;
    quint64 m_directoryEnd = 0;
    // The records last read for Record, from m_recordsStart on.
    mutable std::mutex m_recordsLock;
    mutable QByteArray m_records;
    mutable quint64 m_recordsStart = 0;
    QByteArray m_comment;
};
