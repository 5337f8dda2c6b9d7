#pragma once

#include <QByteArray>
#include <QtGlobal>

// One piece of a file deflated on its own, so that the pieces of one large file can be
// compressed on several threads and still join into one standard deflate stream.
struct TDeflatedChunk
{
    QByteArray Data; // raw deflate; ends byte-aligned (sync flush) unless it is the last piece
    quint32 Crc = 0; // of the uncompressed input
};

// The size of the pieces and how much of the previous piece primes the next one: deflate looks
// back at most 32 KiB, so a piece primed with that much compresses nearly as well as one stream.
constexpr qsizetype kDeflateChunkSize = 1 << 20;
constexpr qsizetype kDeflateWindow = 32 * 1024;

// Deflates input at level, primed with dictionary (the tail of the previous piece, empty for
// the first). The last piece ends the stream; the others end on a byte boundary so that the
// next piece can follow directly. Raises std::runtime_error when zlib fails.
TDeflatedChunk DeflateChunk(const QByteArray& input, const QByteArray& dictionary, int level,
                            bool last);
