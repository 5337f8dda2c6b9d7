#pragma once

#include <QString>
#include <QUrl>
#include <memory>

// The desktop's shell: opening documents and addresses, choosing folders.
class IShell
{
public:
    virtual ~IShell() = default;
    // Hands a local file or folder, or an address (https:, mailto:), to the desktop's handler.
    virtual bool OpenUrl(const QUrl& url) = 0;
    // The desktop's folder chooser, starting at startFolder, folders only, with a button for a
    // new folder. The chosen folder with trailing "/", or "" when cancelled.
    virtual QString BrowseForFolder(const QString& title, const QString& startFolder) = 0;
};

IShell& TheShell();
// Replaces the process's instance (tests record what would be opened); nullptr puts the
// default back.
void InstallShell(std::unique_ptr<IShell> shell);
std::unique_ptr<IShell> CreateDefaultShell();
