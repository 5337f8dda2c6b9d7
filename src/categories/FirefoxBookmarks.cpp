/*
 * Finds one bookmark file per Firefox profile, gives it a place in the archive, and on restore
 * works out which existing profile's folder it goes into. Collecting from disk or from a backup
 * fills Files and Bookmarks in step, so index i means the same profile in both, and in RestoreMap
 * too. A restore reads the backup-side object and takes the folder from the Bookmarks of its
 * TargetCategory, so RestoreMap has to be set before restore names are asked for.
 */
#include "categories/FirefoxBookmarks.h"

#include "categories/ProfileAccess.h"
#include "common/FileFunctions.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/TextFunctions.h"
#include "format/FileInfoIni.h"
#include "format/FileStructure.h"
#include "target/IniText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// GetEntryComment writes this section and CollectBackupFiles reads it back; under another name the
// profile names of existing backups would no longer be found.
const QString kInfoSection = QStringLiteral("FirefoxBMInfos");
// Firefox writes the exported file in lower case; older versions wrote it capitalised.
const QStringList kBookmarkFiles = {QStringLiteral("places.sqlite"),
                                    QStringLiteral("Bookmarks.html"),
                                    QStringLiteral("bookmarks.html")};

// A path without "/" comes back whole, as lastIndexOf then gives -1 and mid starts at 0.
QString FileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

struct TFirefoxProfileFolder
{
    QString Name;
    QString Folder;
};

// With IsRelative set, Path=Profiles/ab12cd34.default becomes dataFolder +
// "Profiles/ab12cd34.default/". The folder keeps its closing "/" because callers append the file
// name directly.
QList<TFirefoxProfileFolder> ProfilesFromIni(const QString& dataFolder, const QString& iniPath)
{
    QList<TFirefoxProfileFolder> profiles;
    const TIniText ini = TIniText::FromFile(iniPath);
    for (const QString& section : ini.SectionNames()) {
        if (!section.startsWith(QStringLiteral("Profile")))
            continue;
        QString path = IncludeTrailingBackslash(ini.ReadString(section, QStringLiteral("Path")));
        // A section without IsRelative counts as relative.
        if (ini.ReadBool(section, QStringLiteral("IsRelative"), true))
            path = IncludeTrailingBackslash(dataFolder + QDir::fromNativeSeparators(path));
        // A profile still listed in the ini whose folder is gone is dropped here.
        if (!path.isEmpty() && QFileInfo(path).isDir())
            profiles.append({ini.ReadString(section, QStringLiteral("Name")), path});
    }
    return profiles;
}

// Without profiles.ini: the folders Firefox names with eight characters, a dot and the
// profile's name.
QList<TFirefoxProfileFolder> ProfilesFromFolders(const QString& dataFolder)
{
    // "ab12cd34.default-release" yields "default-release": the first dot must be the ninth
    // character, and something must follow it.
    static const QRegularExpression kProfileFolder(QStringLiteral("^[^.]{8}\\.(.+)$"));
    QList<TFirefoxProfileFolder> profiles;
    for (QString name : ListSubfolders(dataFolder, false, true)) {
        // Removed so that the slash does not end up in the captured profile name; one is added
        // again below.
        if (name.endsWith(QLatin1Char('/')))
            name.chop(1);
        const auto match = kProfileFolder.match(name);
        if (match.hasMatch())
            profiles.append({match.captured(1), dataFolder + name + QLatin1Char('/')});
    }
    return profiles;
}

} // namespace

QString FirefoxDataFolder()
{
    return QDir::homePath() + QStringLiteral("/.mozilla/firefox/");
}

void TBCFirefoxBM::InitCategory()
{
    CategoryID = QStringLiteral("Common_FirefoxBookmarks");
    CategoryName = GetString(sidCatFirefoxBookmarks);
    ArchiveFolder = QStringLiteral("Browser/Firefox Bookmarks/");
}

void TBCFirefoxBM::CollectProfileFiles()
{
    const QString dataFolder = FirefoxDataFolder();
    ProfilesIniPath = dataFolder + QStringLiteral("profiles.ini");
    // The folder scan stands in only for a missing profiles.ini; an ini that lists no usable
    // profile gives an empty result.
    const QList<TFirefoxProfileFolder> profiles = FileExistsQuiet(ProfilesIniPath)
                                                      ? ProfilesFromIni(dataFolder, ProfilesIniPath)
                                                      : ProfilesFromFolders(dataFolder);
    for (const TFirefoxProfileFolder& profile : profiles) {
        // The first name found wins, so places.sqlite hides an exported HTML file beside it. The
        // break keeps one entry per profile, and a profile with none of the names gets no entry.
        for (const QString& name : kBookmarkFiles) {
            const QString file = profile.Folder + name;
            if (FileExistsQuiet(file)) {
                // Both lists must grow together, since GetFileList and SetRestoreMap rely on equal
                // positions.
                Bookmarks.push_back({profile.Name, file, QString()});
                Files.append(file);
                break;
            }
        }
    }
}

