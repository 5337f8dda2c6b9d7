#include "common/PrivateTempFolder.h"

#include "common/SystemFunctions.h"
#include "common/TextFunctions.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLockFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPrivateTemp, "kavoren.tempfolder")

namespace {

const QString kLockName = QStringLiteral(".run.lock");

// The names of this user's folders: the user's number keeps users apart where they share the
// folder, the random part keeps runs apart.
QString Prefix()
{
    return QStringLiteral("kavoren-%1-").arg(::getuid());
}

QString ParentOrSystem(const QString& parent)
{
    return IncludeTrailingBackslash(parent.isEmpty() ? TempFolder() : parent);
}

} // namespace

TPrivateTempFolder::TPrivateTempFolder(const QString& parent)
{
    const QString folder = ParentOrSystem(parent);
    RemoveLeftovers(folder);
    // QTemporaryDir makes the folder with mkdtemp: a new name that nobody could take before,
    // for the owner only.
    m_dir = std::make_unique<QTemporaryDir>(folder + Prefix() + QStringLiteral("XXXXXXXX"));
    if (!m_dir->isValid()) {
        qCWarning(lcPrivateTemp) << "cannot make a private folder in" << folder << ":"
                                 << m_dir->errorString();
        return;
    }
    m_lock = std::make_unique<QLockFile>(m_dir->filePath(kLockName));
    m_lock->setStaleLockTime(0);
    m_lock->tryLock(0);
}

TPrivateTempFolder::~TPrivateTempFolder()
{
    if (m_lock)
        m_lock->unlock();
}

bool TPrivateTempFolder::IsValid() const
{
    return m_dir && m_dir->isValid();
}

QString TPrivateTempFolder::Path() const
{
    return IsValid() ? IncludeTrailingBackslash(m_dir->path()) : QString();
}

void TPrivateTempFolder::RemoveLeftovers(const QString& parent)
{
    const QString folder = ParentOrSystem(parent);
    const QStringList names =
        QDir(folder).entryList({Prefix() + QLatin1Char('*')}, QDir::Dirs | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString path = folder + name;
        // Only real folders of this user; a link or another user's folder is left alone.
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid())
            continue;
        const QString lockPath = path + QLatin1Char('/') + kLockName;
        // A run that made its folder a moment ago may not hold its lock yet.
        if (!QFile::exists(lockPath) &&
            QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime()) < 60)
            continue;
        QLockFile lock(lockPath);
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue; // its run is still going on
        lock.unlock();
        QDir(path).removeRecursively();
        qCInfo(lcPrivateTemp) << "removed the leftovers of an ended run:" << path;
    }
}
