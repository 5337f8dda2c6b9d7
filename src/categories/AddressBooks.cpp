/*
 * Backs up the address books of a mail profile and brings them back, adding the ones beside the
 * personal book under free names. For a backup, the profile's prefs are split into books with a
 * file, whose details go into the entry's comment, and directories without one, whose lines are
 * written to a temporary file between PrepareBackupFiles and FinishBackup. For a restore,
 * CollectBackupFiles reads the details back, BeforeRestore notes the names in use, and
 * GetRestoreFileName picks the new names and stores them in the shared info objects.
 * FinishExtraction then registers the books under those same names, so it must come last.
 */
#include "categories/AddressBooks.h"

#include "categories/ProfileAccess.h"
#include "common/FileFunctions.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "format/FileInfoIni.h"
#include "format/ZipArchive.h"
#include "prefs/PrefsFile.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kServersKey = QStringLiteral("ldap_2.servers");
const QString kInfoSection = QStringLiteral("TTBAddressBooksInfos");
// The personal address book, which replaces the target's own and is never registered again.
const QStringList kPersonalBooks = {QStringLiteral("abook.mab"), QStringLiteral("abook.sqlite")};
// The address history belongs to a category of its own.
const QStringList kHistoryBooks = {QStringLiteral("history.mab"), QStringLiteral("history.sqlite")};
// Matched against the end of an entry name in RestoreNameOf, so that the companion can be traced
// back to its database by cutting the suffix off.
const QStringList kCompanionSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm")};
// Address books end in .mab or .sqlite, so this name cannot be one.
const QString kDirectoriesFile = QStringLiteral("Directories.prefs");

// A path without a slash comes back whole, since lastIndexOf gives -1 and mid then starts at 0.
// Only the forward slash separates; a path that ends in one gives an empty name.
QString FileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool IsOneOf(const QString& name, const QStringList& names)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// The key under ldap_2.servers for a description from a backup: prefs keys are dotted paths,
// so a description must not be able to reach into another server's subtree.
QString ServerKeyFor(const QString& description)
{
    // Dots go with the rest, so "Work.Team 1" becomes "WorkTeam1". Different descriptions can
    // therefore share one key, which is why TakeUniqueDescription checks the key as well as the
    // description.
    static const QRegularExpression kNotKeyChar(QStringLiteral("[^A-Za-z0-9_-]"));
    QString key = description;
    key.remove(kNotKeyChar);
    // A description written wholly in other letters, such as Cyrillic, leaves nothing, and an
    // empty last part would not name a server.
    return key.isEmpty() ? QStringLiteral("AddressBook") : key;
}

} // namespace

void TTBAddressBooks::InitCategory()
{
    CategoryID = QStringLiteral("TB_Addressbooks");
    CategoryName = GetString(sidCatAddressBooks);
    ArchiveFolder = QStringLiteral("Addresses/Addressbooks/");
}

// The pointer is borrowed from m_infos. RestoreNameOf changes the object through it, and
// FinishExtraction later reads those changes.
TBAdditionalAddressBookInfo* TTBAddressBooks::InfoOf(const QString& file) const
{
    return m_infoByFile.value(file.toCaseFolded(), nullptr);
}

void TTBAddressBooks::AddFileWithCompanions(const QString& path,
                                            std::unique_ptr<TBAdditionalAddressBookInfo> info)
{
    // Two servers can name the same file. The first one read keeps it, and the info of the later
    // one is dropped here.
    if (ContainsFile(path))
        return;
    Files.append(path);
    if (info) {
        // The hash holds a plain pointer while m_infos owns the object. The vector may grow
        // freely, because moving a unique_ptr leaves the object where it is.
        m_infoByFile.insert(path.toCaseFolded(), info.get());
        m_infos.push_back(std::move(info));
    }
    // Companions get no info of their own, so they are never registered as books; on restore their
    // names are derived from the database.
    for (const QString& companion : SqliteCompanionNames(path, false))
        if (FileExistsQuiet(companion))
            Files.append(companion);
}

