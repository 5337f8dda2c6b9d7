#include "engine/ParallelEntrySource.h"

#include "engine/ReadAheadPipeline.h"
#include "engine/ZipFunctionSource.h"

#include <cstring>

namespace {

// libzip's view of one entry: its pieces come deflated out of the shared pipeline, and the
// entry's events are told as libzip takes them, not when the file was read ahead.
class TPipelineSourceState : public TZipFunctionSource
{
public:
    TPipelineSourceState(std::shared_ptr<TReadAheadPipeline> pipeline, int slot,
                         const QString& path, int index, IEntryReadEvents& events)
        : TZipFunctionSource(path, index, events), m_pipeline(std::move(pipeline)), m_slot(slot)
    {
    }

private:
    void Stat(zip_stat_t* st) override
    {
        st->comp_method = ZIP_CM_DEFLATE;
        st->valid |= ZIP_STAT_COMP_METHOD;
        if (m_finished) {
            // libzip asks again once the data is written and takes the entry's CRC and
            // sizes from here: the bytes actually read, even if the file changed meanwhile.
            StatFile(st, false);
            st->size = zip_uint64_t(m_bytesIn);
            st->comp_size = zip_uint64_t(m_bytesOut);
            st->crc = m_crc;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
        } else {
            // The size up front lets libzip decide on ZIP64 before the local header.
            StatFile(st, true);
            if (!(st->valid & ZIP_STAT_SIZE)) {
                st->size = 0;
                st->valid |= ZIP_STAT_SIZE;
            }
        }
    }

    bool Open() override
    {
        m_finished = false;
        m_bytesIn = m_bytesOut = 0;
        m_crc = quint32(crc32(0, nullptr, 0));
        m_pipeline->Recycle(std::move(m_current));
        m_offset = 0;
        int zipError = ZIP_ER_OK;
        const TEntryPiece* first = m_pipeline->Start(m_slot, zipError);
        if (!first)
            return Fail(zipError);
        switch (first->Opening) {
        case TEntryPiece::TOpening::Opened:
            m_events.EntryOpened(m_index, first->FileSize);
            break;
        case TEntryPiece::TOpening::Missing:
            m_events.EntryMissing(m_index);
            break;
        case TEntryPiece::TOpening::Unreadable:
            m_events.EntryUnreadable(m_index);
            break;
        }
        return true;
    }

    zip_int64_t Read(char* data, zip_uint64_t length) override
    {
        while (!m_current || m_offset == m_current->Output.Size()) {
            if (m_current && m_current->Last) {
                m_finished = true;
                return 0;
            }
            m_pipeline->Recycle(std::move(m_current));
            int zipError = ZIP_ER_OK;
            m_current = m_pipeline->Next(m_slot, zipError);
            if (!m_current) {
                Fail(zipError);
                return -1;
            }
            const qsizetype inputSize = m_current->Input.Size();
            m_crc = quint32(crc32_combine(m_crc, m_current->Crc, inputSize));
            m_bytesIn += inputSize;
            m_bytesOut += m_current->Output.Size();
            m_offset = 0;
            if (inputSize > 0)
                m_events.BytesRead(inputSize);
        }
        const qsizetype n = qsizetype(
            std::min<zip_uint64_t>(length, zip_uint64_t(m_current->Output.Size() - m_offset)));
        memcpy(data, m_current->Output.Data() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }

    // libzip frees the sources only when the whole archive is done, so nothing of a finished
    // entry may stay here.
    void Close() override { m_pipeline->Recycle(std::move(m_current)); }

    std::shared_ptr<TReadAheadPipeline> m_pipeline;
    int m_slot;
    std::shared_ptr<TEntryPiece> m_current;
    qsizetype m_offset = 0;
    bool m_finished = false;
    qint64 m_bytesIn = 0;
    qint64 m_bytesOut = 0;
    quint32 m_crc = 0;
};

} // namespace

TParallelEntrySourceFactory::TParallelEntrySourceFactory(int threads)
    : m_pipeline(std::make_shared<TReadAheadPipeline>(threads))
{
}

TParallelEntrySourceFactory::~TParallelEntrySourceFactory() = default;

TEntrySource TParallelEntrySourceFactory::MakeSource(TZipWriter& writer, int index,
                                                     const QString& path, int compressionLevel,
                                                     IEntryReadEvents& events)
{
    if (compressionLevel <= 0)
        return m_stored.MakeSource(writer, index, path, compressionLevel, events);
    const int slot = m_pipeline->AddEntry(path, compressionLevel);
    return {TZipFunctionSource::MakeSource(
                writer, new TPipelineSourceState(m_pipeline, slot, path, index, events)),
            true};
}
