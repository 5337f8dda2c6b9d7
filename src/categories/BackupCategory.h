#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

class TAppProfile;

// Raised by a category with one of its fixed texts; the processors catch it per category.
class EBackupCategoryError : public std::runtime_error
{
public:
    explicit EBackupCategoryError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString Text() const { return QString::fromUtf8(what()); }
};

// An object that can offer optional interfaces without counting references: it lives until its
// owner destroys it.
class TDMInterfacedObject
{
public:
    virtual ~TDMInterfacedObject() = default;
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
    virtual bool BeforeBackup();
    virtual bool AfterBackup();
    virtual bool BeforeRestore();
    virtual bool FinishExtraction();
    virtual bool FinishRestore();
    virtual void AddRestoredFile(const QString& path);

protected:
    // Raises "File does not exist in this Category: " when fileName is not one of Files.
    void CheckContainsFile(const QString& fileName) const;
};

// Holds nothing: stands at the array positions of data that a profile's format does not have.
class TEmptyCategory : public TBackupCategory
{
public:
    void InitCategory() override;
    void CollectBackupFiles() override {}
    void CollectProfileFiles() override {}
};

template <class T>
std::unique_ptr<TBackupCategory> MakeCategory(TAppProfile* profile)
{
    auto category = std::make_unique<T>();
    category->Create(profile);
    return category;
}