void TTBAddressBooks::CollectProfileFiles()
{
    Directory = ProfileFolder(*this);
    if (Directory.isEmpty())
        return;
    // Passing no info is what marks a book as personal: RestoreNameOf then leaves it the name the
    // base class gives, and FinishExtraction does not register it.
    for (const QString& name : kPersonalBooks)
        if (FileExistsQuiet(Directory + name))
            AddFileWithCompanions(Directory + name, nullptr);

    const TTBPrefsFile* prefs = ProfilePrefs(*this);
    // The personal books found above are still backed up when there are no prefs to read.
    if (!prefs)
        return;
    for (const QString& server : prefs->GetChildren(kServersKey, false, true)) {
        const QString key = kServersKey + QLatin1Char('.') + server;
        const QString fileName = prefs->GetValue(key, QStringLiteral("filename"));
        // The registered name is checked before it is joined to the folder, so the existence test
        // is not made for a name that IsSafeEntryName rejects.
        const bool hasFile = !fileName.isEmpty() && IsSafeEntryName(fileName) &&
                             FileExistsQuiet(Directory + fileName);
        // An LDAP directory whose offline copy exists goes on as a book with a file; only without
        // that file are its prefs lines collected here. An entry with neither file nor address is
        // skipped below.
        if (!hasFile && !prefs->GetValue(key, QStringLiteral("uri")).isEmpty()) {
            m_directoryLines.append(prefs->GetKeyLines(key, true));
            continue;
        }
        // A name that would lead out of the profile folder is not an address book of it.
        if (!hasFile || IsOneOf(fileName, kPersonalBooks) || IsOneOf(fileName, kHistoryBooks))
            continue;
        auto info = std::make_unique<TBAdditionalAddressBookInfo>();
        info->Description = prefs->GetValue(key, QStringLiteral("description"));
        info->Filename = fileName;
        info->FilePath = Directory;
        info->PrefsLines = prefs->GetKeyLines(key, true);
        AddFileWithCompanions(Directory + fileName, std::move(info));
    }
}

bool TTBAddressBooks::HasData() const
{
    // The collected lines must count too: the file that carries them is in Files only while a
    // backup is being written, so a profile with directories alone would otherwise look empty.
    return !Files.isEmpty() || !m_directoryLines.isEmpty();
}

bool TTBAddressBooks::IsDirectoriesFile(const QString& file) const
{
    return FileNamePart(file) == kDirectoriesFile;
}

void TTBAddressBooks::PrepareBackupFiles()
{
    // The last test makes a second call harmless: without it another file would be written and the
    // path of the first one lost to FinishBackup.
    if (FromBackup || m_directoryLines.isEmpty() || !m_directoriesFile.isEmpty())
        return;
    m_directoriesFile = WritePrefsForBackup(*this, {}, m_directoryLines, kDirectoriesFile);
    Files.append(m_directoriesFile);
}

void TTBAddressBooks::FinishBackup()
{
    if (m_directoriesFile.isEmpty())
        return;
    QFile::remove(m_directoriesFile);
    // Files must not keep the path of a deleted file. The directory lines stay, so
    // PrepareBackupFiles can write the file again for another backup.
    Files.removeAll(m_directoriesFile);
    m_directoriesFile.clear();
}

QString TTBAddressBooks::GetArchiveFileName(const QString& fileName)
{
    // Stored under a fixed name whatever the temporary file is called, because RestoreNameOf and
    // IsDirectoriesFile recognise it by that name. While no file is written m_directoriesFile is
    // empty, so an empty fileName would match it without the last test.
    if (!FromBackup && fileName == m_directoriesFile && !fileName.isEmpty())
        return ArchiveFolder + kDirectoriesFile;
    return TCSMFFileCategory::GetArchiveFileName(fileName);
}

