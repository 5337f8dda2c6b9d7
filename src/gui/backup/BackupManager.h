#pragma once

#include "app/AppSubManagers.h"
#include "gui/backup/WizardSubManager.h"

#include <QString>
#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class TBackupFileCreator;
class TBackupJob;
class TBackupTargetApplication;
class TDMLabeledFolderSelectionComboBox;
class TJobReporter;
class TKVBWizard;
class TParameterFile;
class TReportText;
class TTBDataSelection1Frame;
class TTBMailStoreView;
class TTBStatusLabelFrame;

// The widgets of the backup wizard's pages.
struct TBackupWizardPages
{
    QCheckBox* ShowParamfileInfoPageCB = nullptr;
    QComboBox* SourceProfileCB = nullptr;
    QPushButton* PortableSearchPathEditBt = nullptr;
    TTBMailStoreView* MailStoreView = nullptr;
    TTBDataSelection1Frame* DataSelectionFrame = nullptr;
    TDMLabeledFolderSelectionComboBox* PathEdit = nullptr;
    QLineEdit* FilenameEdit = nullptr;
    QLineEdit* CommentEdit = nullptr;
    QCheckBox* EncryptCB = nullptr;
    QLabel* EncrypLb1 = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QLineEdit* VerifyPasswordEdit = nullptr;
    QLabel* FolderLb = nullptr;
    QLabel* FileNameLb = nullptr;
    QLabel* ZipStatusLb = nullptr;
    TTBStatusLabelFrame* StatusLabelFrame = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* FileLb = nullptr;
};

// Builds the backup wizard and its six pages inside parent.
TKVBWizard* BuildBackupWizard(QWidget* parent, TBackupWizardPages& pages);

// The backup wizard in its three modes: a manual backup, writing a parameter file, and the
// unattended run of a parameter file. The widgets only collect the choices; the backup job of
// the engine (the one kvb drives) checks them, runs the creator and removes old backups.
class TBackupManager : public TBackupProcessManager, public IAppBackupManager
{
    Q_OBJECT

public:
    // Builds the wizard into area (the main window's place for it).
    TBackupManager(TBackupAppManager* appManager, QWidget* area);
    ~TBackupManager() override;

    TBackupMode BackupMode = bmManualBackup;
    TParameterFile* ParameterFile = nullptr;

    // IAppBackupManager
    bool StartWizard(TBackupMode mode) override;
    void SetParameterFile(IParameterFile* file) override;
    void CloseWizard() override;

    // TWizardSubManager
    void EnableButtons() override;
    bool ValidatePage() override;
    bool ConfirmCancel() override;
    void WizardNextChange() override;
    void WizardFinishClick() override;
    void BindEvents() override;
    void ControlChange(QObject* sender) override;
    // TBackupProcessManager
    void CreateProcessor() override;
    void BindControls() override;
    void StartProcessing() override;
    void ShowCategories() override;
    void PrepareCompletePage() override;
    bool IsCategorySelected(int index) const override;
    void ShowErrorReport() override;
    void ShowWarningReport() override;
    void ApplyMailStoreSelection() override {}
    void ProcessorStatusChange(TProcessStatus oldStatus, TProcessStatus newStatus) override;
    void ProcessorCategoryChange(const QString& oldID, const QString& newID) override;
    bool Start() override;

    virtual void FillProfileList();
    virtual void ProfileChosen();
    virtual void PreparePFCEPage();
    virtual bool ValidatePFCEPage();
    virtual void SaveParameterFile();
    virtual void RunParameterFile();
    virtual bool ApplyParameterFile();

    TKVBWizard* BackupWizard() const { return m_wizard; }
    const TBackupWizardPages& Pages() const { return m_pages; }
    TBackupJob* Job() const { return m_job.get(); }
    TBackupFileCreator* Creator() const;

    // Chooses where a parameter file goes (a save dialog); empty when the user cancelled.
    // Tests replace it.
    std::function<QString(const QString& suggestedName)> AskParameterFileName;
    // Shows a report window. Tests replace it.
    std::function<void(const TReportText& report)> ShowReport;

protected:
    // The choices of the pages into the job.
    void TakeCategoryFlags();
    void TakeTarget();
    // The job's choices onto the pages.
    void ShowMailStores();
    void ShowTarget();
    // A parameter-file run that met a problem goes on by hand.
    void FallBackToManual();
    void ShowForUser();
    // The desktop notification at the end of a parameter-file run (none for other statuses).
    void AnnounceEnd(TProcessStatus status);

private:
    QWidget* m_area;
    TKVBWizard* m_wizard = nullptr;
    TBackupWizardPages m_pages;
    std::unique_ptr<TJobReporter> m_reporter;
    std::unique_ptr<TBackupJob> m_job;
    // Set while the pages show the choices of a parameter file: leaving the profile page keeps
    // them instead of starting afresh.
    bool m_appliedFromFile = false;
};

// Makes the backup manager of the main window, or the stand-in where there is no window.
std::unique_ptr<IAppBackupManager> MakeBackupManager(TBackupAppManager* appManager);
