/*
 * Ties each service interface to one process-wide slot that its accessor and its installer share,
 * so what InstallClock() is given reaches the slot TheClock() reads. The slots are local statics
 * behind functions, so each is built at the first call that needs it, whatever the order of static
 * initialisation across source files.
 */
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Notifier.h"
#include "platform/Processes.h"
#include "platform/ServiceSlot.h"
#include "platform/SpecialFolders.h"

// The process's instances of the platform services that tests may replace.

namespace {

TServiceSlot<ISpecialFolders>& SpecialFoldersSlot()
{
    // Takes the factory's address, not a finished object; later calls skip this line and return
    // the same slot.
    static TServiceSlot<ISpecialFolders> slot(&CreateDefaultSpecialFolders);
    return slot;
}

TServiceSlot<IProcesses>& ProcessesSlot()
{
    static TServiceSlot<IProcesses> slot(&CreateDefaultProcesses);
    return slot;
}

TServiceSlot<IDesktop>& DesktopSlot()
{
    static TServiceSlot<IDesktop> slot(&CreateDefaultDesktop);
    return slot;
}

TServiceSlot<INotifier>& NotifierSlot()
{
    static TServiceSlot<INotifier> slot(&CreateDefaultNotifier);
    return slot;
}

TServiceSlot<IClock>& ClockSlot()
{
    static TServiceSlot<IClock> slot(&CreateDefaultClock);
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

IDesktop& TheDesktop()
{
    return DesktopSlot().Get();
}

void InstallDesktop(std::unique_ptr<IDesktop> desktop)
{
    // main() passes a TGuiDesktop before it builds its windows, and nullptr once they are
    // destroyed.
    DesktopSlot().Install(std::move(desktop));
}

IClock& TheClock()
{
    return ClockSlot().Get();
}

void InstallClock(std::unique_ptr<IClock> clock)
{
    ClockSlot().Install(std::move(clock));
}

INotifier& TheNotifier()
{
    return NotifierSlot().Get();
}

void InstallNotifier(std::unique_ptr<INotifier> notifier)
{
    NotifierSlot().Install(std::move(notifier));
}
