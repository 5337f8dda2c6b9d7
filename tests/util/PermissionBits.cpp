/*
 * Reads and changes Unix permission bits through stat and chmod, both of which follow links.
 */
#include "util/PermissionBits.h"

#include <QFile>

#include <sys/stat.h>

int PermissionBits(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type and keeps setuid, setgid and sticky.
    return int(st.st_mode & 07777);
}

bool SetPermissionBits(const QString& path, int bits)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(bits)) == 0;
}

int NewFilePermissionBits()
{
    // umask can only be read by setting it.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // A umask of 022 turns 0666 into 0644.
    return int(0666 & ~mask);
}
