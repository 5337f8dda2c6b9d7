#pragma once

// Turns an entry's stored bytes into its data, for the readers that take the bytes from libzip
// and from the file itself alike, with the same checks: data past the recorded size is refused
// before it reaches the sink; a short, damaged or wrongly summed entry fails as libzip fails it.

#include "format/RawInflate.h"
#include "format/WinZipAes.h"
#include "format/ZipArchive.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <isa-l/crc.h>
#include <optional>

constexpr qint64 kZipChunkSize = 64 * 1024;

// What the entry's data must come to, as its directory records it.
struct TEntryExpectation
{
    QString Name; // for messages
    qint64 Size = 0;
    quint32 Crc = 0;
    bool CheckCrc = true; // false where an authentication code stands in for the CRC
};

// read(buffer, capacity) gives the next stored bytes (0 at their end) or raises EZipError;
// sink(bytes, n) takes the data.
template <typename Read, typename Sink>
void InflateEntryData(Read&& read, const TEntryExpectation& entry, const TZipReadProgress& progress,
                      Sink&& sink)
{
    // Each thread keeps its buffers and state: most entries of a backup are small.
    thread_local QByteArray input(kZipChunkSize, Qt::Uninitialized);
    thread_local QByteArray output(kZipChunkSize, Qt::Uninitialized);
    thread_local TRawInflater inflater;
    inflater.Reset();
    qint64 done = 0;
    bool inputEnded = false;
    bool finished = false;
    while (!finished) {
        qint64 produced = 0;
        switch (inflater.Inflate(output.data(), output.size(), produced)) {
        case TRawInflater::TStep::Invalid:
            // The code libzip gives a stream that zlib refuses, so that both read alike.
            throw EZipError::FromCode(ZIP_ER_ZLIB, entry.Name);
        case TRawInflater::TStep::Finished:
            finished = true;
            break;
        case TRawInflater::TStep::NeedInput: {
            if (inputEnded) {
                finished = true; // the stream stops short: the checks below tell
                break;
            }
            const qint64 n = read(input.data(), qint64(input.size()));
            inputEnded = n == 0;
            inflater.SetInput(input.constData(), n);
            break;
        }
        case TRawInflater::TStep::Output:
            break;
        }
        if (produced == 0)
            continue;
        done += produced;
        if (done > entry.Size)
            throw EZipError::FromCode(ZIP_ER_INCONS, entry.Name);
        sink(output.constData(), produced);
        if (progress && !progress(done, entry.Size))
            throw EZipError::FromCode(ZIP_ER_CANCELLED, entry.Name);
    }
    if (entry.CheckCrc && inflater.Crc() != entry.Crc)
        throw EZipError::FromCode(ZIP_ER_CRC, entry.Name);
    // Whole and correct data that is shorter than the directory says: libzip lets it pass, but
    // the directory is damaged and the backup's test must say so.
    if (done != entry.Size)
        throw EZipError::FromCode(ZIP_ER_INCONS, entry.Name);
}

// The same for an entry stored as it is.
template <typename Read, typename Sink>
void CopyStoredEntryData(Read&& read, const TEntryExpectation& entry,
                         const TZipReadProgress& progress, Sink&& sink)
{
    thread_local QByteArray buffer(kZipChunkSize, Qt::Uninitialized);
    qint64 done = 0;
    quint32 crc = 0;
    for (;;) {
        const qint64 n = read(buffer.data(), qint64(buffer.size()));
        if (n == 0)
            break;
        done += n;
        if (done > entry.Size)
            throw EZipError::FromCode(ZIP_ER_INCONS, entry.Name);
        crc = crc32_gzip_refl(crc, reinterpret_cast<const quint8*>(buffer.constData()), quint64(n));
        sink(buffer.constData(), n);
        if (progress && !progress(done, entry.Size))
            throw EZipError::FromCode(ZIP_ER_CANCELLED, entry.Name);
    }
    if (entry.CheckCrc && crc != entry.Crc)
        throw EZipError::FromCode(ZIP_ER_CRC, entry.Name);
    if (done != entry.Size)
        throw EZipError::FromCode(ZIP_ER_INCONS, entry.Name);
}

// Stored or deflated as the entry's method says.
template <typename Read, typename Sink>
void UnpackEntryData(Read&& read, quint16 method, const TEntryExpectation& entry,
                     const TZipReadProgress& progress, Sink&& sink)
{
    if (method == ZIP_CM_STORE)
        CopyStoredEntryData(read, entry, progress, sink);
    else
        InflateEntryData(read, entry, progress, sink);
}

