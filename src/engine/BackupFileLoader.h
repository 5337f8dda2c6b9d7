#pragma once

#include "engine/BackupFileProcessor.h"

#include <QMap>

class TRestoreStaging;

// Restores the chosen categories of a backup file into a profile on disk: every entry is
// written to the path its category assigns, and each category then post-processes what it got.
// The files are written beside their targets first and put in place together once all are
// complete; until then a failure or a cancel leaves the target as it was. Once they are put in
// place the restore can no longer be cancelled.
class TBackupFileLoader : public TBackupFileProcessor
{
public:
    TBackupFileLoader();
    explicit TBackupFileLoader(std::unique_ptr<TBackupRestoreInfo> info);

    void SetProcessingInfo(std::unique_ptr<TBackupProcessingInfo> info) override;
    void Execute() override;
    TBackupRestoreInfo* RestoreInfo() const;

    // Threads that write the restored files; 0: the default of WorkerThreadCount.
    int ExtractionThreads = 0;

protected:
    void HandleStartUnZip(int index) override;
    void HandleStartUnZipInfo(int count) override;
    void HandleUnZipComplete() override;

private:
    void PrepareCategories();
    void PrepareCategory(TBackupCategory* category, QStringList& usedTargets);
    // False when extraction failed (the message has been shown) or was cancelled.
    bool ExtractEntries(TRestoreStaging& staging);
    // False, after message 10266 naming the folder, when a file system cannot hold what is
    // staged on it.
    bool HasRoomFor(const QMap<QString, qint64>& bytesByFolder);
    // Message 10310 for an error of the extraction that has no message of its own.
    void ReportRestoreError(const std::exception_ptr& error);
    void FinishCategories();
    QString ArchivePath() const;
    // The opened file's directory and password, unless the info names them itself.
    void TakeArchiveFromReader();

    // Categories in the order their files were extracted; they finish in it.
    QList<TBackupCategory*> m_extractedCategories;
    // Room left free beyond what the files need: the folders and the file systems' own books.
    static constexpr qint64 kSpareBytes = 16LL * 1024 * 1024;
};

// Where restores keep their journals, so that the next restore can undo a killed one.
QString RestoreJournalFolder();

// The Thunderbird loader: the target profile's prefs.js is written once at the end, and only
// when a category changed it.
class TKavorenFileLoader : public TBackupFileLoader
{
public:
    using TBackupFileLoader::TBackupFileLoader;
    bool AfterExecute() override;
};

// Whether an entry of a category's list is the folder-view file that the desktop of the
// source system keeps in folders; it is never restored.
bool IsDesktopIniEntry(const QString& entryName);
