/*
 * Builds what the engine tests work on: file trees written to and read back from scratch folders,
 * categories over such trees, and a filled-in creation record. MakeTreeCategory constructs a
 * category and then attaches it to a profile; the id and archive folder given to the constructor
 * wait in private members until InitCategory copies them into the inherited fields. The Finish
 * methods log their names in Calls, which shows what ran and in what order. WriteFiles and
 * ReadTree share one map form, relative path to bytes, so a tree written can be compared directly
 * with a tree read back.
 */
#include "util/EngineFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

TTreeCategory::TTreeCategory(const QString& id, const QString& archiveFolder,
                             const QString& directory)
    : m_id(id), m_archiveFolder(archiveFolder)
{
    Directory = directory;
}

void TTreeCategory::InitCategory()
{
    CategoryID = m_id;
    CategoryName = m_id + QStringLiteral(" data");
    ArchiveFolder = m_archiveFolder;
}

void TTreeCategory::CollectProfileFiles()
{
    // With no Directory set, Files keeps whatever it held before.
    if (Directory.isEmpty())
        return;
    QDirIterator it(Directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // QDirIterator promises no order, so sorting is what makes Files the same on every run.
    files.sort();
    Files = files;
}

void TTreeCategory::FinishBackup()
{
    Calls << QStringLiteral("FinishBackup");
}

bool TTreeCategory::FinishExtraction()
{
    Calls << QStringLiteral("FinishExtraction");
    return true;
}

bool TTreeCategory::FinishRestore()
{
    Calls << QStringLiteral("FinishRestore");
    // A forced failure reports every restored file as failed and skips the base class's
    // FinishRestore altogether.
    if (FailRestore) {
        FailedFiles = RestoredFiles;
        return false;
    }
    return TCSMFFileCategory::FinishRestore();
}

std::unique_ptr<TTreeCategory> MakeTreeCategory(TAppProfile& profile, const QString& id,
                                                const QString& archiveFolder,
                                                const QString& directory)
{
    auto category = std::make_unique<TTreeCategory>(id, archiveFolder, directory);
    category->Create(&profile);
    return category;
}

void WriteFiles(const QString& folder, const QMap<QString, QByteArray>& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // Joined without a separator, so folder must end in "/": "/tmp/a/" and "x/y" give
        // "/tmp/a/x/y", but "/tmp/a" would give "/tmp/ax/y".
        const QString path = folder + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            qFatal("cannot write %s", qPrintable(path));
    }
}

QMap<QString, QByteArray> ReadTree(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened is left out of the map, not entered with empty bytes.
        if (file.open(QIODevice::ReadOnly))
            files.insert(path.mid(folder.size()), file.readAll());
    }
    return files;
}

QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

std::unique_ptr<TBackupCreationInfo> MakeCreationInfo(const QString& folder,
                                                      const QString& fileName,
                                                      const TBackupCategoryArray& categories)
{
    auto info = std::make_unique<TBackupCreationInfo>();
    info->Folder = folder;
    info->TempFolder = folder;
    info->FileName = fileName;
    info->Categories = categories;
    info->BasicInfo.SourceAppName = QStringLiteral("Thunderbird");
    info->BasicInfo.SourceAppID = QStringLiteral("TB");
    info->BasicInfo.BackupAppID = QStringLiteral("KVB");
    info->BasicInfo.BackupDate = QDateTime(QDate(2026, 12, 1), QTime(10, 30));
    info->BasicInfo.UserComment = QStringLiteral("weekly");
    info->SourceProfile.Name = QStringLiteral("default");
    info->CompressionLevel = 6;
    return info;
}
