#include "engine/ParallelEntrySource.h"

#include "engine/DeflateChunk.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <zlib.h>

namespace {

// A piece handed to a worker; the writing thread waits for it in file order.
struct TPendingChunk
{
    QByteArray Input;
    QByteArray Dictionary;
    qsizetype InputSize = 0;
    bool Last = false;

    std::mutex Mutex;
    std::condition_variable Ready;
    bool Done = false;
    bool Failed = false;
    TDeflatedChunk Result;
};

class TParallelSourceState
{
public:
    TParallelSourceState(QThreadPool& pool, const QString& path, int index, int level,
                         IEntryReadEvents& events)
        : m_pool(pool), m_path(path), m_index(index), m_level(level), m_events(events),
          m_window(2 * pool.maxThreadCount() + 2)
    {
        zip_error_init(&m_error);
    }
    ~TParallelSourceState() { zip_error_fini(&m_error); }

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
            // Pieces still with a worker keep their own data alive and are dropped unread.
            // libzip frees the sources only when the whole archive is done, so nothing of a
            // finished entry may stay here.
            m_inFlight.clear();
            m_current.reset();
            m_dictionary = QByteArray();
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
        st->comp_method = ZIP_CM_DEFLATE;
        st->valid |= ZIP_STAT_COMP_METHOD;
        if (m_finished) {
            // libzip asks again once the data is written and takes the entry's CRC and
            // sizes from here: the bytes actually read, even if the file changed meanwhile.
            st->size = zip_uint64_t(m_bytesIn);
            st->comp_size = zip_uint64_t(m_bytesOut);
            st->crc = m_crc;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
        } else {
            // The size up front lets libzip decide on ZIP64 before the local header.
            const QFileInfo info(m_path);
            st->size = info.isFile() ? zip_uint64_t(info.size()) : 0;
            st->valid |= ZIP_STAT_SIZE;
        }
        const QFileInfo info(m_path);
        if (info.isFile()) {
            st->mtime = time_t(info.lastModified().toSecsSinceEpoch());
            st->valid |= ZIP_STAT_MTIME;
        }
        return sizeof(zip_stat_t);
    }

    zip_int64_t Open()
    {
        m_inFlight.clear();
        m_readDone = m_finished = false;
        m_bytesIn = m_bytesOut = 0;
        m_crc = quint32(crc32(0, nullptr, 0));
        m_dictionary.clear();
        m_current.reset();
        m_offset = 0;
        m_file.setFileName(m_path);
        if (!QFileInfo(m_path).isFile()) {
            m_readDone = true;
            m_events.EntryMissing(m_index);
        } else if (!m_file.open(QIODevice::ReadOnly)) {
            m_readDone = true;
            m_events.EntryUnreadable(m_index);
        } else {
            m_events.EntryOpened(m_index, m_file.size());
        }
        if (m_readDone)
            Submit(QByteArray(), true); // an empty entry still needs a valid deflate stream
        return 0;
    }

    // Reads pieces ahead until the window is full or the file ends.
    bool FillWindow()
    {
        while (!m_readDone && m_inFlight.size() < m_window) {
            // A piece no larger than what is left, so that thousands of small files do not
            // each take a whole piece's buffer.
            const qint64 left = m_file.size() - m_file.pos();
            const qint64 wanted =
                left > 0 ? std::min<qint64>(left, kDeflateChunkSize) : kDeflateChunkSize;
            QByteArray input(wanted, Qt::Uninitialized);
            const qint64 n = m_file.read(input.data(), input.size());
            if (n < 0) {
                zip_error_set(&m_error, ZIP_ER_READ, EIO);
                return false;
            }
            input.resize(n);
            m_events.BytesRead(n);
            // A file that grew while it was read is read on to its new end, like the
            // plain source does.
            const bool last = n < wanted || m_file.atEnd();
            Submit(input, last);
            m_readDone = last;
        }
        return true;
    }

