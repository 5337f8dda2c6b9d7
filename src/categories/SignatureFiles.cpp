/*
 * Backs up the signature files that the identities in prefs.js point to and restores them into a
 * chosen folder. Files and SourceIdentities run in parallel by index, and so do the ArchiveNames
 * given in a backup. GetEntryComment writes the identities of a file into its archive entry,
 * CollectBackupFiles reads them back, and FinishExtraction turns them into a map from identity to
 * restored file.
 */
#include "categories/SignatureFiles.h"

#include "categories/ProfileAccess.h"
#include "common/FileFunctions.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/SystemFunctions.h"
#include "common/TextFunctions.h"
#include "format/FileInfoIni.h"
#include "prefs/PrefsFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kProfileDirPrefix = QStringLiteral("[ProfD]");
const QString kInfoSection = QStringLiteral("TBSignatureFileInfos");
const QString kSourceIdentity = QStringLiteral("SourceIdentity");

QString FileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QString SignaturePath(const TTBPrefsFile& prefs, const QString& identityKey,
                      const QString& profileFolder)
{
    const QString relative = prefs.GetValue(identityKey, QStringLiteral("sig_file-rel"));
    if (relative.startsWith(kProfileDirPrefix)) {
        // With the profile folder "/p/", "[ProfD]sig/a.txt" becomes "/p/sig/a.txt"; cleanPath also
        // resolves "../" parts of files beside the profile.
        const QString path =
            QDir::cleanPath(profileFolder + relative.mid(kProfileDirPrefix.size()));
        if (FileExistsQuiet(path))
            return path;
    }
    // Reached when there is no relative path or it leads to no file. The result may be empty or
    // name a missing file, so callers have to check it, as CollectProfileFiles does.
    return QDir::fromNativeSeparators(prefs.GetValue(identityKey, QStringLiteral("sig_file")));
}

void TTBSignatureFiles::InitCategory()
{
    CategoryID = QStringLiteral("TB_SignatureFiles");
    CategoryName = GetString(sidCatSignatureFiles);
    ArchiveFolder = QStringLiteral("Signaturefiles/");
}

void TTBSignatureFiles::CollectProfileFiles()
{
    const TTBPrefsFile* prefs = ProfilePrefs(*this);
    if (!prefs)
        return;
    const QString profile = ProfileFolder(*this);
    TUsedNames usedNames;
    for (const QString& identity :
         prefs->GetChildren(QStringLiteral("mail.identity"), false, true)) {
        const QString path =
            SignaturePath(*prefs, QStringLiteral("mail.identity.") + identity, profile);
        if (!FileExistsQuiet(path))
            continue;
        // Identities sharing a file share its one archive entry: the file is the same, and two
        // entries of one name would collide in the archive.
        const int index = int(Files.indexOf(path));
        // If id1 and id2 both use "/s/a.txt", Files holds the path once and SourceIdentities holds
        // {id1, id2} at the same index.
        if (index >= 0) {
            SourceIdentities[index].append(identity);
            continue;
        }
        // Files from different folders may have the same name, but in the archive they lie side by
        // side. Each name given is added to usedNames so that the next call avoids it.
        const QString archiveName = MakeUniqueFileName(FileNamePart(path), usedNames);
        usedNames.Add(archiveName);
        // The three lists must grow together, or the identities and archive names would belong to
        // the wrong files.
        Files.append(path);
        ArchiveNames.append(archiveName);
        SourceIdentities.append(QStringList{identity});
    }
}

QString TTBSignatureFiles::GetEntryComment(const QString& fileName)
{
    const QString comment = TMSSFFilesCategory::GetEntryComment(fileName);
    const int index = int(Files.indexOf(fileName));
    // A file that is not in the list, or has no identities at its index, keeps the plain comment.
    if (index < 0 || index >= SourceIdentities.size())
        return comment;
    TFileInfoIni section;
    // The keys are joined with commas, as in "id1,id2", which is the form that CollectBackupFiles
    // splits again.
    section.WriteString(kInfoSection, kSourceIdentity,
                        SourceIdentities[index].join(QLatin1Char(',')), true);
    return AppendCommentSection(comment, section);
}

void TTBSignatureFiles::CollectBackupFiles()
{
    TMSSFFilesCategory::CollectBackupFiles();
    // Old lists left from an earlier call would shift all the indexes against Files.
    SourceIdentities.clear();
    for (const QString& entry : std::as_const(Files)) {
        const std::unique_ptr<TFileInfoIni> infos = EntryInfos(*this, entry);
        const QString identities =
            infos ? infos->ReadString(kInfoSection, kSourceIdentity) : QString();
        // An entry without recorded identities still adds an empty list, which keeps the indexes
        // in step.
        SourceIdentities.append(identities.split(QLatin1Char(','), Qt::SkipEmptyParts));
    }
}

bool TTBSignatureFiles::FinishExtraction()
{
    RestoredByIdentity.clear();
    for (qsizetype i = 0; i < Files.size() && i < SourceIdentities.size(); ++i) {
        // The path is worked out again instead of being remembered. This matches the extraction
        // because GetRestoreFileName ignores usedNames and depends only on the entry and
        // RestorePath, so neither may change in between.
        const QString restored = GetRestoreFileName(Files[i], {});
        if (!RestoredFiles.contains(restored))
            continue;
        // An identity recorded with more than one entry ends up with the last restored one, since
        // insert replaces the value.
        for (const QString& identity : SourceIdentities[i])
            RestoredByIdentity.insert(identity, restored);
    }
    return TMSSFFilesCategory::FinishExtraction();
}

void TTBSignatureFiles::SetRestorePath(const QString& path)
{
    // Only an absolute path that does not exist yet is taken directly; existing and relative paths
    // go through the base method.
    if (QFileInfo::exists(path) || !QDir::isAbsolutePath(path)) {
        TMSSFFilesCategory::SetRestorePath(path);
        return;
    }
    RestorePath = IncludeTrailingBackslash(path);
}

QString TTBSignatureFiles::GetRestoreFileName(const QString& entryName,
                                              const QStringList& usedNames)
{
    Q_UNUSED(usedNames);
    CheckContainsFile(entryName);
    // Removes the archive folder from the front: "Signaturefiles/sig.txt" becomes "sig.txt" below
    // RestorePath. The names were made unique when the backup was written, so they need no further
    // change here.
    return RestorePathBelow(RestorePath, entryName.mid(ArchiveFolder.size()), entryName);
}

void TTBSignatureFilesVx::InitCategory()
{
    TTBSignatureFiles::InitCategory();
    ArchiveFolder = QStringLiteral("E-Maildaten/Signaturdateien/");
}

QString SignatureRestoreStartFolder(const QString& proposedFolder)
{
    if (!proposedFolder.isEmpty() && QFileInfo(proposedFolder).isDir())
        return IncludeTrailingBackslash(proposedFolder);
    return DesktopFolder();
}
