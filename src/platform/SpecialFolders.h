#pragma once

#include <QString>
#include <memory>

// The user's folders as the desktop defines them. Every folder is returned with a trailing "/",
// or empty when the platform has no such folder.
class ISpecialFolders
{
public:
    virtual ~ISpecialFolders() = default;
    virtual QString Desktop() = 0;
    virtual QString Favorites() = 0; // Internet Explorer's favourites: none on Linux
    virtual QString Documents() = 0;
    virtual QString Temp() = 0;
    virtual QString AppData() = 0;      // per-user application data ("roaming" on Windows)
    virtual QString LocalAppData() = 0; // per-user application data kept on this machine
};

ISpecialFolders& TheSpecialFolders();
// Replaces the process's instance (tests); nullptr puts the default back.
void InstallSpecialFolders(std::unique_ptr<ISpecialFolders> folders);
std::unique_ptr<ISpecialFolders> CreateDefaultSpecialFolders();
