/*
 * Gives access to the process's one registry store and translates key paths and root names. The
 * store lives in a TServiceSlot, which calls CreateDefaultRegistry at the first TheRegistry()
 * unless InstallRegistry has put another store there. Root names go both ways through one table:
 * RootKeyName writes the long form, while ParseRootName takes either form in any case.
 */
#include "platform/Registry.h"

#include "platform/ServiceSlot.h"

#include <array>

namespace {

TServiceSlot<IRegistry>& Slot()
{
    static TServiceSlot<IRegistry> slot(&CreateDefaultRegistry);
    return slot;
}

struct TRootName
{
    RootKey Root;
    const char* Long;
    const char* Short;
};

constexpr std::array<TRootName, 5> kRootNames{{
    {RootKey::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {RootKey::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RootKey::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RootKey::Users, "HKEY_USERS", "HKU"},
    {RootKey::CurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
}};

} // namespace

IRegistry& TheRegistry()
{
    return Slot().Get();
}

void InstallRegistry(std::unique_ptr<IRegistry> registry)
{
    Slot().Install(std::move(registry));
}

QStringList SplitKeyPath(const QString& key)
{
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString RootKeyName(RootKey root)
{
    for (const TRootName& entry : kRootNames) {
        if (entry.Root == root)
            return QLatin1String(entry.Long);
    }
    // A root outside the table becomes its number, for example 0x80000004, which ParseRootName
    // does not read back.
    return QStringLiteral("0x%1").arg(uint32_t(root), 8, 16, QLatin1Char('0'));
}

std::optional<RootKey> ParseRootName(const QString& name)
{
    for (const TRootName& entry : kRootNames) {
        if (name.compare(QLatin1String(entry.Long), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String(entry.Short), Qt::CaseInsensitive) == 0)
            return entry.Root;
    }
    return std::nullopt;
}
