/*
 * Checks which program files count as running, which files count as locked by another process, and
 * how the end of a started program is reported. A lock held by somebody else needs a real second
 * process, so the test program starts itself or a copy of itself with --hold-lock, and main() then
 * goes to HoldLock() instead of the tests. Parent and child keep step through pipes: the child
 * prints a line once it has the lock and ends when its input is closed.
 */
#include "common/SystemFunctions.h"
#include "platform/Processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kHoldLock[] = "--hold-lock";

// Child mode: takes the fcntl() write lock on the file as Thunderbird does on ".parentlock",
// says so, and keeps it until its standard input closes.
int HoldLock(const char* file)
{
    const int fd = ::open(file, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Start and length stay 0, which makes the lock cover the whole file, however long it grows.
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_SETLK does not wait; if another process has the lock, the child ends at once with exit
    // code 1.
    if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0) {
        std::perror("lock");
        return 1;
    }
    std::puts("locked");
    // Standard output is a pipe here and is buffered in blocks, so without the flush the parent
    // would wait in vain for the line.
    std::fflush(stdout);
    char buffer[64];
    // Blocks until the parent closes the pipe and read() returns 0. The lock is given up when the
    // process ends.
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

} // namespace

class TestProcesses : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Dir() const { return m_dir.path() + QLatin1Char('/'); }

private slots:
    void programRunningIsFalseForMissingFile()
    {
        QVERIFY(!IsProgramRunning(Dir() + "no-such-program"));
        QVERIFY(!IsProgramRunning(QString()));
    }

    void ownProgramIsRunning()
    {
        const QString self = QCoreApplication::applicationFilePath();
        // The list holds resolved paths, so the own path has to be resolved before the comparison.
        QVERIFY(TheProcesses().RunningProgramFiles().contains(QFileInfo(self).canonicalFilePath()));
        QVERIFY(IsProgramRunning(self));
        // Through a symlink the same program file is meant.
        QVERIFY(QFile::link(self, Dir() + "link-to-self"));
        QVERIFY(IsProgramRunning(Dir() + "link-to-self"));
        // A copy is another program file that nothing runs.
        QVERIFY(QFile::copy(self, Dir() + "copy-of-self"));
        QVERIFY(!IsProgramRunning(Dir() + "copy-of-self"));
    }

    void childProgramIsRunningUntilItEnds()
    {
        // A copy of this test program, run as a child that waits for its input to close.
        const QString program = Dir() + "child-program";
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QVERIFY(!IsProgramRunning(program));
        QProcess child;
        child.start(program, {QLatin1String(kHoldLock), Dir() + "child.lock"});
        QVERIFY(child.waitForStarted());
        // Output from the child shows that it has reached HoldLock() and is now waiting.
        QVERIFY(child.waitForReadyRead(10000));
        QVERIFY(IsProgramRunning(program));
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(10000));
        QVERIFY(!IsProgramRunning(program));
    }

    void profileLock()
    {
        const QString profile = Dir() + "profile/";
        QVERIFY(QDir().mkpath(profile));
        QVERIFY(!IsProfileLocked(profile)); // no lock file
        QFile leftBehind(profile + ".parentlock");
        QVERIFY(leftBehind.open(QIODevice::WriteOnly));
        leftBehind.close();
        QVERIFY(!IsProfileLocked(profile)); // a lock file alone proves nothing

        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(),
                     {QLatin1String(kHoldLock), profile + ".parentlock"});
        QVERIFY(holder.waitForStarted());
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAllStandardOutput().trimmed(), QByteArray("locked"));
        QVERIFY(IsProfileLocked(profile));
        QVERIFY(IsProfileLocked(profile.chopped(1))); // without the trailing "/"

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitCode(), 0);
        QVERIFY(!IsProfileLocked(profile));
        QVERIFY(QFile::exists(profile + ".parentlock"));
    }

    void runProgram_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("succeeds");
        // The "sh" after the script becomes $0, so "a b" is $1, "it's" is $2 and the output file
        // is $3. Each script writes before it ends, which proves that it ran even where failure is
        // expected.
        QTest::newRow("ends well") << "printf '%s|%s' \"$1\" \"$2\" > \"$3\"" << true;
        QTest::newRow("ends with an error") << "printf '%s|%s' \"$1\" \"$2\" > \"$3\"; exit 3"
                                            << false;
        // $$ is the shell's own process number, so it dies from a signal instead of returning an
        // exit code.
        QTest::newRow("killed") << "printf '%s|%s' \"$1\" \"$2\" > \"$3\"; kill -9 $$" << false;
    }
    void runProgram()
    {
        QFETCH(QString, script);
        QFETCH(bool, succeeds);
        const QString out = Dir() + "run-output";
        // The file of the row before must not pass for the output of this one.
        QFile::remove(out);
        // The arguments arrive one by one, blanks and quotes untouched.
        QCOMPARE(TheProcesses().RunProgram("sh", {"-c", script, "sh", "a b", "it's", out}),
                 succeeds);
        QFile written(out);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("a b|it's"));
    }

    void runMissingProgram()
    {
        // A bare name, like "sh" above, and then a full path: both must report failure when there
        // is no such program.
        QVERIFY(!TheProcesses().RunProgram("kavoren-no-such-program", {}));
        QVERIFY(!TheProcesses().RunProgram(Dir() + "missing/program", {}));
    }

    void ownLockDoesNotCount()
    {
        // The lock this process holds is not "another process".
        const QString file = Dir() + "own.lock";
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        QCOMPARE(::fcntl(fd, F_SETLK, &lock), 0);
        // Locks of fcntl() belong to the process as a whole, and a process never conflicts with
        // its own.
        QVERIFY(!TheProcesses().IsFileLockedByOtherProcess(file));
        ::close(fd);
    }
};

int main(int argc, char* argv[])
{
    // Has to come before QTest::qExec(), which would reject --hold-lock as an unknown option.
    if (argc == 3 && std::strcmp(argv[1], kHoldLock) == 0)
        return HoldLock(argv[2]);
    QCoreApplication app(argc, argv);
    TestProcesses test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestProcesses.moc"
