#pragma once

#include "engine/EntrySource.h"

#include <memory>

class QThreadPool;

// Deflates the entries' data on worker threads while libzip writes the archive on its own
// thread: each entry's source hands libzip finished deflate data with its CRC. A file is cut
// into pieces that are compressed independently (each primed with the tail of the piece
// before), so one large mail folder keeps every core busy; only a few pieces are in flight at
// a time, so memory stays flat whatever the size of the file. The archive's bytes do not
// depend on the number of threads. Level 0 (stored) entries go through the plain file source.
class TParallelEntrySourceFactory : public IEntrySourceFactory
{
public:
    // threads <= 0: one per core.
    explicit TParallelEntrySourceFactory(int threads = 0);
    // Waits for pieces still being compressed.
    ~TParallelEntrySourceFactory() override;

    TEntrySource MakeSource(zip_t* archive, int index, const QString& path, int compressionLevel,
                            IEntryReadEvents& events) override;

private:
    std::unique_ptr<QThreadPool> m_pool;
    TFileEntrySourceFactory m_stored;
};
