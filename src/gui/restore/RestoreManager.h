#pragma once

#include "app/AppSubManagers.h"
#include "gui/backup/WizardSubManager.h"
#include "gui/restore/RestoreWizard.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class TBackupFileLoader;
class TJobReporter;
class TKVBWizard;
class TReportText;
class TRestoreJob;
class TRestorePlan;

// The restore wizard: a backup file and a target profile, what goes where, the run and its
// end. The restore job of the engine (the one kvb drives) opens the backup, holds the plan the
// pages show and edit, checks it and runs the loader; the wizard only collects the choices.
//
// Unlike the backup file's run of old, a running restore can be cancelled: the loader stages
// every file beside its target and puts them in place together, so a cancel before that leaves
// the target profile as it was.
class TRestoreManager : public TBackupProcessManager, public IAppRestoreManager
{
    Q_OBJECT

public:
    // Builds the wizard into area (the main window's place for it).
    TRestoreManager(TBackupAppManager* appManager, QWidget* area);
    ~TRestoreManager() override;

    // IAppRestoreManager
    bool Start() override;
    void SelectBackupFile(const QString& fileName) override;
    void CloseWizard() override;

    // TWizardSubManager
    void EnableButtons() override;
    bool ValidatePage() override;
    bool ConfirmCancel() override;
    bool CanFinish() override;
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

    virtual void PrepareFirstPage();
    virtual void FillBackupFileList();
    // Opens the chosen file for the chosen target; false (after its message) keeps the page.
    virtual bool BackupFileChosen();
    // The first page: the target profile, then the backup file.
    bool ValidateBackupSelection();

    TKVBWizard* RestoreWizard() const { return m_wizard; }
    const TRestoreWizardPages& Pages() const { return m_pages; }
    TRestoreJob* Job() const { return m_job.get(); }
    // The plan of the backup chosen on the first page; nullptr before.
    TRestorePlan* Plan() const;
    TBackupFileLoader* Loader() const;
    // The backup file as the first page names it.
    QString ChosenPath() const;

    // Asks for a protected backup's password: the entry, or nothing for Cancel. Tests replace
    // it, as they replace the report window.
    std::function<std::optional<QString>()> AskPassword;
    std::function<void(const TReportText& report)> ShowReport;

protected:
    bool IsFirstPage() const;
    // The boxes of the data page into the plan.
    void TakeCategoryFlags();
    // What the restore put where (10808).
    void ShowSummary();

    std::unique_ptr<TJobReporter> m_reporter;
    std::unique_ptr<TRestoreJob> m_job;

private:
    QWidget* m_area;
    TKVBWizard* m_wizard = nullptr;
    TRestoreWizardPages m_pages;
    // The file the plan was made of: the choices on the later pages stay while the user goes
    // back to the first one and on without changing it.
    QString m_openedPath;
    // The password accepted for the file m_passwordPath: not asked again for it within one
    // start of the wizard.
    QString m_password;
    QString m_passwordPath;
};

// The Thunderbird restore: the mail stores of the backup with their restore modes and targets,
// the pages shown as the backup's content asks, the Firefox profiles and the signature folder.
class TTBRestoreManager : public TRestoreManager
{
    Q_OBJECT

public:
    TTBRestoreManager(TBackupAppManager* appManager, QWidget* area);

    bool BackupFileChosen() override;
    bool ValidatePage() override;

    // Which backed-up Firefox profile goes into which existing one (the dialog); false for
    // Cancel. Tests replace it, as they replace the choice of the signature folder.
    std::function<bool(const QStringList& backupNames, const QStringList& targetNames,
                       QList<qint16>& map)>
        ChooseFirefoxProfiles;
    std::function<bool(QString& folder)> ChooseSignatureFolder;

private:
    bool ValidateDataPage();
};

// Makes the restore manager of the main window, or the stand-in where there is no window.
std::unique_ptr<IAppRestoreManager> MakeRestoreManager(TBackupAppManager* appManager);
