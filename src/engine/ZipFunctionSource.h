#pragma once

#include "engine/EntrySource.h"

// The part every entry source shares with libzip's callback protocol: command dispatch, the
// error it reports, cancel before each read and the file's time and size for STAT. An object
// belongs to libzip once made into a source and is deleted by it (ZIP_SOURCE_FREE). Whatever
// the commands raise (the events' listeners included) is kept by the writer and raised again
// by its Close, never let through libzip.
class TZipFunctionSource
{
public:
    TZipFunctionSource(const QString& path, int index, IEntryReadEvents& events);
    virtual ~TZipFunctionSource();

    // Hands the object to libzip as a source of the writer's archive; deletes it and raises
    // EZipError when libzip refuses.
    static ZipSourceHandle MakeSource(TZipWriter& writer, TZipFunctionSource* state);

protected:
    // Fills what the file on disk says (time, and size when withSize); a missing file leaves
    // both out.
    void StatFile(zip_stat_t* st, bool withSize) const;
    virtual void Stat(zip_stat_t* st) = 0;
    virtual bool Open() = 0;
    // Called only when no cancel is pending; -1 with Fail() on error.
    virtual zip_int64_t Read(char* data, zip_uint64_t length) = 0;
    virtual void Close() = 0;
    // Records the error libzip asks for afterwards; returns false for "return Fail(...)".
    bool Fail(int zipError, int systemError = 0);

    const QString m_path;
    const int m_index;
    IEntryReadEvents& m_events;

private:
    zip_int64_t Handle(void* data, zip_uint64_t length, zip_source_cmd_t command);
    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command);

    zip_error_t m_error;
    std::shared_ptr<TZipCallbackFailure> m_failure;
};
