#include "engine/BackupFileLoader.h"

#include "categories/BackupCategory.h"
#include "categories/ImportedSignatures.h"
#include "categories/MailFolders.h"
#include "categories/SignatureFiles.h"
#include "common/FileFunctions.h"
#include "common/Messages.h"
#include "common/RestoreStaging.h"
#include "common/SaturatedSize.h"
#include "common/TextFunctions.h"
#include "common/StringIds.h"
#include "engine/TargetExtraction.h"
#include "engine/WorkerThreads.h"
#include "format/FileStructure.h"
#include "format/ZipArchive.h"
#include "platform/SpecialFolders.h"
#include "platform/StagedFile.h"
#include "prefs/PrefsFile.h"
#include "target/BackupFileReader.h"
#include "target/ThunderbirdApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <numeric>

Q_LOGGING_CATEGORY(lcLoader, "kavoren.engine.loader")

bool IsDesktopIniEntry(const QString& entryName)
{
    const QString name = entryName.mid(entryName.lastIndexOf(QLatin1Char('/')) + 1);
    return name.compare(QLatin1String("desktop.ini"), Qt::CaseInsensitive) == 0;
}

QString RestoreJournalFolder()
{
    const QString data = TheSpecialFolders().LocalAppData();
    return data.isEmpty() ? QString() : data + QStringLiteral("kavoren/restores/");
}

TBackupFileLoader::TBackupFileLoader()
{
    m_canCancel = false;
    AllowStatuses({psExtracting, psCancelled});
}

TBackupFileLoader::TBackupFileLoader(std::unique_ptr<TBackupRestoreInfo> info) : TBackupFileLoader()
{
    SetProcessingInfo(std::move(info));
}

void TBackupFileLoader::SetProcessingInfo(std::unique_ptr<TBackupProcessingInfo> info)
{
    if (!dynamic_cast<TBackupRestoreInfo*>(info.get()))
        throw EProcessorError(QStringLiteral("TBackupRestoreInfo expected as ProcessingInfo"));
    TBackupFileProcessor::SetProcessingInfo(std::move(info));
}

TBackupRestoreInfo* TBackupFileLoader::RestoreInfo() const
{
    return static_cast<TBackupRestoreInfo*>(m_info.get());
}

QString TBackupFileLoader::ArchivePath() const
{
    const TBackupRestoreInfo& info = *RestoreInfo();
    return info.Reader && !info.Reader->FileName.isEmpty() ? info.Reader->FileName
                                                           : info.Folder + info.FileName;
}

void TBackupFileLoader::TakeArchiveFromReader()
{
    TBackupRestoreInfo& info = *RestoreInfo();
    if (!info.Reader)
        return;
    if (!info.Structure)
        info.Structure = info.Reader->Structure.get();
    if (info.Password.isEmpty())
        info.Password = info.Reader->Password;
}

void TBackupFileLoader::Execute()
{
    BeginExecute();
    SizeErrorFiles.clear();
    BadCRCFiles.clear();
    ZipInfos.clear();
    NotFoundFiles.clear();
    ExtractedFiles.clear();
    m_extractedCategories.clear();
    // What a killed restore left is undone before this one looks at the target.
    TRestoreStaging::RecoverInterrupted(RestoreJournalFolder());
    // Files that the categories only read (preferences, account settings) go into a folder of
    // this run's own, never under fixed names into a folder that others share.
    const TProgramTempScope temp(RestoreInfo()->TempFolder);

    try {
        TakeArchiveFromReader();
        PrepareCategories();
    } catch (const EDMFileNotInZip& e) {
        SetStatus(psPreparationFailed);
        Reporter().Failure(e);
        return;
    } catch (const std::exception& e) {
        SetStatus(psPreparationFailed);
        const QString id = m_currentCategory ? m_currentCategory->CategoryID : QString();
        Reporter().Error(sidMsgRestoreFailed,
                         {id + QStringLiteral(" - ") + Reporter().ErrorType(e)});
        return;
    }

    // Nothing of the target changes until every file is complete beside it: a failure or a
    // cancel up to the commit leaves the target as it was.
    TRestoreStaging staging(RestoreJournalFolder());
    m_canCancel = true;
    SetStatus(psExtracting);
    const bool extracted = ExtractEntries(staging);
    m_canCancel = false;
    if (!extracted) {
        staging.Rollback();
        SetStatus(IsCancelled() ? psCancelled : psArchiveFailed);
        return;
    }
    if (!staging.Commit()) {
        Reporter().Error(sidMsgRestoreFailed,
                         {QStringLiteral("Restore: ") + staging.ErrorText() +
                          QStringLiteral("\r\r") + staging.ErrorPath()});
        SetStatus(psArchiveFailed);
        return;
    }
    SetStatus(psFinishing);
    // The files are in place now: a category whose own part of the backup turns out damaged
    // (a settings file past its reader's limits) fails alone, and the others' imports, the
    // prefs.js that names their files and the end of the staging are still carried out.
    bool categoryFailed = false;
    for (TBackupCategory* category : std::as_const(m_extractedCategories)) {
        try {
            category->FinishExtraction();
        } catch (const std::exception& e) {
            categoryFailed = true;
            Reporter().Error(sidMsgRestoreFailed, {category->CategoryID + QStringLiteral(" - ") +
                                                   Reporter().ErrorType(e)});
        }
    }
    FinishCategories();
    // prefs.js last, once every file it may name is in place.
    AfterExecute();
    staging.Finish();
    // Files the backup was to hold but did not are lost to the user, and so is what a failed
    // category did not import: not a success.
    if (!SizeErrorFiles.isEmpty() || HasNotFoundFiles() || categoryFailed)
        SetStatus(psSucceededWithErrors);
    else if (HasSkippedFiles() || !SettingsWarnings.isEmpty())
        SetStatus(psSucceededWithWarnings);
    else
        SetStatus(psSucceeded);
}

