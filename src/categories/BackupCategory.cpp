/*
 * Implements the life of a category, one unit of user data, from finding its files to naming them
 * in the archive and on disk. Create sets the owner, runs InitCategory for the names and folders,
 * then fills Files from the profile or from the archive; the later steps work from that list. On a
 * backup, GetFileList prepares the files and GetArchiveFileName names their entries; on a restore,
 * a target category or restore folder must be set before GetRestoreFileName can build a path.
 * Paths for restored entries go through RestorePathBelow. Registry categories differ in that their
 * file is a temporary export, made for a backup and imported after a restore. The program's
 * temporary folder is shared state behind a mutex.
 */
#include "categories/BackupCategory.h"

#include "common/FileFunctions.h"
#include "common/InputLimits.h"
#include "common/Messages.h"
#include "common/PrivateTempFolder.h"
#include "common/StringIds.h"
#include "common/SystemFunctions.h"
#include "common/TextFunctions.h"
#include "format/FileInfoIni.h"
#include "format/FileStructure.h"
#include "format/ZipArchive.h"
#include "target/BackupTargetApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>

#include <typeinfo>

Q_LOGGING_CATEGORY(lcCategory, "kavoren.categories")

namespace {

QString FileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QMutex g_tempFolderLock;
QString g_tempFolder;

} // namespace

EBackupCategoryError::EBackupCategoryError(uint16_t messageId, const MessageArgs& args)
    : EKavorenError(messageId, args, FormatText(GetString(messageId), args))
{
}

// The detail is kept apart from the message number, so Create can log it while the user gets only
// the general text.
EBackupCategoryError::EBackupCategoryError(const QString& detail)
    : EKavorenError(sidErrorInProcessing, {}, detail)
{
}

EUnsafeEntryName::EUnsafeEntryName(const QString& entryName)
    : EBackupCategoryError(sidUnsafeEntryName, {entryName}), m_entryName(entryName)
{
}

void SetProgramTempFolder(const QString& folder)
{
    QMutexLocker lock(&g_tempFolderLock);
    g_tempFolder = IncludeTrailingBackslash(folder);
}

// The lock covers only the read of the shared string; the fallback to the system's folder is
// worked out after it is released.
QString ProgramTempFolder()
{
    {
        QMutexLocker lock(&g_tempFolderLock);
        if (!g_tempFolder.isEmpty())
            return g_tempFolder;
    }
    return IncludeTrailingBackslash(TempFolder());
}

// Scopes must end in the reverse order of their creation, because each puts back the value it
// found. If an outer scope ended first, the inner one would later put back the outer scope's
// folder.
TProgramTempScope::TProgramTempScope(const QString& parent)
{
    {
        // The lock must be released before SetProgramTempFolder below, which takes the same
        // non-recursive mutex and would otherwise deadlock.
        QMutexLocker lock(&g_tempFolderLock);
        m_previous = g_tempFolder;
    }
    m_folder = std::make_unique<TPrivateTempFolder>(parent);
    // Where the chosen folder cannot take one, the system's temporary folder can.
    if (!m_folder->IsValid() && !parent.isEmpty())
        m_folder = std::make_unique<TPrivateTempFolder>(QString());
    // If neither attempt gave a valid folder, the shared setting stays as it was and Path() falls
    // back to ProgramTempFolder.
    if (m_folder->IsValid())
        SetProgramTempFolder(m_folder->Path());
}

// The old setting is back before m_folder is destroyed, as members go after the destructor's body.
// So ProgramTempFolder stops naming the private folder before its owner goes.
TProgramTempScope::~TProgramTempScope()
{
    QMutexLocker lock(&g_tempFolderLock);
    g_tempFolder = m_previous;
}

QString TProgramTempScope::Path() const
{
    return m_folder->IsValid() ? m_folder->Path() : ProgramTempFolder();
}

void TBackupCategory::InitCategory()
{
}

void TBackupCategory::PrepareBackupFiles()
{
}

// The folder must already exist. The test comes before the assignment, so a refused path leaves
// the earlier RestorePath in force.
void TBackupCategory::SetRestorePath(const QString& path)
{
    if (!QFileInfo(path).isDir())
        throw EBackupCategoryError(sidRestorePathMissing, {path});
    RestorePath = IncludeTrailingBackslash(path);
}

void TBackupCategory::SetRestoreTempPath(const QString& path)
{
    if (!QFileInfo(path).isDir())
        throw EBackupCategoryError(sidRestoreTempPathMissing, {});
    RestoreTempPath = IncludeTrailingBackslash(path);
}

