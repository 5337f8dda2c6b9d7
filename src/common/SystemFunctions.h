#pragma once

#include "common/Version.h"

#include <QString>
#include <QUrl>
#include <cstdint>

// The user's folders, the running system, other programs, and handing things to the desktop.
// Every operation goes through the platform layer's services (TheSpecialFolders(),
// TheProcesses(), TheDesktop(), TheClock()), which tests may replace.

// The user's folders, each with a trailing "/" (FavoritesFolder is empty on Linux). Placeholders
// such as "%USERPROFILE%" in what the desktop reports are expanded.
QString DesktopFolder();
QString FavoritesFolder();
QString DocumentsFolder();
// $TMPDIR (or /tmp), placeholders expanded, in its long form (LongPathForm).
QString TempFolder();
// The value "AppData" (or "Local AppData") of the registry's shell folder list (HKEY_CURRENT_USER
// "\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders\") when it names an
// existing folder, otherwise the desktop's application-data folder ($XDG_DATA_HOME on Linux,
// for both).
QString AppDataFolder();
QString LocalAppDataFolder();
// The desktop's folder chooser starting at startFolder; the chosen folder with trailing "/", or
// "" on cancel.
QString BrowseForFolder(const QString& title, const QString& startFolder);

// The code of the running system (common/WindowsVersion.h): wvLinux here.
uint8_t GetWindowsVersionCode();
// 1 for the Windows 9x line, 2 for the NT line, 0 otherwise (also on Linux).
int GetPlatformKind();

// The version of a program file: for this program's own file the version compiled in
// (KAVOREN_VERSION_TEXT); for another program the version it declares (on Linux the [App]
// Version of the application.ini beside the program file, symlinks followed; "115.3.1esr" gives
// 115.3.1.0); 0.0.0.0 when the file does not exist or declares nothing.
TVersion GetFileVersion(const QString& path);
// A running process has this program file: the path with symlinks resolved is compared
// exactly with each process's program file. False when the file does not exist. (Unlike
// Windows, a process counts also without a visible window.)
bool IsProgramRunning(const QString& exePath);
// Another process holds the lock of a Mozilla profile folder: the fcntl() lock on its
// ".parentlock", which a running Thunderbird or Firefox holds. A lock file that is merely
// present proves nothing (it stays behind after a crash).
bool IsProfileLocked(const QString& profileFolder);

// Hands the target to the desktop (DocumentUrl). False when the target is empty or the desktop
// refuses.
bool OpenDocument(const QString& target);
bool SendMailTo(const QString& address);
// Opens a page of the program's help (HelpPageUrl) in the browser; false when the page does not
// exist or the desktop refuses.
bool ShowHtmlHelp(const QString& helpFile, const QString& topic);

// What the desktop is given for a target: an address with a scheme ("https:", "mailto:") as it
// is, anything else as a local file or folder (relative to the working folder). Empty for an
// empty target.
QUrl DocumentUrl(const QString& target);
// The program's help: HTML pages in a folder beside the program. helpFile names that folder, or
// a file beside it whose name without extension is the folder's name (".../Help.chm" ->
// ".../Help/"). topic is a page in that folder, found without regard to letter case, optionally
// with "#anchor" ("Options.html#Updates"); empty means "index.html". Empty when the page does
// not exist.
QUrl HelpPageUrl(const QString& helpFile, const QString& topic);
// Where a help page lies (the rules of HelpPageUrl): File is the page's full path, also when it
// is missing (then as the topic names it), Anchor the part after "#". All empty for an empty
// helpFile.
struct THelpPage
{
    QString File;
    QString Anchor;
    bool Exists = false;
};
THelpPage LocateHelpPage(const QString& helpFile, const QString& topic);

// Returns after n seconds (none for 0 or less) without serving the event loop.
void WaitSeconds(int n);
