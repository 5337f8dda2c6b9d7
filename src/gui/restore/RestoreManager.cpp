/*
 * Leads the user from choosing a backup and a target profile to the finished restore. Each start
 * makes a new job; a successful check of the first page opens the backup in it, and the plan it
 * then holds collects the choices of the later pages. Finish validates the plan and runs the job
 * with a new loader on the worker thread, whose events update the complete page. Profile and the
 * store view depend on the job, so they are cleared together with it. The derived manager adds the
 * mail store and data pages with their extra questions.
 */
#include "gui/restore/RestoreManager.h"

#include "app/AppManager.h"
#include "app/OptionsManager.h"
#include "app/Placeholders.h"
#include "categories/BackupCategory.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/TextFunctions.h"
#include "engine/BackupFileLoader.h"
#include "engine/JobReporter.h"
#include "engine/ReportText.h"
#include "engine/RestoreJob.h"
#include "engine/RestorePlan.h"
#include "engine/RestoreSummary.h"
#include "gui/restore/RestoreSummaryText.h"
#include "gui/BackupAppMainForm.h"
#include "gui/ChooseFirefoxProfilesDlg.h"
#include "gui/FolderSelectionComboBox.h"
#include "gui/ReportDlg.h"
#include "gui/SignatureFilesRestoreDlg.h"
#include "gui/ZipPasswordDlg.h"
#include "gui/wizard/DMWizard.h"
#include "gui/wizard/MailStoreView.h"
#include "gui/wizard/SelectionFrames.h"
#include "target/BackupTargetApplication.h"
#include "target/KavorenFileReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kMailStoreSelection = QStringLiteral("MailStoreSelection");
const QString kDataSelection = QStringLiteral("DataSelection");

} // namespace

// The order matters: BuildRestoreWizard fills m_pages, which everything after it uses, and
// BindProcessorEvents needs the processor made just before. SetWizard comes last, as it binds the
// controls and events of those pages.
TRestoreManager::TRestoreManager(TBackupAppManager* appManager, QWidget* area)
    : TBackupProcessManager(appManager), IAppRestoreManager(appManager), m_area(area)
{
    m_wizard = BuildRestoreWizard(area, m_pages);
    PlaceWizard(area, m_wizard);

    AskPassword = [this] { return AskBackupPassword(m_wizard); };
    ShowReport = [this](const TReportText& report) { ShowReportWindow(m_wizard, report); };
    // The plan is looked up at each call because the job is replaced on every start. Without one
    // the proposal is empty.
    m_pages.MailStoreView->SetNewStoreProposal([this](const TMailStoreChoice& store) {
        return Plan() ? Plan()->ProposedNewStoreFolder(store) : QString();
    });

    CreateProcessor();
    BindProcessorEvents();
    SetWizard(m_wizard);
}

TRestoreManager::~TRestoreManager()
{
    // The worker uses the job, which goes with this object.
    StopWorker();
}

// The result is nullptr until a backup has been opened. It points into m_job, so it must not be
// kept across a reset of the job.
TRestorePlan* TRestoreManager::Plan() const
{
    return m_job && m_job->HasPlan() ? &m_job->Plan() : nullptr;
}

// The cast is not checked at run time. It holds because CreateProcessor makes a file loader; an
// override making something else would break each use of Loader().
TBackupFileLoader* TRestoreManager::Loader() const
{
    return static_cast<TBackupFileLoader*>(Processor.get());
}

void TRestoreManager::CreateProcessor()
{
    Processor = std::make_unique<TKavorenFileLoader>();
}

void TRestoreManager::BindControls()
{
    BindCompletePage(m_pages.StatusLabelFrame, m_pages.ProgressBar, m_pages.ZipStatusLb,
                     m_pages.FileLb, m_pages.DataSelectionFrame);
}

void TRestoreManager::BindEvents()
{
    TBackupProcessManager::BindEvents();
    connect(m_pages.PathEdit, &TDMFolderSelectionComboBox::OnChange, this,
            [this] { ControlChange(m_pages.PathEdit); });
}

