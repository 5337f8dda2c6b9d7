#pragma once

#include "common/KavorenError.h"
#include "common/StringIds.h"
#include "engine/JobReporter.h"
#include "engine/ProcessingInfo.h"

#include <QStringList>
#include <QVector>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class TBackupCategory;

// The states a processor passes through; the wizards show a text for each.
enum TProcessStatus : uint8_t
{
    psIdle = 0,
    psPreparing = 1,
    psCompressing = 2,
    psExtracting = 3,
    psFinishing = 4,
    psTestingCRC = 5,
    psTestingCompleteness = 6,
    psSucceeded = 7,
    psSucceededWithErrors = 8,
    psCancelled = 9,
    psArchiveFailed = 10,
    psPreparationFailed = 11,
    psVerificationFailed = 12,
    psSucceededWithWarnings = 13,
};

// Why a file could not be taken into or out of the archive. The names appear in the reports.
enum TSkipReason : uint8_t
{
    srBadPassword = 0,
    srNoOverwrite = 1,
    srFileOpenError = 2,
    srCreateError = 3,
    srExcludeList = 4,
    srArchiveBitNotSet = 5,
    srNoFileToFreshen = 6,
    srSkippedInStartZip = 7,
};
QString SkipReasonName(TSkipReason reason);

// One file of the operation. Backup: SourceFile is the file on disk and Size its length when
// its entry was started. Restore: SourceFile is the target path and ZipIndex the entry.
struct TZipInfo
{
    QString SourceFile;
    QString ArchiveName;
    TBackupCategory* Category = nullptr;
    qint64 Size = 0;
    qint64 ZipIndex = 0;
};
using TZipInfos = QVector<TZipInfo>;

struct TSkippedFileInfo
{
    QString FileName;
    TSkipReason Reason = srFileOpenError;
    int Index = 0;
};
using TSkippedFileInfos = QVector<TSkippedFileInfo>;

// A programming error inside the engine (a wrong info class, a status the class may not enter):
// the user sees "Error in processing", the log the text.
class EProcessorError : public EKavorenError
{
public:
    explicit EProcessorError(const QString& text) : EKavorenError(sidErrorInProcessing, {}, text) {}
};

class TBackupFileProcessor
{
public:
    using StatusChangeEvent =
        std::function<void(TBackupFileProcessor*, TProcessStatus oldStatus, TProcessStatus)>;
    using FileEvent = std::function<void(TBackupFileProcessor*, const QString& fileName,
                                         TProcessStatus, const QString& categoryID)>;
    using CategoryChangeEvent =
        std::function<void(TBackupFileProcessor*, const QString& oldID, const QString& newID)>;
    using ProgressEvent = std::function<void(TBackupFileProcessor*, int percent)>;

    TBackupFileProcessor();
    virtual ~TBackupFileProcessor();
    TBackupFileProcessor(const TBackupFileProcessor&) = delete;
    TBackupFileProcessor& operator=(const TBackupFileProcessor&) = delete;

    // Events; all optional. They fire on the thread that runs Execute.
    StatusChangeEvent OnStatusChange;
    FileEvent OnFile;
    CategoryChangeEvent OnCategoryChange;
    ProgressEvent OnProgress;

    // The lists of the last Execute.
    QStringList BadCRCFiles;
    // Backup: pairs of lines (source path; three blanks + entry name) whose stored size differs
    // from the source. Restore: the failure report of the categories' post-processing.
    QStringList SizeErrorFiles;
    // Settings the restore brought that name files outside the target profile, for the user to
    // check: "<address>: <path>".
    QStringList SettingsWarnings;
    TSkippedFileInfos SkippedFiles;
    TZipInfos NotFoundFiles;
    TZipInfos ZipInfos;
    QStringList ExtractedFiles;

    // Where the operation's messages go; without one they are shown as a job the user watches
    // shows them. The reporter must outlive the processor's operations.
    void SetReporter(TJobReporter* reporter) { m_reporter = reporter ? reporter : &m_ownReporter; }
    TJobReporter& Reporter() const { return *m_reporter; }

    // Hands over the operation; the class accepts only its own info class.
    virtual void SetProcessingInfo(std::unique_ptr<TBackupProcessingInfo> info);
    TBackupProcessingInfo* ProcessingInfo() const { return m_info.get(); }
    // Runs the whole operation on the calling thread. No exception leaves it.
    virtual void Execute() = 0;
    // May be called from any thread; takes effect at the next check of the running operation.
    virtual void Cancel();
    virtual bool AfterExecute();

    TProcessStatus GetStatus() const { return m_status.load(); }
    // The bytes the current phase's percentages count (uncompressed: read, tested or written);
    // 0 where a phase counts something else, such as entries.
    qint64 PhaseBytes() const { return m_phaseBytes.load(); }
    bool CanCancel() const { return m_canCancel; }
    bool IsCancelled() const { return m_cancelled.load(); }
    QString CurrentCategoryID() const { return m_currentCategoryID; }
    QString CurrentFile() const { return m_currentFile; }

    // Report lines of the skipped and not-found files.
    QStringList GetSkippedReport() const;
    QStringList GetNotFoundReport() const;
    bool HasSkippedFiles() const { return !SkippedFiles.isEmpty(); }
    bool HasNotFoundFiles() const { return !NotFoundFiles.isEmpty(); }

protected:
    // Handlers of the archive work, in their fixed order.
    virtual void HandleBeginZipFile(int index);
    virtual void HandleStartZip(int index, qint64 size);
    virtual void HandleStartUnZip(int index);
    virtual void HandleTotalPercentDone(int percent);
    virtual void HandleBadCRC(const QString& entryName);
    virtual void HandleNoSuchFile(int index);
    virtual void HandleStartUnZipInfo(int count);
    virtual void HandleUnZipComplete();
    virtual void HandleSkippingFile(TSkipReason reason, int index, const QString& fileName);
    virtual void SetStatus(TProcessStatus status);
    void SetPhaseBytes(qint64 bytes) { m_phaseBytes.store(bytes); }

    // The start of every Execute: flags and lists reset, status 1.
    void BeginExecute();
    // Fires OnCategoryChange when the file at index belongs to another category.
    void EnterCategoryOf(int index);
    // The class's own status set.
    void AllowStatuses(std::initializer_list<TProcessStatus> statuses);
    // Not the name of the base: the class of the object, for messages.
    QString ClassName() const;

    std::unique_ptr<TBackupProcessingInfo> m_info;
    TBackupCategory* m_currentCategory = nullptr;
    QString m_currentCategoryID;
    QString m_currentFile;
    int m_currentIndex = -1;
    std::atomic<bool> m_canCancel{true};
    bool m_checking = false;
    std::atomic<bool> m_cancelled{false};

private:
    TJobReporter m_ownReporter;
    TJobReporter* m_reporter = &m_ownReporter;
    std::atomic<TProcessStatus> m_status{psIdle};
    std::atomic<qint64> m_phaseBytes{0};
    uint16_t m_allowedStatuses = 0;
};
