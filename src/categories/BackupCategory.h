#pragma once

#include "common/FileNameIndex.h"
#include "common/KavorenError.h"
#include "common/RegistryFunctions.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

class TAppProfile;
class TBackupFileStructure;
class TFileInfoIni;
class TPrivateTempFolder;

// Raised by a category with one of its numbered texts; the processors catch it per category
// and show the text inside their own message. what() is the same text.
class EBackupCategoryError : public EKavorenError
{
public:
    EBackupCategoryError(uint16_t messageId, const MessageArgs& args);
    // A fault of the program's own logic: the user sees "Error in processing", the log the
    // detail.
    explicit EBackupCategoryError(const QString& detail);
    QString Text() const { return QString::fromUtf8(what()); }
};

// Raised when an archive entry's name would put a restored file outside the folder it is
// restored into ("..", an absolute name, a drive letter ...). Nothing is written for it.
class EUnsafeEntryName : public EBackupCategoryError
{
public:
    explicit EUnsafeEntryName(const QString& entryName);
    QString EntryName() const { return m_entryName; }

private:
    QString m_entryName;
};

// An object that can offer optional interfaces without counting references: it lives until its
// owner destroys it.
class TDMInterfacedObject
{
public:
    virtual ~TDMInterfacedObject() = default;

    // The interface I when the object offers it, otherwise nullptr.
    template <class I>
    I* QueryInterface()
    {
        return dynamic_cast<I*>(this);
    }
};

// The program's folder for intermediate files (registry exports, account preference files). The
// application sets it from the options; until then the system's temporary folder.
void SetProgramTempFolder(const QString& folder);
QString ProgramTempFolder();

// While it lives, ProgramTempFolder is a folder of the run's own (TPrivateTempFolder) inside
// parent (empty: the system's temporary folder); the previous one is put back when it goes.
class TProgramTempScope
{
public:
    explicit TProgramTempScope(const QString& parent);
    ~TProgramTempScope();
    TProgramTempScope(const TProgramTempScope&) = delete;
    TProgramTempScope& operator=(const TProgramTempScope&) = delete;
    // Ends with "/".
    QString Path() const;

private:
    std::unique_ptr<TPrivateTempFolder> m_folder;
    QString m_previous;
};

// One unit of user data that is backed up and restored as a whole. A category belongs to one
// profile: for a profile on disk it finds the profile's files, for the profile recorded in a
// backup file it finds its entries in the archive.
//
// Two-phase construction: the C++ constructor only makes the object; Create(profile) runs the
// construction sequence, which calls virtual steps and must therefore run on the complete object.
// Use MakeCategory<T>(profile).
class TBackupCategory : public TDMInterfacedObject
{
public:
    QString CategoryID;
    bool FromBackup = false;
    TAppProfile* Profile = nullptr; // the owner
    QString CategoryName;
    QString ArchiveFolder; // ends with "/"
    QString RestorePath;     // ends with "/" once set
    QString RestoreTempPath; // ends with "/" once set
    TBackupCategory* TargetCategory = nullptr;
    QStringList RestoredFiles;
    QStringList FailedFiles;
    // Set by BeforeRestore: folders the restore replaces as a whole. The loader writes their
    // new content beside them and swaps it in once the restore is complete; the old folders
    // then go to the trash.
    QStringList ReplacedFolders;
    // Full paths on disk for a profile on disk, archive entry names for a backup profile.
    QStringList Files;

    TBackupCategory() = default;
    ~TBackupCategory() override = default;
    TBackupCategory(const TBackupCategory&) = delete;
    TBackupCategory& operator=(const TBackupCategory&) = delete;

