#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcProcesses, "kavoren.processes")

namespace {

// The target of /proc/<pid>/exe; "" when it cannot be read (another user's process, a kernel
// thread, a process that has just ended).
QString ProgramFileOf(const QString& pid)
{
    const QByteArray link = QFile::encodeName(QStringLiteral("/proc/%1/exe").arg(pid));
    QByteArray target(4096, '\0');
    const ssize_t size = ::readlink(link.constData(), target.data(), size_t(target.size()));
    if (size <= 0 || size >= target.size())
        return {};
    target.truncate(size);
    // A program file replaced (by an update) while it runs.
    static const QByteArray kDeleted = " (deleted)";
    if (target.endsWith(kDeleted))
        target.chop(kDeleted.size());
    return QFile::decodeName(target);
}

class TProcProcesses : public IProcesses
{
public:
    QStringList RunningProgramFiles() override
    {
        QStringList programs;
        const QStringList entries =
            QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            bool isPid = false;
            entry.toUInt(&isPid);
            if (!isPid)
                continue;
            const QString program = ProgramFileOf(entry);
            if (!program.isEmpty())
                programs.append(program);
        }
        return programs;
    }

    bool IsFileLockedByOtherProcess(const QString& file) override
    {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // F_GETLK answers for locks of other processes only: this process's own locks never
        // conflict with it. (Closing fd would drop locks this process held on the file; it holds
        // none.)
        struct flock probe{};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0;
        probe.l_len = 0; // the whole file
        const int result = ::fcntl(fd, F_GETLK, &probe);
        const int error = errno;
        ::close(fd);
        if (result != 0) {
            qCWarning(lcProcesses) << "cannot test the lock of" << file << std::strerror(error);
            return false;
        }
        return probe.l_type != F_UNLCK;
    }

    bool RunProgram(const QString& program, const QStringList& args) override
    {
        if (QStandardPaths::findExecutable(program).isEmpty())
            return false;
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, args);
        if (!process.waitForStarted(5000))
            return false;
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(1000);
            return false;
        }
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
};

} // namespace

std::unique_ptr<IProcesses> CreateDefaultProcesses()
{
    return std::make_unique<TProcProcesses>();
}
