#pragma once

// The questions that mail-store and category code ask about a set of files, answered either
// for a backup archive (from its central directory, built once into a folder tree) or for the
// file system. Paths use "/" and folder paths end with "/"; archive lookups ignore case.

#include "common/FileNameIndex.h"
#include "common/KavorenError.h"
#include "common/StringIds.h"
#include "format/FileInfoIni.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

class TZipReader;

class IFileStructure
{
public:
    virtual ~IFileStructure() = default;
    virtual bool FileExists(const QString& path) const = 0;
    virtual bool DirectoryExists(const QString& path) const = 0;
    virtual QStringList FindFiles(const QString& folder, const QString& extension, bool namesOnly,
                                  int maxCount, bool recursive) const = 0;
    virtual QStringList FindFilesMulti(const QStringList& extensions, const QString& folder,
                                       bool namesOnly, int maxCount, bool recursive) const = 0;
    virtual QStringList ListFolders(const QString& folder, bool recursive,
                                    bool namesOnly) const = 0;
    virtual QString StructureName() const = 0;
};

// Raised by the restore when a category names an entry that the archive does not hold.
class EDMFileNotInZip : public EKavorenError
{
public:
    explicit EDMFileNotInZip(const QString& entryName)
        : EKavorenError(sidMsgFilesNotInZip, {entryName}, entryName), m_entryName(entryName)
    {
    }
    QString EntryName() const { return m_entryName; }

private:
    QString m_entryName;
};

// Details some older backups keep in a "StandardFileInfo" section of an entry's comment.
class TContenFileInfo
{
public:
    QString OriginalFilename;
    QString OrigFilePath;
    QDateTime SystemCreationDate = DateFromDayNumber(1.0);
    QDateTime SystemChangeDate = DateFromDayNumber(1.0);
    QDateTime ZipCreationDate = DateFromDayNumber(1.0);
    QDateTime ZipChangeDate = DateFromDayNumber(1.0);

    void ReadFrom(const TFileInfoIni& infos);
};

class TContentDirectory;

class TContentFile
{
public:
    QString Name;
    qint64 CompressedSize = 0;
    qint64 UncompressedSize = 0;
    bool Encrypted = false;
    qint64 Index = 0; // position in the central directory
    TContentDirectory* Folder = nullptr;
    const TZipReader* Zip = nullptr;

    // The entry's comment and what it tells, read from the archive's directory when asked:
    // kept for every entry, they were the larger part of a big backup's memory, and only a
    // few entries' are ever read.
    QString Comment() const;
    std::unique_ptr<TFileInfoIni> Infos() const;
    TContenFileInfo FileInfo() const;

    // The folder's entry path; "/" for a file in the archive root.
    QString Path() const;
    QString FullName() const;
};

class TContentDirectory
{
public:
    QString Name;
    qint64 CompressedSize = 0;
    qint64 UncompressedSize = 0;
    qint64 TreeCompressedSize = 0;
    qint64 TreeUncompressedSize = 0;
    TContentDirectory* Parent = nullptr;

    TContentDirectory(const QString& name, TContentDirectory* parent);
    ~TContentDirectory();

    // The entry path, ending with "/"; empty for the root. Built from the parents on demand:
    // stored per folder, the paths of a deeply nested hostile name would grow quadratically.
    QString Path() const;
    TContentDirectory(const TContentDirectory&) = delete;
    TContentDirectory& operator=(const TContentDirectory&) = delete;

    const std::vector<std::unique_ptr<TContentDirectory>>& Subfolders() const
    {
        return m_subfolders;
    }
    const std::vector<TContentFile>& Files() const { return m_files; }