void TBackupFileLoader::PrepareCategories()
{
    if (!RestoreInfo()->Structure)
        throw EProcessorError(QStringLiteral("The backup file is not open"));
    QStringList usedTargets;
    for (TBackupCategory* category : m_info->Categories) {
        if (!category)
            continue;
        m_currentCategory = category;
        category->SetRestoreTempPath(ProgramTempFolder());
        PrepareCategory(category, usedTargets);
    }
    m_currentCategory = nullptr;
}

void TBackupFileLoader::PrepareCategory(TBackupCategory* category, QStringList& usedTargets)
{
    if (OnCategoryChange)
        OnCategoryChange(this, QString(), category->CategoryID);
    if (!category->HasData())
        throw EBackupCategoryError(sidCategoryHasNoData, {category->CategoryName});
    category->ReplacedFolders.clear();
    category->BeforeRestore();
    const TBackupFileStructure& structure = *RestoreInfo()->Structure;
    const QStringList entries = category->GetFileList();
    ZipInfos.reserve(ZipInfos.size() + entries.size());
    for (const QString& entry : entries) {
        if (IsDesktopIniEntry(entry))
            continue;
        qint64 index = -1;
        if (!structure.FindEntryIndex(entry, index))
            throw EDMFileNotInZip(entry);
        const QString target = category->GetRestoreFileName(entry, usedTargets);
        // The categories keep their targets inside their folders; a target that is relative or
        // not in its plain form is refused here as well, whatever category made it.
        if (!QDir::isAbsolutePath(target) || QDir::cleanPath(target) != target)
            throw EUnsafeEntryName(entry);
        ZipInfos.append({target, entry, category, 0, index});
        usedTargets << target;
    }
}

namespace {

// The loader's handlers for what the extraction reports.
class TLoaderExtractionEvents : public IExtractionEvents
{
public:
    TLoaderExtractionEvents(const QList<int>& present, qint64 total,
                            std::function<void(int)> startUnZip, std::function<void(int)> percent,
                            std::function<bool()> cancelled)
        : m_present(present), m_meter(total), m_startUnZip(std::move(startUnZip)),
          m_percent(std::move(percent)), m_cancelled(std::move(cancelled))
    {
    }
    bool CancelRequested() override { return m_cancelled(); }
    void EntryStarted(int item) override { m_startUnZip(m_present[item]); }
    void BytesDone(qint64 bytes) override
    {
        const int percent = m_meter.Advance(bytes);
        if (percent >= 0)
            m_percent(percent);
    }
    int LastPercent() const { return m_meter.Last(); }

private:
    const QList<int>& m_present;
    TPercentMeter m_meter;
    std::function<void(int)> m_startUnZip;
    std::function<void(int)> m_percent;
    std::function<bool()> m_cancelled;
};

} // namespace

