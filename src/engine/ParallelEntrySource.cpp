#include "engine/ParallelEntrySource.h"

#include "engine/ReadAheadPipeline.h"

#include <QFileInfo>
#include <cstring>

namespace {

// libzip's view of one entry: its pieces come deflated out of the shared pipeline, and the
// entry's events are told as libzip takes them, not when the file was read ahead.
class TPipelineSourceState
{
public:
    TPipelineSourceState(std::shared_ptr<TReadAheadPipeline> pipeline, int slot,
                         const QString& path, int index, IEntryReadEvents& events)
        : m_pipeline(std::move(pipeline)), m_slot(slot), m_path(path), m_index(index),
          m_events(events)
    {
        zip_error_init(&m_error);
    }
    ~TPipelineSourceState() { zip_error_fini(&m_error); }

    zip_int64_t Handle(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_STAT:
            return Stat(static_cast<zip_stat_t*>(data), length);
        case ZIP_SOURCE_OPEN:
            return Open();
        case ZIP_SOURCE_READ:
            return Read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE:
            // libzip frees the sources only when the whole archive is done, so nothing of a
            // finished entry may stay here.
            m_pipeline->Recycle(std::move(m_current));
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        case ZIP_SOURCE_FREE:
            delete this;
            return 0;
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

private:
    zip_int64_t Stat(zip_stat_t* st, zip_uint64_t length)
    {
        if (length < sizeof(zip_stat_t)) {
            zip_error_set(&m_error, ZIP_ER_INVAL, 0);
            return -1;
        }
        zip_stat_init(st);
        st->comp_method = ZIP_CM_DEFLATE;
        st->valid |= ZIP_STAT_COMP_METHOD;
        const QFileInfo info(m_path);
        if (m_finished) {
            // libzip asks again once the data is written and takes the entry's CRC and
            // sizes from here: the bytes actually read, even if the file changed meanwhile.
            st->size = zip_uint64_t(m_bytesIn);
            st->comp_size = zip_uint64_t(m_bytesOut);
            st->crc = m_crc;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
        } else {
            // The size up front lets libzip decide on ZIP64 before the local header.
            st->size = info.isFile() ? zip_uint64_t(info.size()) : 0;
            st->valid |= ZIP_STAT_SIZE;
        }
        if (info.isFile()) {
            st->mtime = time_t(info.lastModified().toSecsSinceEpoch());
            st->valid |= ZIP_STAT_MTIME;
        }
        return sizeof(zip_stat_t);
    }

    zip_int64_t Open()
    {
        m_finished = false;
        m_bytesIn = m_bytesOut = 0;
        m_crc = quint32(crc32(0, nullptr, 0));
        m_pipeline->Recycle(std::move(m_current));
        m_offset = 0;
        int zipError = ZIP_ER_OK;
        const TEntryPiece* first = m_pipeline->Start(m_slot, zipError);
        if (!first) {
            zip_error_set(&m_error, zipError, 0);
            return -1;
        }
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
        return 0;
    }

    zip_int64_t Read(char* data, zip_uint64_t length)
    {
        if (m_events.CancelRequested()) {
            zip_error_set(&m_error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        while (!m_current || m_offset == m_current->Output.Size()) {
            if (m_current && m_current->Last) {
                m_finished = true;
                return 0;
            }
            m_pipeline->Recycle(std::move(m_current));
            int zipError = ZIP_ER_OK;
            m_current = m_pipeline->Next(m_slot, zipError);
            if (!m_current) {
                zip_error_set(&m_error, zipError, 0);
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

    std::shared_ptr<TReadAheadPipeline> m_pipeline;
    int m_slot;
    QString m_path;
    int m_index;
    IEntryReadEvents& m_events;
    std::shared_ptr<TEntryPiece> m_current;
    qsizetype m_offset = 0;
    bool m_finished = false;
    qint64 m_bytesIn = 0;
    qint64 m_bytesOut = 0;
    quint32 m_crc = 0;
    zip_error_t m_error;
};

zip_int64_t PipelineSourceCallback(void* state, void* data, zip_uint64_t length,
                                   zip_source_cmd_t command)
{
    return static_cast<TPipelineSourceState*>(state)->Handle(data, length, command);
}

} // namespace

TParallelEntrySourceFactory::TParallelEntrySourceFactory(int threads)
    : m_pipeline(std::make_shared<TReadAheadPipeline>(threads))
{
}

TParallelEntrySourceFactory::~TParallelEntrySourceFactory() = default;

TEntrySource TParallelEntrySourceFactory::MakeSource(zip_t* archive, int index, const QString& path,
                                                     int compressionLevel, IEntryReadEvents& events)
{
    if (compressionLevel <= 0)
        return m_stored.MakeSource(archive, index, path, compressionLevel, events);
    const int slot = m_pipeline->AddEntry(path, compressionLevel);
    auto* state = new TPipelineSourceState(m_pipeline, slot, path, index, events);
    zip_source_t* source = zip_source_function(archive, PipelineSourceCallback, state);
    if (!source) {
        delete state;
        throw EZipError::FromError(zip_get_error(archive), path);
    }
    return {ZipSourceHandle(source), true};
}
