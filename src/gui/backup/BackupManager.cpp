/*
 * Builds the backup wizard and steers a backup from the choice of a profile to the closing
 * message. StartWizard sets the mode, decides which pages are active and opens the wizard;
 * FillProfileList then makes a fresh job for the profiles it loads. Moving on from a page goes
 * through ValidatePage, which copies widget values into the job and lets the job or its reporter
 * judge them. StartProcessing hands the job to a worker, whose status and category events update
 * the last page. The raw profile pointers in the combo box, in Profile and in the job are good
 * until the next reload, so they are dropped together.
 */
#include "gui/backup/BackupManager.h"

#include "app/AppManager.h"
#include "app/OptionsManager.h"
#include "app/ParameterFileLoader.h"
#include "app/Placeholders.h"
#include "app/TargetApplicationAdapter.h"
#include "categories/BackupCategory.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "engine/AutomaticBackupNotice.h"
#include "engine/BackupFileCreator.h"
#include "engine/BackupJob.h"
#include "engine/JobReporter.h"
#include "engine/ParameterFile.h"
#include "engine/ReportText.h"
#include "gui/BackupAppMainForm.h"
#include "gui/FolderSelectionComboBox.h"
#include "gui/ReportDlg.h"
#include "gui/wizard/DMWizard.h"
#include "gui/wizard/MailStoreView.h"
#include "gui/wizard/SelectionFrames.h"
#include "gui/wizard/WizardPageBuilding.h"
#include "platform/Clock.h"
#include "target/BackupTargetApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// These strings are the page types: BuildBackupWizard gives them to the pages, and IsCurrentPage,
// PageOfType and SetPageActive find the pages by them. Both sides must use the same constant, or a
// page's validation is silently skipped.
const QString kParamfileInfo = QStringLiteral("ParamfileInfo");
const QString kProfileSelection = QStringLiteral("ProfileSelection");
const QString kMailStoreSelection = QStringLiteral("MailStoreSelection");
const QString kCategorySelection = QStringLiteral("CategorySelection");
const QString kPFCEPage = QStringLiteral("PFCEPage");
const QString kCompletePage = QStringLiteral("CompletePage");

// A line edit with its caption label on the left of a form.
QLineEdit* AddEdit(QFormLayout* form, QWidget* page, const char* name, bool masked = false)
{
    // The page is the parent of the edit and the label, so Qt deletes them with it. The label gets
    // no text here; making it the buddy lets a mnemonic in its caption move the focus to the edit.
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QString::fromLatin1(name));
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    auto* label = new QLabel(page);
    label->setBuddy(edit);
    form->addRow(label, edit);
    return edit;
}

} // namespace