    void Submit(const QByteArray& input, bool last)
    {
        auto chunk = std::make_shared<TPendingChunk>();
        chunk->Input = input;
        chunk->InputSize = input.size();
        chunk->Dictionary = m_dictionary;
        chunk->Last = last;
        m_dictionary = input.right(kDeflateWindow);
        const int level = m_level;
        m_pool.start([chunk, level] {
            TDeflatedChunk result;
            bool failed = false;
            try {
                result = DeflateChunk(chunk->Input, chunk->Dictionary, level, chunk->Last);
            } catch (const std::exception&) {
                failed = true;
            }
            std::lock_guard lock(chunk->Mutex);
            chunk->Result = std::move(result);
            chunk->Failed = failed;
            chunk->Input.clear();
            chunk->Done = true;
            chunk->Ready.notify_all();
        });
        m_inFlight.push_back(std::move(chunk));
    }

    zip_int64_t Read(char* data, zip_uint64_t length)
    {
        if (m_events.CancelRequested()) {
            zip_error_set(&m_error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        while (!m_current || m_offset == m_current->Result.Data.size()) {
            if (m_current && m_current->Last) {
                m_finished = true;
                return 0;
            }
            if (!FillWindow())
                return -1;
            if (m_inFlight.empty()) {
                zip_error_set(&m_error, ZIP_ER_INTERNAL, 0);
                return -1;
            }
            m_current = m_inFlight.front();
            m_inFlight.pop_front();
            {
                std::unique_lock lock(m_current->Mutex);
                m_current->Ready.wait(lock, [this] { return m_current->Done; });
            }
            if (m_current->Failed) {
                zip_error_set(&m_error, ZIP_ER_COMPRESSED_DATA, 0);
                return -1;
            }
            m_crc = quint32(crc32_combine(m_crc, m_current->Result.Crc, m_current->InputSize));
            m_bytesIn += m_current->InputSize;
            m_bytesOut += m_current->Result.Data.size();
            m_offset = 0;
        }
        const qsizetype n = qsizetype(
            std::min<zip_uint64_t>(length, zip_uint64_t(m_current->Result.Data.size() - m_offset)));
        memcpy(data, m_current->Result.Data.constData() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }

    QThreadPool& m_pool;
    QString m_path;
    int m_index;
    int m_level;
    IEntryReadEvents& m_events;
    size_t m_window;
    QFile m_file;
    std::deque<std::shared_ptr<TPendingChunk>> m_inFlight;
    std::shared_ptr<TPendingChunk> m_current;
    qsizetype m_offset = 0;
    QByteArray m_dictionary;
    bool m_readDone = false;
    bool m_finished = false;
    qint64 m_bytesIn = 0;
    qint64 m_bytesOut = 0;
    quint32 m_crc = 0;
    zip_error_t m_error;
};

zip_int64_t ParallelSourceCallback(void* state, void* data, zip_uint64_t length,
                                   zip_source_cmd_t command)
{
    return static_cast<TParallelSourceState*>(state)->Handle(data, length, command);
}

} // namespace

TParallelEntrySourceFactory::TParallelEntrySourceFactory(int threads)
    : m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(threads > 0 ? threads : std::max(1, QThread::idealThreadCount()));
}

TParallelEntrySourceFactory::~TParallelEntrySourceFactory()
{
    m_pool->waitForDone();
}

TEntrySource TParallelEntrySourceFactory::MakeSource(zip_t* archive, int index, const QString& path,
                                                     int compressionLevel, IEntryReadEvents& events)
{
    if (compressionLevel <= 0)
        return m_stored.MakeSource(archive, index, path, compressionLevel, events);
    auto* state = new TParallelSourceState(*m_pool, path, index, compressionLevel, events);
    zip_source_t* source = zip_source_function(archive, ParallelSourceCallback, state);
    if (!source) {
        delete state;
        throw EZipError::FromError(zip_get_error(archive), path);
    }
    return {ZipSourceHandle(source), true};
}
