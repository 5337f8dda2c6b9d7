/*
 * Answers questions about the system for the rest of the program: where folders are, which version
 * a program has, whether it is running, and where a document or help page is found. Much of it
 * passes through to the platform objects behind TheSpecialFolders, TheDesktop, TheProcesses and
 * TheClock, with checks and path handling added here. Folder paths leave with a trailing
 * separator, so callers can append names directly. HelpPageUrl builds on LocateHelpPage, which
 * does the actual search.
 */
#include "common/SystemFunctions.h"

#include "common/FileFunctions.h"
#include "common/RegistryFunctions.h"
#include "common/TextFunctions.h"
#include "common/WindowsVersion.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Processes.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemInfo.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Expanded(QString folder)
{
    ExpandPathPlaceholders(folder);
    return IncludeTrailingBackslash(folder);
}

// A folder the user redirected in the registry's shell folder list, when it exists.
QString ShellFolderOverride(const QString& name)
{
    QString folder;
    ReadStringNoCreate(RootKey::CurrentUser,
                       QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                                      "Shell Folders\\"),
                       name, folder);
    // An empty result sends the caller to the platform's own folder. The registry value is tested
    // as it stands, without placeholder expansion.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    return IncludeTrailingBackslash(folder);
}

// "115.3.1esr" -> 115.3.1.0: the leading digits of each part.
TVersion ParseDeclaredVersion(const QString& text)
{
    QStringList parts = text.split(QLatin1Char('.'));
    for (QString& part : parts) {
        qsizetype digits = 0;
        while (digits < part.size() && part[digits].isDigit())
            ++digits;
        // A part that doesn't start with a digit becomes empty but keeps its place: "1.beta.2" is
        // passed on as "1..2".
        part.truncate(digits);
    }
    return TVersion(parts.join(QLatin1Char('.')));
}

} // namespace

QString DesktopFolder()
{
    return Expanded(TheSpecialFolders().Desktop());
}

QString FavoritesFolder()
{
    return Expanded(TheSpecialFolders().Favorites());
}

QString DocumentsFolder()
{
    return Expanded(TheSpecialFolders().Documents());
}

QString TempFolder()
{
    // The separator is added again after LongPathForm, so the result ends with one whatever form
    // that call returns.
    return IncludeTrailingBackslash(LongPathForm(Expanded(TheSpecialFolders().Temp())));
}

QString AppDataFolder()
{
    const QString redirected = ShellFolderOverride(QStringLiteral("AppData"));
    return redirected.isEmpty() ? Expanded(TheSpecialFolders().AppData()) : redirected;
}

QString LocalAppDataFolder()
{
    const QString redirected = ShellFolderOverride(QStringLiteral("Local AppData"));
    return redirected.isEmpty() ? Expanded(TheSpecialFolders().LocalAppData()) : redirected;
}

QString BrowseForFolder(const QString& title, const QString& startFolder)
{
    return TheDesktop().BrowseForFolder(title, startFolder);
}

uint8_t GetWindowsVersionCode()
{
    return ThisSystemWindowsVersionCode();
}

int GetPlatformKind()
{
    return PlatformKindOf(GetWindowsVersionCode());
}

TVersion GetFileVersion(const QString& path)
{
    if (!FileExistsQuiet(path))
        return TVersion();
    // The canonical path resolves links and "..", so the program recognises itself under another
    // path too and answers with the version it was built with, not one read from the file.
    if (QFileInfo(path).canonicalFilePath() == OwnProgramFile())
        return TVersion(QStringLiteral(KAVOREN_VERSION_TEXT));
    return ParseDeclaredVersion(ProgramFileVersionText(path));
}

bool IsProgramRunning(const QString& exePath)
{
    if (!FileExistsQuiet(exePath))
        return false;
    // The list is searched for the whole resolved path, so a copy of the same program in another
    // folder does not count as this one.
    const QString program = QFileInfo(exePath).canonicalFilePath();
    return TheProcesses().RunningProgramFiles().contains(program);
}

bool IsProfileLocked(const QString& profileFolder)
{
    // Without a profile there is nothing to lock; going on would ask about a ".parentlock" that
    // belongs to no profile.
    if (profileFolder.isEmpty())
        return false;
    return TheProcesses().IsFileLockedByOtherProcess(IncludeTrailingBackslash(profileFolder) +
                                                     QStringLiteral(".parentlock"));
}

bool OpenDocument(const QString& target)
{
    if (target.isEmpty())
        return false;
    return TheDesktop().OpenDocument(target);
}

bool SendMailTo(const QString& address)
{
    // An empty address still gets through, because "mailto:" alone is not empty for OpenDocument.
    return OpenDocument(QStringLiteral("mailto:") + address);
}

bool ShowHtmlHelp(const QString& helpFile, const QString& topic)
{
    return TheDesktop().ShowHtmlHelp(helpFile, topic);
}

QUrl DocumentUrl(const QString& target)
{
    if (target.isEmpty())
        return {};
    // "mailto:x" has a scheme and stays a URL unless a file of that name exists. "notes.txt" has
    // none and becomes a file URL, made absolute from the current folder.
    const QUrl url(target, QUrl::StrictMode);
    // A scheme of one letter would be a Windows drive; a path that exists is a path.
    if (url.isValid() && url.scheme().size() > 1 && !QFileInfo::exists(target))
        return url;
    return QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
}

THelpPage LocateHelpPage(const QString& helpFile, const QString& topic)
{
    if (helpFile.isEmpty())
        return {};
    QString page = topic.isEmpty() ? QStringLiteral("index.html") : topic;
    THelpPage result;
    // "setup.html#mail" is split into the page "setup.html" and the anchor "mail", as the folder
    // search needs the bare file name.
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        result.Anchor = page.mid(hash + 1);
        page.truncate(hash);
    }
    const QFileInfo help(helpFile);
    // A help file stands for the folder beside it that has its name without the last suffix:
    // "/opt/app/guide.chm" leads to "/opt/app/guide". A folder is used as it is.
    const QDir folder(help.isDir()
                          ? help.absoluteFilePath()
                          : help.absolutePath() + QLatin1Char('/') + help.completeBaseName());
    // Topics are named as the help was written ("Index.html" and "index.html" both occur), so
    // the page is looked up without regard to letter case.
    const QStringList pages = folder.entryList(QDir::Files);
    // An exact match wins over one that differs in letter case. Only files directly in the folder
    // are listed, so a topic with a subfolder in it is not found.
    QString found = pages.contains(page) ? page : QString();
    for (qsizetype i = 0; found.isEmpty() && i < pages.size(); ++i) {
        if (pages[i].compare(page, Qt::CaseInsensitive) == 0)
            found = pages[i];
    }
    result.Exists = !found.isEmpty();
    // File is filled in even when the page is missing and then names the place where it was
    // expected, so callers have to test Exists, as HelpPageUrl does.
    result.File = QDir::cleanPath(folder.absoluteFilePath(result.Exists ? found : page));
    return result;
}

QUrl HelpPageUrl(const QString& helpFile, const QString& topic)
{
    const THelpPage page = LocateHelpPage(helpFile, topic);
    if (!page.Exists)
        return {};
    // The anchor is set separately because fromLocalFile takes its whole argument as a path and
    // would encode a "#" as part of the file name.
    QUrl url = QUrl::fromLocalFile(page.File);
    if (!page.Anchor.isEmpty())
        url.setFragment(page.Anchor);
    return url;
}

void WaitSeconds(int n)
{
    // Zero and negative values return at once, without reaching the clock.
    if (n > 0)
        TheClock().WaitSeconds(n);
}