// Creates the pages in the order of their indexes, 0 to 5, and stores the widgets needed later in
// w. Those pointers are borrowed: the widgets belong to their pages and must not be used once the
// wizard is gone. StartWizard relies on the page order when it switches off what follows the PFCE
// page.
TKVBWizard* BuildBackupWizard(QWidget* parent, TBackupWizardPages& w)
{
    auto* wizard = new TKVBWizard(parent);
    wizard->setObjectName(QStringLiteral("BackupWizardControl"));

    TDMWizardPage* page = AddWizardPage(wizard, "saveParamInfoPage", 0, kParamfileInfo,
                                  QStringLiteral("AutoBackup.html"));
    AddPageLabel(page, "ParamInfoHtmlLb", true);
    // The cast is unchecked, here and below: it relies on AddWizardPage giving the page a
    // QVBoxLayout. Another layout type there would make these calls undefined.
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    w.ShowParamfileInfoPageCB = new QCheckBox(page);
    w.ShowParamfileInfoPageCB->setObjectName(QStringLiteral("saveShowParamfileInfoPageCB"));
    page->layout()->addWidget(w.ShowParamfileInfoPageCB);

    page = AddWizardPage(wizard, "saveProfileSelectionPage", 1, kProfileSelection,
                   QStringLiteral("Backup.html#ProfileSelection"));
    AddPageLabel(page, "saveProfileSelectionInfoLb", true);
    auto* profileForm = new QFormLayout;
    w.SourceProfileCB = new QComboBox(page);
    w.SourceProfileCB->setObjectName(QStringLiteral("saveSourceProfileCB"));
    w.SourceProfileCB->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* profileLabel = new QLabel(page);
    profileLabel->setBuddy(w.SourceProfileCB);
    profileForm->addRow(profileLabel, w.SourceProfileCB);
    static_cast<QVBoxLayout*>(page->layout())->addLayout(profileForm);
    static_cast<QVBoxLayout*>(page->layout())->addSpacing(12);
    MakeHeading(AddPageLabel(page, "savePortableSelectionHeadlineLb"));
    AddPageLabel(page, "savePortableSelectionInfoLb", true);
    w.PortableSearchPathEditBt = new QPushButton(page);
    w.PortableSearchPathEditBt->setObjectName(QStringLiteral("saveTBPortableSearchPathEditBt"));
    auto* portableRow = new QHBoxLayout;
    portableRow->addWidget(w.PortableSearchPathEditBt);
    portableRow->addStretch(1);
    static_cast<QVBoxLayout*>(page->layout())->addLayout(portableRow);
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);

    page = AddWizardPage(wizard, "saveMailStoreSelectionPage", 2, kMailStoreSelection,
                   QStringLiteral("Backup.html#DatafileSelection"));
    AddPageLabel(page, "saveMailStoreSelectionInfoLb", true);
    w.MailStoreView = new TTBMailStoreView(vtBackup, page);
    w.MailStoreView->setObjectName(QStringLiteral("saveMailStoreView"));
    page->layout()->addWidget(w.MailStoreView);

    page = AddWizardPage(wizard, "saveDataSelectionPage", 3, kCategorySelection,
                   QStringLiteral("Backup.html#DataSelection"));
    w.DataSelectionFrame = new TTBDataSelection1Frame(page);
    w.DataSelectionFrame->setObjectName(QStringLiteral("saveDataSelectionFrame1"));
    page->layout()->addWidget(w.DataSelectionFrame);

    page = AddWizardPage(wizard, "savePFCEPage", 4, kPFCEPage, QStringLiteral("Backup.html#PFCEPage"));
    MakeHeading(AddPageLabel(page, "savePFCEHeadline1Lb"));
    AddPageLabel(page, "savePFCEInfo1Lb");
    auto* targetForm = new QFormLayout;
    w.PathEdit = new TDMLabeledFolderSelectionComboBox(page);
    w.PathEdit->setObjectName(QStringLiteral("savePathEdit"));
    targetForm->addRow(w.PathEdit);
    w.FilenameEdit = AddEdit(targetForm, page, "saveFilenameEdit");
    w.CommentEdit = AddEdit(targetForm, page, "saveCommentEdit");
    static_cast<QVBoxLayout*>(page->layout())->addLayout(targetForm);
    static_cast<QVBoxLayout*>(page->layout())->addSpacing(8);
    MakeHeading(AddPageLabel(page, "savePFCEHeadline2Lb"));
    w.EncryptCB = new QCheckBox(page);
    w.EncryptCB->setObjectName(QStringLiteral("saveEncryptCB"));
    page->layout()->addWidget(w.EncryptCB);
    // Kept in w, unlike most captions, because ControlChange enables and disables it together with
    // the two password edits.
    w.EncrypLb1 = AddPageLabel(page, "saveEncrypLb1");
    auto* passwordForm = new QFormLayout;
    w.PasswordEdit = AddEdit(passwordForm, page, "savePasswordEdit", true);
    w.VerifyPasswordEdit = AddEdit(passwordForm, page, "saveVerifyPasswordEdit", true);
    static_cast<QVBoxLayout*>(page->layout())->addLayout(passwordForm);
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);

    page = AddWizardPage(wizard, "saveCompletePage", 5, kCompletePage,
                   QStringLiteral("Backup.html#DoBackup"));
    auto* doneForm = new QFormLayout;
    w.FolderLb = AddValueRow(doneForm, page, "saveCompletePageFolderCap", "saveFolderLb");
    w.FileNameLb = AddValueRow(doneForm, page, "saveCompletePageFilenameCap", "saveFileNameLb");
    w.ZipStatusLb = AddValueRow(doneForm, page, "saveCompletePageStatusCap", "saveZipStatusLb");
    static_cast<QVBoxLayout*>(page->layout())->addLayout(doneForm);
    w.StatusLabelFrame = new TTBStatusLabelFrame(page);
    w.StatusLabelFrame->setObjectName(QStringLiteral("saveStatusLabelFrame"));
    page->layout()->addWidget(w.StatusLabelFrame);
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    w.FileLb = AddPageLabel(page, "saveFileLb");
    // Without wrapping and with an ignored width hint, a long text in this label is cut off
    // instead of widening the page or changing its height while the backup runs.
    w.FileLb->setWordWrap(false);
    w.FileLb->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    w.ProgressBar = new QProgressBar(page);
    w.ProgressBar->setObjectName(QStringLiteral("saveProgressBar"));
    // The bar works in percent; PrepareCompletePage puts it back to 0 before a run.
    w.ProgressBar->setRange(0, 100);
    page->layout()->addWidget(w.ProgressBar);
    return wizard;
}

// ---------------------------------------------------------------------------------------------