// The plaintext of an entry encrypted with WinZip AES, whose stored bytes (storedSize of them,
// at least TWinZipAesCipher::Overhead) are its salt, password verifier, ciphertext and
// authentication code. A wrong password fails as libzip fails it, when the stream is made.
template <typename Read> class TWinZipAesEntryStream
{
public:
    TWinZipAesEntryStream(Read& readStored, qint64 storedSize, int keyBytes,
                          const QString& password, const QString& name)
        : m_readStored(readStored), m_name(name)
    {
        const int saltSize = WinZipAesSaltSize(keyBytes);
        QByteArray header(saltSize + kWinZipAesVerifierSize, Qt::Uninitialized);
        m_ciphertext = storedSize - qint64(header.size()) - kWinZipAesAuthCodeSize;
        if (m_ciphertext < 0)
            throw EZipError::FromCode(ZIP_ER_INCONS, m_name);
        ReadExactly(header.data(), header.size());
        m_cipher.emplace(keyBytes, password.toUtf8(), header.left(saltSize));
        if (m_cipher->Header() != header)
            throw EZipError::FromCode(ZIP_ER_WRONGPASSWD, m_name);
    }

    // The next decrypted bytes; 0 at the end of the ciphertext.
    qint64 operator()(char* buffer, qint64 capacity)
    {
        const qint64 n = m_readStored(buffer, std::min(capacity, m_ciphertext));
        m_cipher->Decrypt(buffer, n);
        m_ciphertext -= n;
        return n;
    }

    // Reads what is left of the ciphertext, which may go on past the end of a deflate stream,
    // and compares the code, which covers all of it.
    bool Authentic()
    {
        thread_local QByteArray rest(kZipChunkSize, Qt::Uninitialized);
        while ((*this)(rest.data(), rest.size()) > 0) {
        }
        if (m_ciphertext > 0)
            throw EZipError::FromCode(ZIP_ER_INCONS, m_name); // the stored bytes ran out
        std::array<char, kWinZipAesAuthCodeSize> stored{};
        ReadExactly(stored.data(), qint64(stored.size()));
        return m_cipher->Finish() == stored;
    }

private:
    void ReadExactly(char* buffer, qint64 size)
    {
        for (qint64 done = 0; done < size;) {
            const qint64 n = m_readStored(buffer + done, size - done);
            if (n == 0)
                throw EZipError::FromCode(ZIP_ER_INCONS, m_name);
            done += n;
        }
    }

    Read& m_readStored;
    const QString& m_name;
    qint64 m_ciphertext = 0;
    std::optional<TWinZipAesCipher> m_cipher;
};

// A WinZip AES entry's data, where method is how it was packed before it was encrypted (stored
// or deflated). The code is checked whatever the ciphertext decrypted to, and a wrong one fails
// the entry with a CRC error, as libzip says, even where the decrypted data failed first.
template <typename Read, typename Sink>
void DecryptWinZipAesEntryData(Read&& readStored, qint64 storedSize, int keyBytes, quint16 method,
                               const QString& password, const TEntryExpectation& entry,
                               const TZipReadProgress& progress, Sink&& sink)
{
    TWinZipAesEntryStream plaintext(readStored, storedSize, keyBytes, password, entry.Name);
    try {
        UnpackEntryData(plaintext, method, entry, progress, sink);
    } catch (const EZipError& e) {
        // Changed ciphertext decrypts to garbage that may fail in any way: the code tells
        // the cause. A stop, or a sink that cannot write, is no damage.
        if (!e.IsCancelled() && e.ZipErrorCode() != ZIP_ER_WRITE && !plaintext.Authentic())
            throw EZipError::FromCode(ZIP_ER_CRC, entry.Name);
        throw;
    }
    if (!plaintext.Authentic())
        throw EZipError::FromCode(ZIP_ER_CRC, entry.Name);
}

// Checks a WinZip AES entry's password and authentication code without unpacking it.
template <typename Read>
void VerifyWinZipAesEntry(Read&& readStored, qint64 storedSize, int keyBytes,
                          const QString& password, const QString& name)
{
    TWinZipAesEntryStream ciphertext(readStored, storedSize, keyBytes, password, name);
    if (!ciphertext.Authentic())
        throw EZipError::FromCode(ZIP_ER_CRC, name);
}
