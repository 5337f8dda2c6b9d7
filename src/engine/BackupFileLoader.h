#pragma once

#include "engine/BackupFileProcessor.h"

// Restores the chosen categories of a backup file into a profile on disk: every entry is
// written to the path its category assigns, and each category then post-processes what it got.
// A restore cannot be cancelled once it runs.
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
    // False when extraction failed (the message has been shown).
    bool ExtractEntries();
    // Message 10310 for an error of the extraction that has no message of its own.
    void ReportRestoreError(const std::exception_ptr& error);
    void FinishCategories();
    QString ArchivePath() const;
    // The opened file's directory and password, unless the info names them itself.
    void TakeArchiveFromReader();
};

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