TBackupManager::TBackupManager(TBackupAppManager* appManager, QWidget* area)
    : TBackupProcessManager(appManager), IAppBackupManager(appManager), m_area(area)
{
    // The pages come first, because the two callbacks below use m_wizard and m_pages. The
    // callbacks are plain members, so a test can replace them after construction.
    m_wizard = BuildBackupWizard(area, m_pages);
    PlaceWizard(area, m_wizard);

    AskParameterFileName = [this](const QString& suggested) {
        const QString ext = TParameterFile::kExtension;
        QString filter = GetStringFmt(sidParameterFileFilter, {ext, ext});
        // The table's filter is "Text (*.kvp)|*.kvp"; the dialog takes the part before "|".
        filter = filter.section(QLatin1Char('|'), 0, 0);
        const QString folder = m_pages.PathEdit->Directory();
        return QFileDialog::getSaveFileName(m_wizard, QString(), folder + suggested, filter);
    };
    ShowReport = [this](const TReportText& report) { ShowReportWindow(m_wizard, report); };

    // The processor must exist before its events can be bound. Virtual calls in a constructor stop
    // at this class, so a CreateProcessor overridden in a derived class is not reached from here.
    CreateProcessor();
    BindProcessorEvents();
    SetWizard(m_wizard);
}

TBackupManager::~TBackupManager()
{
    // The worker uses the job, which goes with this object.
    StopWorker();
}

// The cast is unchecked and holds because CreateProcessor makes a TBackupFileCreator. An override
// has to create that type or one derived from it.
TBackupFileCreator* TBackupManager::Creator() const
{
    return static_cast<TBackupFileCreator*>(Processor.get());
}

void TBackupManager::CreateProcessor()
{
    Processor = std::make_unique<TBackupFileCreator>();
}

void TBackupManager::BindControls()
{
    BindCompletePage(m_pages.StatusLabelFrame, m_pages.ProgressBar, m_pages.ZipStatusLb,
                     m_pages.FileLb, m_pages.DataSelectionFrame);
}

void TBackupManager::BindEvents()
{
    TBackupProcessManager::BindEvents();
    connect(m_pages.PathEdit, &TDMFolderSelectionComboBox::OnChange, this,
            [this] { ControlChange(m_pages.PathEdit); });
    connect(m_pages.EncryptCB, &QCheckBox::toggled, this,
            [this] { ControlChange(m_pages.EncryptCB); });
    connect(m_pages.PortableSearchPathEditBt, &QPushButton::clicked, this,
            [this] { ControlChange(m_pages.PortableSearchPathEditBt); });
}

// Called by the signals bound in BindEvents, and directly by PreparePFCEPage and ShowTarget to
// bring the password fields in line with the check box. The sender is compared by address, so an
// unknown one does nothing.
void TBackupManager::ControlChange(QObject* sender)
{
    TBackupAppManager* app = App();
    if (sender == m_pages.PathEdit) {
        // Updates the options in memory; nothing is saved here.
        if (app && app->OptionsManager)
            app->OptionsManager->Options.RecentBackupFolder = m_pages.PathEdit->Directory();
    } else if (sender == m_pages.EncryptCB) {
        const bool on = m_pages.EncryptCB->isChecked();
        for (QWidget* w : std::initializer_list<QWidget*>{m_pages.EncrypLb1, m_pages.PasswordEdit,
                                                          m_pages.VerifyPasswordEdit})
            w->setEnabled(on);
    } else if (sender == m_pages.PortableSearchPathEditBt) {
        // The portable options exist only in TTBOptionsManager. With another options manager, or
        // none, the cast gives null and the dialog is skipped.
        if (auto* options = app ? dynamic_cast<TTBOptionsManager*>(app->OptionsManager.get())
                                : nullptr)
            options->ShowPortableOptions();
        // The search path may have changed, so the profiles are loaded again. This also discards
        // the job and with it the choices made so far.
        FillProfileList();
    }
}

// Returns whether the wizard opened, not whether a backup was made: a parameter-file run that
// stops halfway still gives true. Without a target application, or while a backup is being
// processed, it refuses and leaves the mode unchanged.
bool TBackupManager::StartWizard(TBackupMode mode)
{
    if (!Application() || Processing)
        return false;
    // Must be set before Start, which reads the mode to decide whether and how to ask about a
    // running application.
    BackupMode = mode;
    TBackupAppManager* app = App();
    const bool paramFile = mode == bmCreateParamFile;
    const bool showInfo = paramFile && app && app->OptionsManager &&
                          app->OptionsManager->ShowParamfileInfoPage;
    // An unattended run needs this page inactive: ApplyParameterFile has no case for it and would
    // return false, which ends the run.
    SetPageActive(kParamfileInfo, showInfo);
    const TDMWizardPage* pfce = PageOfType(kPFCEPage);
    bool afterPFCE = false;
    for (TDMWizardPage* page : m_wizard->Pages()) {
        // The flag is tested before it is set, so the PFCE page itself is left alone. With the six
        // pages built above, only index 5, the complete page, is affected: it is off when writing
        // a parameter file, which makes the PFCE page the last one, and on in the other modes.
        if (afterPFCE)
            page->SetActive(!paramFile);
        if (page == pfce)
            afterPFCE = true;
        page->SetTitle(GetString(paramFile ? sidTitleCreateParameterFile : sidTitleCreateBackup));
    }

    const bool started = Start();
    if (started && mode == bmRunParamFile) {
        // The run walks through the pages unseen; ShowForUser brings the wizard back when
        // processing starts or a question comes up.
        m_wizard->hide();
        RunParameterFile();
    }
    return started;
}

