/*
 * Runs a wizard's event flow and, for wizards with a processor, the work behind it. SetWizard
 * routes the wizard's events to virtual methods, ShowWizard and CloseWizard switch between the
 * wizard and the main panel, and the validation methods decide whether a step goes ahead. When a
 * run starts, the processor works on a second thread; its events are posted to the window's
 * thread, where they move the glyphs, labels and bar. The final status is held back until that
 * thread has finished. SetWizard has to come before the other wizard operations, and the processor
 * must exist before its events are bound.
 */
#include "gui/backup/WizardSubManager.h"

#include "app/AppManager.h"
#include "app/OptionsManager.h"
#include "app/TargetApplicationAdapter.h"
#include "categories/BackupCategory.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "gui/BackupAppMainForm.h"
#include "gui/wizard/DMWizard.h"
#include "gui/wizard/SelectionFrames.h"
#include "target/BackupTargetApplication.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

const char* const kAssertSource = "Basic Backup Architecture\\WizardSubManager";

// Appends the source name in parentheses, so the text "X" becomes "X (Basic Backup
// Architecture\WizardSubManager)". It throws and does not come back, so callers need no return
// after it.
[[noreturn]] void Fail(const char* text)
{
    throw std::logic_error(std::string(text) + " (" + kAssertSource + ")");
}

QString Normalized(const QString& pageType)
{
    return pageType.trimmed().toUpper();
}

} // namespace

TWizardSubManager::TWizardSubManager(TBackupAppManager* appManager) : m_app(appManager) {}

TWizardSubManager::~TWizardSubManager() = default;

// Gives nullptr in three cases: no application manager, no target adapter of the expected type, or
// an adapter without an application. Callers have to test the result.
TBackupTargetApplication* TWizardSubManager::Application() const
{
    auto* adapter = m_app ? dynamic_cast<TTargetApplicationAdapter*>(m_app->TargetApplication.get())
                          : nullptr;
    return adapter ? adapter->Application() : nullptr;
}

void TWizardSubManager::CheckWizard() const
{
    if (!Wizard)
        Fail("Wizard ist nicht initialisiert!");
}

// Replacing the wizard while it is shown would leave the visible one bound to this manager with
// WizardActive describing another, hence the check before anything is changed. A null wizard is
// refused too, so Wizard keeps its old value on either exception.
void TWizardSubManager::SetWizard(TDMWizard* wizard)
{
    if (WizardActive)
        throw std::logic_error("Es kann kein neuer Wizard gesetzt werden, während der Wizard "
                               "aktiv ist!");
    if (!wizard)
        Fail("Als Wizard wurde NIL übergeben!");
    Wizard = wizard;
    // The handlers look up the virtual method when the event fires, not when they are bound. An
    // override in a more derived class is therefore used even when SetWizard runs inside a base
    // class constructor.
    wizard->OnBackChanging = [this](TDMWizard*, bool& cancel) { WizardBackChanging(cancel); };
    wizard->OnNextChanging = [this](TDMWizard*, bool& cancel) { WizardNextChanging(cancel); };
    wizard->OnCancelClick = [this](TDMWizard*) { WizardCancelClick(); };
    wizard->OnFinishClick = [this](TDMWizard*) { WizardFinishClick(); };
    wizard->OnNextChange = [this](TDMWizard*) { WizardNextChange(); };
    BindEvents();
}

void TWizardSubManager::BindEvents()
{
    Wizard->OnHelpClick = [this](TDMWizard*, int index, const QString& url) {
        WizardHelpClick(index, url);
    };
}

void TWizardSubManager::ControlChange(QObject*) {}

void TWizardSubManager::EnableButtons()
{
    CheckWizard();
    for (QPushButton* b : {Wizard->FinishButton(), Wizard->NextButton(), Wizard->CancelButton(),
                           Wizard->BackButton()})
        b->setEnabled(true);
}

