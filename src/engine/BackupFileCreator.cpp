/*
 * Runs a backup from the chosen categories to a verified zip file. Execute collects the files into
 * ZipInfos, writes them to a pending archive's work path, commits that, lets the categories clean
 * up and then checks the file under its final name. A file's position in ZipInfos ties the steps
 * together: the entry sources report by it, m_dropped stores it and libzip's entry index equals
 * it, so the list must keep its order until the dropped entries are removed. Each step leaves its
 * outcome in the status or in a return value, which decides whether the next one runs.
 */
#include "engine/BackupFileCreator.h"

#include "categories/BackupCategory.h"
#include "common/AddOnInterface.h"
#include "common/FileFunctions.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/WindowsVersion.h"
#include "engine/ArchiveTest.h"
#include "engine/ParallelEntrySource.h"
#include "engine/PendingArchive.h"
#include "platform/FileModes.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

Q_LOGGING_CATEGORY(lcCreator, "kavoren.engine.creator")

namespace {

// AES-256 leaves the switch and shares the final return with values outside the enumeration, so an
// unexpected method still encrypts.
TZipEncryption EncryptionOf(TEncryptionMethod method)
{
    switch (method) {
    case emZipCrypto:
        return TZipEncryption::TraditionalPkware;
    case emAes128:
        return TZipEncryption::Aes128;
    case emAes192:
        return TZipEncryption::Aes192;
    case emAes256:
        break;
    }
    return TZipEncryption::Aes256;
}

bool IsDiskFull(const EZipError& e)
{
    // A used-up quota counts as a full disk, since either way there was no room left to write.
    return e.SystemErrorCode() == ENOSPC || e.SystemErrorCode() == EDQUOT;
}

// Raised when the archive could not be given its name or written beside it; the detail says
// why.
class EArchiveCreateError : public EKavorenError
{
public:
    EArchiveCreateError(const QString& archivePath, const QString& detail)
        : EKavorenError(sidMsgBackupNotCreated, {archivePath}, detail)
    {
    }
};

} // namespace

TBackupFileCreator::TBackupFileCreator()
    : m_sources(std::make_unique<TParallelEntrySourceFactory>())
{
    AllowStatuses(
        {psCompressing, psTestingCRC, psTestingCompleteness, psCancelled, psVerificationFailed});
}

TBackupFileCreator::TBackupFileCreator(std::unique_ptr<TBackupCreationInfo> info)
    : TBackupFileCreator()
{
    SetProcessingInfo(std::move(info));
}

TBackupFileCreator::~TBackupFileCreator() = default;

void TBackupFileCreator::SetProcessingInfo(std::unique_ptr<TBackupProcessingInfo> info)
{
    // A null pointer fails this cast as well, so it throws like an info of another type.
    // CreationInfo casts without a check and relies on this test.
    if (!dynamic_cast<TBackupCreationInfo*>(info.get()))
        throw EProcessorError(QStringLiteral("TBackupCreationInfo expected as ProcessingInfo"));
    TBackupFileProcessor::SetProcessingInfo(std::move(info));
}

TBackupCreationInfo* TBackupFileCreator::CreationInfo() const
{
    return static_cast<TBackupCreationInfo*>(m_info.get());
}

void TBackupFileCreator::SetEntrySourceFactory(std::unique_ptr<IEntrySourceFactory> factory)
{
    // A null factory brings the default back, so m_sources is set whenever WriteEntries
    // dereferences it.
    m_sources = factory ? std::move(factory) : std::make_unique<TParallelEntrySourceFactory>();
}

QString TBackupFileCreator::ArchivePath() const
{
    // The two parts are joined as they stand, so Folder has to end with its own separator.
    return m_info->Folder + m_info->FileName;
}

void TBackupFileCreator::ResetLists()
{
    BadCRCFiles.clear();
    MissingFiles.clear();
    SizeErrorFiles.clear();
    FailedCategories.clear();
    CategoryInfos.Clear();
    UsedEntryNames.clear();
    ZipInfos.clear();
    m_dropped.clear();
    // Stays -1 until the archive is committed, which tells "no backup" apart from a backup with 0
    // entries.
    m_writtenEntries = -1;
}

