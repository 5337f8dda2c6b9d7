#pragma once

#include "app/AppSubManagers.h"
#include "engine/BackupJob.h"
#include "engine/ReportText.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QThread;
class QTreeWidget;
class TBackupFileReader;
class TDMLabeledFolderSelectionComboBox;
class TTBMailStoreView;
class TTBStatusLabelFrame;

// The viewer page of the main window: a backup file chosen from a folder, what it records about
// itself, its categories, stores and entries, and the CRC test of all its entries. The reading
// and the test are the engine's (the same calls kvb info, list and test make).
class TViewerManager : public QObject, public IAppViewerManager
{
    Q_OBJECT

public:
    // Builds the page into panel (the main window's place for it).
    TViewerManager(TBackupAppManager* appManager, QWidget* panel);
    ~TViewerManager() override;

    // IAppViewerManager
    void Show() override;
    void OpenFile(const QString& fileName) override;

    virtual void RefreshFileList();
    virtual std::unique_ptr<TBackupFileReader> CreateReader() = 0;
    virtual void ShowBackupFile(const QString& path);
    void ClearDisplay();
    virtual void ShowMailStores() {}
    void RunCheck();
    void ViewerControlEvent(QObject* sender);

    TBackupFileReader* BackupReader() const { return m_reader.get(); }
    QStringList BadCRCFiles;
    bool TestCancelled = false;
    bool TestRunning = false;

    // Ask for a protected backup's password (the password dialog; tests put a script in):
    // the entry, or nothing for Cancel.
    std::function<std::optional<QString>()> AskPassword;
    std::function<void(const TReportText&)> ShowReport;

    // The page's widgets.
    QWidget* Panel = nullptr;
    TDMLabeledFolderSelectionComboBox* PathEdit = nullptr;
    QComboBox* FileCB = nullptr;
    QLabel* HintLb = nullptr;
    QTabWidget* PageControl = nullptr;
    TTBStatusLabelFrame* StatusFrame = nullptr;
    QTreeWidget* EntriesTree = nullptr;
    TTBMailStoreView* MailStoreView = nullptr;
    QLabel* SourceAppLb = nullptr;
    QLabel* BackupAppVersionLb = nullptr;
    QLabel* WinVerLb = nullptr;
    QLabel* SourceProfileLb = nullptr;
    QLabel* DateLb = nullptr;
    QLabel* EncryptionLb = nullptr;
    QLabel* OrigSizeLb = nullptr;
    QLabel* ZipSizeLb = nullptr;
    QLineEdit* CommentEdit = nullptr;
    QPushButton* ChangeCommentBt = nullptr;
    QLabel* CheckStatusLb = nullptr;
    QLabel* CheckResultLb = nullptr;
    QProgressBar* CheckProgressBar = nullptr;
    QPushButton* RunCheckBt = nullptr;
    QPushButton* RestoreBt = nullptr;
    QPushButton* DeleteBt = nullptr;
    QPushButton* CloseBt = nullptr;
    QPushButton* HelpBt = nullptr;

signals:
    // The CRC test ended (passed, failed or cancelled) and its result is shown.
    void CheckFinished();

protected:
    std::unique_ptr<TBackupFileReader> m_reader;

private:
    void BuildPanel();
    void BindEvents();
    bool AskForPassword();
    void ShowDetails();
    void ShowEntries();
    void ShowHint(const QString& text);
    void SetResult(const QString& text, const QColor& color);
    void CheckDone(const QStringList& bad, bool cancelled, const QString& failure);
    QString CurrentPath() const;

    std::atomic<bool> m_cancel{false};
    QThread* m_testThread = nullptr;
};

// The viewer with the Thunderbird reader: the mail stores of the backup in the store view.
class TKVBViewerManager : public TViewerManager
{
    Q_OBJECT

public:
    TKVBViewerManager(TBackupAppManager* appManager, QWidget* panel);
    ~TKVBViewerManager() override;

    std::unique_ptr<TBackupFileReader> CreateReader() override;
    void ShowMailStores() override;

private:
    std::array<TMailStoreGroupChoice, kMailCategoryCount> m_groups;
};

// The viewer of the main window, or the stand-in when there is no main window.
std::unique_ptr<IAppViewerManager> MakeViewerManager(TBackupAppManager* appManager);
