/*
 * Compresses one piece of a file to raw deflate and computes the CRC-32 of its input. Levels 1 to
 * 3 try ISA-L first and fall back to zlib when the output does not fit; other levels go straight
 * to zlib. Both paths prime the compressor with the dictionary, size the output for the worst case
 * they allow for, and cut it to the bytes written. The compressor states are kept between calls
 * and changed by each one, so a deflater must not be used by two threads at once.
 */
#include "engine/DeflateChunk.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <cstring>
#include <stdexcept>

namespace {

constexpr int kIsalLevel = 3;
constexpr quint32 kIsalLevelBufferSize = ISAL_DEF_LVL3_DEFAULT;

} // namespace

// Memory grows to exactly the size asked for and never shrinks. Growing frees the old block, so
// pointers taken from Data() before the call become invalid.
void TByteBuffer::Resize(qsizetype size)
{
    if (size > m_capacity) {
        // No copy of the old contents and no zeroing: every caller overwrites what it asks for.
        m_data.reset(new char[size_t(size)]);
        m_capacity = size;
    }
    m_size = size;
}

// The source must not lie inside this buffer, because Resize may free it before the copy.
void TByteBuffer::Assign(const char* bytes, qsizetype size)
{
    Resize(size);
    if (size > 0)
        memcpy(m_data.get(), bytes, size_t(size));
}

TChunkDeflater::TChunkDeflater() = default;

TChunkDeflater::~TChunkDeflater()
{
    // A level of -1 means deflateInit2 has not succeeded, so there is no zlib state to release.
    if (m_level >= 0)
        deflateEnd(&m_stream);
}

// When ISA-L gives up, zlib starts the same piece again from its first byte and overwrites the
// output. Both CRC functions start from 0 and use the same polynomial, so the returned value does
// not depend on the path taken.
quint32 TChunkDeflater::Deflate(const char* input, qsizetype inputSize, const char* dictionary,
                                qsizetype dictionarySize, int level, bool last, TByteBuffer& output)
{
    if (level >= 1 && level <= 3 &&
        DeflateWithIsal(input, inputSize, dictionary, dictionarySize, last, output))
        return crc32_gzip_refl(0, reinterpret_cast<const quint8*>(input), quint64(inputSize));
    return DeflateWithZlib(input, inputSize, dictionary, dictionarySize, level, last, output);
}

bool TChunkDeflater::DeflateWithIsal(const char* input, qsizetype inputSize, const char* dictionary,
                                     qsizetype dictionarySize, bool last, TByteBuffer& output)
{
    if (!m_isal) {
        m_isal = std::make_unique<isal_zstream>();
        m_isalLevelBuffer = std::make_unique<quint8[]>(kIsalLevelBufferSize);
    }
    isal_zstream& stream = *m_isal;
    // Puts the stream back to defaults, which is why the level, its buffer and the flags are set
    // again for every piece, and the dictionary only after that.
    isal_deflate_init(&stream);
    stream.level = kIsalLevel;
    stream.level_buf = m_isalLevelBuffer.get();
    stream.level_buf_size = kIsalLevelBufferSize;
    stream.gzip_flag = IGZIP_DEFLATE; // raw: the ZIP entry carries CRC and sizes
    stream.flush = SYNC_FLUSH;
    stream.end_of_stream = last ? 1 : 0;
    if (dictionarySize > 0 &&
        isal_deflate_set_dict(&stream, reinterpret_cast<quint8*>(const_cast<char*>(dictionary)),
                              quint32(dictionarySize)) != COMP_OK)
        throw std::runtime_error("isal_deflate_set_dict failed");
    // Room for what stored blocks would take, and headers; data that ISA-L would still grow
    // beyond that goes to zlib, which never grows it more than deflateBound says.
    output.Resize(inputSize + inputSize / 16 + 1024);
    stream.next_in = reinterpret_cast<quint8*>(const_cast<char*>(input));
    stream.avail_in = quint32(inputSize);
    stream.next_out = reinterpret_cast<quint8*>(output.Data());
    // For a full piece of 1,048,576 bytes this is 1,048,576 + 65,536 + 1,024 = 1,115,136.
    stream.avail_out = quint32(output.Size());
    if (isal_deflate(&stream) != COMP_OK)
        throw std::runtime_error("isal_deflate failed");
    // A completely filled output counts as incomplete, since more bytes may still be pending
    // inside the compressor. For the last piece the stream must also have reached its end state.
    const bool complete = stream.avail_in == 0 && stream.avail_out > 0 &&
                          (!last || stream.internal_state.state == ZSTATE_END);
    if (!complete)
        return false;
    output.Truncate(output.Size() - qsizetype(stream.avail_out));
    return true;
}

quint32 TChunkDeflater::DeflateWithZlib(const char* input, qsizetype inputSize,
                                        const char* dictionary, qsizetype dictionarySize, int level,
                                        bool last, TByteBuffer& output)
{
    if (m_level != level) {
        if (m_level >= 0)
            deflateEnd(&m_stream);
        // Marked as empty before the new init, so that a failure there does not make the
        // destructor or a later call end a stream that was never set up.
        m_level = -1;
        m_stream = z_stream{};
        // Raw deflate: the ZIP entry carries its own CRC and sizes, not a zlib header.
        if (deflateInit2(&m_stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
        m_level = level;
    } else if (deflateReset(&m_stream) != Z_OK) {
        // The reset keeps zlib's allocations and sets total_out back to 0, which the final
        // Truncate relies on.
        throw std::runtime_error("deflateReset failed");
    }
    if (dictionarySize > 0 &&
        deflateSetDictionary(&m_stream, reinterpret_cast<const Bytef*>(dictionary),
                             uInt(dictionarySize)) != Z_OK)
        throw std::runtime_error("deflateSetDictionary failed");

    // deflateBound covers Z_FINISH; a sync flush adds at most its empty stored block.
    output.Resize(qsizetype(deflateBound(&m_stream, uLong(inputSize))) + 16);
    // Set only after Resize, which may have moved the output buffer.
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
    m_stream.avail_in = uInt(inputSize);
    m_stream.next_out = reinterpret_cast<Bytef*>(output.Data());
    m_stream.avail_out = uInt(output.Size());
    const int result = deflate(&m_stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    // Z_FINISH must report the end of the stream in this single call; Z_OK there would mean the
    // output ran out of room.
    if ((last && result != Z_STREAM_END) || (!last && result != Z_OK) || m_stream.avail_in != 0)
        throw std::runtime_error("deflate failed");
    output.Truncate(qsizetype(m_stream.total_out));
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(input), uInt(inputSize)));
}