// Keeps a borrowed pointer into the loaded file, so the caller must keep that object alive until
// the run has ended. Null or another implementation of the interface clears the pointer, and
// ApplyParameterFile then refuses to run.
void TBackupManager::SetParameterFile(IParameterFile* file)
{
    auto* loaded = dynamic_cast<TLoadedParameterFile*>(file);
    ParameterFile = loaded ? &loaded->File : nullptr;
}

// Asks first when the target application is running, unless a parameter file is only being
// written, which copies no data. A refusal, or a wizard that can't be shown, gives false.
bool TBackupManager::Start()
{
    TBackupTargetApplication* application = Application();
    TBackupAppManager* app = App();
    bool goOn = true;
    if (application && application->IsRunning() && app && app->OptionsManager &&
        app->OptionsManager->ShowAppActiveMsg && BackupMode != bmCreateParamFile) {
        const QString name = application->AppName;
        const TBackupOptionsManager& options = *app->OptionsManager;
        if (BackupMode == bmRunParamFile) {
            // The main window is shown first so that the question below doesn't appear without
            // one.
            if (app->MainForm)
                app->MainForm->ShowWindow();
            // The question is dropped when the add-on is installed and is either active or set to
            // run automatically. For example, installed, not active, but DoAutoRun set gives true,
            // and the run goes on unasked.
            const bool addOnCares =
                options.AddOnInstalled && (options.AddOnActive || options.DoAutoRun);
            goOn = addOnCares || ConfirmMsgFmt(sidMsgAppActiveForAutomaticBackup, {name, name});
        } else {
            goOn = ConfirmMsgNoMoreFmt(sidMsgAppActive, {name, name}, app->SettingsKey,
                                       app->HelpFile, QString());
        }
    }
    if (!goOn || !ShowWizard())
        return false;
    FitWindowTo(m_area);
    return true;
}

void TBackupManager::EnableButtons()
{
    TBackupProcessManager::EnableButtons();
    FillProfileList();
    m_wizard->NextButton()->setEnabled(true);
}

// Starts afresh: reloads the profiles, refills the combo box and makes a new reporter and job. The
// old job goes first because it refers to both the profiles and the old reporter. Without a target
// application it stops with an empty list and no job, and ValidatePage then refuses to go on.
void TBackupManager::FillProfileList()
{
    TBackupTargetApplication* application = Application();
    // The job points into the profiles, which a reload replaces.
    m_job.reset();
    Profile = nullptr;
    m_appliedFromFile = false;
    m_pages.MailStoreView->Clear();
    m_pages.SourceProfileCB->clear();
    if (!application)
        return;
    application->ReloadProfiles();
    // Each item carries its profile as a void pointer, which ValidatePage casts back to
    // TAppProfile and ApplyParameterFile compares by address. The type stored here and the type
    // read there must stay the same.
    for (const TProfileNameEntry& entry : application->GetProfileNames())
        m_pages.SourceProfileCB->addItem(entry.Name,
                                         QVariant::fromValue(static_cast<void*>(entry.Profile)));
    m_pages.SourceProfileCB->setCurrentIndex(0);

    // The reporter is told whether the run is unattended, so BackupMode has to be right by now.
    // The job below is given a reference to it, so the reporter must outlive the job.
    m_reporter = std::make_unique<TJobReporter>(BackupMode == bmRunParamFile);
    TBackupAppManager* app = App();
    const TOptionsSnapshot options =
        app && app->OptionsManager ? app->OptionsManager->Snapshot() : TOptionsSnapshot();
    m_job = std::make_unique<TBackupJob>(options, *m_reporter);
}