// The temp scope lives until this method returns, so the export files' folder is still there while
// the archive is written and while the categories finish.
void TBackupFileCreator::Execute()
{
    BeginExecute();
    ResetLists();
    // The categories' export files go into a folder of this run's own, never under fixed
    // names into a folder that others share.
    const TProgramTempScope temp(m_info->TempFolder);
    try {
        PrepareCategories();
    } catch (const std::exception& e) {
        // PrepareCategories handles the failure of a single category itself, so only an error
        // outside that handling arrives here. m_currentCategory is cleared at the end of its loop
        // and may therefore still name the category that was being worked on.
        SetStatus(psPreparationFailed);
        Reporter().Warning(sidMsgBackupFailed, {QStringLiteral("1: ") + Reporter().ErrorType(e)});
        ShowPlainMsg(m_currentCategory ? m_currentCategory->CategoryName : QString());
    }

    bool written = false;
    // A failed preparation has changed the status by now, so no archive is written from a list
    // that was only partly built.
    if (!IsCancelled() && GetStatus() == psPreparing) {
        SetStatus(psCompressing);
        written = WriteArchive();
    }
    // Temporary export files of the categories are removed whatever happened before.
    FinishCategories();
    AfterExecute();

    // The cancel is looked at before the result, because WriteArchive returns false for a
    // cancelled run too and the run would otherwise end as psArchiveFailed.
    if (IsCancelled()) {
        if (GetStatus() != psCancelled)
            SetStatus(psCancelled);
        return;
    }
    if (GetStatus() == psPreparationFailed)
        return;
    if (!written) {
        SetStatus(psArchiveFailed);
        return;
    }
    SetStatus(psFinishing);
    RunChecks();
}

void TBackupFileCreator::PrepareCategories()
{
    // Shared by all categories of the run, so an entry name taken by an earlier category is closed
    // to the later ones.
    QSet<QString> assignedNames; // as FileNameKey
    for (TBackupCategory* category : m_info->Categories) {
        if (IsCancelled())
            break;
        if (!category)
            continue;
        m_currentCategory = category;
        const qsizetype before = ZipInfos.size();
        try {
            PrepareCategory(category, assignedNames);
        } catch (const std::exception& e) {
            qCWarning(lcCreator) << "category" << category->CategoryID << "failed:" << e.what();
            // Undoes what the failed category had added. If before is 5 and three files were
            // appended, the names of items 5 to 7 become free for later categories and the list
            // shrinks back to 5. The names are read from ZipInfos, so they must go before the
            // resize.
            for (qsizetype i = before; i < ZipInfos.size(); ++i)
                assignedNames.remove(FileNameKey(ZipInfos[i].ArchiveName));
            ZipInfos.resize(before);
            const QString reason = Reporter().ErrorType(e);
            FailedCategories << category->CategoryName + QStringLiteral(": ") + reason;
            Reporter().Warning(sidMsgCategoryNotBackedUp, {category->CategoryName, reason});
        }
    }
    m_currentCategory = nullptr;
}

void TBackupFileCreator::PrepareCategory(TBackupCategory* category, QSet<QString>& assignedNames)
{
    // Having no data is treated as a failure of the category: the caller lists it in
    // FailedCategories, and the run can then end no better than with warnings.
    if (!category->HasData())
        throw EBackupCategoryError(sidCategoryHasNoData, {category->CategoryName});
    if (OnCategoryChange)
        OnCategoryChange(this, QString(), category->CategoryID);
    // Comes before the file list is asked for, so that files the category puts out at this point
    // can be part of it.
    category->BeforeBackup();
    category->WriteCategoryInfos(CategoryInfos);
    const QStringList files = category->GetFileList();
    ZipInfos.reserve(ZipInfos.size() + files.size());
    for (const QString& file : files) {
        const QString name = category->GetArchiveFileName(file);
        // Two files never share an entry name: the first one wins. Names that differ only in
        // case are two where the file system keeps them apart.
        const QString key = FileNameKey(name);
        if (assignedNames.contains(key))
            continue;
        assignedNames.insert(key);
        ZipInfos.append({file, name, category, 0, 0});
    }
}

