#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// A file written under a temporary name in the folder of the file it is to become, so that
// the target is replaced only by a complete file and never shows a half-written one. Until it
// is given its name, the temporary file goes when the object goes.
class TStagedFile
{
public:
    // replaces: the file that this one replaces in the end when that is not target (a restore
    // writes into a staging folder first); empty: target.
    explicit TStagedFile(const QString& target, const QString& replaces = {});
    ~TStagedFile();
    TStagedFile(TStagedFile&& other) noexcept;
    TStagedFile& operator=(TStagedFile&& other) noexcept;
    TStagedFile(const TStagedFile&) = delete;
    TStagedFile& operator=(const TStagedFile&) = delete;

    // The permission bits (0777) the file is to have, whatever the file it replaces has. Set
    // before Open.
    void SetPermissions(uint32_t permissions) { m_permissions = permissions; }
    // Creates the temporary file (not its folder). It gets the permissions set, else those of
    // the file it replaces, else the usual ones of the user's umask. Fails when the target or
    // the file it replaces is a folder or a file that may not be written.
    bool Open();
    bool Write(const char* data, qint64 size);
    // Gives the file its modification time (when valid) and closes it. Without flush the data
    // may still be in the cache: FlushFileSystemsToDisk before Commit when it must survive a
    // crash.
    bool Close(const QDateTime& modified, bool flush);
    // Renames the temporary file to the target, replacing a file there.
    bool Commit();
    // Removes the temporary file (also done by the destructor unless committed).
    void Discard();

    const QString& Target() const { return m_target; }
    const QString& TemporaryPath() const { return m_temporary; }
    // errno of the last failure, 0 when none
    int ErrorCode() const { return m_error; }
    QString ErrorText() const;

private:
    bool Fail();

    QString m_target;
    QString m_replaces;
    QString m_temporary;
    int m_fd = -1;
    int m_error = 0;
    std::optional<uint32_t> m_permissions;
};

// Flushes everything written so far to each file system that holds one of the paths, with one
// call per file system; far cheaper than a flush per file when many small files were written.
// False when one of them reports a failed write.
bool FlushFileSystemsToDisk(const QStringList& paths);

// The bytes that may still be written on the file system that holds folder; -1 when unknown.
qint64 AvailableBytesAt(const QString& folder);

// Tests: what AvailableBytesAt reports; negative: the real figure again.
void SimulateAvailableBytes(qint64 bytes);
// Tests: called before every write into a staged file with its size; false fails the write
// with "no space left on device". Empty: none. Set it only while nothing is written.
void SetStagedWriteHook(std::function<bool(qint64)> hook);