    // Names compare as file names do (FileNameCase); of several entries of one name, the first
    // wins. Files are found once the folder is sealed.
    TContentDirectory* FindSubfolder(const QString& name) const;
    const TContentFile* FindFile(const QString& name) const;
    // The existing sub-folder of that name, or a new one appended.
    TContentDirectory* AddSubfolder(const QString& name);
    // Appends the file and adds its sizes here and to every folder above.
    void AddFile(TContentFile file);
    // Ends the building of this folder (not of its sub-folders): from now on its names are
    // looked up in sorted lists, which take far less than the hash that building needs.
    void Seal();

private:
    std::vector<std::unique_ptr<TContentDirectory>> m_subfolders;
    std::vector<TContentFile> m_files;
    QHash<QString, TContentDirectory*> m_folderIndex; // while building
    TSortedNames m_folderNames;
    TSortedNames m_fileNames;
};

class TBackupFileStructure : public IFileStructure
{
public:
    std::unique_ptr<TContentDirectory> Root;
    TZipReader* Zip = nullptr;
    QString Password; // used by ReadEntryText; empty: none
    qint64 ArchiveSize = 0;
    qint64 TotalSize = 0;
    bool HasEncryptedEntries = false;
    std::unique_ptr<TFileInfoIni> Infos;

    // Reads the open archive's directory and comment. Raises EZipError when it cannot be read.
    explicit TBackupFileStructure(TZipReader& zip);
    ~TBackupFileStructure() override;
    bool FileExists(const QString& path) const override;
    bool DirectoryExists(const QString& path) const override;
    virtual const TContentFile* FindEntry(const QString& path) const;
    QStringList ListFolders(const QString& folder, bool recursive, bool namesOnly) const override;
    virtual QStringList ListFiles(const QString& folder, bool recursive) const;
    virtual qint64 GetFolderCompressedSize(const QString& folder, bool directOnly) const;
    virtual qint64 GetFolderUncompressedSize(const QString& folder, bool directOnly) const;
    virtual bool FindEntryIndex(const QString& path, qint64& index) const;
    virtual qint64 GetCompressedSize(const QString& path) const;
    virtual qint64 GetUncompressedSize(const QString& path) const;

    // extensions are compared with each file's extension (from its last dot, with the dot),
    // ignoring case; they are not wildcards. Empty: every file.
    QStringList FindFiles(const QString& folder, const QString& extension, bool namesOnly,
                          int maxCount, bool recursive) const override;
    QStringList FindFilesMulti(const QStringList& extensions, const QString& folder,
                               bool namesOnly, int maxCount, bool recursive) const override;
    // Full names of every entry ending with suffix (ignoring case): root files first, then the
    // folders breadth first.
    QStringList FindFilesBySuffix(const QString& suffix) const;
    // The entry's lines (UTF-8), extracted with Password; empty on any failure.
    QStringList ReadEntryText(const QString& path) const;
    // The entry's bytes, extracted with Password; empty on any failure, and for an entry that
    // is larger than maxBytes.
    QByteArray ReadEntryBytes(const QString& path, qint64 maxBytes) const;
    QString StructureName() const override;

    TContentDirectory* FindFolder(const QString& path) const;

    TBackupFileStructure(const TBackupFileStructure&) = delete;
    TBackupFileStructure& operator=(const TBackupFileStructure&) = delete;
};

class TSystemFileStructure : public IFileStructure
{
public:
    bool FileExists(const QString& path) const override;
    bool DirectoryExists(const QString& path) const override;
    // extension is a wildcard ("*.msf"); a mask that does not start with "*" gets one.
    QStringList FindFiles(const QString& folder, const QString& extension, bool namesOnly,
                          int maxCount, bool recursive) const override;
    QStringList FindFilesMulti(const QStringList& extensions, const QString& folder,
                               bool namesOnly, int maxCount, bool recursive) const override;
    // Full paths end with "/", names do not; recursive lists a level's folders first, then
    // each folder's own sub-folders in turn.
    QStringList ListFolders(const QString& folder, bool recursive, bool namesOnly) const override;
    QString StructureName() const override;
};

// Comment bytes as text: UTF-8 when they are valid UTF-8, otherwise Latin-1 so that no byte
// is lost and nothing fails.
QString DecodeCommentBytes(const QByteArray& bytes);
