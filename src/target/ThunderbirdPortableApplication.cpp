/*
 * Treats a folder as a portable Thunderbird if it has one of two known layouts, and offers its
 * single profile. InitApplicationInfo recognises the layout and sets ExePath and ProfileDir;
 * CheckInstallation and LoadProfiles work from ProfileDir and so must come after it.
 * IsUsableFolder runs the whole sequence on a temporary object.
 */
#include "target/ThunderbirdPortableApplication.h"

#include "target/IniText.h"
#include "common/FileFunctions.h"
#include "common/SystemFunctions.h"
#include "common/TextFunctions.h"

#include <QDir>
#include <QFileInfo>

namespace {

// These paths are appended to RootFolder, which the constructor gives its trailing separator. The
// first three belong to layout 1, the last two to layout 2.
const QString kSettingsIni = QStringLiteral("Data/settings/ThunderbirdPortableSettings.ini");
const QString kProgram1 = QStringLiteral("App/Thunderbird/Thunderbird.exe");
const QString kDefaultProfile1 = QStringLiteral("Data/profile/");
const QString kProfileFolder2 = QStringLiteral("Profilordner");
const QString kProgram2 = QStringLiteral("thunderbird/Thunderbird.exe");

bool FolderExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

TThunderbirdPorableApplication::TThunderbirdPorableApplication(const QString& folder)
    : RootFolder(IncludeTrailingBackslash(folder))
{
}

// Keeps the first and last part and as many leading parts as fit.
// "/media/stick/tools/Thunderbird/" with a limit of 30 becomes "/media/stick/.../Thunderbird" (28
// characters), since adding "/tools" would make 34.
QString TThunderbirdPorableApplication::ShortenFolder(const QString& folder, int maxLength)
{
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 3)
        return folder;
    const QString elision = QStringLiteral("/.../");
    // An absolute path keeps its root, so that "/media/..." does not read as a relative one.
    QString head = (folder.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString())
                   + parts.first();
    const QString& tail = parts.last();
    // Even the shortest form is too long; it is returned all the same, so maxLength is a goal and
    // no guarantee.
    if (head.size() + elision.size() + tail.size() > maxLength)
        return head + elision + tail;
    for (int i = 1; i < parts.size() - 1; ++i) {
        const QString longer = head + QLatin1Char('/') + parts.at(i);
        if (longer.size() + elision.size() + tail.size() > maxLength)
            break;
        head = longer;
    }
    return head + elision + tail;
}

void TThunderbirdPorableApplication::InitApplicationInfo()
{
    AppID = QStringLiteral("Thunderbird");
    AppName = QStringLiteral("Thunderbird Portable (") + ShortenFolder(RootFolder)
              + QLatin1Char(')');
    ExePath.clear();
    RegistryKey.clear();
    ProfilesIniPath.clear();
    PortableFound = false;

    // 0 means that neither layout fits. ExePath and ProfileDir then stay empty, and
    // CheckInstallation reports the folder as invalid. Layout 1 wins if both fit.
    Layout = 0;
    ProfileDir.clear();
    if (FileExistsQuiet(RootFolder + kSettingsIni)
        && FileExistsQuiet(RootFolder + kProgram1))
        Layout = 1;
    else if (FolderExists(RootFolder + kProfileFolder2)
             && FileExistsQuiet(RootFolder + kProgram2))
        Layout = 2;

    if (Layout == 1) {
        QString last = TIniText::FromFile(RootFolder + kSettingsIni)
                           .ReadString(QStringLiteral("ThunderbirdPortableSettings"),
                                       QStringLiteral("LastProfileDirectory"));
        last = IncludeTrailingBackslash(last);
        // The settings name the folder by its full path; a relative one would be looked up in
        // whatever folder the program happens to run in.
        if (!QDir::isAbsolutePath(last) || !FolderExists(last))
            last = RootFolder + kDefaultProfile1;
        ExePath = RootFolder + kProgram1;
        Version = GetFileVersion(ExePath);
        ProfileDir = last;
    } else if (Layout == 2) {
        ExePath = RootFolder + kProgram2;
        Version = GetFileVersion(ExePath);
        ProfileDir = RootFolder + kProfileFolder2 + QLatin1Char('/');
    }
}

void TThunderbirdPorableApplication::CheckInstallation()
{
    InstallationValid = !ProfileDir.isEmpty()
                        && FileExistsQuiet(ProfileDir + QStringLiteral("prefs.js"));
}

void TThunderbirdPorableApplication::LoadProfiles()
{
    // AppName serves as the profile's ID, which ReadProfileInfo also uses as its name, so the list
    // shows the shortened folder.
    if (FolderExists(ProfileDir))
        Profiles.Add(MakeProfile<TThunderbirdProfile>(this, ProfileDir, AppName));
}

bool TThunderbirdPorableApplication::IsUsableFolder(const QString& folder)
{
    if (!FolderExists(folder))
        return false;
    const auto portable = MakeTargetApplication<TThunderbirdPorableApplication>(folder);
    // The same condition by which TThunderbirdApplication accepts a search folder; the two have to
    // stay in step.
    return portable->Installed && portable->HasProfiles;
}
