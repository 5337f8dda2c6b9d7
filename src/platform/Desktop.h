#pragma once

#include <QString>
#include <memory>

// The user's desktop as the program uses it: handing documents, addresses and help pages to
// their viewers, and the folder chooser. The windows install the desktop's real one when they
// start (it needs the GUI toolkit); until then, and in the command-line tool, nothing is opened
// and no folder is chosen. Tests install one that records what would have been opened.
class IDesktop
{
public:
    virtual ~IDesktop() = default;
    // Hands an address with a scheme ("https:", "mailto:") or a local file or folder to the
    // desktop's handler (see DocumentUrl in common/SystemFunctions.h). False when the desktop
    // refuses.
    virtual bool OpenDocument(const QString& target) = 0;
    // Opens a page of the program's help in the browser (see HelpPageUrl in
    // common/SystemFunctions.h). False when the page does not exist or the desktop refuses.
    virtual bool ShowHtmlHelp(const QString& helpFile, const QString& topic) = 0;
    // The folder chooser, starting at startFolder, folders only, with a button for a new
    // folder. The chosen folder with a trailing "/", or "" when cancelled.
    virtual QString BrowseForFolder(const QString& title, const QString& startFolder) = 0;
};

IDesktop& TheDesktop();
// Replaces the process's instance (the windows at start-up, tests); nullptr puts the default
// back.
void InstallDesktop(std::unique_ptr<IDesktop> desktop);
// A desktop that opens nothing and chooses no folder.
std::unique_ptr<IDesktop> CreateDefaultDesktop();