// The folder is remembered only while the wizard is shown, but the file list is refilled in either
// case so that it matches the folder in the box.
void TRestoreManager::ControlChange(QObject* sender)
{
    if (sender != m_pages.PathEdit)
        return;
    TBackupAppManager* app = App();
    if (app && app->OptionsManager && WizardActive)
        app->OptionsManager->Options.RecentBackupFolder = m_pages.PathEdit->Directory();
    FillBackupFileList();
}

// Refused while a restore runs, since ShowWizard calls EnableButtons, which drops the job the
// worker is using. It is also refused without a mail client, because there would be no target
// profile to offer.
bool TRestoreManager::Start()
{
    if (Processing || !Application())
        return false;
    if (!ShowWizard())
        return false;
    FitWindowTo(m_area);
    return true;
}

void TRestoreManager::EnableButtons()
{
    TBackupProcessManager::EnableButtons();
    // Each start is a fresh one: the backup is read again and its password asked again.
    m_openedPath.clear();
    m_password.clear();
    // The old job goes before m_reporter is replaced below, as it was constructed with a reference
    // to that reporter.
    m_job.reset();
    Profile = nullptr;
    m_pages.MailStoreView->Clear();
    // Which pages the backup needs is known once it is chosen.
    for (TDMWizardPage* page : m_wizard->Pages())
        page->SetActive(true);
    TBackupAppManager* app = App();
    m_reporter = std::make_unique<TJobReporter>();
    m_job = std::make_unique<TRestoreJob>(
        app && app->OptionsManager ? app->OptionsManager->Snapshot() : TOptionsSnapshot(),
        *m_reporter);
    // This comes last because the base call turned Next off, and filling the file list turns it on
    // again if a backup is found.
    PrepareFirstPage();
}

void TRestoreManager::PrepareFirstPage()
{
    TBackupAppManager* app = App();
    TDMLabeledFolderSelectionComboBox* folder = m_pages.PathEdit;
    folder->ReloadRecent();
    // A folder already in the box that still exists is kept, so the options are consulted only
    // when there is none to use.
    if (!QFileInfo(folder->Directory()).isDir() && app && app->OptionsManager) {
        const TBackupOptions& options = app->OptionsManager->Options;
        folder->SetDirectory(options.DefaultBackupFolder);
        if (options.UseRecentBackupFolder && !options.RecentBackupFolder.isEmpty() &&
            QFileInfo(options.RecentBackupFolder).isDir())
            folder->SetDirectory(options.RecentBackupFolder);
    }
    FillBackupFileList();

    m_pages.TargetProfileCB->clear();
    if (TBackupTargetApplication* application = Application()) {
        // Reloading may replace the profile objects, so the pointers stored with the items are
        // taken after it. ValidateBackupSelection reads them back from the chosen item.
        application->ReloadProfiles();
        for (const TProfileNameEntry& entry : application->GetProfileNames())
            m_pages.TargetProfileCB->addItem(entry.Name,
                                             QVariant::fromValue(static_cast<void*>(entry.Profile)));
    }
    m_pages.TargetProfileCB->setCurrentIndex(0);
}

void TRestoreManager::FillBackupFileList()
{
    QComboBox* files = m_pages.BackupFileCB;
    const QString shown = files->currentText();
    files->clear();
    files->setEnabled(true);
    TBackupAppManager* app = App();
    const QString ext = app && !app->BackupFileExt.isEmpty() ? app->BackupFileExt
                                                             : QStringLiteral(".kvb");
    const QStringList names = QDir(m_pages.PathEdit->Directory())
                                  .entryList({QLatin1Char('*') + ext}, QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        files->addItem(GetString(sidNoBackupFileFound));
        // The box now holds a message instead of a file name. Its disabled state is what tells
        // ChosenPath that there is no file, so the two must be changed together.
        files->setEnabled(false);
        m_wizard->NextButton()->setEnabled(false);
        return;
    }
    files->addItems(names);
    const int remembered = files->findText(shown);
    files->setCurrentIndex(remembered >= 0 ? remembered : 0);
    m_wizard->NextButton()->setEnabled(true);
}

