/*
 * Reads permission bits, creates files that only their owner can use, and tells callers that names
 * differ by case here.
 */
#include "platform/FileModes.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<uint32_t> FilePermissionBits(const QString& path)
{
    struct stat st = {};
    // stat follows links, so the bits are those of the file a link points to.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return uint32_t(st.st_mode & 0777);
}

bool CreateOwnerOnlyFile(const QString& path, QString* error)
{
    // O_EXCL refuses an existing file, so the unlink below can only hit one made here.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Set again, as a umask may have taken the owner's own bits away.
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        // Read before close and unlink, which may change errno.
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
            ::unlink(QFile::encodeName(path).constData());
        }
        return false;
    }
    ::close(fd);
    return true;
}

bool FileNamesAreCaseSensitive()
{
    return true;
}
