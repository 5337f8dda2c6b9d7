#pragma once

#include <QString>
#include <memory>

// The desktop's waste basket (the recycle bin on Windows, the freedesktop trash on Linux).
class ITrash
{
public:
    virtual ~ITrash() = default;
    // Moves the file or folder into the trash; false when that is not possible (no trash on
    // that filesystem, no permission...). Never deletes for good instead.
    virtual bool MoveToTrash(const QString& path) = 0;
};

ITrash& TheTrash();
// Replaces the process's trash (tests); nullptr puts the default back.
void InstallTrash(std::unique_ptr<ITrash> trash);
std::unique_ptr<ITrash> CreateDefaultTrash();