// Ignored unless the wizard is shown and the file exists. The list has to be filled for the new
// folder before the name is searched; a file with another extension is not listed, and then the
// choice made by FillBackupFileList stays.
void TRestoreManager::SelectBackupFile(const QString& fileName)
{
    const QFileInfo file(fileName);
    if (!WizardActive || !file.isFile())
        return;
    m_pages.PathEdit->SetDirectory(IncludeTrailingBackslash(file.absolutePath()));
    FillBackupFileList();
    const int index = m_pages.BackupFileCB->findText(file.fileName());
    if (index >= 0)
        m_pages.BackupFileCB->setCurrentIndex(index);
}

QString TRestoreManager::ChosenPath() const
{
    if (!m_pages.BackupFileCB->isEnabled())
        return QString();
    return IncludeTrailingBackslash(m_pages.PathEdit->Directory()) +
           m_pages.BackupFileCB->currentText();
}

bool TRestoreManager::IsFirstPage() const
{
    return m_wizard->ActivePage() && m_wizard->ActivePage()->WizardIndex() == 0;
}

// Later pages pass here without a check; the derived class adds theirs. Without a job nothing may
// go forward.
bool TRestoreManager::ValidatePage()
{
    if (!m_job)
        return false;
    if (IsFirstPage())
        return ValidateBackupSelection();
    return true;
}

bool TRestoreManager::ValidateBackupSelection()
{
    // An empty profile list gives an invalid item value and so a null pointer, which is reported
    // as no profile chosen.
    auto* target =
        static_cast<TAppProfile*>(m_pages.TargetProfileCB->currentData().value<void*>());
    const QString path = ChosenPath();
    if (!target) {
        m_reporter->Error(sidMsgNoProfileChosen);
        return false;
    }
    // Back on the first page and on again with the same choice: the later pages keep theirs.
    if (target == m_job->TargetProfile() && path == m_openedPath && m_job->HasPlan())
        return m_job->TargetProfileFree();
    // The old state is dropped before the first step that can fail. After a failure m_openedPath
    // is empty, so the next attempt cannot take the shortcut above and opens the backup anew.
    m_openedPath.clear();
    Profile = nullptr;
    m_pages.MailStoreView->Clear();
    try {
        if (!m_job->SetTargetProfile(target))
            return false;
    } catch (const std::exception&) {
        m_reporter->Error(sidMsgNoProfileChosen);
        return false;
    }
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        m_reporter->Error(sidMsgBackupFileNotFound, {path});
        return false;
    }
    return BackupFileChosen();
}

bool TRestoreManager::BackupFileChosen()
{
    const QString path = ChosenPath();
    const QString full = QFileInfo(path).absoluteFilePath();
    // A password accepted before for this file (the user went back and chose another target)
    // is tried first; the user is asked only when there is none.
    bool triedKnown = m_password.isEmpty() || full != m_passwordPath;
    // For a file opened before, the first call returns the remembered password and later calls ask
    // the user. For another file, or with no remembered password, triedKnown starts true and the
    // first call already asks.
    const auto ask = [&]() -> std::optional<QString> {
        if (!triedKnown) {
            triedKnown = true;
            return m_password;
        }
        return AskPassword();
    };
    if (!m_job->OpenBackup(full, ask))
        return false;
    // Recorded only after the backup was opened. m_openedPath keeps the form ChosenPath returns
    // and m_passwordPath the absolute one, because each is later compared with a path of that same
    // form.
    m_openedPath = path;
    m_passwordPath = full;
    // Taken from the reader and not from ask, which may have been called several times or not at
    // all.
    m_password = m_job->Reader()->Password;
    Profile = m_job->BackupProfile();
    ShowCategories();
    return true;
}