QString TTBAddressBooks::GetEntryComment(const QString& fileName)
{
    const QString comment = TCSMFFileCategory::GetEntryComment(fileName);
    const TBAdditionalAddressBookInfo* info = InfoOf(fileName);
    if (!info ||
        FileNamePart(fileName).compare(QStringLiteral("abook.mab"), Qt::CaseInsensitive) == 0)
        return comment;
    // The keys written here are the ones CollectBackupFiles reads; a change on one side must be
    // made on the other, and existing backups keep the old keys.
    TFileInfoIni section;
    section.WriteString(kInfoSection, QStringLiteral("Description"), info->Description, true);
    section.WriteString(kInfoSection, QStringLiteral("Filename"), info->Filename, true);
    section.WriteString(kInfoSection, QStringLiteral("FilePath"), info->FilePath, true);
    section.WriteStrings(kInfoSection, QStringLiteral("PrefsLines"), info->PrefsLines, true);
    return AppendCommentSection(comment, section);
}

bool TTBAddressBooks::TakesArchiveName(const QString& name) const
{
    Q_UNUSED(name);
    return true;
}

void TTBAddressBooks::CollectBackupFiles()
{
    TCSMFFileCategory::CollectBackupFiles();
    // Accepted entries are gathered in a list of their own, since Files cannot be changed while
    // the loop walks it.
    QStringList taken;
    for (const QString& entry : std::as_const(Files)) {
        if (!TakesArchiveName(FileNamePart(entry)))
            continue;
        taken.append(entry);
        const std::unique_ptr<TFileInfoIni> infos = EntryInfos(*this, entry);
        // An entry without the section stays in the list but has no info, so it is restored under
        // its plain name and not registered.
        if (!infos || !infos->HasSection(kInfoSection))
            continue;
        auto info = std::make_unique<TBAdditionalAddressBookInfo>();
        info->Description = infos->ReadString(kInfoSection, QStringLiteral("Description"));
        info->Filename = infos->ReadString(kInfoSection, QStringLiteral("Filename"));
        info->FilePath = infos->ReadString(kInfoSection, QStringLiteral("FilePath"));
        info->PrefsLines = infos->ReadStrings(kInfoSection, QStringLiteral("PrefsLines"));
        m_infoByFile.insert(entry.toCaseFolded(), info.get());
        m_infos.push_back(std::move(info));
    }
    Files = taken;
}

bool TTBAddressBooks::BeforeRestore()
{
    m_usedServers.clear();
    // The personal and history names count as taken even when the target has no such files, so an
    // added book cannot end up in their place.
    m_usedFiles = kPersonalBooks + kHistoryBooks;
    m_restoreNames.clear();
    if (const TTBPrefsFile* target = TargetPrefs(*this)) {
        m_usedServers = target->GetChildren(kServersKey, false, true);
        for (const QString& server : std::as_const(m_usedServers)) {
            const QString fileName = target->GetValue(kServersKey + QLatin1Char('.') + server,
                                                      QStringLiteral("filename"));
            if (!fileName.isEmpty() && !m_usedFiles.contains(fileName, Qt::CaseInsensitive))
                m_usedFiles.append(fileName);
        }
    }
    return true;
}

QString TTBAddressBooks::GetRestoreFileName(const QString& entryName, const QStringList& usedNames)
{
    // The names in use are tracked in m_usedFiles and m_usedServers instead, which also cover what
    // the target's prefs register.
    Q_UNUSED(usedNames);
    CheckContainsFile(entryName);
    return RestoreNameOf(entryName);
}