// The categories' part is taken from CategoryInfos, which PrepareCategories fills, so the text is
// complete only after that step.
QString TBackupFileCreator::InformationText() const
{
    const TBackupCreationInfo& info = *CreationInfo();
    const TBasicInfoComment& basic = info.BasicInfo;
    const QString section = QStringLiteral("BasicInfos");
    TFileInfoIni ini;
    ini.WriteString(section, QStringLiteral("SourceAppName"), basic.SourceAppName, true);
    ini.WriteString(section, QStringLiteral("SourceAppID"), basic.SourceAppID, true);
    ini.WriteVersion(section, QStringLiteral("SourceAppVersion"), basic.SourceAppVersion, true);
    ini.WriteVersion(section, QStringLiteral("BackupAppVersion"), basic.BackupAppVersion, true);
    ini.WriteString(section, QStringLiteral("BackupAppID"), basic.BackupAppID, true);
    ini.WriteString(section, QStringLiteral("WindowsVersion"),
                    WindowsVersionStoredText(basic.WindowsVersion), true);
    ini.WriteDate(section, QStringLiteral("BackupDate"), true, basic.BackupDate);
    ini.WriteString(section, QStringLiteral("UserComment"), basic.UserComment, true);
    // A protected backup's entries are encrypted; the password itself is never written.
    const QString profile = QStringLiteral("SourceProfileInfos");
    ini.WriteString(profile, QStringLiteral("Name"), info.SourceProfile.Name, true);
    ini.WriteString(profile, QStringLiteral("ID"), info.SourceProfile.ID, true);
    ini.WriteString(profile, QStringLiteral("StoreRoot"), info.SourceProfile.StoreRoot, true);
    ini.Merge(CategoryInfos, true);
    return ini.SaveToText();
}

bool TBackupFileCreator::WriteArchive()
{
    const TBackupCreationInfo& info = *CreationInfo();
    // Null unless the info asks for the add-on, which switches off both the start here and the
    // stop at the end.
    ILockbridge* addOn = info.UseLockbridge ? info.Lockbridge : nullptr;
    if (addOn && addOn->IsInstalled() && !addOn->IsActive())
        addOn->Start();

    bool written = false;
    TPendingArchive archive(ArchivePath());
    try {
        QString refusal;
        if (!archive.Begin(refusal))
            throw EArchiveCreateError(ArchivePath(), refusal);
        WriteEntries(archive.WorkPath());
        // m_dropped fills while the sources are being read, so it can be judged only once
        // WriteEntries has returned.
        if (!m_dropped.isEmpty())
            RemoveDroppedEntries(archive.WorkPath());
        // A cancel that came after the last byte still means "no new backup".
        if (IsCancelled()) {
            archive.Abandon();
        } else {
            archive.Commit();
            // Reached only when Commit did not throw; otherwise the result stays false and
            // m_writtenEntries stays -1. With 10 files prepared and 2 dropped, the count becomes
            // 8.
            written = true;
            // The dropped entries are gone from the list as from the file.
            m_writtenEntries = ZipInfos.size();
        }
    } catch (const std::exception& e) {
        // A cancel during writing can surface as an exception too; the work file is given up in
        // the same way, and ReportWriteError then shows no message for it.
        archive.Abandon();
        ReportWriteError(e, ArchivePath());
    }

    // Runs after success, failure and cancel alike, because the handler above does not rethrow.
    if (addOn && addOn->IsInstalled() && addOn->IsActive())
        addOn->Stop();
    return written;
}