// The wizard reads cancel after the call: true keeps it on the present page. ValidatePage answers
// the opposite question, so its result is inverted.
void TWizardSubManager::WizardNextChanging(bool& cancel)
{
    CheckWizard();
    cancel = !ValidatePage();
}

void TWizardSubManager::WizardBackChanging(bool& cancel)
{
    CheckWizard();
    cancel = false;
}

void TWizardSubManager::WizardCancelClick()
{
    CheckWizard();
    if (ConfirmCancel())
        CloseWizard();
}

// Finishing means closing here. TBackupProcessManager overrides this to start the work and keep
// the wizard open.
void TWizardSubManager::WizardFinishClick()
{
    CheckWizard();
    if (CanFinish())
        CloseWizard();
}

void TWizardSubManager::WizardNextChange()
{
    CheckWizard();
}

void TWizardSubManager::WizardHelpClick(int, const QString& helpURL)
{
    CheckWizard();
    if (m_app)
        m_app->ShowHelpTopic(helpURL);
}

// WizardActive is set before EnableButtons because overrides of EnableButtons prepare the first
// page, and code reached from there may test the flag. From here until CloseWizard, SetWizard
// throws and the main form's close button is off.
bool TWizardSubManager::ShowWizard()
{
    CheckWizard();
    WizardActive = true;
    EnableButtons();
    Wizard->ShowFirstPage();
    QWidget* area = Wizard->parentWidget();
    if (area) {
        area->show();
        area->raise();
    }
    Wizard->show();
    Wizard->raise();
    if (m_app && m_app->MainForm)
        m_app->MainForm->SetCloseButtonEnabled(false);
    return true;
}

// Without a wizard this returns quietly, unlike the event handlers, which throw. Otherwise it
// undoes what ShowWizard did: area hidden and lowered, flag cleared, and the main form's close
// button, menu buttons and main panel brought back.
void TWizardSubManager::CloseWizard()
{
    if (!Wizard)
        return;
    if (QWidget* area = Wizard->parentWidget()) {
        area->hide();
        area->lower();
    }
    WizardActive = false;
    if (m_app && m_app->MainForm) {
        m_app->MainForm->SetCloseButtonEnabled(true);
        m_app->MainForm->SetMenuButtonsVisible(true);
        m_app->MainForm->ShowMainPanel();
    }
}

// The comparison is exact, including case and blanks, and the first match wins. SetPageActive does
// nothing for an unknown type, and IsPageActive answers false for one.
TDMWizardPage* TWizardSubManager::PageOfType(const QString& pageType) const
{
    if (!Wizard)
        return nullptr;
    for (TDMWizardPage* page : Wizard->Pages())
        if (page->PageType() == pageType)
            return page;
    return nullptr;
}

void TWizardSubManager::SetPageActive(const QString& pageType, bool active)
{
    if (TDMWizardPage* page = PageOfType(pageType))
        page->SetActive(active);
}

bool TWizardSubManager::IsPageActive(const QString& pageType) const
{
    const TDMWizardPage* page = PageOfType(pageType);
    return page && page->Active();
}

// Unlike PageOfType, this ignores case and surrounding blanks: " completepage " matches a current
// page of type "CompletePage".
bool TWizardSubManager::IsCurrentPage(const QString& pageType) const
{
    return Wizard && Wizard->ActivePage() &&
           Normalized(Wizard->ActivePage()->PageType()) == Normalized(pageType);
}

// ---------------------------------------------------------------------------------------------

TBackupProcessManager::TBackupProcessManager(TBackupAppManager* appManager)
    : TWizardSubManager(appManager)
{
}

// Derived classes whose work uses their own members have to stop the worker in their own
// destructor, as those members are gone by now. The second call then finds no thread and returns
// at once.
TBackupProcessManager::~TBackupProcessManager()
{
    StopWorker();
}