// The first call for an entry chooses its names, and later calls return the remembered path.
// Choosing again would find the entry's own name taken and number it once more, so that the file
// and its registration no longer agree.
QString TTBAddressBooks::RestoreNameOf(const QString& entryName)
{
    const QString folded = entryName.toCaseFolded();
    if (m_restoreNames.contains(folded))
        return m_restoreNames.value(folded);

    QString result;
    // The lines are to be merged into the target's prefs, so their file goes to the temporary
    // folder, where FinishExtraction looks for it.
    if (entryName == ArchiveFolder + kDirectoriesFile)
        result = RestorePathBelow(RestoreTempPath, kDirectoriesFile, entryName);
    // A write-ahead log follows its database wherever that goes.
    for (const QString& suffix : kCompanionSuffixes) {
        const QString database = entryName.left(entryName.size() - suffix.size());
        if (entryName.endsWith(suffix, Qt::CaseInsensitive) && ContainsFile(database)) {
            // If the database goes to "new.sqlite", its "-wal" entry goes to "new.sqlite-wal". The
            // recursive call settles the database's name first, so the two entries may be asked
            // for in either order.
            result = RestoreNameOf(database) + FileNamePart(entryName).right(suffix.size());
            break;
        }
    }
    if (result.isEmpty()) {
        result = TCSMFFileCategory::GetRestoreFileName(entryName, {});
        TBAdditionalAddressBookInfo* info = InfoOf(entryName);
        const auto* target = dynamic_cast<const TBasicFileCategory*>(TargetCategory);
        if (info &&
            FileNamePart(result).compare(QStringLiteral("abook.mab"), Qt::CaseInsensitive) != 0) {
            // Written back into the info because FinishExtraction registers the book under this
            // description and the file name chosen below.
            info->Description = TakeUniqueDescription(info->Description);
            // Names from a backup are outside input: only the file-name part counts, and a name
            // already present in the target folder is numbered like a registered one.
            QString fileName = FileNamePart(info->Filename);
            if (fileName.isEmpty())
                fileName = FileNamePart(entryName);
            const QString folder = target ? target->Directory : QString();
            // A copy, so that names met only on disk do not lengthen m_usedFiles; the name finally
            // chosen is added to it.
            QStringList used = m_usedFiles;
            fileName = MakeUniqueFileName(fileName, used, QStringLiteral("-%d"), false);
            while (FileExistsQuiet(folder + fileName)) {
                used.append(fileName);
                fileName = MakeUniqueFileName(fileName, used, QStringLiteral("-%d"), true);
            }
            info->Filename = fileName;
            m_usedFiles.append(fileName);
            result = RestorePathBelow(folder, fileName, entryName);
        }
    }
    m_restoreNames.insert(folded, result);
    return result;
}

QString TTBAddressBooks::TakeUniqueDescription(const QString& wanted)
{
    QStringList usedDescriptions = m_usedServers;
    QString description = MakeUniqueFileName(wanted, usedDescriptions, QStringLiteral("-%d"), false);
    // A free description can still have a taken key: after "WorkTeam", the description "Work Team"
    // is new but its key is again "WorkTeam", so it is numbered. The hyphen and digits of the
    // number are key characters and so carry over into the key.
    while (m_usedServers.contains(ServerKeyFor(description), Qt::CaseInsensitive)) {
        usedDescriptions.append(description);
        description = MakeUniqueFileName(description, usedDescriptions, QStringLiteral("-%d"), true);
    }
    m_usedServers.append(description);
    m_usedServers.append(ServerKeyFor(description));
    return description;
}

// One directory that cannot be copied does not stop the others, but the result is then false, and
// the caller keeps the file and lists it as failed.
bool TTBAddressBooks::RegisterDirectories(const QString& file)
{
    TTBPrefsFile* target = TargetPrefs(*this);
    if (!target)
        return false;
    std::unique_ptr<TTBPrefsFile> source;
    try {
        source = std::make_unique<TTBPrefsFile>(file);
    } catch (const EPrefsFileNotFound&) {
        return false;
    }
    QStringList targetUris;
    QStringList targetUids;
    for (const QString& server : target->GetChildren(kServersKey, false, true)) {
        const QString key = kServersKey + QLatin1Char('.') + server;
        targetUris.append(target->GetValue(key, QStringLiteral("uri")));
        targetUids.append(target->GetValue(key, QStringLiteral("uid")));
    }
    bool registered = true;
    for (const QString& server : source->GetChildren(kServersKey, false, true)) {
        const QString sourceKey = kServersKey + QLatin1Char('.') + server;
        const QString uri = source->GetValue(sourceKey, QStringLiteral("uri"));
        // Restored into the profile it came from, a directory is there already.
        if (uri.isEmpty() || targetUris.contains(uri))
            continue;
        QString description = source->GetValue(sourceKey, QStringLiteral("description"));
        description = TakeUniqueDescription(description.isEmpty() ? server : description);
        const QString key = kServersKey + QLatin1Char('.') + ServerKeyFor(description);
        if (!target->CopyNode(key, source->FindNode(sourceKey))) {
            registered = false;
            continue;
        }
        // Remembered so that a second directory of the same address in the backup is not added
        // either.
        targetUris.append(uri);
        // The copied node still holds the description from the backup, which may since have been
        // numbered.
        target->SetString(key, QStringLiteral("description"), description);
        const QString uid = target->GetValue(key, QStringLiteral("uid"));
        if (!uid.isEmpty() && targetUids.contains(uid))
            target->DeleteValue(key, QStringLiteral("uid"));
        // The name of a copy for offline use that the target has in use is left to
        // Thunderbird to choose anew.
        const QString fileName = target->GetValue(key, QStringLiteral("filename"));
        if (!fileName.isEmpty() && (m_usedFiles.contains(fileName, Qt::CaseInsensitive) ||
                                    !IsSafeEntryName(fileName)))
            target->DeleteValue(key, QStringLiteral("filename"));
        else if (!fileName.isEmpty())
            m_usedFiles.append(fileName);
    }
    return registered;
}

