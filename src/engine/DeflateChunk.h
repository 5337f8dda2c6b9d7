#pragma once

#include <QtGlobal>
#include <memory>
#include <zlib.h>

struct isal_zstream;

// The size of the pieces a file is cut into, and how much of the previous piece primes the next
// one: deflate looks back at most 32 KiB, so a piece primed with that much compresses nearly as
// well as one stream.
constexpr qsizetype kDeflateChunkSize = 1 << 20;
constexpr qsizetype kDeflateWindow = 32 * 1024;

// A byte buffer that keeps its memory when it is refilled: the pipeline reuses its buffers for
// every piece, and fresh megabyte allocations would cost a page fault per page each time.
class TByteBuffer
{
public:
    char* Data() { return m_data.get(); }
    const char* Data() const { return m_data.get(); }
    qsizetype Size() const { return m_size; }
    // Makes room for size bytes; the contents are undefined afterwards.
    void Resize(qsizetype size);
    // Keeps the first size bytes (size <= Size()).
    void Truncate(qsizetype size) { m_size = size; }
    void Assign(const char* bytes, qsizetype size);

private:
    std::unique_ptr<char[]> m_data;
    qsizetype m_capacity = 0;
    qsizetype m_size = 0;
};

// Deflates one piece of a file on its own, so that the pieces of one large file can be
// compressed on several threads and still join into one standard deflate stream. One deflater
// serves many pieces in turn: its zlib state is reset, not rebuilt, between them.
//
// Levels 1 to 3 are deflated by ISA-L at its level 3. Measured on the benchmark's mail corpus
// (ratio of the output to the input): ISA-L 3 0.606 at about 350 MB/s against zlib 1 0.620,
// 2 0.618 and 3 0.614 at about 50 MB/s; zlib 4 (0.598) and above write less, so from level 4
// on zlib deflates. Either writes standard deflate, and the same bytes on every run.
class TChunkDeflater
{
public:
    TChunkDeflater();
    ~TChunkDeflater();
    TChunkDeflater(const TChunkDeflater&) = delete;
    TChunkDeflater& operator=(const TChunkDeflater&) = delete;

    // Deflates input at level into output (raw deflate), primed with dictionary (the tail of
    // the previous piece; empty for the first). The last piece ends the stream; the others end
    // on a byte boundary (sync flush) so that the next piece can follow directly. Returns the
    // CRC-32 of the input. Raises std::runtime_error when zlib fails.
    quint32 Deflate(const char* input, qsizetype inputSize, const char* dictionary,
                    qsizetype dictionarySize, int level, bool last, TByteBuffer& output);

private:
    quint32 DeflateWithZlib(const char* input, qsizetype inputSize, const char* dictionary,
                            qsizetype dictionarySize, int level, bool last, TByteBuffer& output);
    // False where the output did not fit the room given (then zlib takes the piece).
    bool DeflateWithIsal(const char* input, qsizetype inputSize, const char* dictionary,
                         qsizetype dictionarySize, bool last, TByteBuffer& output);

    z_stream m_stream{};
    int m_level = -1; // the level m_stream was made for; -1: none yet
    std::unique_ptr<isal_zstream> m_isal;
    std::unique_ptr<quint8[]> m_isalLevelBuffer;
};
