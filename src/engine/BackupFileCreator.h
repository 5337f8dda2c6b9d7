#pragma once

#include "engine/BackupFileProcessor.h"
#include "engine/EntrySource.h"
#include "format/FileInfoIni.h"

#include <QSet>

// Writes a backup file from categories of a profile on disk: asks each category for its files
// and their entry names, writes the archive with the backup's information as its comment,
// lets the categories clean up and verifies the result.
// Why something chosen for a backup is not in it.
enum class TLeftOutReason : uint8_t
{
    Vanished,       // the file was gone when it was to be read
    Unreadable,     // the file could not be opened or read (in use, no permission)
    CategoryFailed, // the whole category failed; Detail says why
    FolderGone,     // an automatic run's folder no longer exists
};

struct TLeftOutItem
{
    QString What; // a file or folder path, or a category's name
    TLeftOutReason Reason;
    QString Detail;
};

class TBackupFileCreator : public TBackupFileProcessor, private IEntryReadEvents
{
public:
    TBackupFileCreator();
    explicit TBackupFileCreator(std::unique_ptr<TBackupCreationInfo> info);
    ~TBackupFileCreator() override;

    // Pairs of lines (source path; three blanks + entry name) missing from the written archive.
    QStringList MissingFiles;
    // Categories that failed as a whole (10282), as "name: reason"; the backup holds none of
    // their files and ends with warnings.
    QStringList FailedCategories;
    TFileInfoIni CategoryInfos;
    QStringList UsedEntryNames;

    void SetProcessingInfo(std::unique_ptr<TBackupProcessingInfo> info) override;
    void Execute() override;
    TBackupCreationInfo* CreationInfo() const;

    // Where the entries' bytes come from; by default the files are read from disk.
    void SetEntrySourceFactory(std::unique_ptr<IEntrySourceFactory> factory);
    // The information text that becomes the archive comment.
    QString InformationText() const;
    // Everything of the last Execute that was chosen but is not in the backup, and why.
    QList<TLeftOutItem> LeftOut() const;
    // How many entries the last Execute wrote into the backup; -1 when it wrote no backup.
    qint64 WrittenEntryCount() const { return m_writtenEntries; }

protected:
    void HandleStartZip(int index, qint64 size) override;

private:
    // IEntryReadEvents
    void EntryOpened(int index, qint64 size) override;
    void EntryMissing(int index) override;
    void EntryUnreadable(int index) override;
    void BytesRead(qint64 count) override;
    bool CancelRequested() const override;

    void ResetLists();
    void PrepareCategories();
    void PrepareCategory(TBackupCategory* category, QSet<QString>& assignedNames);
    // False when writing failed (the message has been shown) or was cancelled.
    bool WriteArchive();
    void WriteEntries(const QString& workPath);
    void RemoveDroppedEntries(const QString& workPath);
    void ReportWriteError(const std::exception& e, const QString& archivePath);
    void FinishCategories();
    void RunChecks();
    bool CompletenessCheckFails();
    QString ArchivePath() const;

    std::unique_ptr<IEntrySourceFactory> m_sources;
    QSet<int> m_dropped; // entries whose file vanished or could not be read
    qint64 m_totalBytes = 0;
    qint64 m_bytesDone = 0;
    int m_lastPercent = -1;
    qint64 m_writtenEntries = -1;
};