bool TTBAddressBooks::FinishExtraction()
{
    FailedFiles.clear();
    // Directories come first, so the uids gathered below already include theirs.
    for (const QString& file : std::as_const(RestoredFiles)) {
        if (!IsDirectoriesFile(file) || !file.startsWith(RestoreTempPath))
            continue;
        if (RegisterDirectories(file))
            QFile::remove(file);
        else
            FailedFiles.append(file);
    }
    // SQLite reads a write-ahead log together with the database it lies beside, so a log left over
    // from a replaced database must not stay next to the new file.
    RemoveStaleSqliteCompanions(RestoredFiles);
    TTBPrefsFile* target = TargetPrefs(*this);
    if (!target)
        return true;
    QStringList targetUids;
    for (const QString& server : target->GetChildren(kServersKey, false, true))
        targetUids.append(
            target->GetValue(kServersKey + QLatin1Char('.') + server, QStringLiteral("uid")));

    for (const QString& entry : std::as_const(Files)) {
        const TBAdditionalAddressBookInfo* info = InfoOf(entry);
        const QString restored = m_restoreNames.value(entry.toCaseFolded());
        // Only a book whose file really arrived is registered; otherwise the prefs would point to
        // a file that is not there.
        if (!info || restored.isEmpty() || !QFileInfo(restored).isFile())
            continue;
        const auto source = TTBPrefsFile::CreateFromLines(info->PrefsLines);
        const QStringList servers = source->GetChildren(kServersKey, false, true);
        // The lines were taken from a single ldap_2.servers entry, so the first child is the book.
        // Its old server key is used only to find the node.
        const TTBPrefsNode* node =
            servers.isEmpty() ? nullptr
                              : source->FindNode(kServersKey + QLatin1Char('.') + servers.first());
        // Gives the key that TakeUniqueDescription reserved, as long as the description has not
        // changed since.
        const QString key = kServersKey + QLatin1Char('.') + ServerKeyFor(info->Description);
        if (!target->CopyNode(key, node)) {
            FailedFiles.append(restored);
            continue;
        }
        // Both values replace what was copied from the backup; the file name must be the one
        // RestoreNameOf gave the extracted file.
        target->SetString(key, QStringLiteral("description"), info->Description);
        target->SetString(key, QStringLiteral("filename"), info->Filename);
        // Thunderbird tells its books apart by uid: a book restored beside the one it was
        // backed up from gets a new one from Thunderbird instead of shadowing the original.
        const QString uid = target->GetValue(key, QStringLiteral("uid"));
        if (!uid.isEmpty() && targetUids.contains(uid))
            target->DeleteValue(key, QStringLiteral("uid"));
    }
    return FailedFiles.isEmpty();
}

void TTBAddressBooksVx::InitCategory()
{
    // The base version must run first, because it sets ArchiveFolder too and would overwrite the
    // older folder name.
    TTBAddressBooks::InitCategory();
    ArchiveFolder = QStringLiteral("Adressen/");
}

bool TTBAddressBooksVx::TakesArchiveName(const QString& name) const
{
    // Without this the history files in the shared folder would be restored as address books as
    // well.
    return !IsOneOf(name, kHistoryBooks);
}