    // Virtual operations in their fixed order.
    virtual void InitCategory();
    virtual void CollectBackupFiles() = 0;
    virtual void CollectProfileFiles() = 0;
    virtual void PrepareBackupFiles();
    virtual void SetRestorePath(const QString& path);
    virtual void SetRestoreTempPath(const QString& path);
    virtual void SetTargetCategory(TBackupCategory* category);
    virtual void Create(TAppProfile* profile);
    virtual bool HasData() const;
    virtual QStringList GetFileList();
    virtual void FinishBackup();
    virtual bool ContainsFile(const QString& name) const;
    virtual QString GetArchiveFileName(const QString& fileName);
    virtual QString GetRestoreFileName(const QString& entryName, const QStringList& usedNames);
    virtual QString GetEntryComment(const QString& fileName);
    virtual void WriteCategoryInfos(TFileInfoIni& infos);
    virtual bool BeforeBackup();
    virtual bool AfterBackup();
    virtual bool BeforeRestore();
    virtual bool FinishExtraction();
    virtual bool FinishRestore();
    virtual void AddRestoredFile(const QString& path);
    // Whether the file (a path or an entry name of this category) holds secrets, such as saved
    // passwords or private keys, that nobody but the user may read.
    virtual bool HoldsSecrets(const QString& fileName) const;

    // The archive of a backup profile; nullptr for a profile on disk.
    TBackupFileStructure* BackupStructure() const;

private:
    TFileNameIndex m_filesIndex;

protected:
    // Raises "File does not exist in this Category: " when fileName is not one of Files.
    void CheckContainsFile(const QString& fileName) const;
    [[noreturn]] void RaiseFileNotInCategory(const QString& fileName) const;
    // folder + relativeName, the path a restored entry is written to. Every restore path that
    // comes from an entry name is made here: archive names are outside input, and a name that
    // is absolute, holds "..", "." or an empty part, or would otherwise leave folder raises
    // EUnsafeEntryName (entryName is the name reported). An empty folder is refused as well, as
    // the result would be relative to whatever the working folder is.
    QString RestorePathBelow(const QString& folder, const QString& relativeName,
                             const QString& entryName) const;
    // The demangled name of the object's class, for messages.
    QString ClassName() const;
};

// Holds nothing: stands at the array positions of data that a profile's format does not have.
class TEmptyCategory : public TBackupCategory
{
public:
    void InitCategory() override;
    void CollectBackupFiles() override {}
    void CollectProfileFiles() override {}
};

// Files of a profile on disk in one folder, restored into the target category's folder.
class TBasicFileCategory : public TBackupCategory
{
public:
    QString Directory; // ends with "/"

    QString GetRestoreFileName(const QString& entryName, const QStringList& usedNames) override;
};

// Exactly one file.
class TSingleFileCategory : public TBasicFileCategory
{
public:
    QString FileName;
    // The name varies between profiles; it is recorded in the backup's information.
    bool StoreFileName = false;

    void CollectBackupFiles() override;
    void CollectProfileFiles() override;
    QString GetRestoreFileName(const QString& entryName, const QStringList& usedNames) override;
    void WriteCategoryInfos(TFileInfoIni& infos) override;
};

// A folder tree below Directory, stored with the paths relative to it.
class TCSMFFileCategory : public TBasicFileCategory
{
public:
    void CollectBackupFiles() override;
    void SetTargetCategory(TBackupCategory* category) override;
    QString GetArchiveFileName(const QString& fileName) override;
    QString GetRestoreFileName(const QString& entryName, const QStringList& usedNames) override;
};

// Files from scattered folders, stored side by side in ArchiveFolder under unique names.
class TMSSFFilesCategory : public TBackupCategory
{
public:
    // The archive name of each entry of Files, at the same index; built on first use.
    QStringList ArchiveNames;

    void CollectBackupFiles() override;
    QString GetArchiveFileName(const QString& fileName) override;
};

// Registry keys, carried as one registry export file.
class TBasicRegistryCategory : public TBackupCategory
{
public:
    TRegistryKeys RegistryKeys;
    QString RegFileName;

    void InitCategory() override;
    void CollectBackupFiles() override;
    void PrepareBackupFiles() override;
    bool HasData() const override;
    void FinishBackup() override;
    QString GetRestoreFileName(const QString& entryName, const QStringList& usedNames) override;
    bool FinishRestore() override;
    virtual void BeforeRegImport(const QString& fileName);
};

template <class T>
std::unique_ptr<TBackupCategory> MakeCategory(TAppProfile* profile)
{
    auto category = std::make_unique<T>();
    category->Create(profile);
    return category;
}
