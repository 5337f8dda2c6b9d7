#pragma once

#include "format/ZipArchive.h"

#include <QString>

// Told by an entry source what happens to an entry's file while the archive is written.
// Calls come from the thread that writes the archive.
class IEntryReadEvents
{
public:
    virtual ~IEntryReadEvents() = default;
    // The file was opened for reading; size is its length at that moment.
    virtual void EntryOpened(int index, qint64 size) = 0;
    // The file was gone when it was to be read; its entry holds no data.
    virtual void EntryMissing(int index) = 0;
    // The file exists but could not be opened; its entry holds no data.
    virtual void EntryUnreadable(int index) = 0;
    // Uncompressed bytes taken from a file; the sum over all entries drives the progress.
    virtual void BytesRead(qint64 count) = 0;
    virtual bool CancelRequested() const = 0;
};

// The bytes of one entry as the archive writer takes them.
struct TEntrySource
{
    ZipSourceHandle Source;
    // The source delivers deflated data already; the writer copies it as it is.
    bool AlreadyCompressed = false;
    // The deflated data comes encrypted already with the writer's WinZip AES password.
    bool AlreadyEncrypted = false;
};

// Where the entries' bytes come from: the single place between the backup's file list and the
// archive writer. The creator asks once per entry, in archive order, before it writes; libzip
// then pulls the bytes from each source in the same order on the writing thread. A source that
// compresses ahead (on other threads) can take this place without touching the creator.
class IEntrySourceFactory
{
public:
    virtual ~IEntrySourceFactory() = default;
    virtual TEntrySource MakeSource(TZipWriter& writer, int index, const QString& path,
                                    int compressionLevel, IEntryReadEvents& events) = 0;
};

// Reads each file from disk when libzip asks for it, and lets libzip compress it. A file that
// vanished or cannot be opened gives an empty entry and is reported, so that one missing file
// does not fail the whole archive.
class TFileEntrySourceFactory : public IEntrySourceFactory
{
public:
    TEntrySource MakeSource(TZipWriter& writer, int index, const QString& path,
                            int compressionLevel, IEntryReadEvents& events) override;
};
