#pragma once

#include <QString>
#include <QStringList>
#include <memory>

// What the program may learn about other processes, and starting other programs.
class IProcesses
{
public:
    virtual ~IProcesses() = default;
    // The program file of every process this user may inspect (this process included), with
    // symlinks resolved; a program file replaced while it runs is still listed under its path.
    virtual QStringList RunningProgramFiles() = 0;
    // Another process holds a lock on the file (on Linux an fcntl() record lock, as Mozilla
    // programs hold on a profile's ".parentlock"). A missing or unreadable file is not locked.
    virtual bool IsFileLockedByOtherProcess(const QString& file) = 0;
    // Runs an installed program (found on PATH) with args, its output discarded, and waits
    // for it to end, at most 5 seconds to start and 20 to finish. True when it ended normally
    // with exit code 0; false when it is not installed, did not start, failed or took too long.
    virtual bool RunProgram(const QString& program, const QStringList& args) = 0;
};

IProcesses& TheProcesses();
// Replaces the process's instance (tests); nullptr puts the default back.
void InstallProcesses(std::unique_ptr<IProcesses> processes);
std::unique_ptr<IProcesses> CreateDefaultProcesses();