QString TBCFirefoxBM::GetArchiveFileName(const QString& fileName)
{
    CheckContainsFile(fileName);
    const int index = int(Files.indexOf(fileName));
    // The number counts collected files, not profiles in the ini: the second file becomes
    // "Profile2/places.sqlite" below ArchiveFolder.
    return ArchiveFolder + QStringLiteral("Profile%1/").arg(index + 1) + FileNamePart(Files[index]);
}

QString TBCFirefoxBM::GetEntryComment(const QString& fileName)
{
    const QString comment = TBackupCategory::GetEntryComment(fileName);
    // Searched from the end, so if a path was collected twice the later profile's name is
    // recorded.
    for (auto it = Bookmarks.rbegin(); it != Bookmarks.rend(); ++it) {
        if (it->FilePath.compare(fileName, Qt::CaseInsensitive) == 0) {
            TFileInfoIni section;
            section.WriteString(kInfoSection, QStringLiteral("ProfileName"), it->ProfileName, true);
            // The profile name goes into the comment because the archive path holds only a number.
            return AppendCommentSection(comment, section);
        }
    }
    return comment;
}

void TBCFirefoxBM::CollectBackupFiles()
{
    const TBackupFileStructure* structure = BackupStructure();
    if (!structure || !structure->DirectoryExists(ArchiveFolder))
        return;
    for (const QString& folder : structure->ListFolders(ArchiveFolder, false, false)) {
        const QString sub = IncludeTrailingBackslash(folder);
        for (const QString& name : kBookmarkFiles) {
            const TContentFile* entry = structure->FindEntry(sub + name);
            if (!entry)
                continue;
            const QString entryName = sub + entry->Name;
            const std::unique_ptr<TFileInfoIni> infos = entry->Infos();
            // Entries without infos are still listed, with an empty profile name and path, so they
            // can be restored. EntryName is what GetRestoreFileName later searches for.
            Bookmarks.push_back(
                {infos ? infos->ReadString(kInfoSection, QStringLiteral("ProfileName")) : QString(),
                 infos ? infos->ReadString(QStringLiteral("BasicInfos"),
                                           QStringLiteral("OriginalFilename"))
                       : QString(),
                 entryName});
            Files.append(entryName);
            break;
        }
    }
}

QStringList TBCFirefoxBM::GetProfileNames() const
{
    QStringList names;
    for (const TFirefoxBookmark& bookmark : Bookmarks)
        names.append(bookmark.ProfileName);
    return names;
}

void TBCFirefoxBM::SetRestoreMap(const TSmallIntArray& map)
{
    // An empty map passes only when there are no bookmarks at all.
    if (map.size() != qsizetype(Bookmarks.size()))
        throw EBackupCategoryError(QStringLiteral("RestoreOrdner invalide!"));
    RestoreMap = map;
}

QStringList TBCFirefoxBM::GetFileList()
{
    // Without a map the base class decides. With the map {1, -1, 0}, the first and third files are
    // listed and the second is left out.
    if (RestoreMap.isEmpty())
        return TBackupCategory::GetFileList();
    QStringList files;
    for (int i = 0; i < Files.size(); ++i)
        if (i < RestoreMap.size() && RestoreMap[i] >= 0)
            files.append(Files[i]);
    return files;
}

QString TBCFirefoxBM::GetRestoreFileName(const QString& entryName, const QStringList& usedNames)
{
    Q_UNUSED(usedNames);
    CheckContainsFile(entryName);
    // Null when there is no target or it is of another class; the search then ends in the
    // exception below.
    const auto* target = dynamic_cast<const TBCFirefoxBM*>(TargetCategory);
    for (size_t i = 0; i < Bookmarks.size(); ++i) {
        if (Bookmarks[i].EntryName.compare(entryName, Qt::CaseInsensitive) != 0)
            continue;
        // The map's value is an index into the target's Bookmarks, not into this object's: with
        // {1, 0} the first backed-up file goes to the target's second profile. A missing element
        // counts as not chosen.
        const int chosen = qsizetype(i) < RestoreMap.size() ? RestoreMap[qsizetype(i)] : -1;
        if (chosen < 0)
            continue;
        if (!target || size_t(chosen) >= target->Bookmarks.size())
            break;
        // The backed-up file keeps its own name in the chosen profile: a bookmarks.html written
        // over a places.sqlite (or the reverse) would leave Firefox a file it cannot read.
        const QString folder = QFileInfo(target->Bookmarks[size_t(chosen)].FilePath).absolutePath();
        return RestorePathBelow(folder, FileNamePart(entryName), entryName);
    }
    throw EBackupCategoryError(QStringLiteral("FirefoxBM GetSystemPath() error."));
}

bool TBCFirefoxBM::FinishExtraction()
{
    // SQLite ties a leftover journal or write-ahead log to a database by file name, so one from
    // the replaced places.sqlite could be applied to the restored file. This must therefore follow
    // the writing of the files.
    RemoveStaleSqliteCompanions(RestoredFiles);
    return true;
}

void TTBFirefoxBMVx::InitCategory()
{
    // Must come first, as the base sets ArchiveFolder too and would overwrite the older path.
    TBCFirefoxBM::InitCategory();
    ArchiveFolder = QStringLiteral("Browserdaten/Firefox-Lesezeichen/");
}
