/*
 * Answers the same file queries for two sources, a zip archive and the disk. For an archive, the
 * constructor splits entry names into a folder tree, sums sizes as files arrive and then seals
 * each folder, which builds the name indexes that later lookups use. Contents and entry comments
 * are fetched from the zip reader on demand by entry index, so the reader must outlive the
 * structure. The disk variant keeps no tree and asks the file system on each call.
 */
#include "format/FileStructure.h"

#include "common/FileFunctions.h"
#include "common/SaturatedSize.h"
#include "common/TextFunctions.h"
#include "format/ZipArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringBuilder>
#include <QStringDecoder>
#include <deque>
#include <functional>
#include <limits>
#include <optional>

namespace {

QString FoldKey(const QString& name)
{
    // Entries whose names differ only in case ("Projekt", "projekt") are different files where
    // the file system tells them apart.
    return FileNameKey(name);
}

// The folder levels of a path: one leading and one trailing "/" are ignored; every other
// part, even an empty one, is a level.
QList<QStringView> FolderParts(QStringView path)
{
    // The parts are views into the caller's text, which must outlive them. "/" and an empty path
    // give no parts and so mean the root; "a//b/" gives "a", "" and "b".
    if (path.startsWith(QLatin1Char('/')))
        path = path.mid(1);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty())
        return {};
    return path.split(QLatin1Char('/'));
}

QString ExtensionOf(const QString& name)
{
    // The dot is part of the result: "a.tar.gz" gives ".gz", and a name without a dot gives an
    // empty string.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

} // namespace

