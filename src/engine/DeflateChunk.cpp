#include "engine/DeflateChunk.h"

#include <cstring>
#include <stdexcept>

void TByteBuffer::Resize(qsizetype size)
{
    if (size > m_capacity) {
        // No copy of the old contents and no zeroing: every caller overwrites what it asks for.
        m_data.reset(new char[size_t(size)]);
        m_capacity = size;
    }
    m_size = size;
}

void TByteBuffer::Assign(const char* bytes, qsizetype size)
{
    Resize(size);
    if (size > 0)
        memcpy(m_data.get(), bytes, size_t(size));
}

TChunkDeflater::~TChunkDeflater()
{
    if (m_level >= 0)
        deflateEnd(&m_stream);
}

quint32 TChunkDeflater::Deflate(const char* input, qsizetype inputSize, const char* dictionary,
                                qsizetype dictionarySize, int level, bool last, TByteBuffer& output)
{
    if (m_level != level) {
        if (m_level >= 0)
            deflateEnd(&m_stream);
        m_level = -1;
        m_stream = z_stream{};
        // Raw deflate: the ZIP entry carries its own CRC and sizes, not a zlib header.
        if (deflateInit2(&m_stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
        m_level = level;
    } else if (deflateReset(&m_stream) != Z_OK) {
        throw std::runtime_error("deflateReset failed");
    }
    if (dictionarySize > 0 &&
        deflateSetDictionary(&m_stream, reinterpret_cast<const Bytef*>(dictionary),
                             uInt(dictionarySize)) != Z_OK)
        throw std::runtime_error("deflateSetDictionary failed");

    // deflateBound covers Z_FINISH; a sync flush adds at most its empty stored block.
    output.Resize(qsizetype(deflateBound(&m_stream, uLong(inputSize))) + 16);
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
    m_stream.avail_in = uInt(inputSize);
    m_stream.next_out = reinterpret_cast<Bytef*>(output.Data());
    m_stream.avail_out = uInt(output.Size());
    const int result = deflate(&m_stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    if ((last && result != Z_STREAM_END) || (!last && result != Z_OK) || m_stream.avail_in != 0)
        throw std::runtime_error("deflate failed");
    output.Truncate(qsizetype(m_stream.total_out));
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(input), uInt(inputSize)));
}