void TBackupProcessManager::StopWorker()
{
    // The program may end while a backup runs: stop it and wait, so that nothing is left half
    // written and no event reaches a manager that is gone.
    if (!m_thread)
        return;
    if (Processor)
        Processor->Cancel();
    // Cancel only asks the processor to stop, so the wait lasts until the work function has
    // returned. The thread object must not be deleted before that.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

// The base call comes first because it checks and stores the wizard. If it throws, BindControls is
// not reached and the old controls stay bound.
void TBackupProcessManager::SetWizard(TDMWizard* wizard)
{
    TWizardSubManager::SetWizard(wizard);
    BindControls();
}

// The handlers belong to the present Processor object, so this has to be called again whenever
// CreateProcessor replaces it. Values are captured by copy because the worker may have moved on
// when the window's thread runs the posted call.
void TBackupProcessManager::BindProcessorEvents()
{
    // The processor calls these on the worker thread; the window hears of them in order.
    Processor->OnStatusChange = [this](TBackupFileProcessor*, TProcessStatus oldStatus,
                                       TProcessStatus newStatus) {
        // The hook runs directly on the worker thread, before the filter below, so it also sees
        // the final statuses. Code set there must not touch widgets.
        if (WorkerStatusHook)
            WorkerStatusHook(newStatus);
        // The final status is handled once the worker is done and the processor's lists are
        // complete.
        if (newStatus >= psSucceeded)
            return;
        // This relies on the order of TProcessStatus: values from psSucceeded upwards count as
        // final and are left to ProcessingFinished; lower ones are posted.
        QMetaObject::invokeMethod(
            this, [this, oldStatus, newStatus] { ProcessorStatusChange(oldStatus, newStatus); },
            Qt::QueuedConnection);
    };
    Processor->OnFile = [this](TBackupFileProcessor*, const QString& fileName,
                               TProcessStatus status, const QString& categoryID) {
        QMetaObject::invokeMethod(
            this,
            [this, fileName, status, categoryID] {
                ProcessorFileProgress(fileName, status, categoryID);
            },
            Qt::QueuedConnection);
    };
    Processor->OnCategoryChange = [this](TBackupFileProcessor* processor, const QString& oldID,
                                         const QString& newID) {
        // The status as it was when the category changed, not when the window hears of it.
        const TProcessStatus status = processor->GetStatus();
        QMetaObject::invokeMethod(
            this,
            [this, oldID, newID, status] {
                // Set on the window's thread just before the handler, so EventStatus() inside
                // ProcessorCategoryChange belongs to this event and not to a later one.
                m_eventStatus = status;
                ProcessorCategoryChange(oldID, newID);
            },
            Qt::QueuedConnection);
    };
    Processor->OnProgress = [this](TBackupFileProcessor*, int percent) {
        QMetaObject::invokeMethod(
            this, [this, percent] { ProcessorTotalProgress(percent); }, Qt::QueuedConnection);
    };
}

// The finished handler is queued to this object's thread behind the events the worker posted
// earlier, so those are handled first. Calling this while a worker runs would lose the pointer to
// the running thread.
void TBackupProcessManager::RunOnWorker(std::function<void()> work)
{
    m_thread = QThread::create(std::move(work));
    connect(m_thread, &QThread::finished, this, [this] {
        m_thread->deleteLater();
        // Cleared before ProcessingFinished, so that IsWorking() is already false when the final
        // status is handled. Code that releases the job on closing depends on it.
        m_thread = nullptr;
        ProcessingFinished(Processor->GetStatus());
    });
    m_thread->start();
}

void TBackupProcessManager::ProcessingFinished(TProcessStatus status)
{
    // Processing ends before the status is handled, because the handler may close the wizard or
    // offer a repeat. The old status passed on is a fixed psIdle, not the one the processor really
    // left.
    Processing = false;
    ProcessorStatusChange(psIdle, status);
}

// Next starts disabled and is turned on by the derived class once the first page holds a usable
// choice.
void TBackupProcessManager::EnableButtons()
{
    TWizardSubManager::EnableButtons();
    Wizard->NextButton()->setEnabled(false);
}

void TBackupProcessManager::WizardNextChange()
{
    TWizardSubManager::WizardNextChange();
    if (IsCompletePage(Wizard->PositionOf(Wizard->ActivePage())))
        PrepareCompletePage();
}

// CanFinish is asked before any state changes, so a refusal leaves the page and its buttons as
// they were.
void TBackupProcessManager::WizardFinishClick()
{
    CheckWizard();
    if (CanFinish())
        StartProcessing();
}

bool TBackupProcessManager::Start()
{
    return ShowWizard();
}

// Finish and Back go off so that the run cannot be started twice or its choices changed beneath
// it; Cancel stays on. The page is prepared again because a repeated run finds the glyphs and the
// caption of the one before.
void TBackupProcessManager::StartProcessing()
{
    Processing = true;
    Wizard->FinishButton()->setEnabled(false);
    Wizard->BackButton()->setEnabled(false);
    PrepareCompletePage();
}

// The index i means the same category in the status frame, the check boxes and the profile.
// Categories not selected are hidden, and Arrange then lays out the frame again.
void TBackupProcessManager::PrepareCompletePage()
{
    Wizard->SetFinishCaption(GetString(sidFinish));
    if (!StatusFrame)
        return;
    for (int i = 0; i < StatusFrame->Count(); ++i) {
        TDMGlyphLabel* label = StatusFrame->GetLabel(i);
        if (!label)
            continue;
        const bool selected = IsCategorySelected(i);
        label->setVisible(selected);
        label->setEnabled(selected);
        label->SetGlyphStatus(selected ? gsDefault : gsDisabled);
    }
    StatusFrame->Arrange();
}

bool TBackupProcessManager::IsCompletePage(int position) const
{
    const TDMWizardPage* page = Wizard ? Wizard->PageAt(position) : nullptr;
    return page && page->PageType() == QStringLiteral("CompletePage");
}

bool TBackupProcessManager::AnyCategorySelected() const
{
    for (int i = 0; Profile && i < Profile->CategoryCount; ++i)
        if (IsCategorySelected(i))
            return true;
    return false;
}

// An index outside the boxes, a missing box or a category without data counts as not selected, so
// a ticked box alone is not enough.
bool TBackupProcessManager::IsCategorySelected(int index) const
{
    if (!Profile || index < 0 || index >= CategoryCheckBoxes.size() || !CategoryCheckBoxes[index])
        return false;
    const TBackupCategory* category = Profile->GetCategory(index);
    return category && category->HasData() && CategoryCheckBoxes[index]->isChecked();
}

int TBackupProcessManager::IndexOfCategory(const QString& categoryID) const
{
    for (int i = 0; Profile && i < Profile->CategoryCount; ++i) {
        const TBackupCategory* category = Profile->GetCategory(i);
        if (category && category->CategoryID == categoryID)
            return i;
    }
    return -1;
}

void TBackupProcessManager::BindCompletePage(TStatusLabelFrame* frame, QProgressBar* bar,
                                             QLabel* status, QLabel* file,
                                             TDataSelectionFrame* data)
{
    StatusFrame = frame;
    ProgressBar = bar;
    StatusLabel = status;
    FileLabel = file;
    // Cleared first so that binding again does not append to the earlier boxes, which would shift
    // the indexes away from the categories.
    CategoryCheckBoxes.clear();
    data->GetCheckBoxArray(CategoryCheckBoxes);
}

void TBackupProcessManager::PlaceWizard(QWidget* area, QWidget* wizard)
{
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(wizard);
    area->hide();
}

void TBackupProcessManager::FitWindowTo(QWidget* area)
{
    TBackupAppManager* app = App();
    TBackupAppMainForm::FitPageAreaOf(app ? app->MainForm : nullptr, area);
}

void TBackupProcessManager::OfferRepeat()
{
    for (QPushButton* b :
         {Wizard->FinishButton(), Wizard->BackButton(), Wizard->CancelButton()})
        b->setEnabled(true);
    Wizard->SetFinishCaption(GetString(sidRepeat));
}

void TBackupProcessManager::ProcessorStatusChange(TProcessStatus, TProcessStatus newStatus)
{
    switch (newStatus) {
    case psIdle:
        StatusLabel->setText(GetString(sidStateInactive));
        break;
    case psFinishing:
        // No category change follows the last category, so its glyph is set to finished here.
        // Cancel goes off because finishing is no longer to be interrupted.
        if (CurrentCategory != -1 && StatusFrame)
            StatusFrame->GetLabel(CurrentCategory)->SetGlyphStatus(gsFinished);
        Wizard->CancelButton()->setEnabled(false);
        break;
    case psSucceededWithErrors:
    case psCancelled:
    case psArchiveFailed:
    case psPreparationFailed:
    case psVerificationFailed:
    case psSucceededWithWarnings:
        // A general text is set first and replaced where a more exact one exists. For
        // psArchiveFailed the general error text stays and no report is shown. Each status of this
        // group ends with the wizard open and a repeat offered.
        StatusLabel->setText(GetString(newStatus == psCancelled ? sidOperationAborted
                                                                : sidErrorEncountered));
        if (newStatus == psSucceededWithErrors)
            ShowErrorReport();
        else if (newStatus == psSucceededWithWarnings)
            ShowWarningReport();
        else if (newStatus == psPreparationFailed)
            StatusLabel->setText(GetString(sidErrorInProcessing));
        else if (newStatus == psVerificationFailed)
            StatusLabel->setText(GetString(sidStatusVerificationError));
        OfferRepeat();
        break;
    default:
        break;
    }
}

void TBackupProcessManager::ProcessorFileProgress(const QString& fileName, TProcessStatus status,
                                                  const QString&)
{
    if (!FileLabel)
        return;
    QString prefix;
    if (status == psCompressing)
        prefix = GetString(sidStateBackup);
    else if (status == psExtracting)
        prefix = GetString(sidStateLoad);
    else if (status == psTestingCRC || status == psTestingCompleteness)
        prefix = GetString(sidStateVerify);
    if (!prefix.isEmpty())
        prefix += QLatin1Char(' ');
    const QFontMetrics fm = FileLabel->fontMetrics();
    // With a label 300 pixels wide and a prefix of 60, the name gets 240. If the prefix is wider
    // than the label, the difference is negative and becomes 0.
    const int room = std::max(0, FileLabel->width() - fm.horizontalAdvance(prefix));
    // The file name and the start of the path stay readable; the middle of the path goes.
    FileLabel->setText(prefix + fm.elidedText(fileName, Qt::ElideMiddle, room));
}

// An unknown ID gives index -1, so a change from no category to the first marks nothing as
// finished. A change to an unknown ID leaves CurrentCategory at -1, which the status handler takes
// as no active category.
void TBackupProcessManager::ProcessorCategoryChange(const QString& oldID, const QString& newID)
{
    if (StatusFrame) {
        const int oldIndex = IndexOfCategory(oldID);
        if (oldIndex >= 0 && oldIndex < StatusFrame->Count())
            StatusFrame->GetLabel(oldIndex)->SetGlyphStatus(gsFinished);
    }
    CurrentCategory = IndexOfCategory(newID);
    if (StatusFrame && CurrentCategory >= 0 && CurrentCategory < StatusFrame->Count())
        StatusFrame->GetLabel(CurrentCategory)->SetGlyphStatus(gsActive);
}

void TBackupProcessManager::ProcessorTotalProgress(int percent)
{
    // Values outside the bar's scale are brought to its ends: 104 becomes 100 and -3 becomes 0.
    if (ProgressBar)
        ProgressBar->setValue(std::clamp(percent, 0, 100));
}
