/*
 * Writes new content to a temporary file beside the target and renames it into place, so readers
 * of the target see the old file or the new one. The order is Open, Write, Close, Commit; Discard,
 * which Open and the destructor also call, closes and deletes what was not committed. An m_fd of
 * -1 and an empty m_temporary mean that nothing is held. Failed steps keep their errno in m_error
 * for ErrorText. The free functions flush whole file systems and report free space, or a simulated
 * figure.
 */
#include "platform/StagedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStorageInfo>

#include <atomic>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Long names leave room for the prefix and suffix within the file system's 255 bytes.
constexpr qsizetype kMaxStemBytes = 200;

QString TemporaryPathFor(const QString& target)
{
    const QFileInfo info(target);
    QString stem = info.fileName();
    // The limit is in encoded bytes, but whole QChars are cut: a name of 150 two-byte letters (300
    // bytes) shrinks to 100 letters. With dots and suffix the result is at most 208 bytes.
    while (QFile::encodeName(stem).size() > kMaxStemBytes)
        stem.chop(1);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(62)]);
    // Hidden, so that a file left by a crash does not show up as a mail folder or a setting.
    return info.absolutePath() + QStringLiteral("/.") + stem + QLatin1Char('.') + suffix;
}

} // namespace

namespace {

// Negative means no simulation; 0 simulates a full disk.
std::atomic<qint64> g_reportedFree{-1};
std::function<bool(qint64)> g_writeHook;

} // namespace

// replaces names the file whose mode and write access Open looks at, when that is not the target.
TStagedFile::TStagedFile(const QString& target, const QString& replaces)
    : m_target(target), m_replaces(replaces.isEmpty() ? target : replaces)
{
}

TStagedFile::~TStagedFile()
{
    Discard();
}

// The source is left with no descriptor and no temporary path, so its destructor neither closes
// nor deletes what now belongs to this object.
TStagedFile::TStagedFile(TStagedFile&& other) noexcept
    : m_target(std::move(other.m_target)), m_temporary(std::exchange(other.m_temporary, {})),
      m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error),
      m_permissions(other.m_permissions)
{
    m_replaces = std::move(other.m_replaces);
}

TStagedFile& TStagedFile::operator=(TStagedFile&& other) noexcept
{
    if (this != &other) {
        // What this object still holds must go first, or its descriptor would leak and its
        // temporary file stay behind.
        Discard();
        m_target = std::move(other.m_target);
        m_replaces = std::move(other.m_replaces);
        m_temporary = std::exchange(other.m_temporary, {});
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
        m_permissions = other.m_permissions;
    }
    return *this;
}

bool TStagedFile::Fail()
{
    // Call it right after the failing call, before anything else can change errno. EIO stands in
    // for 0, which would read as success in ErrorText.
    m_error = errno != 0 ? errno : EIO;
    return false;
}

QString TStagedFile::ErrorText() const
{
    return QString::fromLocal8Bit(std::strerror(m_error));
}

bool TStagedFile::Open()
{
    Discard();
    // A link at the target is replaced itself, never followed: what is written stays in the
    // target's folder.
    const QByteArray target = QFile::encodeName(m_replaces);
    struct stat existing = {};
    const bool exists = ::lstat(target.constData(), &existing) == 0;
    // False for a link, so the link's own mode is not copied to the new file.
    const bool replaces = exists && S_ISREG(existing.st_mode);
    if (exists && S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        return Fail();
    }
    // A file the user made read-only is not replaced behind their back.
    if (replaces && ::access(target.constData(), W_OK) != 0)
        return Fail();
    const bool given = m_permissions.has_value() || replaces;
    // Permissions asked for are cut to the nine rwx bits, while a copied mode keeps setuid, setgid
    // and sticky. With neither, this value is unused and the umask decides from 0666.
    const mode_t permissions = m_permissions ? mode_t(*m_permissions & 0777)
                                             : mode_t(existing.st_mode & 07777);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = TemporaryPathFor(m_target);
        // Until it has the permissions it is given, nobody else may read it.
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, given ? 0600 : 0666);
        // O_EXCL makes a taken name fail with EEXIST, the one error worth another random name.
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Fail();
        }
        // Recorded before fchmod, so that Discard can remove the file if that fails.
        m_fd = fd;
        m_temporary = candidate;
        if (given && ::fchmod(fd, permissions) != 0)
            return Fail();
        return true;
    }
    errno = EEXIST;
    return Fail();
}

bool TStagedFile::Write(const char* data, qint64 size)
{
    // A hook that returns false acts like a full disk.
    if (g_writeHook && !g_writeHook(size)) {
        errno = ENOSPC;
        return Fail();
    }
    while (size > 0) {
        // write may take only part: of 10 bytes it may accept 4, and the loop goes on with the
        // other 6.
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail();
        }
        data += n;
        size -= n;
    }
    return true;
}

bool TStagedFile::Close(const QDateTime& modified, bool flush)
{
    bool ok = true;
    if (modified.isValid()) {
        const qint64 ms = modified.toMSecsSinceEpoch();
        timespec times[2];
        times[0].tv_sec = 0;
        // Leaves the access time alone.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = time_t(ms / 1000);
        times[1].tv_nsec = long(ms % 1000) * 1000000;
        // Nanoseconds may not be negative. For -1500 ms the division gives -1 s and -500000000 ns,
        // which becomes -2 s and 500000000 ns.
        if (times[1].tv_nsec < 0) {
            times[1].tv_sec -= 1;
            times[1].tv_nsec += 1000000000;
        }
        // A time the file system cannot hold is no reason to lose the file.
        (void)::futimens(m_fd, times);
    }
    if (flush) {
        int rc;
        do {
            rc = ::fdatasync(m_fd);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0)
            ok = Fail();
    }
    // The descriptor is closed even after a failed flush, whose error is the one kept.
    if (::close(m_fd) != 0 && ok)
        ok = Fail();
    m_fd = -1;
    return ok;
}

bool TStagedFile::Commit()
{
    // On failure m_temporary stays set, so Discard still deletes the file.
    if (::rename(QFile::encodeName(m_temporary).constData(),
                 QFile::encodeName(m_target).constData()) != 0)
        return Fail();
    m_temporary.clear();
    return true;
}

void TStagedFile::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporary).constData());
        m_temporary.clear();
    }
}

bool FlushFileSystemsToDisk(const QStringList& paths)
{
    QSet<dev_t> done;
    bool ok = true;
    for (const QString& path : paths) {
        const QByteArray native = QFile::encodeName(path);
        struct stat st = {};
        if (::stat(native.constData(), &st) != 0) {
            ok = false;
            continue;
        }
        // One syncfs covers a whole file system: three paths on two devices need two calls. A path
        // that fails does not stop the others.
        if (done.contains(st.st_dev))
            continue;
        done.insert(st.st_dev);
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::syncfs(fd) != 0)
            ok = false;
        if (fd >= 0)
            ::close(fd);
    }
    return ok;
}

qint64 AvailableBytesAt(const QString& folder)
{
    if (g_reportedFree.load() >= 0)
        return g_reportedFree.load();
    const QStorageInfo storage(folder);
    // -1 tells the caller that the free space is unknown.
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

void SimulateAvailableBytes(qint64 bytes)
{
    g_reportedFree = bytes;
}

void SetStagedWriteHook(std::function<bool(qint64)> hook)
{
    g_writeHook = std::move(hook);
}
