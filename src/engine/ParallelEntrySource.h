#pragma once

#include "engine/EntrySource.h"

#include <memory>

class TReadAheadPipeline;

// Deflates the entries' data on worker threads while libzip writes the archive on its own
// thread: each entry's source hands libzip finished deflate data with its CRC. Files are read
// ahead in archive order, across entries, so that thousands of small files keep the workers as
// busy as one large one; a large file is cut into pieces that are compressed independently
// (each primed with the tail of the piece before), so one large mail folder keeps every core
// busy. Only a few megabytes are in flight at a time, so memory stays flat whatever the size of
// the profile. The archive's bytes do not depend on the number of threads. Level 0 (stored)
// entries go through the plain file source.
//
// With the writer's WinZip AES encryption, the sources deliver the entries encrypted: each entry
// gets its salt and keys on the worker of its first piece, which encrypts that piece too; the
// later pieces of a large file are encrypted as they join in order. Traditional PKWARE
// encryption and stored entries are left to libzip.
class TParallelEntrySourceFactory : public IEntrySourceFactory
{
public:
    // threads <= 0: WorkerThreadCount's default.
    explicit TParallelEntrySourceFactory(int threads = 0);
    ~TParallelEntrySourceFactory() override;

    TEntrySource MakeSource(TZipWriter& writer, int index, const QString& path,
                            int compressionLevel, IEntryReadEvents& events) override;

private:
    // Shared with the sources: libzip may free them after the factory is gone.
    std::shared_ptr<TReadAheadPipeline> m_pipeline;
    TFileEntrySourceFactory m_stored;
};
