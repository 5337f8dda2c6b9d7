/*
 * Binds the desktop calls to the real system functions and keeps one shared set of them, built at
 * the first AppShell call.
 */
#include "app/AppShell.h"

#include "common/SystemFunctions.h"


TAppShell TAppShell::Default()
{
    TAppShell shell;
    shell.OpenDocument = [](const QString& target) { ::OpenDocument(target); };
    shell.ShowHtmlHelp = [](const QString& helpFile, const QString& topic) {
        return ::ShowHtmlHelp(helpFile, topic);
    };
    shell.WaitSeconds = [](int seconds) {
        // Zero or negative delays return at once without reaching the system call.
        if (seconds > 0)
            ::WaitSeconds(seconds);
    };
    shell.BrowseForFolder = [](const QString& title, const QString& start) {
        return ::BrowseForFolder(title, start);
    };
    shell.Now = [] { return QDateTime::currentDateTime(); };
    return shell;
}

TAppShell& AppShell()
{
    static TAppShell shell = TAppShell::Default();
    return shell;
}
