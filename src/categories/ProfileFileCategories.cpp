/*
 * Collects Thunderbird files of fixed names, for a backup from the profile folder and for a
 * restore from the archive folder. InitCategory sets the archive folder and, where the class needs
 * them, the file names that the collect methods read, so it has to run before them. Each Vx class
 * calls its parent's InitCategory and then replaces only the archive folder. An empty
 * ProfileFolder result, as for a backup profile, ends the search in the profile without touching
 * Files.
 */
#include "categories/ProfileFileCategories.h"

#include "categories/ProfileAccess.h"
#include "common/FileFunctions.h"
#include "common/StringIds.h"
#include "common/Strings.h"

#include <QFileInfo>

namespace {

const QStringList kUISettingsFiles = {QStringLiteral("userChrome.css"),
                                      QStringLiteral("userContent.css")};

} // namespace

// Directory is set before the base method runs, because that method adds only the generic handling
// of a single file and does not know the profile.
void TTBProfileSingleFileCategory::CollectProfileFiles()
{
    Directory = ProfileFolder(*this);
    if (!Directory.isEmpty())
        TSingleFileCategory::CollectProfileFiles();
}

void TTBProfileFilesCategory::CollectProfileFiles()
{
    Directory = ProfileFolder(*this);
    if (!Directory.isEmpty())
        Files = ExistingFilesNamed(Directory, FileNames);
}

void TTBProfileFilesCategory::CollectBackupFiles()
{
    // Looking up by name matters for the Vx classes: "Benutzerdaten/", for instance, is the
    // archive folder of the mail views, the dictionary and the UI settings alike, and taking the
    // whole folder would mix their files.
    Files = ArchiveEntriesNamed(*this, FileNames);
}

bool TTBProfileFilesCategory::FinishExtraction()
{
    // This counts for history.sqlite: a -wal file left from the target's own history must not stay
    // beside the restored database. It needs RestoredFiles to be complete, so it belongs after the
    // extraction.
    RemoveStaleSqliteCompanions(RestoredFiles);
    return true;
}

void TTBVirtualFolder::InitCategory()
{
    CategoryID = QStringLiteral("TB_VirtualFolders");
    CategoryName = GetString(sidCatVirtualFolders);
    ArchiveFolder = QStringLiteral("MailFolders/Virtual Folders/");
    FileName = QStringLiteral("virtualFolders.dat");
}

void TTBVirtualFolderVx::InitCategory()
{
    // The parent goes first because it sets ArchiveFolder too; in the reverse order it would
    // overwrite the folder given here.
    TTBVirtualFolder::InitCategory();
    ArchiveFolder = QStringLiteral("E-Maildaten/");
}

void TTBMailViews::InitCategory()
{
    CategoryID = QStringLiteral("TB_MailViews");
    CategoryName = GetString(sidCatMailViews);
    ArchiveFolder = QStringLiteral("Userdata/MailViews/");
    FileName = QStringLiteral("mailViews.dat");
}

void TTBMailViewsVx::InitCategory()
{
    TTBMailViews::InitCategory();
    ArchiveFolder = QStringLiteral("Benutzerdaten/");
}

void TTBDictionary::InitCategory()
{
    CategoryID = QStringLiteral("TB_Dictionary");
    CategoryName = GetString(sidCatUserDictionary);
    ArchiveFolder = QStringLiteral("Userdata/Dictionary/");
    FileName = QStringLiteral("persdict.dat");
}

void TTBDictionaryVx::InitCategory()
{
    TTBDictionary::InitCategory();
    ArchiveFolder = QStringLiteral("Benutzerdaten/");
}

void TTBSpamfilter::InitCategory()
{
    CategoryID = QStringLiteral("TB_Spamfilter");
    CategoryName = GetString(sidCatSpamFilter);
    ArchiveFolder = QStringLiteral("Security/Spamfilter/");
    FileNames = QStringList{QStringLiteral("training.dat"), QStringLiteral("traits.dat")};
}

void TTBSpamfilterVx::InitCategory()
{
    TTBSpamfilter::InitCategory();
    ArchiveFolder = QStringLiteral("Sicherheit/");
}

void TTBAddressHistory::InitCategory()
{
    CategoryID = QStringLiteral("TB_AddressHistory");
    CategoryName = GetString(sidCatAddressHistory);
    ArchiveFolder = QStringLiteral("Addresses/History/");
    // The names come out as history.mab, history.sqlite and history.sqlite-wal. The log is
    // included because it can hold committed changes not yet in the database; the shared-memory
    // index is left out, as SQLite rebuilds it from the log.
    FileNames = QStringList{QStringLiteral("history.mab"), QStringLiteral("history.sqlite")} +
                SqliteCompanionNames(QStringLiteral("history.sqlite"), false);
}

void TTBAddressHistoryVx::InitCategory()
{
    TTBAddressHistory::InitCategory();
    ArchiveFolder = QStringLiteral("Adressen/");
}

void TTBUISettings::InitCategory()
{
    CategoryID = QStringLiteral("TB_UISettings");
    CategoryName = GetString(sidCatUserInterface);
    ArchiveFolder = QStringLiteral("Userdata/UISettings/");
}

void TTBUISettings::CollectProfileFiles()
{
    const QString profile = ProfileFolder(*this);
    if (profile.isEmpty())
        return;
    // These files lie one level below the profile folder, so Directory points at "chrome/" and not
    // at the profile itself. Missing files are simply left out.
    Directory = profile + QStringLiteral("chrome/");
    Files = ExistingFilesNamed(Directory, kUISettingsFiles);
}

void TTBUISettingsVx::InitCategory()
{
    TTBUISettings::InitCategory();
    ArchiveFolder = QStringLiteral("Benutzerdaten/");
}

void TTBUISettingsVx::CollectBackupFiles()
{
    // Replaces the inherited collection with a search for the two names, since "Benutzerdaten/"
    // also holds entries of other categories.
    Files = ArchiveEntriesNamed(*this, kUISettingsFiles);
}

QString TTBUISettingsVx::GetRestoreFileName(const QString& entryName, const QStringList& usedNames)
{
    Q_UNUSED(usedNames);
    CheckContainsFile(entryName);
    // Only the last part of the entry name is kept: "Benutzerdaten/userChrome.css" becomes
    // "userChrome.css" below RestorePath. usedNames can be ignored because the two fixed names
    // never collide.
    return RestorePathBelow(RestorePath, QFileInfo(entryName).fileName(), entryName);
}
