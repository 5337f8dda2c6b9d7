/*
 * Fills the categories for data of the Windows user with what is found on the machine.
 * InitCategory gives each category its id, name and place in the archive, and CollectProfileFiles
 * looks up the current files or registry key. The two file categories list what lies below a
 * folder through FilesBelow, while the two registry categories hand one key of the current user to
 * RegistryKeys if it exists.
 */
#include "categories/WindowsDataCategories.h"

#include "common/FileFunctions.h"
#include "common/RegistryFunctions.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/SystemFunctions.h"
#include "format/FileStructure.h"

#include <QFileInfo>

namespace {

const QString kCookieSettingsKey =
    QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\P3P\\");
const QString kSiteSettingsKey = QStringLiteral(
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\Domains\\");

// An empty or missing folder gives an empty list, so callers can pass the result of
// WindowsContactsFolder() unchecked.
QStringList FilesBelow(const QString& folder, const QString& mask)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    return FindFiles(folder, {mask}, false, 0, true);
}

} // namespace

QString WindowsContactsFolder()
{
    // The placeholder stands for the home folder where the system does not define it; only a
    // system that defines it has a Contacts folder of this kind.
    if (!qEnvironmentVariableIsSet("USERPROFILE"))
        return QString();
    QString folder = QStringLiteral("%USERPROFILE%/Contacts/");
    ExpandPathPlaceholders(folder);
    return folder;
}

void TBCWindowsContacts::InitCategory()
{
    CategoryID = QStringLiteral("Common_WinContacts");
    CategoryName = GetString(sidCatWindowsContacts);
    ArchiveFolder = QStringLiteral("Addresses/Contacts/");
}

void TBCWindowsContacts::CollectProfileFiles()
{
    Directory = WindowsContactsFolder();
    Files = FilesBelow(Directory, QStringLiteral("*.contact"));
}

void TBCIEFavorites::InitCategory()
{
    CategoryID = QStringLiteral("Common_IEFavorites");
    CategoryName = GetString(sidCatIEFavourites);
    ArchiveFolder = QStringLiteral("Browser/IE Favorites/");
}

void TBCIEFavorites::CollectProfileFiles()
{
    Directory = FavoritesFolder();
    Files = FilesBelow(Directory, QStringLiteral("*.url"));
}

void TTBIEFavoritesVx::CollectBackupFiles()
{
    // Without a backup structure Files keeps what it held before.
    if (const TBackupFileStructure* structure = BackupStructure())
        Files = structure->FindFilesBySuffix(QStringLiteral(".URL"));
}

void TBCIECookieSettings::InitCategory()
{
    // The base class goes first, so that the assignments below win over whatever it sets.
    TBasicRegistryCategory::InitCategory();
    CategoryID = QStringLiteral("Common_IECookieSettings");
    CategoryName = GetString(sidCatCookieSettings);
    ArchiveFolder = QStringLiteral("Registry/");
    RegFileName = QStringLiteral("IECookieSettings.reg");
}

void TBCIECookieSettings::CollectProfileFiles()
{
    // On a system without this key nothing is added to RegistryKeys.
    if (KeyExists(RootKey::CurrentUser, kCookieSettingsKey))
        RegistryKeys.AddKey(RootKey::CurrentUser, kCookieSettingsKey);
}

void TBCIESiteSettings::InitCategory()
{
    TBasicRegistryCategory::InitCategory();
    CategoryID = QStringLiteral("Common_IESiteSettings");
    CategoryName = GetString(sidCatIESiteSettings);
    ArchiveFolder = QStringLiteral("Registry/");
    RegFileName = QStringLiteral("IESiteSettings.reg");
}

void TBCIESiteSettings::CollectProfileFiles()
{
    if (KeyExists(RootKey::CurrentUser, kSiteSettingsKey))
        RegistryKeys.AddKey(RootKey::CurrentUser, kSiteSettingsKey);
}

bool CategoryExistsOnThisSystem(const TBackupCategory* category)
{
#ifdef Q_OS_WIN
    Q_UNUSED(category);
    return true;
#else
    // A dynamic_cast also matches derived classes, so TTBIEFavoritesVx is caught by the test for
    // TBCIEFavorites. A new category for Windows data needs its own test here unless it derives
    // from one of these four. A null category matches none of them and counts as existing, so
    // callers check for null themselves.
    return !dynamic_cast<const TBCWindowsContacts*>(category) &&
           !dynamic_cast<const TBCIEFavorites*>(category) &&
           !dynamic_cast<const TBCIECookieSettings*>(category) &&
           !dynamic_cast<const TBCIESiteSettings*>(category);
#endif
}