// Source and target must carry the same CategoryID, which is what lets classes of different
// formats pair up as long as they share it. A null category is refused even when CategoryID is
// empty.
void TBackupCategory::SetTargetCategory(TBackupCategory* category)
{
    const QString otherID = category ? category->CategoryID : QString();
    if (!category || otherID != CategoryID)
        throw EBackupCategoryError(QStringLiteral("Category classes missmatch!\r") + CategoryID
                                   + QStringLiteral(" <> ") + otherID);
    TargetCategory = category;
}

// Can be run again on the same object, as the three file lists are emptied first. Only a refused
// input limit in a backup leaves this method as an exception; other std::exception failures end in
// a log line and a warning.
void TBackupCategory::Create(TAppProfile* profile)
{
    Profile = profile;
    FromBackup = profile && profile->FromBackup;
    Files.clear();
    RestoredFiles.clear();
    FailedFiles.clear();
    // A category that cannot initialise itself must not take the profile down with it: the
    // user is told once and the category keeps whatever it had collected.
    try {
        // InitCategory comes first because the collecting steps need what it sets, such as
        // ArchiveFolder. FromBackup and Profile are set earlier still, since BackupStructure reads
        // both.
        InitCategory();
        if (FromBackup)
            CollectBackupFiles();
        else
            CollectProfileFiles();
    } catch (const std::exception& e) {
        // The user reads what went wrong; the class and text of the exception are the log's.
        const EKavorenError error = AsKavorenError(e);
        // A backup with such a part is refused as a whole (the reader reports it); a live
        // profile only loses this category, with the warning below.
        if (FromBackup && IsInputLimitRefusal(error.MessageId()))
            throw;
        qCWarning(lcCategory).noquote()
            << CategoryName << "could not initialise:" << error.Detail();
        // The general text is already the second argument, so the third stays empty when the error
        // has nothing more specific to say.
        const MessageArgs args = {CategoryName, GetString(sidErrorInProcessing),
                                  error.MessageId() == sidErrorInProcessing ? QString()
                                                                            : error.UserText()};
        DMMessageDlg(
            FormatMessageText(GetString(sidMsgCategoryInitFailed), args, sidMsgCategoryInitFailed),
            sidMsgCategoryInitFailed, TDMMsgDlgType::Warning, {TDMMsgDlgBtn::OK}, false, QString(),
            TDMMsgDlgBtn::OK, false, QString(), QString());
    }
}

bool TBackupCategory::HasData() const
{
    return !Files.isEmpty();
}

// Call this before asking for archive names: a registry category only creates its export file and
// enters it in Files during PrepareBackupFiles, and CheckContainsFile would refuse the name until
// then.
QStringList TBackupCategory::GetFileList()
{
    PrepareBackupFiles();
    return Files;
}

void TBackupCategory::FinishBackup()
{
}

bool TBackupCategory::ContainsFile(const QString& name) const
{
    return m_filesIndex.Contains(Files, name);
}

void TBackupCategory::CheckContainsFile(const QString& fileName) const
{
    if (!ContainsFile(fileName))
        RaiseFileNotInCategory(fileName);
}

void TBackupCategory::RaiseFileNotInCategory(const QString& fileName) const
{
    throw EBackupCategoryError(sidFileNotInCategory,
                               {CategoryName + QStringLiteral(" != ") + fileName});
}

// Keeps only the last part of the path: with ArchiveFolder "A/", "/p/x/f.txt" becomes "A/f.txt".
// Files of the same name from different folders would share one entry, so categories that can hold
// those override this.
QString TBackupCategory::GetArchiveFileName(const QString& fileName)
{
    CheckContainsFile(fileName);
    return ArchiveFolder + FileNamePart(fileName);
}

// Keeps the whole entry name, archive folder included, below RestorePath. While RestorePath is
// unset, RestorePathBelow raises an error.
QString TBackupCategory::GetRestoreFileName(const QString& entryName, const QStringList& usedNames)
{
    Q_UNUSED(usedNames);
    CheckContainsFile(entryName);
    return RestorePathBelow(RestorePath, entryName, entryName);
}

// Records which category the entry belongs to and its full path at backup time. The calendars read
// OriginalFilename back to work out the source profile's folder, so the section and key names must
// stay the same.
QString TBackupCategory::GetEntryComment(const QString& fileName)
{
    if (!ContainsFile(fileName))
        throw EBackupCategoryError(sidFileNotInCategory, {fileName});
    TFileInfoIni infos;
    infos.WriteString(QStringLiteral("BasicInfos"), QStringLiteral("CategoryID"), CategoryID, true);
    infos.WriteString(QStringLiteral("BasicInfos"), QStringLiteral("OriginalFilename"), fileName,
                      true);
    return infos.SaveToText();
}

void TBackupCategory::WriteCategoryInfos(TFileInfoIni& infos)
{
    Q_UNUSED(infos);
}

TBackupFileStructure* TBackupCategory::BackupStructure() const
{
    return Profile && FromBackup ? Profile->BackupStructure : nullptr;
}

