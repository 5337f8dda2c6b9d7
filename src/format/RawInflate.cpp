#include "format/RawInflate.h"

#include <isa-l/igzip_lib.h>

#include <atomic>

namespace {

std::atomic<bool> g_enabled{true};

} // namespace

TRawInflater::TRawInflater() : m_state(std::make_unique_for_overwrite<inflate_state>())
{
    isal_inflate_init(m_state.get());
    // A raw stream, with the CRC-32 of the output kept as gzip (and ZIP) define it.
    m_state->crc_flag = ISAL_GZIP_NO_HDR;
}

void TRawInflater::Reset()
{
    // Not isal_inflate_reset: it keeps the input of a stream that stopped midway (damaged or
    // cancelled), which the next entry would then read first.
    isal_inflate_init(m_state.get());
    m_state->crc_flag = ISAL_GZIP_NO_HDR;
}

TRawInflater::~TRawInflater() = default;

void TRawInflater::SetInput(const char* data, qint64 size)
{
    m_state->next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(data));
    m_state->avail_in = uint32_t(size);
}

TRawInflater::TStep TRawInflater::Inflate(char* out, qint64 capacity, qint64& produced)
{
    produced = 0;
    if (m_state->block_state == ISAL_BLOCK_FINISH)
        return TStep::Finished;
    m_state->next_out = reinterpret_cast<uint8_t*>(out);
    m_state->avail_out = uint32_t(capacity);
    const uint32_t inputBefore = m_state->avail_in;
    const int result = isal_inflate(m_state.get());
    produced = capacity - qint64(m_state->avail_out);
    if (result != ISAL_DECOMP_OK)
        return TStep::Invalid;
    if (produced > 0)
        return TStep::Output;
    if (m_state->block_state == ISAL_BLOCK_FINISH)
        return TStep::Finished;
    if (m_state->avail_in == 0)
        return TStep::NeedInput;
    // Input left, room left, and neither taken nor given: no stream goes on from here.
    return m_state->avail_in == inputBefore ? TStep::Invalid : TStep::Output;
}

quint32 TRawInflater::Crc() const
{
    return m_state->crc;
}

bool TRawInflater::Enabled()
{
    return g_enabled.load(std::memory_order_relaxed);
}

void TRawInflater::SetEnabled(bool enabled)
{
    g_enabled.store(enabled, std::memory_order_relaxed);
}
