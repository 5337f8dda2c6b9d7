#include "engine/PendingArchive.h"

#include "platform/DurableFiles.h"
#include "platform/FileModes.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QtEndian>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcPendingArchive, "kavoren.engine.archive")

namespace {

const QString kWorkSuffix = QStringLiteral(".kvpart");
const QString kLockSuffix = QStringLiteral(".lock");

std::unique_ptr<QLockFile> MakeLock(const QString& workPath)
{
    auto lock = std::make_unique<QLockFile>(workPath + kLockSuffix);
    // Held for the whole write, which may take hours: only a dead owner makes it stale.
    lock->setStaleLockTime(0);
    return lock;
}

// The work file itself and the temporary files libzip makes beside it (work + ".XXXXXX").
void RemoveWorkFilesOf(const QString& workPath)
{
    const QFileInfo work(workPath);
    QDir folder = work.absoluteDir();
    const QStringList names = folder.entryList({work.fileName() + QLatin1Char('*')},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (name == work.fileName() + kLockSuffix)
            continue;
        if (!folder.remove(name))
            qCWarning(lcPendingArchive) << "cannot remove" << folder.filePath(name);
    }
}

} // namespace

TPendingArchive::TPendingArchive(const QString& finalPath)
    : m_finalPath(finalPath), m_workPath(WorkPathFor(finalPath))
{
}

TPendingArchive::~TPendingArchive()
{
    if (!m_committed)
        Abandon();
}

QString TPendingArchive::WorkPathFor(const QString& finalPath)
{
    const QFileInfo info(finalPath);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + kWorkSuffix);
}

bool TPendingArchive::Begin(QString& error)
{
    m_lock = MakeLock(m_workPath);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        error = QStringLiteral("another backup of this name is being written");
        return false;
    }
    RemoveLeftovers(QFileInfo(m_finalPath).absolutePath());
    RemoveWorkFiles();
    // A backup holds saved passwords and keys: only the user may read it, from the first byte
    // on. libzip gives its temporary file, and so the archive, the mode of the file it
    // replaces.
    if (!CreateOwnerOnlyFile(m_workPath, &error)) {
        m_lock.reset();
        return false;
    }
    return true;
}

void TPendingArchive::RemoveLeftovers(const QString& folder)
{
    QDir dir(folder);
    // Work files, libzip's temporary files beside them and their locks all start with a work
    // name; a work file whose lock vanished is a leftover as well.
    QStringList works;
    for (const QString& name :
         dir.entryList({QStringLiteral(".*") + kWorkSuffix + QLatin1Char('*')},
                       QDir::Files | QDir::Hidden | QDir::System)) {
        const QString work =
            dir.filePath(name.left(name.indexOf(kWorkSuffix) + kWorkSuffix.size()));
        if (!works.contains(work))
            works << work;
    }
    for (const QString& work : works) {
        std::unique_ptr<QLockFile> lock = MakeLock(work);
        if (!lock->tryLock(0))
            continue; // a live writer, or ours
        qCInfo(lcPendingArchive) << "removing the leftovers of an interrupted backup" << work;
        RemoveWorkFilesOf(work);
        lock->unlock();
    }
}

void TPendingArchive::RemoveWorkFiles() const
{
    RemoveWorkFilesOf(m_workPath);
}

void TPendingArchive::Commit()
{
    try {
        if (!QFileInfo(m_workPath).isFile())
            throw std::runtime_error("the archive was not written");
        if (!FlushFileToDisk(m_workPath))
            throw std::runtime_error("the archive could not be flushed to disk");
        if (QFileInfo::exists(m_finalPath) && !TheTrash().MoveToTrash(m_finalPath))
            qCWarning(lcPendingArchive) << "no trash for" << m_finalPath << "- replacing it";
        QString error;
        if (!ReplaceFileAtomically(m_workPath, m_finalPath, &error))
            throw std::runtime_error(error.toStdString());
        FlushFolderToDisk(QFileInfo(m_finalPath).absolutePath());
    } catch (...) {
        Abandon();
        throw;
    }
    m_committed = true;
    m_lock.reset();
}

void TPendingArchive::Abandon()
{
    if (m_lock) {
        RemoveWorkFiles();
        m_lock.reset();
    }
}

QByteArray EmptyZipArchive(const QByteArray& comment)
{
    // End of central directory: signature, disk numbers, entry counts, directory size and
    // offset (all zero), then the comment and its length.
    QByteArray record(22, '\0');
    qToLittleEndian<quint32>(0x06054b50, record.data());
    qToLittleEndian<quint16>(quint16(comment.size()), record.data() + 20);
    return record + comment;
}