// Decides whether the wizard may leave the current page, and takes that page's choices into the
// job on the way. Pages without a case of their own pass, provided there is a job.
bool TBackupManager::ValidatePage()
{
    if (!m_job)
        return false;
    if (IsCurrentPage(kProfileSelection)) {
        auto* chosen = static_cast<TAppProfile*>(
            m_pages.SourceProfileCB->currentData().value<void*>());
        // With an empty list the current data is an invalid variant, which reads as null.
        if (!chosen)
            return false;
        // Choosing the same profile again keeps what came from the parameter file. Going on would
        // check every store again and clear the target fields. Without the flag, even an unchanged
        // profile goes through that reset when the user comes back to this page and moves on.
        if (m_appliedFromFile && chosen == m_job->Profile())
            return true;
        if (!chosen->IsInstalled) {
            const QString name = Application() ? Application()->AppName : QString();
            ShowErrorMsgFmt(sidMsgProfileNotStarted, {name, sidMsgProfileNotStarted});
            return false;
        }
        try {
            m_job->SetProfile(chosen);
        } catch (const std::exception& e) {
            // The job couldn't take the profile, so none counts as chosen: IsCategorySelected then
            // answers false and ShowMailStores shows no groups.
            Profile = nullptr;
            ShowErrorMsgFmt(sidMsgNoProfileChosen, {sidMsgNoProfileChosen});
            ShowPlainMsg(QStringLiteral("Exception\n") + QString::fromUtf8(e.what()));
            return false;
        }
        m_appliedFromFile = false;
        Profile = chosen;
        // Every store and folder starts chosen.
        for (auto& group : m_job->MailGroups)
            group.CheckAll(true);
        ProfileChosen();
        return true;
    }
    if (IsCurrentPage(kCategorySelection)) {
        TakeCategoryFlags();
        if (m_job->AnyCategorySelected())
            return true;
        // In an unattended run this hint can make the reporter fall back to manual. The page is
        // refused either way, so the user finds the wizard on the page that needs a choice.
        m_reporter->Hint(sidMsgNothingChosenToBackUp);
        if (m_reporter->FellBackToManual())
            FallBackToManual();
        return false;
    }
    if (IsCurrentPage(kPFCEPage))
        return ValidatePFCEPage();
    return true;
}

void TBackupManager::ProfileChosen()
{
    ShowCategories();
    PreparePFCEPage();
    ShowMailStores();
}

void TBackupManager::ShowCategories()
{
    m_pages.DataSelectionFrame->ShowAvailability(Profile);
}

// Shows the job's mail groups, stopping at the profile's own category count when that is smaller
// than kMailCategoryCount. Without a profile the view stays empty.
void TBackupManager::ShowMailStores()
{
    TTBMailStoreView* view = m_pages.MailStoreView;
    view->Clear();
    for (int i = 0; Profile && i < kMailCategoryCount && i < Profile->CategoryCount; ++i)
        view->ShowGroup(i, m_job->MailGroups[i]);
    view->ScrollToTop();
}

// Fills the target page with defaults and discards earlier entries, passwords included. Runs each
// time a profile is newly chosen, but not when one is kept from a parameter file.
void TBackupManager::PreparePFCEPage()
{
    TBackupAppManager* app = App();
    m_pages.PathEdit->ReloadRecent();
    // A recent folder that no longer exists, or is not a folder, gives way to the default one.
    if (!QFileInfo(m_pages.PathEdit->Directory()).isDir() && app && app->OptionsManager)
        m_pages.PathEdit->SetDirectory(app->OptionsManager->Options.DefaultBackupFolder);
    // A manual backup gets a name made of the profile and today's date. The other modes use the
    // plain application name, since a date fixed now would be wrong for later runs of a parameter
    // file.
    if (BackupMode == bmManualBackup && Profile)
        m_pages.FilenameEdit->setText(
            ManualBackupFileName(Profile->ProfileName, TheClock().Now().date()));
    else
        m_pages.FilenameEdit->setText(Application() ? Application()->AppName : QString());
    m_pages.CommentEdit->clear();
    m_pages.PasswordEdit->clear();
    m_pages.VerifyPasswordEdit->clear();
    m_pages.EncryptCB->setChecked(app && app->OptionsManager &&
                                  app->OptionsManager->Options.DoEnctyption);
    // The toggled signal is sent only when the state changes. If the box was off and is set to off
    // again, nothing would update the password fields, so the handler is called directly.
    ControlChange(m_pages.EncryptCB);
}

// Starts behind the mail categories, whose choice is held in the job's mail groups and not in
// check boxes. A flag without a check box becomes false: with 10 flags and 8 boxes, flags 8 and 9
// are cleared.
void TBackupManager::TakeCategoryFlags()
{
    for (int i = kMailCategoryCount; i < m_job->CategoryFlags.size(); ++i)
        m_job->CategoryFlags[i] =
            i < CategoryCheckBoxes.size() && CategoryCheckBoxes[i] && CategoryCheckBoxes[i]->isChecked();
}