// The plan's flags decide here, not the check boxes, so a newly ticked box counts only after
// TakeCategoryFlags.
bool TRestoreManager::IsCategorySelected(int index) const
{
    const TRestorePlan* plan = Plan();
    return plan && plan->IsCategorySelected(index);
}

// Mail categories come first and are skipped, as their selection is not made with these boxes.
// With 2 mail categories and 5 flags, for example, indexes 2, 3 and 4 would be written. A missing
// box clears its flag.
void TRestoreManager::TakeCategoryFlags()
{
    TRestorePlan* plan = Plan();
    if (!plan)
        return;
    for (int i = kMailCategoryCount; i < plan->CategoryFlags.size(); ++i)
        plan->CategoryFlags[i] = i < CategoryCheckBoxes.size() && CategoryCheckBoxes[i] &&
                                 CategoryCheckBoxes[i]->isChecked();
}

void TRestoreManager::ShowCategories()
{
    m_pages.DataSelectionFrame->ShowAvailability(Profile);
}

// The boxes are copied first so that the checks see their present state. ConfirmStart is reached
// only if Validate succeeds, so the user is not asked about a restore that cannot start.
bool TRestoreManager::CanFinish()
{
    TakeCategoryFlags();
    return m_job && m_job->Validate() && m_job->ConfirmStart();
}

void TRestoreManager::StartProcessing()
{
    TBackupProcessManager::StartProcessing();
    // A fresh loader each run: the reports of the one before are not mixed into this one.
    CreateProcessor();
    // The new loader has no handlers yet; without this the window would hear nothing of the run.
    BindProcessorEvents();
    CurrentCategory = -1;
    // The work reads m_job and Processor on the worker thread, so neither may be replaced until it
    // has ended.
    RunOnWorker([this] { m_job->Run(*Loader()); });
}

// Runs on reaching the page and again when the restore starts, so a repeat begins with an empty
// file label and the bar at 0.
void TRestoreManager::PrepareCompletePage()
{
    TBackupProcessManager::PrepareCompletePage();
    const QFileInfo file(ChosenPath());
    m_pages.FolderLb->setText(IncludeTrailingBackslash(file.absolutePath()));
    m_pages.FileNameLb->setText(file.fileName());
    const TAppProfile* target = m_job->TargetProfile();
    m_pages.TargetProfileLb->setText(target ? target->ProfileName : QString());
    m_pages.FileLb->clear();
    ProgressBar->setValue(0);
    StatusLabel->setText(GetString(sidReady));
}

bool TRestoreManager::ConfirmCancel()
{
    if (Processing) {
        // Until the staged files are put in place the loader stops and leaves the target as it
        // was; after that the Cancel button is off.
        if (ConfirmMsg(sidMsgConfirmCancelRestore) && Processor)
            Processor->Cancel();
        // The wizard stays open even after a confirmed cancel. The worker still has to stop, and
        // the psCancelled status that follows updates the page and offers a repeat.
        return false;
    }
    TBackupAppManager* app = App();
    if (app && app->OptionsManager && app->OptionsManager->ShowConfirmCancelMsg)
        return ConfirmMsgNoMore(sidMsgCloseRestoreWizard, app->SettingsKey, app->HelpFile,
                                QString());
    return true;
}