bool TBackupFileLoader::ExtractEntries(TRestoreStaging& staging)
{
    const TBackupRestoreInfo& info = *RestoreInfo();
    QList<int> order(ZipInfos.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return ZipInfos[a].ZipIndex < ZipInfos[b].ZipIndex; });
    // Nothing is written yet when the staging is refused: the place that refused is named, not
    // the backup (a read-only target, a folder where a file goes).
    const auto refused = [&] {
        Reporter().Failure(EKavorenError(sidMsgTargetNotWritable,
                                         {NearestExistingPath(staging.ErrorPath())},
                                         staging.ErrorText()));
        return false;
    };
    try {
        for (TBackupCategory* category : m_info->Categories)
            if (category)
                for (const QString& folder : std::as_const(category->ReplacedFolders))
                    if (!staging.ReplaceFolder(folder))
                        return refused();
        TArchiveWorkers workers(ArchivePath(), WorkerThreadCount(ExtractionThreads));
        const TZipReader& opened = *RestoreInfo()->Structure->Zip;
        // The directory read when the file was opened must still describe the file: names and
        // sizes are taken from the file as it is now, the rest from the opened directory.
        QList<int> present;
        QList<TExtractionItem> items;
        // The bytes each staging root takes: a few roots serve all files.
        QHash<QString, qint64> bytesByRoot;
        present.reserve(order.size());
        items.reserve(order.size());
        qint64 total = 0;
        const qint64 count = std::min(workers.Directory().Count(), opened.EntryCount());
        int group = 0;
        for (int i : order) {
            const TZipInfo& zipInfo = ZipInfos[i];
            if (zipInfo.ZipIndex >= count ||
                workers.EntryName(zipInfo.ZipIndex) != zipInfo.ArchiveName) {
                NotFoundFiles.append(zipInfo);
                continue;
            }
            TZipEntry entry = opened.Entry(zipInfo.ZipIndex);
            entry.Size =
                qint64(std::min<quint64>(workers.Directory().At(zipInfo.ZipIndex).Size, INT64_MAX));
            const std::optional<TRestoreStaging::TStagedPlace> staged =
                staging.StagedPlace(zipInfo.SourceFile);
            if (!staged)
                return refused();
            // The categories' hooks see the files of one category at a time, as in archive order.
            if (!present.isEmpty() && ZipInfos[present.last()].Category != zipInfo.Category)
                ++group;
            present << i;
            items.append({entry.Index, entry.Size, zipInfo.SourceFile, *staged, group,
                          RestoredPermissions(entry.UnixPermissions,
                                              zipInfo.Category->HoldsSecrets(entry.Name)),
                          entry.Modified});
            qint64& rootBytes = bytesByRoot[staged->Root];
            rootBytes = AddSaturated(rootBytes, entry.Size);
            total = AddSaturated(total, entry.Size);
        }
        QList<QPair<QString, qint64>> sizes;
        for (auto it = bytesByRoot.cbegin(); it != bytesByRoot.cend(); ++it)
            sizes.append({it.key(), it.value()});
        if (!HasRoomFor(staging.BytesByStagingFolder(sizes)))
            return false;
        ExtractedFiles.reserve(ExtractedFiles.size() + present.size());
        HandleStartUnZipInfo(int(present.size()));
        SetPhaseBytes(total);

        const std::optional<QString> password =
            info.Password.isEmpty() ? std::nullopt : std::optional<QString>(info.Password);
        TLoaderExtractionEvents events(
            present, total, [this](int index) { HandleStartUnZip(index); },
            [this](int percent) { HandleTotalPercentDone(percent); },
            [this] { return IsCancelled(); });
        ExtractToTargets(workers, items, password, events);
        HandleUnZipComplete();
        if (events.LastPercent() != 100)
            HandleTotalPercentDone(100);
        return true;
    } catch (const EZipError& e) {
        if (e.IsCancelled() || IsCancelled())
            return false;
        const int system = e.SystemErrorCode();
        if (system == ENOSPC || system == EDQUOT || system == EROFS || system == EACCES ||
            system == EPERM) {
            // The folder that ran full or refused the file, not the backup that was read.
            const QString folder =
                m_currentFile.isEmpty() ? ExcludeTrailingBackslash(RestoreInfo()->TargetProfile
                                                                       ? RestoreInfo()
                                                                             ->TargetProfile
                                                                             ->ProfilePath
                                                                       : QString())
                                        : QFileInfo(m_currentFile).absolutePath();
            const bool full = system == ENOSPC || system == EDQUOT;
            Reporter().Failure(EKavorenError(full ? sidMsgNoDiskSpace : sidMsgTargetNotWritable,
                                             {folder}, e.Message()));
            return false;
        }
        switch (e.ZipErrorCode()) {
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPNOTSUPP:
            Reporter().Failure(EKavorenError(sidMsgFatalUnzip, {}, e.Message()));
            return false;
        case ZIP_ER_CRC:
        case ZIP_ER_INCONS:
        case ZIP_ER_NOZIP:
        case ZIP_ER_EOF:
            Reporter().Failure(EKavorenError(sidMsgCorruptBackup, {}, e.Message()));
            return false;
        default:
            break;
        }
        ReportRestoreError(std::current_exception());
    } catch (...) {
        ReportRestoreError(std::current_exception());
    }
    return false;
}