void TBackupManager::TakeTarget()
{
    TBackupTargetSettings& target = m_job->Target;
    target.Folder = m_pages.PathEdit->Directory();
    target.FileName = m_pages.FilenameEdit->text();
    target.Comment = m_pages.CommentEdit->text();
    target.Encrypt = m_pages.EncryptCB->isChecked();
    target.Password = m_pages.PasswordEdit->text();
    target.Confirmation = m_pages.VerifyPasswordEdit->text();
    TBackupAppManager* app = App();
    // Each run of a parameter file adds its own time to the name: no file of it exists yet.
    target.AskBeforeReplacing = BackupMode != bmCreateParamFile && app && app->OptionsManager &&
                                app->OptionsManager->ShowOverrideBackupMsg;
}

// The reverse of TakeTarget for a parameter file's settings. It has to run before the PFCE page is
// validated, because ValidatePFCEPage reads the widgets back and would otherwise overwrite the job
// with what they held before.
void TBackupManager::ShowTarget()
{
    const TBackupTargetSettings& target = m_job->Target;
    m_pages.PathEdit->SetDirectory(target.Folder);
    m_pages.FilenameEdit->setText(target.FileName);
    m_pages.CommentEdit->setText(target.Comment);
    m_pages.EncryptCB->setChecked(target.Encrypt);
    m_pages.PasswordEdit->setText(target.Password);
    m_pages.VerifyPasswordEdit->setText(target.Confirmation);
    ControlChange(m_pages.EncryptCB);
}

bool TBackupManager::ValidatePFCEPage()
{
    TakeTarget();
    // Checking the target may now ask whether to replace the file. In an unattended run the wizard
    // is still hidden, so it is brought up before that question.
    if (m_job->Target.AskBeforeReplacing && QFileInfo::exists(m_job->BackupPath()))
        ShowForUser();
    const bool valid = ValidateBackupTarget(m_job->Target, *m_reporter);
    if (!valid && m_reporter->FellBackToManual())
        FallBackToManual();
    return valid;
}

// True lets the wizard close. During a backup the answer is always false: agreeing only asks the
// processor to cancel, and the wizard stays until the psCancelled status arrives.
bool TBackupManager::ConfirmCancel()
{
    if (Processing) {
        if (ConfirmMsg(sidMsgConfirmCancelBackup))
            Processor->Cancel();
        return false;
    }
    TBackupAppManager* app = App();
    if (app && app->OptionsManager && app->OptionsManager->ShowConfirmCancelMsg)
        return ConfirmMsgNoMore(sidMsgCloseBackupWizard, app->SettingsKey, app->HelpFile,
                                QString());
    return true;
}

void TBackupManager::WizardNextChange()
{
    TBackupProcessManager::WizardNextChange();
    TBackupAppManager* app = App();
    // An unattended run has nobody to read the hint.
    if (IsCurrentPage(kCategorySelection) && BackupMode != bmRunParamFile && app) {
        const QString name = Application() ? Application()->AppName : QString();
        ShowHintMsgNoMoreFmt(sidMsgDataAvailability, {name, name}, app->SettingsKey,
                             app->HelpFile, QStringLiteral("DataTypes.html"), false);
    }
    // The check box takes effect when the information page is left. The choice is saved for later
    // starts where there is an options manager, and the page is also taken out of the present
    // wizard.
    const TDMWizardPage* left = m_wizard->PreviousPage();
    if (left && left->PageType() == kParamfileInfo && m_pages.ShowParamfileInfoPageCB->isChecked()) {
        if (app && app->OptionsManager) {
            app->OptionsManager->ShowParamfileInfoPage = false;
            app->OptionsManager->SaveOptions();
        }
        SetPageActive(kParamfileInfo, false);
    }
}

void TBackupManager::WizardFinishClick()
{
    CheckWizard();
    if (BackupMode == bmCreateParamFile) {
        // Finish changes no page here, so the PFCE page has to be validated explicitly before the
        // file is written.
        if (ValidatePage())
            SaveParameterFile();
        return;
    }
    StartProcessing();
}

// Asks for a path, takes the choices from the pages once more and lets the job write them. An
// empty path means the user cancelled. After that or a failed write the wizard stays open with its
// entries, so the user can try again; success closes it.
void TBackupManager::SaveParameterFile()
{
    const QString path = AskParameterFileName(m_pages.FilenameEdit->text() + QStringLiteral("-Backup"));
    if (path.isEmpty())
        return;
    TakeCategoryFlags();
    TakeTarget();
    const int count = Application() ? Application()->GetCategoryCount() : 0;
    TParameterFile file(count);
    try {
        m_job->SaveParameterFile(file, path);
    } catch (const EParameterFileError& e) {
        ShowErrorMsgFmt(e.MessageId(), e.Args());
        return;
    }
    ShowHintMsg(sidMsgParameterFileCreated);
    CloseWizard();
}