void TBackupFileCreator::WriteEntries(const QString& workPath)
{
    const TBackupCreationInfo& info = *CreationInfo();
    const QByteArray comment = InformationText().toUtf8();

    // A file that has already gone counts as 0 bytes here, and one that grows before it is read
    // can push the bytes done past this total; BytesRead caps the percent for that case.
    m_totalBytes = 0;
    for (const TZipInfo& zipInfo : std::as_const(ZipInfos))
        m_totalBytes += std::max<qint64>(0, QFileInfo(zipInfo.SourceFile).size());
    SetPhaseBytes(m_totalBytes);
    m_bytesDone = 0;
    m_lastPercent = -1;

    // libzip leaves no file behind for an archive without entries, so an empty backup is written
    // directly, with the information text still as its comment.
    if (ZipInfos.isEmpty()) {
        QSaveFile out(workPath);
        if (!out.open(QIODevice::WriteOnly) || out.write(EmptyZipArchive(comment)) < 0 ||
            !out.commit())
            throw EArchiveCreateError(ArchivePath(), out.errorString());
        return;
    }

    TZipWriter writer;
    writer.Create(workPath);
    // Deflate has no level above 9, so a setting of 12 is passed on as 9. The sources below are
    // given the writer's level, not the one from the info, and so follow the cap.
    writer.SetCompressionLevel(std::min<int>(info.CompressionLevel, 9));
    // A password of blanks only means no encryption. RunChecks trims in the same way, and the two
    // must stay alike or the test would try another password than the one used here.
    const QString password = info.Password.trimmed();
    if (!password.isEmpty())
        writer.SetEncryption(EncryptionOf(info.EncryptionMethod), password);
    writer.SetArchiveComment(comment);
    writer.SetCancelCallback([this] { return IsCancelled(); });
    // Encrypted entries take the same sources: a source encrypts its deflated data itself
    // where it can (WinZip AES), and libzip encrypts what it delivers otherwise.
    IEntrySourceFactory& sources = *m_sources;
    UsedEntryNames.reserve(UsedEntryNames.size() + ZipInfos.size());
    // Every item gets an entry, in list order and in a new archive, so the zip index equals i.
    // Skipping an item here would make RemoveDroppedEntries delete the wrong entries.
    for (int i = 0; i < ZipInfos.size(); ++i) {
        const TZipInfo& zipInfo = ZipInfos[i];
        TEntrySource source =
            sources.MakeSource(writer, i, zipInfo.SourceFile, writer.CompressionLevel(), *this);
        const qint64 index = writer.AddSource(std::move(source.Source), zipInfo.ArchiveName,
                                              zipInfo.Category->GetEntryComment(zipInfo.SourceFile),
                                              source.AlreadyCompressed, source.AlreadyEncrypted);
        if (const std::optional<uint32_t> permissions = FilePermissionBits(zipInfo.SourceFile))
            writer.SetEntryUnixPermissions(index, *permissions);
        UsedEntryNames << zipInfo.ArchiveName;
    }
    // libzip pulls the data from its sources only while closing, so the loop above merely
    // registers the entries; write errors such as a full disk come up here.
    writer.Close();
}

void TBackupFileCreator::RemoveDroppedEntries(const QString& workPath)
{
    // The entries of vanished or unreadable files hold nothing and must not restore as empty
    // files. libzip copies the other entries' data as it is.
    int code = ZIP_ER_OK;
    const QByteArray native = QFile::encodeName(workPath);
    ZipHandle archive(zip_open(native.constData(), 0, &code));
    if (!archive)
        throw EZipError::FromCode(code, workPath);
    QSet<QString> droppedNames;
    // zip_delete only marks an entry, and the other indexes stay as they are until the archive is
    // closed. Entries 2 and 5 can therefore be deleted in either order, which matters because a
    // QSet has no fixed one.
    for (int index : std::as_const(m_dropped)) {
        if (zip_delete(archive.get(), zip_uint64_t(index)) != 0)
            throw EZipError::FromError(zip_get_error(archive.get()), workPath);
        droppedNames.insert(ZipInfos[index].ArchiveName);
    }
    // One pass over each list, not one for every dropped entry: thousands of files can vanish
    // during a large backup.
    UsedEntryNames.removeIf([&](const QString& name) { return droppedNames.contains(name); });
    TZipInfos kept;
    kept.reserve(ZipInfos.size() - m_dropped.size());
    for (qsizetype i = 0; i < ZipInfos.size(); ++i)
        if (!m_dropped.contains(int(i)))
            kept.append(ZipInfos[i]);
    // From here on the indexes in m_dropped no longer fit the list: once item 2 of 0 to 3 is
    // dropped, the former item 3 stands at 2.
    ZipInfos = std::move(kept);
    const bool empty = ZipInfos.isEmpty();
    QByteArray comment;
    // The comment has to be copied before the close, since the raw pointer belongs to the open
    // archive. The raw flag gives the stored bytes without any conversion.
    if (empty) {
        int length = 0;
        const char* raw = zip_get_archive_comment(archive.get(), &length, ZIP_FL_ENC_RAW);
        comment = QByteArray(raw, length);
    }
    // On failure libzip keeps the handle valid, so the error can still be read from it and archive
    // still owns it. On success the handle is already freed, and archive must let go of it to
    // avoid freeing it twice.
    if (zip_close(archive.get()) != 0)
        throw EZipError::FromError(zip_get_error(archive.get()), workPath);
    (void)archive.release();
    // Closing an archive whose last entry was deleted removes the file, so an empty one is put in
    // its place for Commit to find.
    if (empty) {
        QSaveFile out(workPath);
        if (!out.open(QIODevice::WriteOnly) || out.write(EmptyZipArchive(comment)) < 0 ||
            !out.commit())
            throw EArchiveCreateError(ArchivePath(), out.errorString());
    }
}

