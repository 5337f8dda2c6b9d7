/*
 * Fills a buffer from a given offset with pread, leaving the descriptor's own position alone.
 */
#include "platform/FileReadAt.h"

#include <cerrno>
#include <unistd.h>

bool ReadFileAt(QFile& file, quint64 offset, char* data, qint64 n)
{
    const int fd = file.handle();
    if (fd < 0 || offset > quint64(INT64_MAX))
        return false;
    qint64 done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, data + done, size_t(n - done), off_t(offset + quint64(done)));
        if (got < 0 && errno == EINTR)
            continue;
        // End of file before n bytes is a failure too, though data may be partly filled.
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}
