#include "util/CategoryRoundTrip.h"

#include "common/RestoreStaging.h"

#include "categories/BackupCategory.h"
#include "format/FileInfoIni.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

TCategoryScene::TCategoryScene()
    : Source(Env.Home() + QStringLiteral("source/")),
      Target(Env.Home() + QStringLiteral("target/")),
      Archive(Env.Home() + QStringLiteral("backup.kvb")), Temp(Env.Home() + QStringLiteral("tmp/"))
{
    QDir().mkpath(Temp);
    SetProgramTempFolder(Temp);
}

void CopyTestFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        WriteTestFile(to + QDir(from).relativeFilePath(source), ReadTestFile(source));
    }
}

void WriteTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray ReadTestFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString UserPref(const QString& key, const QString& value)
{
    return QStringLiteral("user_pref(\"%1\", \"%2\");").arg(key, value);
}

void WriteProfileFolder(const QString& folder, const QStringList& prefsLines)
{
    WriteTestFile(folder + QStringLiteral("/prefs.js"),
                  prefsLines.join(QStringLiteral("\n")).toUtf8() + "\n");
}

std::unique_ptr<TThunderbirdProfile> OpenDiskProfile(TThunderbirdApplication& app,
                                                     const QString& folder)
{
    auto profile = MakeProfile<TThunderbirdProfile>(&app, folder, QStringLiteral("Profile0"));
    // Listing a profile does not make its categories; choosing it does.
    profile->ResetCategories();
    return profile;
}

QStringList WriteCategoryBackup(TAppProfile& source, const QList<int>& indexes, const QString& path)
{
    TFileInfoIni infos;
    infos.WriteString(QStringLiteral("BasicInfos"), QStringLiteral("SourceAppName"),
                      QStringLiteral("Thunderbird"), true);
    TZipWriter writer;
    writer.Create(path);
    QStringList written;
    QList<TBackupCategory*> used;
    for (int index : indexes) {
        TBackupCategory* category = source.GetCategory(index);
        if (!category || !category->HasData() || !category->BeforeBackup())
            continue;
        used.append(category);
        category->WriteCategoryInfos(infos);
        for (const QString& file : category->GetFileList()) {
            const QString name = category->GetArchiveFileName(file);
            writer.AddFile(file, name, category->GetEntryComment(file));
            written.append(name);
        }
    }
    writer.SetArchiveComment(infos.SaveToText().toUtf8());
    writer.Close();
    for (TBackupCategory* category : used) {
        category->FinishBackup();
        category->AfterBackup();
    }
    return written;
}

TOpenedBackup::TOpenedBackup(const QString& path, TCategoryFormat format)
{
    m_zip.Open(path);
    m_structure = std::make_unique<TBackupFileStructure>(m_zip);
    m_profile = format == TCategoryFormat::Older ? std::make_unique<TThunderbirdProfileVx>()
                                                 : std::make_unique<TThunderbirdProfile>();
    m_profile->CreateFromBackup(nullptr, {});
    m_profile->BackupStructure = m_structure.get();
    m_profile->ResetCategories();
}

QStringList TOpenedBackup::RestoreInto(TAppProfile& target, const QList<int>& indexes,
                                       const QString& tempFolder, const QString& restoreFolder)
{
    for (int index : indexes) {
        TBackupCategory* category = Category(index);
        category->SetRestoreTempPath(tempFolder);
        category->SetTargetCategory(target.GetCategory(index));
        if (category->RestorePath.isEmpty() && !restoreFolder.isEmpty())
            category->SetRestorePath(restoreFolder);
    }
    QStringList used;
    FailedFiles.clear();
    AllFinished = true;
    for (int index : indexes) {
        TBackupCategory* category = Category(index);
        category->ReplacedFolders.clear();
        if (!category->HasData() || !category->BeforeRestore())
            continue;
        // As the loader does: the files beside their targets first, then all put in place.
        TRestoreStaging staging({});
        for (const QString& folder : std::as_const(category->ReplacedFolders))
            if (!staging.ReplaceFolder(folder))
                throw std::runtime_error("no staging folder beside the replaced folder");
        for (const QString& entry : category->GetFileList()) {
            const QString file = category->GetRestoreFileName(entry, used);
            qint64 entryIndex = -1;
            if (!m_structure->FindEntryIndex(entry, entryIndex))
                throw EDMFileNotInZip(entry);
            const QString staged = staging.StagedPath(file);
            if (staged.isEmpty())
                throw std::runtime_error("no staging folder beside the file");
            m_zip.ExtractToFile(entryIndex, staged);
            used.append(file);
            category->AddRestoredFile(file);
        }
        if (!staging.Commit())
            throw std::runtime_error("the staged files could not be put in place");
        if (!category->FinishExtraction())
            AllFinished = false;
        FailedFiles.append(category->FailedFiles);
        if (!category->FinishRestore())
            AllFinished = false;
        staging.Finish();
    }
    return used;
}
