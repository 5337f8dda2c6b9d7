/*
 * Answers small questions about paths, programs and profile locks on Linux, using the environment,
 * the file system, /proc and file locks. The functions share no state and need no order of calls.
 * Where something cannot be read, the answer is the plain negative one: false, or a default
 * TVersion.
 */
#include "target/TargetSystem.h"

#include "target/IniText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

namespace TargetSystem {

bool ExpandPlaceholders(QString& path)
{
    static const char* const kNames[] = {"USERPROFILE", "SYSTEMDRIVE", "PROGRAMFILES"};
    for (const char* name : kNames) {
        const QString placeholder = QLatin1Char('%') + QLatin1String(name) + QLatin1Char('%');
        if (!path.startsWith(placeholder, Qt::CaseInsensitive))
            continue;
        // The variable is looked up under the upper-case name, however the placeholder was
        // written.
        QString value = qEnvironmentVariable(name);
        // The user's profile folder of this platform is the home folder.
        if (value.isEmpty() && qstrcmp(name, "USERPROFILE") == 0)
            value = QDir::homePath();
        if (value.isEmpty())
            return false;
        // "%userprofile%/Mail" with the value "/home/u" drops the 13 characters of the placeholder
        // and gives "/home/u/Mail".
        path = value + path.mid(placeholder.size());
        return true;
    }
    return false;
}

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool FolderExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

TVersion ProgramVersion(const QString& exePath)
{
    if (!FileExists(exePath))
        return TVersion();
    const QString real = QFileInfo(exePath).canonicalFilePath();
    const QString ini = QFileInfo(real).absolutePath() + QStringLiteral("/application.ini");
    QString text = TIniText::FromFile(ini).ReadString(QStringLiteral("App"), QStringLiteral("Version"));
    // "128.5.0esr", "115.0b3": the numbers count, the suffix names the channel.
    static const QRegularExpression kLeadingNumbers(QStringLiteral("^\\d+(\\.\\d+){0,3}"));
    // At most four parts are taken: "128.5.0esr" gives "128.5.0", and text that does not start
    // with a digit gives the default version.
    const QRegularExpressionMatch match = kLeadingNumbers.match(text.trimmed());
    return match.hasMatch() ? TVersion(match.captured(0)) : TVersion();
}

namespace {

QString ProcessProgram(const QString& pid)
{
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit();
    char buffer[4096];
    // readlink writes no terminating zero, so the length n marks the end. It fails for a process
    // that has just ended or may not be inspected, and such a process does not count as a match.
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    QString target = QString::fromLocal8Bit(buffer, int(n));
    // A program replaced by an update while it runs still counts as that program.
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

} // namespace

bool IsProgramRunning(const QString& exePath)
{
    if (!FileExists(exePath))
        return false;
    const QString real = QFileInfo(exePath).canonicalFilePath();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const QString self = QString::number(::getpid());
    for (const QString& pid : pids) {
        // /proc also holds entries that are no processes; only names starting with a digit are
        // process ids.
        if (pid.isEmpty() || !pid.at(0).isDigit() || pid == self)
            continue;
        const QString program = ProcessProgram(pid);
        if (!program.isEmpty() && (program == real || program == exePath))
            return true;
    }
    return false;
}

bool IsProfileLocked(const QString& profilePath)
{
    if (profilePath.isEmpty())
        return false;
    QString folder = profilePath;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QByteArray lockFile = QFile::encodeName(folder + QStringLiteral(".parentlock"));
    // Opened without O_CREAT, so that asking leaves no new lock file behind.
    const int fd = ::open(lockFile.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    // F_GETLK takes no lock: it sets l_type to F_UNLCK if a write lock on the whole file (length 0
    // means to its end) would succeed, and otherwise describes the lock in the way. Locks of this
    // process itself do not show.
    const bool locked = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

} // namespace TargetSystem
