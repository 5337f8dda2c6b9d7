/*
 * Carries the theme folders that extensions.ini lists below the profile's "extensions/" folder,
 * together with the name of the selected skin. A backup stores that name in the entry comments,
 * and CollectBackupFiles reads it back into SelectedSkin. Once the files are extracted,
 * FinishExtraction lists the restored folders in the target's extensions.ini and sets the skin in
 * its prefs.js.
 */
#include "categories/Themes.h"

#include "categories/IniFileEdit.h"
#include "categories/ProfileAccess.h"
#include "common/FileFunctions.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "format/FileInfoIni.h"
#include "format/FileStructure.h"
#include "format/ZipArchive.h"
#include "prefs/PrefsFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kThemeDirs = QStringLiteral("ThemeDirs");
const QString kInfoSection = QStringLiteral("TBThemesInfos");
const QString kSkinKey = QStringLiteral("general.skins");
const QString kSkinValue = QStringLiteral("selectedSkin");

QString WithoutTrailingSlash(QString path)
{
    // The size check keeps a lone "/" from becoming an empty path.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

void TTBThemes::InitCategory()
{
    CategoryID = QStringLiteral("TB_Themes");
    CategoryName = GetString(sidCatThemes);
    ArchiveFolder = QStringLiteral("Themes/");
}

void TTBThemes::CollectProfileFiles()
{
    const QString profile = ProfileFolder(*this);
    if (profile.isEmpty())
        return;
    // The trailing "/" matters: it makes the prefix test below stop at the folder's end, and
    // FinishExtraction cuts exactly this ending from the target's Directory to find the profile.
    Directory = profile + QStringLiteral("extensions/");
    if (const TTBPrefsFile* prefs = ProfilePrefs(*this))
        SelectedSkin = prefs->GetValue(kSkinKey, kSkinValue);

    QStringList folders;
    for (const auto& [key, value] :
         ReadIniSection(profile + QStringLiteral("extensions.ini"), kThemeDirs)) {
        Q_UNUSED(key);
        // Bringing every value to forward slashes and one trailing "/" lets different spellings of
        // a folder compare as equal.
        const QString folder =
            WithoutTrailingSlash(QDir::fromNativeSeparators(value)) + QLatin1Char('/');
        // A folder listed twice is carried once; one outside the extensions folder not at all.
        if (folder.startsWith(Directory) && !folders.contains(folder))
            folders.append(folder);
    }
    // One listed folder may lie inside another, so each file is checked before it is added.
    for (const QString& folder : std::as_const(folders))
        for (const QString& file : FindFiles(folder, {QStringLiteral("*")}, false, 0, true))
            if (!ContainsFile(file))
                Files.append(file);
}

QString TTBThemes::GetEntryComment(const QString& fileName)
{
    TFileInfoIni section;
    // The skin is written with whichever entry a comment is made for, so a reader needs just one
    // entry to find it.
    section.WriteString(kInfoSection, QStringLiteral("SelectedSkin"), SelectedSkin, true);
    return AppendCommentSection(TCSMFFileCategory::GetEntryComment(fileName), section);
}

void TTBThemes::CollectBackupFiles()
{
    TCSMFFileCategory::CollectBackupFiles();
    // The first entry is enough. Without entries or without the section, SelectedSkin keeps its
    // value.
    const std::unique_ptr<TFileInfoIni> infos =
        Files.isEmpty() ? nullptr : EntryInfos(*this, Files.first());
    if (infos && infos->HasSection(kInfoSection))
        SelectedSkin = infos->ReadString(kInfoSection, QStringLiteral("SelectedSkin"));
}

bool TTBThemes::FinishExtraction()
{
    // The cast also gives null when there is no target. In that case, or without a target folder
    // or archive structure, nothing can be registered, and this does not count as a failure.
    const auto* target = dynamic_cast<const TBasicFileCategory*>(TargetCategory);
    const TBackupFileStructure* structure = BackupStructure();
    if (!target || target->Directory.isEmpty() || !structure)
        return true;
    // "/p/extensions/" loses its last 11 characters and leaves "/p/".
    const QString profile =
        target->Directory.left(target->Directory.size() - QStringLiteral("extensions/").size());
    const QString iniPath = profile + QStringLiteral("extensions.ini");

    QStringList keys;
    QStringList listed;
    // The existing keys are needed to choose new ones, and the folders, brought to one form
    // without a trailing "/", to recognise those already listed.
    for (const auto& [key, value] : ReadIniSection(iniPath, kThemeDirs)) {
        keys.append(key);
        listed.append(WithoutTrailingSlash(QDir::fromNativeSeparators(value)));
    }
    QList<QPair<QString, QString>> added;
    for (const QString& name : structure->ListFolders(ArchiveFolder, false, true)) {
        // Folder names come from the archive: only a plain name becomes a listed folder.
        if (!IsSafeEntryName(name) || name.contains(QLatin1Char('/')))
            continue;
        const QString folder = target->Directory + name;
        if (listed.contains(folder))
            continue;
        const QString key =
            MakeUniqueFileName(QStringLiteral("Extension"), keys, QStringLiteral("%d"), true);
        // Key and folder are recorded at once, so the next folder in the loop gets a different key
        // and a repeated name is skipped.
        keys.append(key);
        listed.append(folder);
        added.append({key, QDir::toNativeSeparators(folder)});
    }
    // The file is left alone when there is nothing to add. A failed write is reported through
    // FailedFiles and the return value, but the skin below is still set.
    bool ok = added.isEmpty() || AppendIniValues(iniPath, kThemeDirs, added);
    if (!ok)
        FailedFiles.append(iniPath);

    TTBPrefsFile* prefs = TargetPrefs(*this);
    // An empty SelectedSkin means the backup named none, so the target keeps its own; an equal
    // value is not written again.
    if (prefs && !SelectedSkin.isEmpty() && SelectedSkin != prefs->GetValue(kSkinKey, kSkinValue))
        prefs->SetString(kSkinKey, kSkinValue, SelectedSkin);
    return ok;
}
