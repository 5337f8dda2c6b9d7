/*
 * Feeds archive entries with the plain bytes of files on disk, at the moment libzip pulls them.
 * MakeSource only wraps the path in a state object; the file is opened in Open, drained by
 * repeated Read calls and released in Close, and the events object is told how each of these reads
 * went.
 */
#include "engine/EntrySource.h"

#include "engine/ZipFunctionSource.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

class TFileSourceState : public TZipFunctionSource
{
public:
    using TZipFunctionSource::TZipFunctionSource;

private:
    void Stat(zip_stat_t* st) override
    {
        // The size lets libzip decide on ZIP64 before it writes the entry's local header.
        StatFile(st, true);
    }

    bool Open() override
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
        // True even without a file: m_empty then makes Read return 0, which libzip takes as the
        // end of the data.
        return true;
    }

    zip_int64_t Read(char* data, zip_uint64_t length) override
    {
        if (m_empty)
            return 0;
        // At most 1 MiB a call; a short count is fine, as only 0 ends the entry.
        const qint64 n = m_file.read(data, qint64(std::min<zip_uint64_t>(length, 1 << 20)));
        if (n < 0) {
            Fail(ZIP_ER_READ, EIO);
            return -1;
        }
        m_events.BytesRead(n);
        return n;
    }

    void Close() override { m_file.close(); }

    QFile m_file;
    bool m_empty = false;
};

} // namespace

TEntrySource TFileEntrySourceFactory::MakeSource(TZipWriter& writer, int index, const QString& path,
                                                 int, IEntryReadEvents& events)
{
    return {TZipFunctionSource::MakeSource(writer, new TFileSourceState(path, index, events)),
            false};
}