QString DecodeCommentBytes(const QByteArray& bytes)
{
    // One invalid sequence makes the whole text be read as Latin-1, where every byte maps to a
    // character. Stateless makes a sequence cut off at the end an error instead of holding it back
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// ---------------------------------------------------------------------------------------------

void TContenFileInfo::ReadFrom(const TFileInfoIni& infos)
{
    const int index = infos.IndexOfSection(QStringLiteral("StandardFileInfo"));
    const TFileInfoIniSection* section = infos.GetSectionAt(index);
    // Without the section the fields keep their former values; with it, a missing date becomes day
    // 1.0.
    if (!section)
        return;
    OriginalFilename = section->ReadString(QStringLiteral("OriginalFilename"));
    OrigFilePath = section->ReadString(QStringLiteral("OrigFilePath"));
    SystemCreationDate = section->ReadDate(QStringLiteral("SystemCreationDate"));
    SystemChangeDate = section->ReadDate(QStringLiteral("SystemChangeDate"));
    ZipCreationDate = section->ReadDate(QStringLiteral("ZipCreationDate"));
    ZipChangeDate = section->ReadDate(QStringLiteral("ZipChangeDate"));
}

QString TContentFile::Comment() const
{
    // Fetched anew on each call, and Infos() and FileInfo() parse it anew too, so callers that
    // need several values should keep the result.
    return Zip ? DecodeCommentBytes(Zip->EntryComment(Index)) : QString();
}

std::unique_ptr<TFileInfoIni> TContentFile::Infos() const
{
    return TFileInfoIni::CreateFromText(Comment());
}

TContenFileInfo TContentFile::FileInfo() const
{
    TContenFileInfo info;
    info.ReadFrom(*Infos());
    return info;
}

QString TContentFile::Path() const
{
    // The root's own Path() is empty, so "/" stands in for it. FullName() is thus "/a.txt" at the
    // root but "Mail/a.txt" below it; FindEntry accepts both, as FolderParts drops a leading
    // slash.
    if (!Folder || !Folder->Parent)
        return QStringLiteral("/");
    return Folder->Path();
}

QString TContentFile::FullName() const
{
    return Path() % Name;
}

TContentDirectory::TContentDirectory(const QString& name, TContentDirectory* parent)
    : Name(name), Parent(parent)
{
}

QString TContentDirectory::Path() const
{
    // The first walk measures the text, the second fills it from the back, because the way leads
    // from leaf to root. Inbox inside Mail needs 6 + 5 = 11 characters for "Mail/Inbox/". Both
    // loops stop at the node without a parent, so the root's name never appears.
    qsizetype length = 0;
    for (const TContentDirectory* d = this; d->Parent; d = d->Parent)
        length += d->Name.size() + 1;
    QString path(length, Qt::Uninitialized);
    qsizetype end = length;
    for (const TContentDirectory* d = this; d->Parent; d = d->Parent) {
        path[--end] = QLatin1Char('/');
        end -= d->Name.size();
        std::copy(d->Name.begin(), d->Name.end(), path.begin() + end);
    }
    return path;
}

TContentDirectory::~TContentDirectory()
{
    // A hostile archive can nest folders tens of thousands deep; tear the tree down without
    // recursing through the destructors.
    std::vector<std::unique_ptr<TContentDirectory>> pending = std::move(m_subfolders);
    while (!pending.empty()) {
        std::unique_ptr<TContentDirectory> folder = std::move(pending.back());
        pending.pop_back();
        // The children move to the outer list before their folder is destroyed at the end of this
        // pass, so its destructor finds nothing to descend into.
        for (auto& sub : folder->m_subfolders)
            pending.push_back(std::move(sub));
        folder->m_subfolders.clear();
    }
}

TContentDirectory* TContentDirectory::FindSubfolder(const QString& name) const
{
    // The hash answers while the tree is built; Seal() empties it, and m_folderNames takes over.
    // Before the first sub-folder is added the hash is empty too, so the still unbuilt index is
    // asked and must report no match.
    if (!m_folderIndex.isEmpty())
        return m_folderIndex.value(FoldKey(name), nullptr);
    const auto found = m_folderNames.Find(
        name, [this](uint32_t i) -> const QString& { return m_subfolders[i]->Name; });
    return found.empty() ? nullptr : m_subfolders[found.front()].get();
}

const TContentFile* TContentDirectory::FindFile(const QString& name) const
{
    // Works only after Seal(), as AddFile does not update this index. Files of equal name all stay
    // in m_files, but the lookup returns just one of them.
    const auto found =
        m_fileNames.Find(name, [this](uint32_t i) -> const QString& { return m_files[i].Name; });
    return found.empty() ? nullptr : &m_files[found.front()];
}

TContentDirectory* TContentDirectory::AddSubfolder(const QString& name)
{
    if (TContentDirectory* existing = FindSubfolder(name))
        return existing;
    // Each folder has its own allocation, so the pointers in the hash and in Parent survive growth
    // of the list. A folder added after Seal() would be alone in the hash and hide the sealed ones
    // from FindSubfolder.
    m_subfolders.push_back(std::make_unique<TContentDirectory>(name, this));
    TContentDirectory* folder = m_subfolders.back().get();
    m_folderIndex.insert(FoldKey(name), folder);
    return folder;
}

void TContentDirectory::AddFile(TContentFile file)
{
    file.Folder = this;
    // The plain sizes count files directly in this folder, the Tree sizes also everything below. A
    // file in Mail/Inbox raises the plain sizes of Inbox and the Tree sizes of Inbox, Mail and the
    // root.
    CompressedSize = AddSaturated(CompressedSize, file.CompressedSize);
    UncompressedSize = AddSaturated(UncompressedSize, file.UncompressedSize);
    for (TContentDirectory* folder = this; folder; folder = folder->Parent) {
        folder->TreeCompressedSize = AddSaturated(folder->TreeCompressedSize, file.CompressedSize);
        folder->TreeUncompressedSize =
            AddSaturated(folder->TreeUncompressedSize, file.UncompressedSize);
    }
    m_files.push_back(std::move(file));
}

void TContentDirectory::Seal()
{
    m_files.shrink_to_fit();
    m_subfolders.shrink_to_fit();
    // The indexes refer to positions, so neither list may be reordered after this.
    m_fileNames.Build(m_files.size(),
                      [this](uint32_t i) -> const QString& { return m_files[i].Name; });
    m_folderNames.Build(m_subfolders.size(),
                        [this](uint32_t i) -> const QString& { return m_subfolders[i]->Name; });
    // Emptying the hash switches FindSubfolder over, so m_folderNames has to be built by now.
    m_folderIndex = {};
}

// ---------------------------------------------------------------------------------------------

TBackupFileStructure::TBackupFileStructure(TZipReader& zip) : Zip(&zip)
{
    Infos = TFileInfoIni::CreateFromText(DecodeCommentBytes(zip.ArchiveComment()));
    Root = std::make_unique<TContentDirectory>(QStringLiteral("ZipRoot"), nullptr);
    ArchiveSize = QFileInfo(zip.FileName()).size();

    const qint64 count = zip.EntryCount();
    for (qint64 i = 0; i < count; ++i) {
        const TZipEntry entry = zip.Entry(i);
        if (entry.IsEncrypted())
            HasEncryptedEntries = true;
        // Archives made on Windows sometimes separate folders with backslashes.
        QString name = entry.Name;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The name is cut at its first NUL before the last slash is searched, so a slash behind
        // the NUL cannot change the folder.
        const qsizetype nul = name.indexOf(QChar(0));
        if (nul >= 0)
            name.truncate(nul);
        // "Mail/Inbox/a.txt" has its last slash at 10, which gives "Mail/Inbox/" and "a.txt".
        // Without a slash the position is -1, so mid(0) takes the whole name and the file goes to
        // the root.
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        const QString folderPath = slash < 0 ? QStringLiteral("/") : name.left(slash + 1);
        const QString fileName = name.mid(slash + 1);

        TContentDirectory* folder = Root.get();
        for (QStringView part : FolderParts(folderPath))
            folder = folder->AddSubfolder(part.toString());

        // A folder entry ("Mail/") only makes its folder known; it is not a file, and data a
        // damaged or crafted one claims is not counted: nothing of it is ever unpacked.
        if (fileName.isEmpty())
            continue;
        TotalSize = AddSaturated(TotalSize, entry.Size);

        TContentFile file;
        file.Name = fileName;
        file.CompressedSize = entry.CompressedSize;
        file.UncompressedSize = entry.Size;
        file.Encrypted = entry.IsEncrypted();
        file.Index = i;
        file.Zip = &zip;
        folder->AddFile(std::move(file));
    }
    // Sealing waits until all entries are placed, since files of one folder may lie anywhere in
    // the archive. The explicit stack keeps deep nesting off the call stack.
    std::vector<TContentDirectory*> unsealed{Root.get()};
    while (!unsealed.empty()) {
        TContentDirectory* folder = unsealed.back();
        unsealed.pop_back();
        folder->Seal();
        for (const auto& sub : folder->Subfolders())
            unsealed.push_back(sub.get());
    }
}

TBackupFileStructure::~TBackupFileStructure() = default;

TContentDirectory* TBackupFileStructure::FindFolder(const QString& path) const
{
    TContentDirectory* folder = Root.get();
    for (QStringView part : FolderParts(path)) {
        folder = folder->FindSubfolder(part.toString());
        if (!folder)
            return nullptr;
    }
    return folder;
}

bool TBackupFileStructure::FileExists(const QString& path) const
{
    return FindEntry(path) != nullptr;
}

bool TBackupFileStructure::DirectoryExists(const QString& path) const
{
    // An empty path exists here, as it names the root; TSystemFileStructure answers false for it.
    return FindFolder(path) != nullptr;
}

const TContentFile* TBackupFileStructure::FindEntry(const QString& path) const
{
    // Only "/" separates here, so callers must not pass backslashes, which the constructor
    // replaced in the entry names. A path ending in a slash names no file.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    if (name.isEmpty())
        return nullptr;
    const TContentDirectory* folder = FindFolder(path.left(slash + 1));
    return folder ? folder->FindFile(name) : nullptr;
}

QStringList TBackupFileStructure::ListFolders(const QString& folder, bool recursive,
                                              bool namesOnly) const
{
    QStringList result;
    const TContentDirectory* start = FindFolder(folder);
    if (!start)
        return result;
    // Depth first, each folder directly followed by its own list; iterative, since the
    // nesting comes from untrusted names.
    std::vector<const TContentDirectory*> stack;
    // Pushed in reverse so that the first sub-folder is on top. With A holding A1, and B next to
    // A, the result is A, A1, B; the start folder is not listed.
    auto pushChildren = [&stack](const TContentDirectory* dir) {
        const auto& subs = dir->Subfolders();
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            stack.push_back(it->get());
    };
    pushChildren(start);
    while (!stack.empty()) {
        const TContentDirectory* dir = stack.back();
        stack.pop_back();
        result.append(namesOnly ? dir->Name : dir->Path());
        if (recursive)
            pushChildren(dir);
    }
    return result;
}

QStringList TBackupFileStructure::ListFiles(const QString& folder, bool recursive) const
{
    return FindFilesMulti(QStringList(), folder, false, 0, recursive);
}

qint64 TBackupFileStructure::GetFolderCompressedSize(const QString& folder, bool directOnly) const
{
    const TContentDirectory* dir = FindFolder(folder);
    if (!dir)
        return 0;
    return directOnly ? dir->CompressedSize : dir->TreeCompressedSize;
}

qint64 TBackupFileStructure::GetFolderUncompressedSize(const QString& folder,
                                                       bool directOnly) const
{
    const TContentDirectory* dir = FindFolder(folder);
    if (!dir)
        return 0;
    return directOnly ? dir->UncompressedSize : dir->TreeUncompressedSize;
}

bool TBackupFileStructure::FindEntryIndex(const QString& path, qint64& index) const
{
    const TContentFile* file = FindEntry(path);
    // 0 is also the index of the first entry, so only the return value tells whether the file was
    // found.
    index = file ? file->Index : 0;
    return file != nullptr;
}

qint64 TBackupFileStructure::GetCompressedSize(const QString& path) const
{
    const TContentFile* file = FindEntry(path);
    return file ? file->CompressedSize : 0;
}

qint64 TBackupFileStructure::GetUncompressedSize(const QString& path) const
{
    const TContentFile* file = FindEntry(path);
    return file ? file->UncompressedSize : 0;
}

QStringList TBackupFileStructure::FindFiles(const QString& folder, const QString& extension,
                                            bool namesOnly, int maxCount, bool recursive) const
{
    // An empty extension must become an empty list, meaning no filter; as a list item it would
    // match only files without a dot.
    return FindFilesMulti(extension.isEmpty() ? QStringList() : QStringList{extension}, folder,
                          namesOnly, maxCount, recursive);
}

QStringList TBackupFileStructure::FindFilesMulti(const QStringList& extensions,
                                                 const QString& folder, bool namesOnly,
                                                 int maxCount, bool recursive) const
{
    QStringList result;
    const TContentDirectory* start = FindFolder(folder);
    if (!start)
        return result;
    auto wanted = [&extensions](const TContentFile& file) {
        if (extensions.isEmpty())
            return true;
        // The dot is compared too, so ".txt" finds "A.TXT" but "txt" finds nothing.
        const QString ext = ExtensionOf(file.Name);
        for (const QString& e : extensions) {
            if (ext.compare(e, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    // A folder's own files, then each sub-folder's tree in order; the filter, the form of the
    // names and the limit hold for the whole tree, as they do on disk.
    std::vector<const TContentDirectory*> stack{start};
    while (!stack.empty()) {
        const TContentDirectory* dir = stack.back();
        stack.pop_back();
        // One folder's whole list: its length is known, where a list grown step by step can
        // hold twice that.
        if (!recursive && maxCount <= 0 && extensions.isEmpty())
            result.reserve(qsizetype(dir->Files().size()));
        for (const TContentFile& file : dir->Files()) {
            // Checked before each append, so the result never exceeds maxCount; zero or less means
            // no limit.
            if (maxCount > 0 && result.size() >= maxCount)
                return result;
            if (wanted(file))
                result.append(namesOnly ? file.Name : file.FullName());
        }
        if (recursive) {
            const auto& subs = dir->Subfolders();
            for (auto it = subs.rbegin(); it != subs.rend(); ++it)
                stack.push_back(it->get());
        }
    }
    return result;
}

QStringList TBackupFileStructure::FindFilesBySuffix(const QString& suffix) const
{
    // Breadth first, so files nearer the root come first. The suffix is compared with the full
    // name: "a.txt" also finds "Mail/data.txt", while "/a.txt" finds only that name, in any folder
    // including the root.
    QStringList result;
    std::deque<const TContentDirectory*> queue{Root.get()};
    while (!queue.empty()) {
        const TContentDirectory* dir = queue.front();
        queue.pop_front();
        for (const TContentFile& file : dir->Files()) {
            const QString full = file.FullName();
            if (full.endsWith(suffix, Qt::CaseInsensitive))
                result.append(full);
        }
        for (const auto& sub : dir->Subfolders())
            queue.push_back(sub.get());
    }
    return result;
}

QStringList TBackupFileStructure::ReadEntryText(const QString& path) const
{
    // Invalid UTF-8 becomes replacement characters here, without the Latin-1 fallback of
    // DecodeCommentBytes.
    return SplitTextLines(QString::fromUtf8(ReadEntryBytes(path, kZipMaxMemoryEntry)));
}

QByteArray TBackupFileStructure::ReadEntryBytes(const QString& path, qint64 maxBytes) const
{
    const TContentFile* file = FindEntry(path);
    // The declared size is checked before any extraction starts, and ExtractToMemory gets the same
    // limit. A missing, oversized or failed entry gives an empty array, which callers cannot tell
    // from an empty file.
    if (!file || !Zip || file->UncompressedSize > maxBytes)
        return {};
    try {
        const std::optional<QString> password =
            Password.isEmpty() ? std::nullopt : std::optional<QString>(Password);
        return Zip->ExtractToMemory(file->Index, password, maxBytes);
    } catch (const EZipError&) {
        return {};
    }
}

QString TBackupFileStructure::StructureName() const
{
    return QStringLiteral("TBackupFileStructure");
}

// ---------------------------------------------------------------------------------------------

bool TSystemFileStructure::FileExists(const QString& path) const
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool TSystemFileStructure::DirectoryExists(const QString& path) const
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QStringList TSystemFileStructure::FindFiles(const QString& folder, const QString& extension,
                                            bool namesOnly, int maxCount, bool recursive) const
{
    return FindFilesMulti(QStringList{extension}, folder, namesOnly, maxCount, recursive);
}

QStringList TSystemFileStructure::FindFilesMulti(const QStringList& extensions,
                                                 const QString& folder, bool namesOnly,
                                                 int maxCount, bool recursive) const
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    const QStringList masks = extensions.isEmpty() ? QStringList{QStringLiteral("*")} : extensions;
    // The leading :: reaches the free function, which the member of the same name hides.
    return ::FindFiles(folder, masks, namesOnly, maxCount, recursive);
}

QStringList TSystemFileStructure::ListFolders(const QString& folder, bool recursive,
                                              bool namesOnly) const
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    QStringList result = ListSubfolders(folder, recursive, namesOnly);
    // Names compare with the archive's folder names, which carry no "/".
    if (namesOnly) {
        for (QString& name : result) {
            if (name.endsWith(QLatin1Char('/')))
                name.chop(1);
        }
    }
    return result;
}

QString TSystemFileStructure::StructureName() const
{
    return QStringLiteral("TSystemFileStructure");
}