QString TBackupCategory::RestorePathBelow(const QString& folder, const QString& relativeName,
                                          const QString& entryName) const
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !IsSafeEntryName(relativeName))
        throw EUnsafeEntryName(entryName);
    // The closing "/" matters for the prefix test: without it a path in "/home/u/p2" would count
    // as lying below "/home/u/p".
    const QString base = IncludeTrailingBackslash(QDir::cleanPath(folder));
    // Built at its final length (appending would leave room to grow): a restore keeps one such
    // path for every file it writes.
    const QString folderPath = IncludeTrailingBackslash(folder);
    QString path;
    path.reserve(folderPath.size() + relativeName.size());
    path.append(folderPath).append(relativeName);
    // The name passed the part-by-part test; the cleaned path must still lie below the folder.
    if (!QDir::cleanPath(path).startsWith(base))
        throw EUnsafeEntryName(entryName);
    return path;
}

// typeid on a polymorphic object gives the class of the complete object, so a derived category
// reports its own name.
QString TBackupCategory::ClassName() const
{
    return TypeNameOf(typeid(*this));
}

bool TBackupCategory::BeforeBackup()
{
    return true;
}

bool TBackupCategory::AfterBackup()
{
    return true;
}

bool TBackupCategory::BeforeRestore()
{
    return true;
}

bool TBackupCategory::FinishExtraction()
{
    return true;
}

// Returns the category to a state without restore results. An override that needs RestoredFiles
// must read it before calling this.
bool TBackupCategory::FinishRestore()
{
    RestoredFiles.clear();
    FailedFiles.clear();
    return true;
}

void TBackupCategory::AddRestoredFile(const QString& path)
{
    RestoredFiles.append(path);
}

bool TBackupCategory::HoldsSecrets(const QString& fileName) const
{
    Q_UNUSED(fileName);
    return false;
}

// The ID differs from that of the calendars, for one, so SetTargetCategory refuses to pair an
// empty category with them.
void TEmptyCategory::InitCategory()
{
    CategoryID = QStringLiteral("DM_EmptyCategory");
    CategoryName = QStringLiteral("EmptyCategory");
}

// ---------------------------------------------------------------------------------------------

QString TBasicFileCategory::GetRestoreFileName(const QString& entryName,
                                               const QStringList& usedNames)
{
    Q_UNUSED(usedNames);
    CheckContainsFile(entryName);
    // Without a target that has a Directory the folder stays empty, and RestorePathBelow refuses
    // it instead of writing to the working folder.
    const auto* target = dynamic_cast<const TBasicFileCategory*>(TargetCategory);
    return RestorePathBelow(target ? target->Directory : QString(), FileNamePart(entryName),
                            entryName);
}

void TSingleFileCategory::CollectProfileFiles()
{
    if (!FileName.isEmpty() && FileExistsQuiet(Directory + FileName))
        Files.append(Directory + FileName);
}

// A name that InitCategory left empty is looked up under the key WriteCategoryInfos uses, the
// CategoryID followed by "_FileName". If no name is found or the archive has no such entry, Files
// stays empty and HasData is false.
void TSingleFileCategory::CollectBackupFiles()
{
    const TBackupFileStructure* structure = BackupStructure();
    if (!structure)
        return;
    if (FileName.isEmpty() && structure->Infos)
        FileName = structure->Infos->ReadString(QStringLiteral("CategoryInfos"),
                                                CategoryID + QStringLiteral("_FileName"));
    if (!FileName.isEmpty() && structure->FileExists(ArchiveFolder + FileName))
        Files.append(ArchiveFolder + FileName);
}

// Unlike the base version, this does not require the entry to be in Files. The restored file keeps
// the entry's own last name part, not the target's FileName.
QString TSingleFileCategory::GetRestoreFileName(const QString& entryName,
                                                const QStringList& usedNames)
{
    Q_UNUSED(usedNames);
    const auto* target = dynamic_cast<const TBasicFileCategory*>(TargetCategory);
    return RestorePathBelow(target ? IncludeTrailingBackslash(target->Directory) : QString(),
                            FileNamePart(entryName), entryName);
}

void TSingleFileCategory::WriteCategoryInfos(TFileInfoIni& infos)
{
    if (StoreFileName)
        infos.WriteString(QStringLiteral("CategoryInfos"), CategoryID + QStringLiteral("_FileName"),
                          FileName, true);
}

void TCSMFFileCategory::CollectBackupFiles()
{
    if (const TBackupFileStructure* structure = BackupStructure())
        Files = structure->ListFiles(ArchiveFolder, true);
}

// The base call comes first, so a mismatch throws before RestorePath changes. The path is assigned
// directly, without SetRestorePath's test that the folder exists.
void TCSMFFileCategory::SetTargetCategory(TBackupCategory* category)
{
    TBackupCategory::SetTargetCategory(category);
    if (const auto* target = dynamic_cast<const TBasicFileCategory*>(category))
        RestorePath = IncludeTrailingBackslash(target->Directory);
}