// Cases that return have handled the status completely; those that break go on to the base class.
// For psFinishing the text is set here, while the base marks the last category and turns Cancel
// off.
void TRestoreManager::ProcessorStatusChange(TProcessStatus oldStatus, TProcessStatus newStatus)
{
    switch (newStatus) {
    case psExtracting:
        StatusLabel->setText(GetString(sidStatusRestoring));
        return;
    case psFinishing:
        StatusLabel->setText(GetString(sidStatusRestoreCompletion));
        break;
    case psSucceeded:
        StatusLabel->setText(GetString(sidStatusRestoreSucceeded));
        if (CurrentCategory != -1 && CurrentCategory < StatusFrame->Count())
            StatusFrame->GetLabel(CurrentCategory)->SetGlyphStatus(gsFinished);
        // The summary needs the plan, and CloseWizard drops the job that holds it. In the other
        // order Plan() would be nullptr and no summary would appear.
        ShowSummary();
        CloseWizard();
        return;
    case psSucceededWithWarnings:
        // The data is in place; the report tells what could not be restored.
        TBackupProcessManager::ProcessorStatusChange(oldStatus, newStatus);
        // The base call has shown the warning report and offered a repeat. The wizard is not
        // closed here, so the job is still there for the summary.
        ShowSummary();
        return;
    case psCancelled:
        StatusLabel->setText(GetString(sidStatusRestoreAborted));
        OfferRepeat();
        ShowHintMsg(sidMsgRestoreAborted);
        return;
    default:
        break;
    }
    TBackupProcessManager::ProcessorStatusChange(oldStatus, newStatus);
}

// Counts what the loader of the last run did, so it belongs after a run and before the next
// StartProcessing replaces the loader. Without a plan it shows nothing.
void TRestoreManager::ShowSummary()
{
    if (const TRestorePlan* plan = Plan())
        ShowHintMsgFmt(sidMsgRestoreSummary,
                       {plan->TargetProfile().ProfileName,
                        RestoreSummaryLines(*plan, SummarizeRestore(*plan, *Loader()))});
}

void TRestoreManager::ProcessorCategoryChange(const QString& oldID, const QString& newID)
{
    // The category name is added only for changes that happened while extracting. The processor's
    // present status would not do, as the worker may already be in a later phase.
    if (EventStatus() == psExtracting) {
        QString text = GetString(sidStatusRestoring);
        const int index = IndexOfCategory(newID);
        // An index of 0 or more also proves that Profile is set, since IndexOfCategory finds
        // nothing without one. An unknown ID leaves the text without a name.
        if (index >= 0)
            text += QStringLiteral(" - ") + Profile->GetCategory(index)->CategoryName;
        StatusLabel->setText(text);
    }
    TBackupProcessManager::ProcessorCategoryChange(oldID, newID);
}

void TRestoreManager::ShowErrorReport()
{
    ShowReport(RestoreErrorReport(*Loader()));
}

void TRestoreManager::ShowWarningReport()
{
    ShowReport(RestoreWarningReport(*Loader()));
}

void TRestoreManager::CloseWizard()
{
    TBackupProcessManager::CloseWizard();
    // The job points into the profiles, which the backup wizard reloads when it starts, and
    // holds the backup file open: it goes with the wizard, and the store view before it.
    if (IsWorking())
        return;
    // Reached after a successful run too, because the thread pointer is cleared before the final
    // status is handled. If a worker is still running, the job stays until the next start or the
    // destructor.
    m_pages.MailStoreView->Clear();
    m_job.reset();
    Profile = nullptr;
    m_openedPath.clear();
}

// ---------------------------------------------------------------------------------------------

TTBRestoreManager::TTBRestoreManager(TBackupAppManager* appManager, QWidget* area)
    : TRestoreManager(appManager, area)
{
    // The dialogs are made anew for each question, with the restore wizard as parent. The map and
    // the folder go in as the proposal and come back as the answer.
    ChooseFirefoxProfiles = [this](const QStringList& backupNames, const QStringList& targetNames,
                                   QList<qint16>& map) {
        TChooseFirefoxProfilesDlg dialog(RestoreWizard());
        return dialog.ChooseProfiles(backupNames, targetNames, map);
    };
    ChooseSignatureFolder = [this](QString& folder) {
        TSignatureFilesRestoreDlg dialog(RestoreWizard());
        return dialog.Execute(folder);
    };
}

