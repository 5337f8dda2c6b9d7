#pragma once

// Small profiles and categories over scratch folders for the engine tests: real folder-tree
// categories, a profile to own them, and helpers to fill folders and compare them.

#include "categories/BackupCategory.h"
#include "engine/ProcessingInfo.h"
#include "target/BackupTargetApplication.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

class TBackupFileStructure;

class TTestProfile : public TAppProfile
{
public:
    void CreateCategories() override {}
};

// A folder tree below Directory, stored below ArchiveFolder; records the calls it gets.
class TTreeCategory : public TCSMFFileCategory
{
public:
    TTreeCategory(const QString& id, const QString& archiveFolder, const QString& directory);

    void InitCategory() override;
    void CollectProfileFiles() override;
    void FinishBackup() override;
    bool FinishExtraction() override;
    bool FinishRestore() override;

    QStringList Calls;
    bool FailRestore = false;

private:
    QString m_id;
    QString m_archiveFolder;
};

std::unique_ptr<TTreeCategory> MakeTreeCategory(TAppProfile& profile, const QString& id,
                                                const QString& archiveFolder,
                                                const QString& directory);

// Writes each relative path's bytes below folder (folders made as needed).
void WriteFiles(const QString& folder, const QMap<QString, QByteArray>& files);
// Every file below folder by its relative path, with its bytes.
QMap<QString, QByteArray> ReadTree(const QString& folder);
// Names of every entry of the folder, hidden ones included.
QStringList FolderEntries(const QString& folder);

std::unique_ptr<TBackupCreationInfo> MakeCreationInfo(const QString& folder,
                                                      const QString& fileName,
                                                      const TBackupCategoryArray& categories);
