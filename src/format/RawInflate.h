#pragma once

#include <QtGlobal>
#include <memory>

struct inflate_state;

// Inflates one raw deflate stream (a ZIP entry's data) piece by piece with ISA-L, about twice
// as fast as zlib, and keeps the CRC-32 of what came out, as ZIP records it.
class TRawInflater
{
public:
    enum class TStep
    {
        NeedInput, // give the next piece of the stream
        Output,    // bytes came out; call again with room for more
        Finished,  // the stream's last block has ended
        Invalid,   // the data is no deflate stream
    };

    TRawInflater();
    ~TRawInflater();
    TRawInflater(const TRawInflater&) = delete;
    TRawInflater& operator=(const TRawInflater&) = delete;

    // Ready for a new stream; the state's memory is kept (a fresh one per entry costs page
    // faults that outweigh the inflating of a small entry).
    void Reset();
    // The next piece; it must stay in place until NeedInput comes back.
    void SetInput(const char* data, qint64 size);
    // Inflates into out, at most capacity bytes; produced tells how many came out.
    TStep Inflate(char* out, qint64 capacity, qint64& produced);
    quint32 Crc() const;

    // Whether entries are inflated this way; false sends every entry through libzip (for
    // comparing the two in tests and benchmarks).
    static bool Enabled();
    static void SetEnabled(bool enabled);

private:
    std::unique_ptr<inflate_state> m_state;
};
