#include "platform/Processes.h"
#include "platform/ServiceSlot.h"
#include "platform/Shell.h"
#include "platform/SpecialFolders.h"

// The process's instances of the platform services that tests may replace.

namespace {

TServiceSlot<ISpecialFolders>& SpecialFoldersSlot()
{
    static TServiceSlot<ISpecialFolders> slot(&CreateDefaultSpecialFolders);
    return slot;
}

TServiceSlot<IProcesses>& ProcessesSlot()
{
    static TServiceSlot<IProcesses> slot(&CreateDefaultProcesses);
    return slot;
}

TServiceSlot<IShell>& ShellSlot()
{
    static TServiceSlot<IShell> slot(&CreateDefaultShell);
    return slot;
}

} // namespace

ISpecialFolders& TheSpecialFolders()
{
    return SpecialFoldersSlot().Get();
}

void InstallSpecialFolders(std::unique_ptr<ISpecialFolders> folders)
{
    SpecialFoldersSlot().Install(std::move(folders));
}

IProcesses& TheProcesses()
{
    return ProcessesSlot().Get();
}

void InstallProcesses(std::unique_ptr<IProcesses> processes)
{
    ProcessesSlot().Install(std::move(processes));
}

IShell& TheShell()
{
    return ShellSlot().Get();
}

void InstallShell(std::unique_ptr<IShell> shell)
{
    ShellSlot().Install(std::move(shell));
}