// Cuts off Directory by length, so each file must lie below it and Directory must end with "/".
// With Directory "/p/", "/p/sub/f.txt" loses 3 characters and is stored as ArchiveFolder +
// "sub/f.txt".
QString TCSMFFileCategory::GetArchiveFileName(const QString& fileName)
{
    CheckContainsFile(fileName);
    return ArchiveFolder + fileName.mid(Directory.size());
}

QString TCSMFFileCategory::GetRestoreFileName(const QString& entryName,
                                              const QStringList& usedNames)
{
    Q_UNUSED(usedNames);
    CheckContainsFile(entryName);
    return RestorePathBelow(RestorePath, entryName.mid(ArchiveFolder.size()), entryName);
}

void TMSSFFilesCategory::CollectBackupFiles()
{
    if (const TBackupFileStructure* structure = BackupStructure())
        Files = structure->ListFiles(ArchiveFolder, false);
}

QString TMSSFFilesCategory::GetArchiveFileName(const QString& fileName)
{
    CheckContainsFile(fileName);
    // The names are made for the whole list in one pass, as each depends on those already used;
    // the answer then doesn't depend on the order of the calls. Only a different number of files
    // triggers a rebuild, so code that swaps an entry of Files must clear ArchiveNames.
    if (ArchiveNames.size() != Files.size()) {
        ArchiveNames.clear();
        TUsedNames used;
        for (const QString& file : std::as_const(Files)) {
            const QString name = MakeUniqueFileName(FileNamePart(file), used);
            ArchiveNames.append(name);
            used.Add(name);
        }
    }
    int index = -1;
    for (int i = 0; i < Files.size(); ++i) {
        if (Files[i].compare(fileName, FileNameCase()) == 0) {
            index = i;
            break;
        }
    }
    return ArchiveFolder + ArchiveNames.at(index);
}

void TBasicRegistryCategory::InitCategory()
{
    TBackupCategory::InitCategory();
}

void TBasicRegistryCategory::CollectBackupFiles()
{
    const TBackupFileStructure* structure = BackupStructure();
    if (structure && !RegFileName.isEmpty() && structure->FileExists(ArchiveFolder + RegFileName))
        Files.append(ArchiveFolder + RegFileName);
}

// For a profile on disk Files stays empty until PrepareBackupFiles has made the export, so the
// number of keys decides there.
bool TBasicRegistryCategory::HasData() const
{
    return FromBackup ? !Files.isEmpty() : RegistryKeys.Count() > 0;
}

void TBasicRegistryCategory::PrepareBackupFiles()
{
    if (FromBackup)
        return;
    // Emptying the list first keeps a repeated call from entering the same export file twice.
    Files.clear();
    // No key, no export: the registry tool would make no file, which is no error here.
    if (RegistryKeys.Count() == 0)
        return;
    const QString file = ProgramTempFolder() + RegFileName;
    ExportRegistryKeys(file, RegistryKeys);
    if (!QFileInfo(file).isFile())
        throw EBackupCategoryError(sidCategoryFilesNotCreated, {CategoryName, file});
    Files.append(file);
}

void TBasicRegistryCategory::FinishBackup()
{
    // In a backup profile Files holds entry names, which must not reach QFile::remove: it would
    // take them as paths relative to the working folder.
    if (FromBackup)
        return;
    while (!Files.isEmpty())
        QFile::remove(Files.takeFirst());
}

// The export goes to the temporary restore folder because it is only an intermediate:
// FinishRestore imports it from there and deletes it.
QString TBasicRegistryCategory::GetRestoreFileName(const QString& entryName,
                                                   const QStringList& usedNames)
{
    Q_UNUSED(usedNames);
    CheckContainsFile(entryName);
    return RestorePathBelow(RestoreTempPath, FileNamePart(entryName), entryName);
}

// Files that are no longer there are skipped and do not count as failures. An imported file is
// deleted, while one that failed stays on disk and is listed in FailedFiles. RestoredFiles is
// kept, so a second call tries only the files still present.
bool TBasicRegistryCategory::FinishRestore()
{
    FailedFiles.clear();
    for (const QString& path : std::as_const(RestoredFiles)) {
        if (!QFileInfo(path).isFile())
            continue;
        // The hook runs while the file is still unimported, so an override can change its content
        // first.
        BeforeRegImport(path);
        if (ImportRegistryFile(path) == recDone)
            QFile::remove(path);
        else
            FailedFiles.append(path);
    }
    return FailedFiles.isEmpty();
}

void TBasicRegistryCategory::BeforeRegImport(const QString& fileName)
{
    Q_UNUSED(fileName);
}
