#include "engine/DeflateChunk.h"

#include <stdexcept>
#include <zlib.h>

TDeflatedChunk DeflateChunk(const QByteArray& input, const QByteArray& dictionary, int level,
                            bool last)
{
    z_stream stream{};
    // Raw deflate: the ZIP entry carries its own CRC and sizes, not a zlib header.
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    struct TEnd
    {
        z_stream* Stream;
        ~TEnd() { deflateEnd(Stream); }
    } end{&stream};
    if (!dictionary.isEmpty() &&
        deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.constData()),
                             uInt(dictionary.size())) != Z_OK)
        throw std::runtime_error("deflateSetDictionary failed");

    TDeflatedChunk chunk;
    // deflateBound covers Z_FINISH; a sync flush adds at most its empty stored block.
    chunk.Data.resize(qsizetype(deflateBound(&stream, uLong(input.size()))) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(chunk.Data.data());
    stream.avail_out = uInt(chunk.Data.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    if ((last && result != Z_STREAM_END) || (!last && result != Z_OK) || stream.avail_in != 0)
        throw std::runtime_error("deflate failed");
    chunk.Data.resize(qsizetype(stream.total_out));
    chunk.Crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(input.constData()), uInt(input.size())));
    return chunk;
}