void TBackupFileCreator::ReportWriteError(const std::exception& e, const QString& archivePath)
{
    const QString detail = QString::fromUtf8(e.what());
    if (const auto* zipError = dynamic_cast<const EZipError*>(&e)) {
        // Once the user has cancelled, any zip error is kept quiet, even one that is not itself
        // marked as a cancel.
        if (zipError->IsCancelled() || IsCancelled())
            return;
        // The system error is tested before libzip's code, so a full disk that shows up as
        // ZIP_ER_TMPOPEN gets the message about disk space, not the general one.
        if (IsDiskFull(*zipError)) {
            Reporter().Failure(EKavorenError(sidMsgNoDiskSpace, {archivePath}, detail));
            return;
        }
        switch (zipError->ZipErrorCode()) {
        case ZIP_ER_OPEN:
        case ZIP_ER_TMPOPEN:
        case ZIP_ER_RENAME:
        case ZIP_ER_EXISTS:
            Reporter().Failure(EKavorenError(sidMsgBackupNotCreated, {archivePath}, detail));
            return;
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
            Reporter().Failure(EKavorenError(sidMsgCorruptBackupInTheWay, {archivePath}, detail));
            return;
        default:
            break;
        }
    } else if (const auto* createError = dynamic_cast<const EArchiveCreateError*>(&e)) {
        Reporter().Failure(*createError);
        return;
    } else if (IsCancelled()) {
        return;
    }
    // Takes the zip errors with other codes and the exceptions of other types. The leading "2: "
    // marks the writing step, as "1: " marks the preparation in Execute.
    Reporter().Error(sidMsgBackupFailed, {QStringLiteral("2: ") + Reporter().ErrorType(e)});
}

void TBackupFileCreator::FinishCategories()
{
    // Goes through all the categories, including those that failed or were never reached after a
    // cancel, so both calls must cope without an earlier BeforeBackup. An error is only logged, so
    // that the remaining categories still get their turn.
    for (TBackupCategory* category : m_info->Categories) {
        if (!category)
            continue;
        try {
            category->FinishBackup();
            category->AfterBackup();
        } catch (const std::exception& e) {
            qCWarning(lcCreator) << "finishing" << category->CategoryID << "failed:" << e.what();
        }
    }
}

void TBackupFileCreator::HandleStartZip(int index, qint64 size)
{
    TBackupFileProcessor::HandleStartZip(index, size);
    m_currentFile = ZipInfos[index].SourceFile;
}

void TBackupFileCreator::EntryOpened(int index, qint64 size)
{
    HandleBeginZipFile(index);
    HandleStartZip(index, size);
}

// A vanished file does not end the backup: its index is noted, and the entry is taken out once the
// archive has been written. Until then ZipInfos keeps its full length, so the index stays valid.
void TBackupFileCreator::EntryMissing(int index)
{
    HandleBeginZipFile(index);
    HandleNoSuchFile(index);
    m_dropped.insert(index);
}

void TBackupFileCreator::EntryUnreadable(int index)
{
    HandleBeginZipFile(index);
    HandleSkippingFile(srFileOpenError, index, ZipInfos[index].SourceFile);
    m_dropped.insert(index);
}

void TBackupFileCreator::BytesRead(qint64 count)
{
    m_bytesDone += count;
    // Multiplying before dividing keeps the whole percent exact. Of 2000 bytes, 500 give 25, and
    // up to 519 the value stays 25 and no event fires. A total of 0 counts as 100 at once, which
    // also avoids the division.
    const int percent =
        m_totalBytes > 0 ? int(std::min<qint64>(100, m_bytesDone * 100 / m_totalBytes)) : 100;
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        HandleTotalPercentDone(percent);
    }
}

bool TBackupFileCreator::CancelRequested() const
{
    return IsCancelled();
}

