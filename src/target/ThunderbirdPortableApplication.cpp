#include "target/ThunderbirdPortableApplication.h"

#include "target/IniText.h"
#include "target/TargetSystem.h"

#include <QDir>

namespace {

const QString kSettingsIni = QStringLiteral("Data/settings/ThunderbirdPortableSettings.ini");
const QString kProgram1 = QStringLiteral("App/Thunderbird/Thunderbird.exe");
const QString kDefaultProfile1 = QStringLiteral("Data/profile/");
const QString kProfileFolder2 = QStringLiteral("Profilordner");
const QString kProgram2 = QStringLiteral("thunderbird/Thunderbird.exe");

QString WithTrailingSlash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

} // namespace

TThunderbirdPorableApplication::TThunderbirdPorableApplication(const QString& folder)
    : RootFolder(WithTrailingSlash(folder))
{
}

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

    Layout = 0;
    ProfileDir.clear();
    if (TargetSystem::FileExists(RootFolder + kSettingsIni)
        && TargetSystem::FileExists(RootFolder + kProgram1))
        Layout = 1;
    else if (TargetSystem::FolderExists(RootFolder + kProfileFolder2)
             && TargetSystem::FileExists(RootFolder + kProgram2))
        Layout = 2;

    if (Layout == 1) {
        QString last = TIniText::FromFile(RootFolder + kSettingsIni)
                           .ReadString(QStringLiteral("ThunderbirdPortableSettings"),
                                       QStringLiteral("LastProfileDirectory"));
        last = WithTrailingSlash(last);
        // The settings name the folder by its full path; a relative one would be looked up in
        // whatever folder the program happens to run in.
        if (!QDir::isAbsolutePath(last) || !TargetSystem::FolderExists(last))
            last = RootFolder + kDefaultProfile1;
        ExePath = RootFolder + kProgram1;
        Version = TargetSystem::ProgramVersion(ExePath);
        ProfileDir = last;
    } else if (Layout == 2) {
        ExePath = RootFolder + kProgram2;
        Version = TargetSystem::ProgramVersion(ExePath);
        ProfileDir = RootFolder + kProfileFolder2 + QLatin1Char('/');
    }
}

void TThunderbirdPorableApplication::CheckInstallation()
{
    InstallationValid = !ProfileDir.isEmpty()
                        && TargetSystem::FileExists(ProfileDir + QStringLiteral("prefs.js"));
}

void TThunderbirdPorableApplication::LoadProfiles()
{
    if (TargetSystem::FolderExists(ProfileDir))
        Profiles.Add(MakeProfile<TThunderbirdProfile>(this, ProfileDir, AppName));
}

bool TThunderbirdPorableApplication::IsUsableFolder(const QString& folder)
{
    if (!TargetSystem::FolderExists(folder))
        return false;
    const auto portable = MakeTargetApplication<TThunderbirdPorableApplication>(folder);
    return portable->Installed && portable->HasProfiles;
}