// Reached from the Finish button and, without a click, from RunParameterFile. The widgets are read
// again because they hold the final values, and the job is validated as a whole before the worker
// starts.
void TBackupManager::StartProcessing()
{
    TBackupProcessManager::StartProcessing();
    TakeCategoryFlags();
    TakeTarget();
    // A replaced backup was agreed to on the page before.
    m_job->Target.AskBeforeReplacing = false;
    if (!m_job->Validate()) {
        // Nothing was started, so the flag is taken back. Left set, it would make StartWizard
        // refuse and ConfirmCancel treat the wizard as busy.
        Processing = false;
        if (m_reporter->FellBackToManual())
            FallBackToManual();
        // The user may go back and choose another name.
        m_wizard->BackButton()->setEnabled(true);
        return;
    }
    // No category has begun yet. This is reset before the worker starts, since its events go by
    // this index.
    CurrentCategory = -1;
    // The job runs on the worker and must not be replaced or released until that has ended;
    // CloseWizard and the destructor both take care of this.
    RunOnWorker([this] { m_job->Run(*Creator()); });
}

void TBackupManager::PrepareCompletePage()
{
    TBackupProcessManager::PrepareCompletePage();
    m_pages.FolderLb->setText(m_pages.PathEdit->Directory());
    m_pages.FileNameLb->setText(m_pages.FilenameEdit->text());
    m_pages.FileLb->clear();
    ProgressBar->setValue(0);
    StatusLabel->setText(GetString(sidReady));
}

// Mail categories are answered by the job, whose groups hold the chosen stores; the others are
// left to the base class. Without a job or a profile nothing counts as selected.
bool TBackupManager::IsCategorySelected(int index) const
{
    if (!m_job || !Profile)
        return false;
    if (index < kMailCategoryCount)
        return m_job->IsCategorySelected(index);
    return TBackupProcessManager::IsCategorySelected(index);
}

void TBackupManager::ProcessorCategoryChange(const QString& oldID, const QString& newID)
{
    // The status line names the category being prepared, and the one being written.
    const TProcessStatus status = EventStatus();
    if (status == psPreparing || status == psCompressing) {
        const int index = IndexOfCategory(newID);
        QString text = GetString(status == psPreparing ? sidStatusPreparingBackup : sidStateBackup);
        // An ID that belongs to no category gives a negative index, and the text then names the
        // stage alone.
        if (index >= 0)
            text += QStringLiteral(" - ") + Profile->GetCategory(index)->CategoryName;
        StatusLabel->setText(text);
        // While preparing, only the text changes. The base class hears of a category once it is
        // being written, so one category isn't reported to it twice.
        if (status == psPreparing)
            return;
    }
    TBackupProcessManager::ProcessorCategoryChange(oldID, newID);
}

// Shows each stage on the status line and ends the run. Cases that return replace the base class's
// handling; psFinishing and the statuses without a case, such as those with warnings or errors, go
// on to it.
void TBackupManager::ProcessorStatusChange(TProcessStatus oldStatus, TProcessStatus newStatus)
{
    TBackupAppManager* app = App();
    if (BackupMode == bmRunParamFile)
        AnnounceEnd(newStatus);
    switch (newStatus) {
    case psPreparing:
        StatusLabel->setText(GetString(sidStatusPreparingBackup));
        return;
    case psCompressing:
        StatusLabel->setText(GetString(sidStateBackup));
        return;
    case psFinishing:
        StatusLabel->setText(GetString(sidStatusMovingBackupFile));
        break;
    case psTestingCRC:
        StatusLabel->setText(GetString(sidStatusCheckingCRC));
        return;
    case psTestingCompleteness:
        StatusLabel->setText(GetString(sidStatusCheckingCompleteness));
        return;
    case psSucceeded:
        StatusLabel->setText(GetString(sidStatusBackupEnded));
        // The category that was written last has no successor whose start would mark it as
        // finished, so it is marked here. A value of -1 means that none was started.
        if (CurrentCategory != -1)
            StatusFrame->GetLabel(CurrentCategory)->SetGlyphStatus(gsFinished);
        if (BackupMode == bmRunParamFile) {
            // Old backups are removed only after an unattended run that fully succeeded, and
            // before CloseWizard, which may release the job.
            m_job->DeleteOldBackups();
            const bool silent = app && app->OptionsManager && app->OptionsManager->DoSilentBackup;
            // A silent run skips the question and closes the main window too. Otherwise a yes
            // closes both, and a no closes just the wizard.
            if (silent || ConfirmMsg(sidMsgAutomaticBackupCompleted)) {
                CloseWizard();
                if (app && app->MainForm)
                    app->MainForm->CloseWindow();
            } else {
                CloseWizard();
            }
        } else {
            ShowHintMsg(sidMsgBackupCompleted);
            CloseWizard();
        }
        return;
    case psCancelled:
        StatusLabel->setText(GetString(sidStatusBackupAborted));
        OfferRepeat();
        ShowHintMsg(sidMsgBackupAborted);
        return;
    default:
        break;
    }
    TBackupProcessManager::ProcessorStatusChange(oldStatus, newStatus);
}

