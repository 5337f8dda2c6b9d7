#include "engine/EntrySource.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

class TFileSourceState
{
public:
    TFileSourceState(const QString& path, int index, IEntryReadEvents& events)
        : m_path(path), m_index(index), m_events(events)
    {
        zip_error_init(&m_error);
    }
    ~TFileSourceState() { zip_error_fini(&m_error); }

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
            m_file.close();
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
        // The size lets libzip decide on ZIP64 before it writes the entry's local header.
        const QFileInfo info(m_path);
        if (info.isFile()) {
            st->size = zip_uint64_t(info.size());
            st->mtime = time_t(info.lastModified().toSecsSinceEpoch());
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        }
        return sizeof(zip_stat_t);
    }

    zip_int64_t Open()
    {
        m_empty = false;
        m_file.setFileName(m_path);
        if (!QFileInfo(m_path).isFile()) {
            m_empty = true;
            m_events.EntryMissing(m_index);
        } else if (!m_file.open(QIODevice::ReadOnly)) {
            m_empty = true;
            m_events.EntryUnreadable(m_index);
        } else {
            m_events.EntryOpened(m_index, m_file.size());
        }
        return 0;
    }

    zip_int64_t Read(char* data, zip_uint64_t length)
    {
        if (m_events.CancelRequested()) {
            zip_error_set(&m_error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        if (m_empty)
            return 0;
        const qint64 n = m_file.read(data, qint64(std::min<zip_uint64_t>(length, 1 << 20)));
        if (n < 0) {
            zip_error_set(&m_error, ZIP_ER_READ, EIO);
            return -1;
        }
        m_events.BytesRead(n);
        return n;
    }

    QString m_path;
    int m_index;
    IEntryReadEvents& m_events;
    QFile m_file;
    bool m_empty = false;
    zip_error_t m_error;
};

zip_int64_t FileSourceCallback(void* state, void* data, zip_uint64_t length,
                               zip_source_cmd_t command)
{
    return static_cast<TFileSourceState*>(state)->Handle(data, length, command);
}

} // namespace

TEntrySource TFileEntrySourceFactory::MakeSource(zip_t* archive, int index, const QString& path,
                                                 int, IEntryReadEvents& events)
{
    auto* state = new TFileSourceState(path, index, events);
    zip_source_t* source = zip_source_function(archive, FileSourceCallback, state);
    if (!source) {
        delete state;
        throw EZipError::FromError(zip_get_error(archive), path);
    }
    return {ZipSourceHandle(source), false};
}
