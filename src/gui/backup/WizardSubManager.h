#pragma once

#include "engine/BackupFileProcessor.h"

#include <QObject>
#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QThread;
class TAppProfile;
class TBackupAppManager;
class TBackupTargetApplication;
class TDMWizard;
class TDMWizardPage;
class TDataSelectionFrame;
class TStatusLabelFrame;

// Drives one wizard: binds its events to its own operations, shows and closes it, and decides
// whether the user may go forward, cancel or finish. Pages are found by their PageType.
class TWizardSubManager : public QObject
{
    Q_OBJECT

public:
    explicit TWizardSubManager(TBackupAppManager* appManager);
    ~TWizardSubManager() override;

    TDMWizard* Wizard = nullptr;
    bool WizardActive = false;

    // Refused while the wizard is shown.
    virtual void SetWizard(TDMWizard* wizard);
    virtual void EnableButtons();
    virtual bool ValidatePage() { return true; }
    virtual bool ConfirmCancel() { return true; }
    virtual bool CanFinish() { return true; }
    virtual void WizardNextChanging(bool& cancel);
    virtual void WizardBackChanging(bool& cancel);
    virtual void WizardCancelClick();
    virtual void WizardFinishClick();
    virtual void WizardNextChange();
    virtual void WizardHelpClick(int pageIndex, const QString& helpURL);
    virtual void BindEvents();
    virtual void ControlChange(QObject* sender);
    virtual bool ShowWizard();
    virtual void CloseWizard();

    void SetPageActive(const QString& pageType, bool active);
    bool IsPageActive(const QString& pageType) const;
    bool IsCurrentPage(const QString& pageType) const;
    TDMWizardPage* PageOfType(const QString& pageType) const;

protected:
    TBackupAppManager* App() const { return m_app; }
    // The mail client whose profiles the wizard works on; nullptr without one.
    TBackupTargetApplication* Application() const;
    // A programming error: the wizard was not set.
    void CheckWizard() const;

private:
    TBackupAppManager* m_app;
};

// What backup and restore have in common: a profile, one check box per category, a processor
// that does the work on a worker thread, and the complete page with its progress bar, status
// label and per-category status lines following the processor's events.
class TBackupProcessManager : public TWizardSubManager
{
    Q_OBJECT

public:
    explicit TBackupProcessManager(TBackupAppManager* appManager);
    ~TBackupProcessManager() override;

    bool Processing = false;
    TAppProfile* Profile = nullptr;
    TStatusLabelFrame* StatusFrame = nullptr;
    QVector<QCheckBox*> CategoryCheckBoxes;
    QProgressBar* ProgressBar = nullptr;
    QLabel* StatusLabel = nullptr;
    std::unique_ptr<TBackupFileProcessor> Processor;
    int CurrentCategory = -1;

    void SetWizard(TDMWizard* wizard) override;
    void EnableButtons() override;
    void WizardNextChange() override;
    void WizardFinishClick() override;

    virtual void CreateProcessor() = 0;
    virtual void BindControls() = 0;
    virtual void StartProcessing();
    virtual void ShowCategories() {}
    virtual void PrepareCompletePage();
    virtual bool IsCompletePage(int position) const;
    virtual bool AnyCategorySelected() const;
    virtual bool IsCategorySelected(int index) const;
    virtual void ShowErrorReport() = 0;
    virtual void ShowWarningReport() = 0;
    virtual void ApplyMailStoreSelection() = 0;
    virtual void ProcessorStatusChange(TProcessStatus oldStatus, TProcessStatus newStatus);
    virtual void ProcessorFileProgress(const QString& fileName, TProcessStatus status,
                                       const QString& categoryID);
    virtual void ProcessorCategoryChange(const QString& oldID, const QString& newID);
    virtual void ProcessorTotalProgress(int percent);
    // Whether the wizard was shown.
    virtual bool Start();

    int IndexOfCategory(const QString& categoryID) const;
    // True while the worker thread runs the processor.
    bool IsWorking() const { return m_thread != nullptr; }

    // Called on the worker thread with every status the processor enters, before the window
    // hears of it; tests hold the work at a chosen point with it.
    std::function<void(TProcessStatus)> WorkerStatusHook;
    // The file label of the complete page (the file being worked on).
    QLabel* FileLabel = nullptr;

protected:
    // Runs work (which drives Processor) on a worker thread; the processor's events reach the
    // window in order through the event loop, and ProcessingFinished follows the last of them.
    void RunOnWorker(std::function<void()> work);
    // On the window's thread once the worker is done, with the processor's final status.
    virtual void ProcessingFinished(TProcessStatus status);
    // The processor's events, posted to the window's thread.
    void BindProcessorEvents();
    // Cancels a running processor and waits for the worker.
    void StopWorker();
    // The processor's status when the event being handled happened (the worker may be further
    // on by the time the window handles it).
    TProcessStatus EventStatus() const { return m_eventStatus; }
    // Finish, Back and Cancel enabled, Finish reading "Repeat".
    void OfferRepeat();
    // The complete page's status frame, bar and labels, and the data page's boxes, which the
    // processor's events and the category checks use.
    void BindCompletePage(TStatusLabelFrame* frame, QProgressBar* bar, QLabel* status,
                          QLabel* file, TDataSelectionFrame* data);
    // Puts wizard into area (the main window's place for it), hidden until it is started.
    static void PlaceWizard(QWidget* area, QWidget* wizard);
    // Grows the main window until area fits (a large font needs more room).
    void FitWindowTo(QWidget* area);

private:
    QThread* m_thread = nullptr;
    TProcessStatus m_eventStatus = psIdle;
};