// Called for every status of an unattended run; those that don't end it, and a cancelled one,
// leave through the default case. The four failing statuses keep the initial value. It must come
// before CloseWizard, because the backup path is read from the job.
void TBackupManager::AnnounceEnd(TProcessStatus status)
{
    // Before the closing message or report, which wait for someone to read them. A run the
    // user cancelled was watched: it needs no notice.
    TNotificationKind end = TNotificationKind::Failure;
    switch (status) {
    case psSucceeded:
        end = TNotificationKind::Success;
        break;
    case psSucceededWithWarnings:
        end = TNotificationKind::Warnings;
        break;
    case psSucceededWithErrors:
    case psArchiveFailed:
    case psPreparationFailed:
    case psVerificationFailed:
        break;
    default:
        return;
    }
    AnnounceAutomaticBackupEnd(end, ParameterFile ? ParameterFile->FileName : QString(),
                               m_job ? m_job->BackupPath() : QString());
}

void TBackupManager::ShowErrorReport()
{
    ShowReport(BackupErrorReport(*Creator()));
}

void TBackupManager::ShowWarningReport()
{
    ShowReport(BackupWarningReport(*Creator()));
}

// Also called by ProcessorStatusChange at the end of a backup, when the worker may still be inside
// the job's Run. In that case the job, the view and Profile are kept.
void TBackupManager::CloseWizard()
{
    TBackupProcessManager::CloseWizard();
    // The job points into the profiles, which the restore wizard reloads when it starts: it
    // goes with the wizard, and the store view that shows its choices before it.
    if (IsWorking())
        return;
    m_pages.MailStoreView->Clear();
    m_job.reset();
    Profile = nullptr;
}

void TBackupManager::ShowForUser()
{
    m_wizard->show();
    if (TBackupAppManager* app = App(); app && app->MainForm)
        app->MainForm->ShowWindow();
}

// Shows the wizard and turns an unattended run into a manual one. The reporter is assigned in
// place and not replaced by a new object, because the job holds a reference to it.
void TBackupManager::FallBackToManual()
{
    ShowForUser();
    BackupMode = bmManualBackup;
    // From now on the user is there: messages are shown as they are.
    *m_reporter = TJobReporter(false);
}

// Carries the parameter file's choices onto the current page, as a user would enter them. The
// profile page loads the whole file into the job; the later pages just show what the job then
// holds. False stops the run at this page.
bool TBackupManager::ApplyParameterFile()
{
    if (!ParameterFile || !Application())
        return false;
    if (IsCurrentPage(kProfileSelection)) {
        if (!m_job->ApplyParameterFile(*ParameterFile, *Application())) {
            ShowForUser();
            return false;
        }
        Profile = m_job->Profile();
        // The combo box must show the file's profile, because ValidatePage takes its choice from
        // there. A different entry would be treated as a new choice and replace everything the
        // file has set.
        for (int i = 0; i < m_pages.SourceProfileCB->count(); ++i)
            if (m_pages.SourceProfileCB->itemData(i).value<void*>() == Profile)
                m_pages.SourceProfileCB->setCurrentIndex(i);
        m_appliedFromFile = true;
        ShowCategories();
        ShowMailStores();
        return true;
    }
    if (IsCurrentPage(kMailStoreSelection) || IsCurrentPage(kCompletePage))
        return true;
    if (IsCurrentPage(kCategorySelection))
        return m_pages.DataSelectionFrame->SetSelection(m_job->CategoryFlags);
    if (IsCurrentPage(kPFCEPage)) {
        ShowTarget();
        return true;
    }
    return false;
}

// Fills in a page, moves on and repeats until the complete page is reached. With the information
// page off, that takes four rounds: profile, mail stores, categories and PFCE.
void TBackupManager::RunParameterFile()
{
    while (!IsCurrentPage(kCompletePage)) {
        if (!ApplyParameterFile())
            return;
        // Next validates the page as a click would.
        const TDMWizardPage* before = m_wizard->ActivePage();
        m_wizard->GoNext();
        // An unchanged page means that its validation refused. Stopping here leaves that page to
        // the user and keeps the loop from running forever.
        if (m_wizard->ActivePage() == before)
            return;
    }
    ShowForUser();
    StartProcessing();
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<IAppBackupManager> MakeBackupManager(TBackupAppManager* appManager)
{
    auto* form = appManager ? dynamic_cast<TBackupAppMainForm*>(appManager->MainForm) : nullptr;
    if (!form)
        return std::make_unique<TNoBackupManager>(appManager);
    return std::make_unique<TBackupManager>(appManager, form->BackupWizardArea());
}
