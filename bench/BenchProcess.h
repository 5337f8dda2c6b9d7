#pragma once

// Runs one job in a child process of its own, so that its wall time, CPU time and peak memory
// (getrusage of that child) are its own. The child's standard output goes to /dev/null.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct TMeasure
{
    double WallS = 0;
    double CpuS = 0;
    long PeakKb = 0;
    bool Ok = false;
};

inline TMeasure Measure(const QStringList& command, const QString& workDir = QString())
{
    std::vector<QByteArray> args;
    for (const QString& a : command)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray dir = workDir.toLocal8Bit();

    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!dir.isEmpty() && chdir(dir.constData()) != 0)
            _exit(127);
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    TMeasure m;
    m.WallS = timer.nsecsElapsed() / 1e9;
    m.CpuS = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
             usage.ru_stime.tv_usec / 1e6;
    m.PeakKb = usage.ru_maxrss;
    m.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