bool TBackupFileLoader::HasRoomFor(const QMap<QString, qint64>& bytesByFolder)
{
    // Folders on one file system share its free space.
    QMap<QString, qint64> needed;
    QMap<QString, QString> folderOf;
    for (auto it = bytesByFolder.begin(); it != bytesByFolder.end(); ++it) {
        const QString device = QStorageInfo(it.key()).rootPath();
        needed[device] = AddSaturated(needed.value(device), it.value());
        if (!folderOf.contains(device))
            folderOf.insert(device, it.key());
    }
    for (auto it = needed.begin(); it != needed.end(); ++it) {
        const QString folder = folderOf.value(it.key());
        const qint64 available = AvailableBytesAt(folder);
        if (available < 0 || available >= AddSaturated(it.value(), kSpareBytes))
            continue;
        // The staging folder lies in the folder the files go to.
        const QString target = QFileInfo(ExcludeTrailingBackslash(folder)).absolutePath();
        Reporter().Failure(EKavorenError(
            sidMsgNoDiskSpace, {target},
            QStringLiteral("%1 bytes needed, %2 free").arg(it.value()).arg(available)));
        return false;
    }
    return true;
}

void TBackupFileLoader::ReportRestoreError(const std::exception_ptr& error)
{
    Reporter().Error(sidMsgRestoreFailed,
                     {QStringLiteral("Restore: ") + Reporter().ErrorType(error) +
                      QStringLiteral("\r\r") + m_currentFile});
}

void TBackupFileLoader::HandleStartUnZipInfo(int count)
{
    TBackupFileProcessor::HandleStartUnZipInfo(count);
    if (count != ZipInfos.size())
        Reporter().Error(sidMsgSomeFilesNotInZip);
}

void TBackupFileLoader::HandleStartUnZip(int index)
{
    const TZipInfo& zipInfo = ZipInfos[index];
    ExtractedFiles << zipInfo.SourceFile;
    if (m_checking)
        return;
    if (!m_extractedCategories.contains(zipInfo.Category))
        m_extractedCategories << zipInfo.Category;
    EnterCategoryOf(index);
    zipInfo.Category->AddRestoredFile(zipInfo.SourceFile);
    if (OnFile)
        OnFile(this, zipInfo.SourceFile, GetStatus(), m_currentCategoryID);
    m_currentFile = zipInfo.SourceFile;
}

void TBackupFileLoader::HandleUnZipComplete()
{
    // The categories finish their files once they are all in place (Execute).
}

void TBackupFileLoader::FinishCategories()
{
    for (TBackupCategory* category : m_info->Categories) {
        if (!category)
            continue;
        QString failure;
        try {
            if (category->FinishRestore())
                continue;
            for (const QString& file : category->FailedFiles)
                failure += file + QLatin1Char('\n');
        } catch (const std::exception& e) {
            qCWarning(lcLoader) << "post-processing" << category->CategoryID
                                << "failed:" << e.what();
            failure = QString::fromUtf8(e.what()) + QLatin1Char('\n');
        }
        SizeErrorFiles << category->CategoryName + QLatin1Char(':') << failure
                       << QStringLiteral("\r\r");
    }
}

bool TKavorenFileLoader::AfterExecute()
{
    auto* profile = dynamic_cast<TThunderbirdProfile*>(RestoreInfo()->TargetProfile);
    TTBPrefsFile* prefs = profile ? profile->PrefsFile() : nullptr;
    if (prefs) {
        QHash<QString, QString> identities;
        QHash<QString, QString> signatures;
        for (TBackupCategory* category : RestoreInfo()->Categories) {
            if (const auto* mail = dynamic_cast<const TTBMailFolders*>(category))
                identities.insert(mail->ImportedIdentities);
            if (const auto* files = dynamic_cast<const TTBSignatureFiles*>(category))
                signatures.insert(files->RestoredByIdentity);
        }
        SettingsWarnings = PointImportedSignatures(*prefs, profile->ProfilePath, identities,
                                                   signatures, ExtractedFiles);
    }
    if (prefs && prefs->Modified && !prefs->Save()) {
        // The restored accounts and stores are not registered without it.
        qCWarning(lcLoader) << "prefs.js could not be written:" << prefs->FileName;
        SizeErrorFiles << QStringLiteral("prefs.js:") << prefs->FileName + QLatin1Char('\n')
                       << QStringLiteral("\r\r");
    }
    return true;
}
