#pragma once

// Turns an entry's stored bytes into its data, for the readers that take the bytes from libzip
// and from the file itself alike, with the same checks: data past the recorded size is refused
// before it reaches the sink; a short, damaged or wrongly summed entry fails as libzip fails it.

#include "format/RawInflate.h"
#include "format/ZipArchive.h"

#include <QByteArray>
#include <zlib.h>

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
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
        const qint64 n = read(buffer.data(), qint64(buffer.size()));
        if (n == 0)
            break;
        done += n;
        if (done > entry.Size)
            throw EZipError::FromCode(ZIP_ER_INCONS, entry.Name);
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.constData()), size_t(n));
        sink(buffer.constData(), n);
        if (progress && !progress(done, entry.Size))
            throw EZipError::FromCode(ZIP_ER_CANCELLED, entry.Name);
    }
    if (entry.CheckCrc && quint32(crc) != entry.Crc)
        throw EZipError::FromCode(ZIP_ER_CRC, entry.Name);
    if (done != entry.Size)
        throw EZipError::FromCode(ZIP_ER_INCONS, entry.Name);
}
