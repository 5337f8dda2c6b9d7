#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

// The few calls into the desktop that the application frame makes. They are plain function
// objects so that tests can record what would have been opened or how long the program would
// have waited, without a browser or a real clock.
struct TAppShell
{
    // Hands a file, folder or address to the desktop; failures are ignored by the callers.
    std::function<void(const QString& target)> OpenDocument;
    // Opens the help pages beside the program at "topic" (may carry "#anchor").
    std::function<bool(const QString& helpFile, const QString& topic)> ShowHtmlHelp;
    // Blocks for whole seconds without serving the event loop (the start delay of an
    // automatic backup).
    std::function<void(int seconds)> WaitSeconds;
    // Folder chooser; the chosen folder ending with "/", or "" when cancelled.
    std::function<QString(const QString& title, const QString& startFolder)> BrowseForFolder;
    std::function<QDateTime()> Now;

    static TAppShell Default();
};

// The shell the application frame uses; tests replace members of it.
TAppShell& AppShell();
