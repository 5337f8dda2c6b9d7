/*
 * Keeps the process's one trash in a TServiceSlot, created at first use unless InstallTrash came
 * before.
 */
#include "platform/Trash.h"

#include "platform/ServiceSlot.h"

namespace {

TServiceSlot<ITrash>& Slot()
{
    static TServiceSlot<ITrash> slot(&CreateDefaultTrash);
    return slot;
}

} // namespace

ITrash& TheTrash()
{
    return Slot().Get();
}

void InstallTrash(std::unique_ptr<ITrash> trash)
{
    Slot().Install(std::move(trash));
}
