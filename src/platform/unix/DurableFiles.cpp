/*
 * Pushes files and folders out to the disk and renames one file over another. Both flush functions
 * share SyncPath, which opens the path only to call fsync on it.
 */
#include "platform/DurableFiles.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool SyncPath(const QString& path, int flags)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    int rc;
    do {
        // A signal may interrupt fsync, so only EINTR is retried; another error ends the loop and
        // becomes false.
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    ::close(fd);
    return rc == 0;
}

} // namespace

bool FlushFileToDisk(const QString& path)
{
    return SyncPath(path, O_RDONLY);
}

bool FlushFolderToDisk(const QString& folder)
{
    // Without this, an empty path would fail to open.
    return SyncPath(folder.isEmpty() ? QStringLiteral(".") : folder, O_RDONLY | O_DIRECTORY);
}

bool ReplaceFileAtomically(const QString& from, const QString& to, QString* error)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}
