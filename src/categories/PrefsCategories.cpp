#include "categories/PrefsCategories.h"

#include "categories/ProfileAccess.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "format/FileStructure.h"
#include "prefs/PrefsFile.h"

#include <QFile>
#include <QFileInfo>

void TBasicTBPrefsCategory::CollectProfileFiles()
{
    const TTBPrefsFile* prefs = ProfilePrefs(*this);
    if (!prefs)
        return;
    for (const QString& root : std::as_const(PrefRoots))
        CollectedKeys.append(prefs->GetKeyWithChildren(root, true));
}

void TBasicTBPrefsCategory::CollectBackupFiles()
{
    const TBackupFileStructure* structure = BackupStructure();
    if (structure && structure->FileExists(ArchiveFolder + PrefsFileName))
        Files = QStringList{ArchiveFolder + PrefsFileName};
}

bool TBasicTBPrefsCategory::HasData() const
{
    return FromBackup ? !Files.isEmpty() : !CollectedKeys.isEmpty();
}

void TBasicTBPrefsCategory::PrepareBackupFiles()
{
    if (FromBackup)
        return;
    Files.clear();
    if (CollectedKeys.isEmpty())
        return;
    const QString path = ProgramTempFolder() + PrefsFileName;
    const TTBPrefsFile* prefs = ProfilePrefs(*this);
    if (!prefs || !prefs->SaveKeysToFile(CollectedKeys, path) || !QFileInfo(path).isFile())
        throw EBackupCategoryError(sidCategoryFilesNotCreated, {CategoryName, path});
    Files = QStringList{path};
}

void TBasicTBPrefsCategory::FinishBackup()
{
    if (FromBackup)
        return;
    while (!Files.isEmpty())
        QFile::remove(Files.takeFirst());
}

QString TBasicTBPrefsCategory::GetRestoreFileName(const QString& entryName,
                                                  const QStringList& usedNames)
{
    Q_UNUSED(usedNames);
    CheckContainsFile(entryName);
    return RestorePathBelow(RestoreTempPath, QFileInfo(entryName).fileName(), entryName);
}

bool TBasicTBPrefsCategory::FinishExtraction()
{
    FailedFiles.clear();
    TTBPrefsFile* target = TargetPrefs(*this);
    for (const QString& file : std::as_const(RestoredFiles)) {
        if (!QFileInfo(file).isFile())
            continue;
        BeforePrefsImport(file);
        bool imported = target != nullptr;
        if (target)
            try {
                const TTBPrefsFile source(file);
                for (const QString& root : std::as_const(PrefRoots)) {
                    const TTBPrefsNode* node = source.FindNode(root);
                    if (!node)
                        continue; // a root the backup does not hold stays as the target has it
                    target->DeleteKey(root, DeleteWithChildren);
                    if (!target->CopyNode(root, node))
                        imported = false;
                }
            } catch (const EPrefsFileNotFound&) {
                imported = false;
            }
        if (imported)
            QFile::remove(file);
        else
            FailedFiles.append(file);
    }
    return FailedFiles.isEmpty();
}

void TBasicTBPrefsCategory::BeforePrefsImport(const QString& fileName)
{
    Q_UNUSED(fileName);
}

void TTBMailTags::InitCategory()
{
    CategoryID = QStringLiteral("TB_MailTags");
    CategoryName = GetString(sidCatMailTags);
    ArchiveFolder = QStringLiteral("PrefsData/");
    PrefRoots = {QStringLiteral("mailnews.tags")};
    PrefsFileName = QStringLiteral("MailTags.prefs");
}

void TTBSettings::InitCategory()
{
    CategoryID = QStringLiteral("TB_Settings");
    CategoryName = GetString(sidCatSettings);
    ArchiveFolder = QStringLiteral("PrefsData/");
    PrefRoots = {QStringLiteral("browser"),
                 QStringLiteral("font"),
                 QStringLiteral("intl"),
                 QStringLiteral("mail.biff"),
                 QStringLiteral("mail.close_message_window"),
                 QStringLiteral("mail.compose"),
                 QStringLiteral("mail.openMessageBehavior"),
                 QStringLiteral("mail.startup"),
                 QStringLiteral("mail.winsearch"),
                 QStringLiteral("mail.incorporate.return_receipt"),
                 QStringLiteral("mail.mdn"),
                 QStringLiteral("mailnews.mark_message_read"),
                 QStringLiteral("mailnews.quotingPrefs"),
                 QStringLiteral("mailnews.start_page"),
                 QStringLiteral("mailnews.start_page_override"),
                 QStringLiteral("mailnews.ui"),
                 QStringLiteral("msgcompose")};
    PrefsFileName = QStringLiteral("Settings.prefs");
}

void TTBSettingsVx::InitCategory()
{
    TTBSettings::InitCategory();
    ArchiveFolder = QStringLiteral("Benutzerdaten/");
    PrefsFileName = QStringLiteral("Einstellungen.kvz");
}
