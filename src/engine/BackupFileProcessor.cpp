/*
 * Holds the state an archive operation shares with its derived classes: the status, the cancel
 * flag, the current category and file, and the report lists. A derived Execute calls BeginExecute
 * first and then drives the Handle methods, which address files by their index in ZipInfos. Status
 * changes go through SetStatus, which admits only statuses registered with AllowStatuses. The
 * report methods turn the collected lists into lines of text.
 */
#include "engine/BackupFileProcessor.h"

#include "categories/BackupCategory.h"

#include <typeinfo>

QString SkipReasonName(TSkipReason reason)
{
    static const char* const names[] = {
        "srBadPassword", "srNoOverwrite",      "srFileOpenError",   "srCreateError",
        "srExcludeList", "srArchiveBitNotSet", "srNoFileToFreshen", "srSkippedInStartZip"};
    // The names stand in enum order, so the value is the index; a value past the last one gives an
    // empty string.
    return reason <= srSkippedInStartZip ? QString::fromLatin1(names[reason]) : QString();
}

TBackupFileProcessor::TBackupFileProcessor()
{
    AllowStatuses({psIdle, psPreparing, psFinishing, psSucceeded, psSucceededWithErrors,
                   psArchiveFailed, psPreparationFailed, psSucceededWithWarnings});
}

TBackupFileProcessor::~TBackupFileProcessor() = default;

void TBackupFileProcessor::AllowStatuses(std::initializer_list<TProcessStatus> statuses)
{
    // Each status takes one bit, so psExtracting (3) adds 8 to the mask. Bits are only added: a
    // derived constructor extends the base set.
    for (TProcessStatus s : statuses)
        m_allowedStatuses = uint16_t(m_allowedStatuses | (1u << s));
}

QString TBackupFileProcessor::ClassName() const
{
    // Inside a constructor this yields the class under construction, not the final one.
    return TypeNameOf(typeid(*this));
}

void TBackupFileProcessor::SetProcessingInfo(std::unique_ptr<TBackupProcessingInfo> info)
{
    m_info = std::move(info);
}

void TBackupFileProcessor::SetStatus(TProcessStatus status)
{
    // The mask has 16 bits, so larger values are refused before the shift.
    if (status > 15 || !(m_allowedStatuses & (1u << status)))
        throw EProcessorError(
            QStringLiteral("Invalid Status for %1: %2").arg(ClassName()).arg(int(status)));
    // The handler runs before the new value is stored: GetStatus still returns the old status
    // inside it.
    if (OnStatusChange)
        OnStatusChange(this, m_status.load(), status);
    m_status = status;
}

void TBackupFileProcessor::Cancel()
{
    if (m_canCancel)
        m_cancelled = true;
}

bool TBackupFileProcessor::AfterExecute()
{
    return true;
}

void TBackupFileProcessor::BeginExecute()
{
    // A cancel requested before this point is dropped.
    m_cancelled = false;
    if (!m_info)
        throw EProcessorError(QStringLiteral("ProcessingInfo not set!"));
    SkippedFiles.clear();
    NotFoundFiles.clear();
    m_currentCategory = nullptr;
    m_currentCategoryID.clear();
    m_currentFile.clear();
    m_currentIndex = -1;
    SetPhaseBytes(0);
    SetStatus(psPreparing);
}

void TBackupFileProcessor::EnterCategoryOf(int index)
{
    if (index < 0 || index >= ZipInfos.size())
        throw EProcessorError(
            QStringLiteral("Index Error Zip - %1 - %2").arg(index).arg(ZipInfos.size()));
    m_currentIndex = index;
    TBackupCategory* category = ZipInfos[index].Category;
    const QString id = category ? category->CategoryID : QString();
    // Categories are compared by ID, and a null category counts as the empty ID. Consecutive files
    // of one category therefore fire the event at most once.
    if (id != m_currentCategoryID) {
        if (OnCategoryChange)
            OnCategoryChange(this, m_currentCategoryID, id);
        m_currentCategoryID = id;
    }
    m_currentCategory = category;
}

void TBackupFileProcessor::HandleBeginZipFile(int index)
{
    EnterCategoryOf(index);
    m_currentFile = ZipInfos[index].SourceFile;
    if (OnFile)
        OnFile(this, m_currentFile, GetStatus(), m_currentCategoryID);
}

void TBackupFileProcessor::HandleStartZip(int index, qint64 size)
{
    ZipInfos[index].Size = size;
}

void TBackupFileProcessor::HandleStartUnZip(int) {}

void TBackupFileProcessor::HandleTotalPercentDone(int percent)
{
    if (OnProgress)
        OnProgress(this, percent);
}

void TBackupFileProcessor::HandleBadCRC(const QString& entryName)
{
    BadCRCFiles.append(entryName);
}

void TBackupFileProcessor::HandleNoSuchFile(int index)
{
    NotFoundFiles.append(ZipInfos[index]);
}

void TBackupFileProcessor::HandleStartUnZipInfo(int)
{
    ExtractedFiles.clear();
}

void TBackupFileProcessor::HandleUnZipComplete() {}

void TBackupFileProcessor::HandleSkippingFile(TSkipReason reason, int index,
                                              const QString& fileName)
{
    SkippedFiles.append({fileName, reason, index});
}

QStringList TBackupFileProcessor::GetSkippedReport() const
{
    QStringList lines;
    for (const TSkippedFileInfo& skipped : SkippedFiles) {
        // Three lines per file, the last one blank as a separator.
        lines << QString::number(skipped.Index) + QStringLiteral(" - ") + skipped.FileName
              << SkipReasonName(skipped.Reason) << QString();
    }
    return lines;
}

QStringList TBackupFileProcessor::GetNotFoundReport() const
{
    QStringList lines;
    for (const TZipInfo& info : NotFoundFiles) {
        // Four lines per file; typeid on a dereferenced null category would throw, hence the
        // check.
        lines << info.SourceFile << QLatin1Char('\t') + info.ArchiveName
              << QLatin1Char('\t') +
                     (info.Category ? TypeNameOf(typeid(*info.Category)) : QString())
              << QString();
    }
    return lines;
}