// The base call has to succeed first, as the plan is used here without a test. A page whose kind
// of data the backup lacks is made inactive: one holding only mail data leaves the data page out.
bool TTBRestoreManager::BackupFileChosen()
{
    if (!TRestoreManager::BackupFileChosen())
        return false;
    TRestorePlan& plan = *Plan();
    TTBMailStoreView* view = Pages().MailStoreView;
    view->Clear();
    for (int i = 0; i < kMailCategoryCount; ++i)
        view->ShowGroup(i, plan.MailGroups[size_t(i)]);
    view->ScrollToTop();
    SetPageActive(kMailStoreSelection, plan.HasMailData());
    SetPageActive(kDataSelection, plan.HasOtherData());
    return true;
}

bool TTBRestoreManager::ValidatePage()
{
    if (!TRestoreManager::ValidatePage())
        return false;
    TRestorePlan* plan = Plan();
    if (IsCurrentPage(kMailStoreSelection)) {
        // Mind the sense of the result: true from ValidateRestoreSettings keeps the user on the
        // page.
        if (!plan || plan->ValidateRestoreSettings())
            return false;
        TakeCategoryFlags();
        // An empty selection is refused here only if no data page follows. Otherwise the user may
        // still choose something there, and ValidateDataPage makes the check.
        if (!IsPageActive(kDataSelection) && !plan->AnyCategorySelected()) {
            m_reporter->Hint(sidMsgNothingChosenToRestore);
            return false;
        }
        return true;
    }
    if (IsCurrentPage(kDataSelection))
        return ValidateDataPage();
    return true;
}

bool TTBRestoreManager::ValidateDataPage()
{
    TRestorePlan* plan = Plan();
    if (!plan)
        return false;
    TakeCategoryFlags();
    if (plan->IsCategorySelected(kFirefoxBookmarksCategory)) {
        const QStringList backupNames = plan->FirefoxBackupProfiles();
        const QStringList targetNames = plan->FirefoxTargetProfiles();
        if (targetNames.isEmpty()) {
            m_reporter->Hint(sidMsgNoFirefoxForBookmarks);
            // Both the box and the flag are cleared. With the flag alone, the next
            // TakeCategoryFlags would set it again from the box. The check then goes on, so other
            // selected data can still be restored.
            if (kFirefoxBookmarksCategory < CategoryCheckBoxes.size())
                CategoryCheckBoxes[kFirefoxBookmarksCategory]->setChecked(false);
            plan->CategoryFlags[kFirefoxBookmarksCategory] = false;
        } else if (backupNames.size() > 1 || targetNames.size() > 1) {
            // With one profile on each side there is nothing to choose and the plan's map stands;
            // one in the backup and two in the target leads to the question. The dialog works on a
            // copy, so cancelling it leaves the plan unchanged.
            QList<qint16> map = plan->FirefoxMap;
            if (!ChooseFirefoxProfiles(backupNames, targetNames, map))
                return false;
            plan->FirefoxMap = map;
        }
    }
    if (plan->IsCategorySelected(kSignatureCategory)) {
        // A folder chosen earlier is proposed again when the user comes back to this page. The
        // plan takes the new one only after the dialog is accepted.
        QString folder = plan->SignatureFolder.isEmpty() ? plan->DefaultSignatureFolder()
                                                         : plan->SignatureFolder;
        if (!ChooseSignatureFolder(folder))
            return false;
        plan->SignatureFolder = folder;
    }
    // This check comes last because the bookmarks may have been deselected above, leaving nothing
    // to restore.
    if (!plan->AnyCategorySelected()) {
        m_reporter->Hint(sidMsgNothingChosenToRestore);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<IAppRestoreManager> MakeRestoreManager(TBackupAppManager* appManager)
{
    // The restore wizard needs the main form's area to live in. Without an application manager, or
    // with a main form of another kind or none, TNoRestoreManager is returned, so the caller
    // always gets an object.
    auto* form = appManager ? dynamic_cast<TBackupAppMainForm*>(appManager->MainForm) : nullptr;
    if (!form)
        return std::make_unique<TNoRestoreManager>(appManager);
    return std::make_unique<TTBRestoreManager>(appManager, form->RestoreWizardArea());
}
