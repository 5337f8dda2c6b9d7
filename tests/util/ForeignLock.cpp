/*
 * Forks a child that takes a POSIX write lock and keeps it until the parent closes a pipe. Another
 * process is needed because such locks do not conflict within the process that holds them. A
 * second pipe carries the child's result back, so the constructor returns only once the outcome is
 * known.
 */
#include "util/ForeignLock.h"

#include <QFile>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

ForeignLock::ForeignLock(const QString& file)
{
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(m_release) != 0)
        return;
    const QByteArray name = QFile::encodeName(file);
    m_child = ::fork();
    if (m_child == 0) {
        // Keep only the read end: the parent closing its write end is the release signal.
        ::close(m_release[1]);
        ::close(ready[0]);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT, 0600);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // F_SETLK does not wait: a lock already held elsewhere gives '0' at once.
        const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        // The read returns when the parent's write end closes, and exiting then drops the lock.
        char byte;
        (void)!::read(m_release[0], &byte, 1);
        ::_exit(0);
    }
    ::close(m_release[0]);
    ::close(ready[1]);
    char ok = '0';
    (void)!::read(ready[0], &ok, 1);
    m_locked = ok == '1';
    ::close(ready[0]);
}

ForeignLock::~ForeignLock()
{
    if (m_child > 0) {
        ::close(m_release[1]);
        ::waitpid(m_child, nullptr, 0);
    }
}