// The backup is already committed and is not removed here, whatever the checks find; they only
// decide the final status.
void TBackupFileCreator::RunChecks()
{
    const TBackupCreationInfo& info = *CreationInfo();
    bool failed = false;
    try {
        if (info.DoCRCCheck) {
            SetStatus(psTestingCRC);
            m_checking = true;
            TArchiveTestCallbacks callbacks;
            callbacks.CancelRequested = [this] { return IsCancelled(); };
            callbacks.EntryStarted = [this](const QString& name) {
                if (OnFile)
                    OnFile(this, name, GetStatus(), m_currentCategoryID);
            };
            callbacks.Progress = [this](int percent) { HandleTotalPercentDone(percent); };
            callbacks.Measured = [this](qint64 total) { SetPhaseBytes(total); };
            const TArchiveTestResult result =
                TestArchive(ArchivePath(), info.Password.trimmed(), callbacks);
            m_checking = false;
            // Bad entries are passed on before the cancel is looked at, so those found up to that
            // point are still recorded.
            for (const QString& name : result.BadEntries)
                HandleBadCRC(name);
            if (result.Cancelled) {
                SetStatus(psCancelled);
                return;
            }
            // A failed test does not end the checks; the completeness check still runs and can add
            // its own findings.
            failed = !result.AllPassed();
        }
        if (info.DoCompleteCheck) {
            SetStatus(psTestingCompleteness);
            // The next check compares directory entries and reads no file data, so there are no
            // bytes to measure it by.
            SetPhaseBytes(0);
            if (CompletenessCheckFails())
                failed = true;
        }
    } catch (const std::exception& e) {
        // An exception out of TestArchive skips the reset above, so the flag is cleared here as
        // well.
        m_checking = false;
        Reporter().Warning(sidMsgVerificationFailed, {Reporter().ErrorType(e)});
        SetStatus(psVerificationFailed);
        return;
    }
    // Failed checks outrank warnings: a backup with both a bad entry and a skipped file ends as
    // psSucceededWithErrors.
    if (failed)
        SetStatus(psSucceededWithErrors);
    else if (HasSkippedFiles() || HasNotFoundFiles() || !info.GoneFolders.isEmpty() ||
             !FailedCategories.isEmpty())
        SetStatus(psSucceededWithWarnings);
    else
        SetStatus(psSucceeded);
}

// Works on the list that RemoveDroppedEntries has shortened, so files that vanished or could not
// be read are not reported again as missing.
bool TBackupFileCreator::CompletenessCheckFails()
{
    TZipReader reader;
    // Needs no password even for an encrypted backup, since names and sizes stand in the zip
    // directory in plain form.
    reader.Open(ArchivePath());
    QHash<QString, qint64> sizes; // entry names compared exactly
    for (qint64 i = 0, count = reader.EntryCount(); i < count; ++i) {
        const TZipEntry entry = reader.Entry(i);
        sizes.insert(entry.Name, entry.Size);
    }

    bool problem = false;
    const qsizetype n = ZipInfos.size();
    for (qsizetype i = 0; i < n; ++i) {
        const TZipInfo& zipInfo = ZipInfos[i];
        if (OnFile)
            OnFile(this, zipInfo.ArchiveName, GetStatus(), zipInfo.Category->CategoryID);
        // Rounds to the nearest percent, halves upwards. With three entries the steps are 33, 67
        // and 100: 200 / 3 gives 66 with remainder 2, and twice 2 is at least 3, so 1 is added.
        // With no entries the loop never runs, so n is not 0 here.
        HandleTotalPercentDone(int((i + 1) * 100 / n + ((i + 1) * 100 % n * 2 >= n ? 1 : 0)));
        const auto found = sizes.constFind(zipInfo.ArchiveName);
        if (found == sizes.constEnd()) {
            MissingFiles << zipInfo.SourceFile << QStringLiteral("   ") + zipInfo.ArchiveName;
            problem = true;
        } else if (found.value() != zipInfo.Size) {
            SizeErrorFiles << zipInfo.SourceFile << QStringLiteral("   ") + zipInfo.ArchiveName;
            problem = true;
        }
    }
    return problem;
}

QList<TLeftOutItem> TBackupFileCreator::LeftOut() const
{
    QList<TLeftOutItem> items;
    // Before any info is set the pointer is null; the folders are then passed over and the two
    // file lists are still gathered.
    if (const TBackupCreationInfo* info = CreationInfo())
        for (const QString& folder : info->GoneFolders)
            items.append({folder, TLeftOutReason::FolderGone, QString()});
    for (const TZipInfo& file : NotFoundFiles)
        items.append({file.SourceFile, TLeftOutReason::Vanished, QString()});
    for (const TSkippedFileInfo& file : SkippedFiles)
        items.append({file.FileName, TLeftOutReason::Unreadable, QString()});
    return items;
}
