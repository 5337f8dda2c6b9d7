/*
 * Shows what a backup archive holds and tests whether it can be read. The folder box, the file box
 * and OpenFile lead to RefreshFileList, which lists the folder and hands the chosen file to
 * ShowBackupFile; that opens a reader, asks for a password where needed and fills the pages. The
 * reader, m_reader, is shared by the display, the comment editor and the test. The test runs on a
 * worker thread and reports through queued calls that end in CheckDone. A derived class supplies
 * the reader and the mail store display.
 */
#include "gui/viewer/ViewerManager.h"

#include "app/AppManager.h"
#include "app/OptionsManager.h"
#include "app/Placeholders.h"
#include "categories/BackupCategory.h"
#include "categories/MailFolders.h"
#include "common/FileFunctions.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/WindowsVersion.h"
#include "engine/ArchiveTest.h"
#include "gui/BackupAppMainForm.h"
#include "gui/FolderSelectionComboBox.h"
#include "gui/NamedWidget.h"
#include "gui/ReportDlg.h"
#include "gui/ZipPasswordDlg.h"
#include "gui/wizard/MailStoreView.h"
#include "gui/wizard/SelectionFrames.h"
#include "platform/Trash.h"
#include "target/BackupTargetApplication.h"
#include "target/KavorenFileReader.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Neither label gets a text here: the caption carries just its object name, and the returned value
// label is filled by ShowDetails.
QLabel* AddRow(QFormLayout* form, QWidget* page, const char* capName, const char* name)
{
    auto* cap = new QLabel(page);
    cap->setObjectName(QString::fromLatin1(capName));
    auto* value = new QLabel(page);
    value->setObjectName(QString::fromLatin1(name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(cap, value);
    return value;
}

} // namespace

// The widgets must exist before BindEvents connects them. No file is opened here, because
// CreateReader and ShowMailStores belong to the derived class, whose overrides a base constructor
// cannot reach.
TViewerManager::TViewerManager(TBackupAppManager* appManager, QWidget* panel)
    : IAppViewerManager(appManager), Panel(panel)
{
    // Until a caller installs a real prompt, the question for a password is answered with no
    // value. MakeViewerManager replaces this with the dialog.
    AskPassword = []() -> std::optional<QString> { return std::nullopt; };
    ShowReport = [this](const TReportText& report) { ShowReportWindow(Panel, report); };
    BuildPanel();
    BindEvents();
}

// The worker uses this object's members, so it must have ended before they go. The cancel flag is
// set before the wait; otherwise closing the program could last as long as the rest of the test.
// Queued calls not yet delivered are dropped together with the object.
TViewerManager::~TViewerManager()
{
    if (m_testThread) {
        m_cancel = true;
        m_testThread->wait();
    }
}

// Creates the widgets with object names but without visible texts. The order of the addTab calls
// fixes the page indexes: the overview is page 0, the one RefreshFileList returns to.
void TViewerManager::BuildPanel()
{
    auto* column = new QVBoxLayout(Panel);
    auto* headline = new QLabel(Panel);
    headline->setObjectName(QStringLiteral("viewerHeadlineLb"));
    QFont bold = headline->font();
    bold.setBold(true);
    // Scales with the user's font instead of using a fixed size: 10 points become 15.
    bold.setPointSizeF(bold.pointSizeF() * 1.5);
    headline->setFont(bold);
    column->addWidget(headline);

    PathEdit = new TDMLabeledFolderSelectionComboBox(Panel);
    PathEdit->setObjectName(QStringLiteral("ViewerPathEdit"));
    column->addWidget(PathEdit);
    FileCB = new QComboBox(Panel);
    FileCB->setObjectName(QStringLiteral("ViewerFileCB"));
    // Named above its box like the folder box's label; the translation finds it as the buddy.
    auto* fileLabel = NewNamed<QLabel>(Panel, "ViewerFileLb");
    fileLabel->setBuddy(FileCB);
    column->addWidget(fileLabel);
    column->addWidget(FileCB);
    HintLb = new QLabel(Panel);
    HintLb->setObjectName(QStringLiteral("ViewerHintLb"));
    HintLb->setWordWrap(true);
    HintLb->hide();
    column->addWidget(HintLb);

    PageControl = new QTabWidget(Panel);
    PageControl->setObjectName(QStringLiteral("ViewerPageControl"));
    column->addWidget(PageControl, 1);

    // The pages are created without a parent because addTab hands them to the tab widget, which
    // then owns them.
    auto* overview = new QWidget;
    overview->setObjectName(QStringLiteral("ViewerOverviewTS"));
    auto* overviewColumn = new QVBoxLayout(overview);
    StatusFrame = new TTBStatusLabelFrame(overview);
    StatusFrame->setObjectName(QStringLiteral("ViewerStatusLabelFrame"));
    overviewColumn->addWidget(StatusFrame);
    // Every entry of the archive with its unpacked size: what kvb list shows.
    EntriesTree = new QTreeWidget(overview);
    EntriesTree->setObjectName(QStringLiteral("ViewerEntriesTree"));
    EntriesTree->setColumnCount(2);
    EntriesTree->setHeaderHidden(true);
    EntriesTree->setRootIsDecorated(false);
    // The name column takes the spare width and the size column just what its texts need. A tree
    // header stretches its last column by default, which would undo this, so that is turned off
    // below.
    EntriesTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    EntriesTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    EntriesTree->header()->setStretchLastSection(false);
    overviewColumn->addWidget(EntriesTree, 1);
    PageControl->addTab(overview, QString());

    auto* stores = new QWidget;
    stores->setObjectName(QStringLiteral("viewerMailStoresTS"));
    auto* storesColumn = new QVBoxLayout(stores);
    MailStoreView = new TTBMailStoreView(vtViewer, stores);
    MailStoreView->setObjectName(QStringLiteral("viewerMailStoreView"));
    storesColumn->addWidget(MailStoreView);
    PageControl->addTab(stores, QString());

    auto* details = new QWidget;
    details->setObjectName(QStringLiteral("ViewerDetailsTS"));
    auto* form = new QFormLayout(details);
    SourceAppLb = AddRow(form, details, "viewerSourceAppCap", "viewerSourceAppLb");
    BackupAppVersionLb = AddRow(form, details, "ViewerBackupAppVersionCap", "ViewerBackupAppVersionLb");
    WinVerLb = AddRow(form, details, "viewerWinVerCap", "ViewerWinVerLb");
    SourceProfileLb = AddRow(form, details, "viewerSourceProfileCap", "viewerSourceProfileLb");
    DateLb = AddRow(form, details, "viewerDateCap", "ViewerDateLb");
    EncryptionLb = AddRow(form, details, "viewerCryptCap", "ViewerEncryptionLb");
    OrigSizeLb = AddRow(form, details, "viewerSizeCap", "ViewerOrigSizeLb");
    ZipSizeLb = AddRow(form, details, "viewerUZipSizeCap", "ViewerZipSizeLb");
    auto* commentRow = new QHBoxLayout;
    CommentEdit = new QLineEdit(details);
    CommentEdit->setObjectName(QStringLiteral("ViewerCommentEdit"));
    ChangeCommentBt = NewNamed<QPushButton>(details, "ViewerChangeCommentBt");
    ChangeCommentBt->setEnabled(false);
    commentRow->addWidget(CommentEdit, 1);
    commentRow->addWidget(ChangeCommentBt);
    auto* commentLabel = NewNamed<QLabel>(details, "ViewerCommentLb");
    commentLabel->setBuddy(CommentEdit);
    form->addRow(commentLabel, commentRow);
    PageControl->addTab(details, QString());

    auto* check = new QWidget;
    check->setObjectName(QStringLiteral("ViewerCheckFileTS"));
    auto* checkColumn = new QVBoxLayout(check);
    auto* info = new QLabel(check);
    info->setObjectName(QStringLiteral("ViewerCheckInfoLb"));
    info->setWordWrap(true);
    checkColumn->addWidget(info);
    auto* checkForm = new QFormLayout;
    auto* statusCap = new QLabel(check);
    statusCap->setObjectName(QStringLiteral("ViewerCheckStatusCapLb"));
    CheckStatusLb = new QLabel(check);
    CheckStatusLb->setObjectName(QStringLiteral("ViewerCheckStatusLb"));
    checkForm->addRow(statusCap, CheckStatusLb);
    auto* resultCap = new QLabel(check);
    resultCap->setObjectName(QStringLiteral("ViewerCheckResultCapLb"));
    CheckResultLb = new QLabel(check);
    CheckResultLb->setObjectName(QStringLiteral("ViewerCheckResultLb"));
    checkForm->addRow(resultCap, CheckResultLb);
    checkColumn->addLayout(checkForm);
    CheckProgressBar = new QProgressBar(check);
    CheckProgressBar->setObjectName(QStringLiteral("ViewerCheckProgressBar"));
    // Matches the percent values the archive test reports, which are passed on unscaled.
    CheckProgressBar->setRange(0, 100);
    checkColumn->addWidget(CheckProgressBar);
    RunCheckBt = NewNamed<QPushButton>(check, "ViewerRunCheckBt");
    checkColumn->addWidget(RunCheckBt, 0, Qt::AlignLeft);
    checkColumn->addStretch(1);
    PageControl->addTab(check, QString());

    auto* buttons = new QHBoxLayout;
    HelpBt = NewNamed<QPushButton>(Panel, "viewerHelpBt");
    RestoreBt = NewNamed<QPushButton>(Panel, "ViewerRestoreBt");
    DeleteBt = NewNamed<QPushButton>(Panel, "ViewerDeleteBt");
    CloseBt = NewNamed<QPushButton>(Panel, "ViewerCloseBt");
    buttons->addWidget(HelpBt);
    buttons->addStretch(1);
    buttons->addWidget(RestoreBt);
    buttons->addWidget(DeleteBt);
    buttons->addWidget(CloseBt);
    column->addLayout(buttons);
}

// Sends the signals of the buttons, boxes and comment field to ViewerControlEvent, which tells
// them apart by the sender. Delete and Restore start disabled and are enabled once ShowBackupFile
// has opened a file.
void TViewerManager::BindEvents()
{
    CloseBt->setEnabled(true);
    DeleteBt->setEnabled(false);
    RestoreBt->setEnabled(false);
    for (QPushButton* button : {CloseBt, DeleteBt, RestoreBt, ChangeCommentBt, RunCheckBt, HelpBt})
        connect(button, &QPushButton::clicked, this, [this, button] { ViewerControlEvent(button); });
    connect(PathEdit, &TDMFolderSelectionComboBox::OnChange, this,
            [this] { ViewerControlEvent(PathEdit); });
    // The activated signal comes from a choice by the user, not from filling the box in code, so
    // RefreshFileList can clear and refill it without calling itself again.
    connect(FileCB, &QComboBox::activated, this, [this] { ViewerControlEvent(FileCB); });
    connect(CommentEdit, &QLineEdit::textChanged, this, [this] { ViewerControlEvent(CommentEdit); });
}

void TViewerManager::Show()
{
    OpenFile(QString());
}

// A given file selects its own folder and is preselected there. Without one, the folder already in
// the box is listed again, so a file deleted meanwhile disappears; if the box is empty, the
// default backup folder from the options is used.
void TViewerManager::OpenFile(const QString& fileName)
{
    PathEdit->ReloadRecent();
    Panel->show();
    Panel->raise();
    if (!fileName.isEmpty()) {
        const QFileInfo file(fileName);
        PathEdit->setEnabled(false);
        FileCB->setEnabled(false);
        // Keeps SetDirectory from starting a refresh of its own before the file box holds the
        // wanted name. The refresh is called below, once both boxes are set.
        const QSignalBlocker block(PathEdit);
        PathEdit->SetDirectory(file.absolutePath());
        FileCB->clear();
        FileCB->addItems(QDir(file.absolutePath())
                             .entryList({QLatin1Char('*') + AppManager->BackupFileExt}, QDir::Files));
        if (FileCB->findText(file.fileName()) < 0)
            FileCB->addItem(file.fileName());
        // RefreshFileList takes the current text as the name to keep, so this is how the requested
        // file reaches it.
        FileCB->setCurrentText(file.fileName());
        RefreshFileList();
        PathEdit->setEnabled(true);
    } else if (!PathEdit->Directory().isEmpty()) {
        RefreshFileList();
    } else {
        // Without options the folder stays empty, and RefreshFileList then shows the hint that the
        // directory was not found.
        const QString folder =
            AppManager->OptionsManager ? AppManager->OptionsManager->Options.DefaultBackupFolder : QString();
        PathEdit->SetDirectory(folder);
        RefreshFileList();
    }
    // At a large font the details need more room than the main page has.
    TBackupAppMainForm::FitPageAreaOf(AppManager->MainForm, Panel);
}

// The state with no usable file: the pages and both file buttons are off. RefreshFileList starts
// from here, so its early returns, and those of ShowBackupFile, leave nothing enabled that needs
// an opened backup.
void TViewerManager::ClearDisplay()
{
    StatusFrame->DisableAll();
    EntriesTree->clear();
    PageControl->setEnabled(false);
    DeleteBt->setEnabled(false);
    RestoreBt->setEnabled(false);
}

void TViewerManager::ShowHint(const QString& text)
{
    HintLb->setText(text);
    HintLb->show();
}

// Built from the two boxes and not from the reader, so it also works when the reader has been
// dropped.
QString TViewerManager::CurrentPath() const
{
    return QDir(PathEdit->Directory()).filePath(FileCB->currentText());
}

void TViewerManager::RefreshFileList()
{
    PageControl->setCurrentIndex(0);
    ClearDisplay();
    const QString folder = PathEdit->Directory();
    // Must be read before the box is cleared below, or the selection would be lost with each
    // refresh.
    const QString remembered = FileCB->currentText();
    FileCB->setEnabled(true);
    HintLb->hide();
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) {
        FileCB->clear();
        FileCB->setEnabled(false);
        ShowHint(GetString(sidDirectoryNotFound));
        return;
    }
    const QStringList names =
        dir.entryList({QLatin1Char('*') + AppManager->BackupFileExt}, QDir::Files, QDir::Name);
    FileCB->clear();
    if (names.isEmpty()) {
        // The message stands in the box as an entry but is no file name. The box is disabled and
        // Delete and Restore are still off, so CurrentPath is not used with it.
        FileCB->addItem(GetString(sidNoBackupFileFound));
        FileCB->setEnabled(false);
        return;
    }
    FileCB->addItems(names);
    // A name no longer in the list gives -1, which becomes 0, the first file. With a, b and c
    // listed, a remembered b gives index 1; once b is deleted, a is selected.
    FileCB->setCurrentIndex(std::max(0, int(names.indexOf(remembered))));
    ShowBackupFile(dir.filePath(FileCB->currentText()));
}

// Returns false if the check fails, and the reader then gets no password. After a success the
// reader holds it, and RunCheck copies it from there for the test.
bool TViewerManager::AskForPassword()
{
    TZipPasswordCheck check(AskPassword);
    if (!check.CheckBackupPassword(*m_reader))
        return false;
    m_reader->SetPassword(check.EnteredPassword);
    return true;
}

// Replaces the reader and shows the file. A file that cannot be opened leaves a hint and the
// buttons off, as ClearDisplay set them.
void TViewerManager::ShowBackupFile(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        ShowHint(GetString(sidFileNotFound));
        return;
    }
    m_reader = CreateReader();
    switch (m_reader->Open(QFileInfo(path).absoluteFilePath())) {
    case bfsOpened:
        break;
    case bfsFileNotFound:
        ShowHint(GetString(sidFileNotFound));
        return;
    case bfsNotAnArchive:
        ShowHint(GetString(sidInvalidFileFormat));
        return;
    default:
        ShowHint(GetString(sidBackupUnreadable));
        return;
    }
    // A missing or wrong password leaves the pages disabled, since just ShowDetails enables them.
    // The file itself was opened, so Delete is enabled all the same, and Restore too unless the
    // program is blocked.
    if (m_reader->IsProtected && !AskForPassword())
        ShowHint(GetString(sidInvalidPassword));
    else
        ShowDetails();
    DeleteBt->setEnabled(true);
    RestoreBt->setEnabled(!AppManager->Blocked);
    CheckStatusLb->setText(GetString(sidReady));
    CheckProgressBar->setValue(0);
    SetResult(GetString(sidViewerNotVerified), Panel->palette().color(QPalette::WindowText));
}

void TViewerManager::ShowDetails()
{
    const TBackupFileReader& r = *m_reader;
    PageControl->setEnabled(true);
    SourceAppLb->setText(r.SourceAppName + QLatin1Char(' ') + r.SourceAppVersion.ToString());
    // Files of the first program version do not record it.
    BackupAppVersionLb->setText(r.BackupAppVersion == TVersion() ? QStringLiteral("1.x")
                                                                 : r.BackupAppVersion.ToString());
    WinVerLb->setText(WindowsVersionDisplayText(r.WindowsVersion));
    SourceProfileLb->setText(r.ProfileName);
    DateLb->setText(r.BackupDate.isValid()
                        ? QLocale().toString(r.BackupDate, QLocale::ShortFormat)
                        : GetString(sidUnknown));
    EncryptionLb->setText(GetString(r.IsProtected ? sidYes : sidNo));
    // This is the size of the backup file on disk; ZipSizeLb below gets the sum of the entries'
    // unpacked sizes. Entries of 300 and 700 bytes add up to 1000 there, however small the file
    // is.
    OrigSizeLb->setText(FormatFileSize(QFileInfo(r.FileName).size()));
    qint64 unpacked = 0;
    for (const TZipEntry& entry : r.Zip().Entries())
        unpacked += entry.Size;
    ZipSizeLb->setText(FormatFileSize(unpacked));
    {
        // Setting the text would otherwise run the handler for edits by the user. The change
        // button is set explicitly below.
        const QSignalBlocker block(CommentEdit);
        CommentEdit->setText(r.UserComment);
    }
    ChangeCommentBt->setEnabled(false);
    ShowMailStores();
    // Label and category share the index, so the loop ends at the shorter of the two rows, and at
    // once without a profile. A label lights up if its category exists and has data.
    for (int i = 0; r.Profile && i < StatusFrame->Count() && i < r.Profile->CategoryCount; ++i) {
        const TBackupCategory* category = r.Profile->GetCategory(i);
        if (TDMGlyphLabel* label = StatusFrame->GetLabel(i))
            label->setEnabled(category && category->HasData());
    }
    ShowEntries();
}

void TViewerManager::ShowEntries()
{
    EntriesTree->clear();
    for (const TZipEntry& entry : m_reader->Zip().Entries()) {
        if (entry.IsDirectory())
            continue;
        auto* item = new QTreeWidgetItem(EntriesTree, {entry.Name, FormatFileSize(entry.Size)});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void TViewerManager::SetResult(const QString& text, const QColor& color)
{
    CheckResultLb->setText(text);
    QPalette palette = CheckResultLb->palette();
    palette.setColor(QPalette::WindowText, color);
    CheckResultLb->setPalette(palette);
}

void TViewerManager::ViewerControlEvent(QObject* sender)
{
    if (sender == CloseBt) {
        AppManager->ShowMainPage();
    } else if (sender == DeleteBt) {
        const QString path = CurrentPath();
        if (ConfirmMsgFmt(sidConfirmDeleteFile, {path})) {
            // The reader is dropped before its file is moved, so none is left for a file that has
            // gone. Show then lists the folder again and opens the first remaining backup, if
            // there is one.
            m_reader.reset();
            if (TheTrash().MoveToTrash(path))
                Show();
            else
                ShowHint(GetString(sidErrorInProcessing));
        }
    } else if (sender == RestoreBt) {
        // The viewer hides after the restore manager has agreed to start; if it refuses, the panel
        // stays as it was. The file can be selected only after the start.
        if (AppManager->RestoreManager && AppManager->RestoreManager->Start()) {
            AppManager->RestoreManager->SelectBackupFile(CurrentPath());
            Panel->hide();
        }
    } else if (sender == ChangeCommentBt) {
        m_reader->Structure->Infos->WriteString(QStringLiteral("BasicInfos"),
                                                QStringLiteral("UserComment"),
                                                CommentEdit->text().trimmed(), true);
        // An exception from saving is turned into a message here, so that it does not leave the
        // event handler.
        try {
            m_reader->SaveInfos();
        } catch (const std::exception& e) {
            const EKavorenError error = AsKavorenError(e);
            ShowErrorMsgFmt(error.MessageId(), error.Args());
        }
        ChangeCommentBt->setEnabled(false);
    } else if (sender == HelpBt) {
        AppManager->ShowHelpTopic(QStringLiteral("Viewer.html"));
    } else if (sender == RunCheckBt) {
        // One button starts and cancels. TestCancelled belongs to the window's thread and is read
        // in CheckDone, while m_cancel is what the worker polls.
        if (TestRunning) {
            TestCancelled = true;
            m_cancel = true;
        } else {
            RunCheck();
        }
    } else if (sender == PathEdit || sender == FileCB) {
        RefreshFileList();
    } else if (sender == CommentEdit) {
        // Both sides are trimmed, so added blanks at the ends do not count as a change: "May "
        // against "May" leaves the button off.
        ChangeCommentBt->setEnabled(m_reader && CommentEdit->text().trimmed() != m_reader->UserComment.trimmed());
    }
}

void TViewerManager::RunCheck()
{
    if (!m_reader || TestRunning)
        return;
    TestRunning = true;
    TestCancelled = false;
    m_cancel = false;
    BadCRCFiles.clear();
    CheckProgressBar->setValue(0);
    CheckStatusLb->setText(GetString(sidStarted));
    RunCheckBt->setText(GetString(sidCancel));
    // The worker gets copies, so choosing another file or deleting this one during the test does
    // not take the reader away from under it.
    const QString path = m_reader->FileName;
    const QString password = m_reader->Password;
    // The test reads the whole archive: on a worker, so that the window stays responsive and
    // Cancel can be pressed. Progress comes back as queued calls.
    m_testThread = QThread::create([this, path, password] {
        TArchiveTestCallbacks callbacks;
        callbacks.CancelRequested = [this] { return m_cancel.load(); };
        callbacks.Progress = [this](int percent) {
            // Widgets may be touched only from the window's thread, so the worker posts the value
            // instead of setting it.
            QMetaObject::invokeMethod(this, [this, percent] { CheckProgressBar->setValue(percent); },
                                      Qt::QueuedConnection);
        };
        QStringList bad;
        bool cancelled = false;
        QString failure;
        try {
            const TArchiveTestResult result = TestArchive(path, password, callbacks);
            bad = result.BadEntries;
            cancelled = result.Cancelled;
        } catch (const std::exception& e) {
            // An exception must not leave the thread's function, which would end the program. Its
            // text travels to CheckDone, where a non-empty one means that the archive could not be
            // read through.
            failure = QString::fromUtf8(e.what());
        }
        // Posted to the same object as the progress calls and after them, so no late progress
        // value can overwrite what CheckDone shows.
        QMetaObject::invokeMethod(
            this, [this, bad, cancelled, failure] { CheckDone(bad, cancelled, failure); },
            Qt::QueuedConnection);
    });
    m_testThread->start();
}

// Runs on the window's thread and picks one outcome in this order: cancelled, unreadable, damaged
// entries, no errors. A cancelled test says nothing about the backup, so its partial findings are
// not reported.
void TViewerManager::CheckDone(const QStringList& bad, bool cancelled, const QString& failure)
{
    // The worker posts this call shortly before it ends and may still be running. Deleting a
    // running QThread aborts the program, hence the wait.
    m_testThread->wait();
    delete m_testThread;
    m_testThread = nullptr;
    TestRunning = false;
    BadCRCFiles = bad;
    const QColor red(0xd0, 0x30, 0x30);
    // TestCancelled also covers a Cancel pressed after the worker had finished but before this
    // call arrived; the worker's own flag is false then.
    if (cancelled || TestCancelled) {
        SetResult(GetString(sidViewerTestAborted), red);
    } else if (!failure.isEmpty()) {
        qWarning().noquote() << "backup test failed:" << failure;
        SetResult(GetString(sidViewerFaultyBackup), red);
        ShowErrorMsgFmt(sidMsgBackupNotReadable, {m_reader ? m_reader->FileName : QString()});
    } else if (!BadCRCFiles.isEmpty()) {
        SetResult(GetString(sidViewerFaultyBackup), red);
        ShowReport(FileTestReport(BadCRCFiles));
    } else {
        CheckProgressBar->setValue(100);
        SetResult(GetString(sidViewerNoErrorsFound), QColor(0x20, 0xa0, 0x40));
    }
    RunCheckBt->setText(GetString(sidViewerStartTest));
    CheckStatusLb->setText(GetString(sidReady));
    // Comes last, so that a listener finds TestRunning false and the result in place and can start
    // the next test.
    emit CheckFinished();
}

// ---------------------------------------------------------------------------------------------

TKVBViewerManager::TKVBViewerManager(TBackupAppManager* appManager, QWidget* panel)
    : TViewerManager(appManager, panel)
{
}

TKVBViewerManager::~TKVBViewerManager() = default;

std::unique_ptr<TBackupFileReader> TKVBViewerManager::CreateReader()
{
    return std::make_unique<TKavorenFileReader>();
}

// The index is at once the category's place in the profile and the number of its group. Each group
// is cleared before it is filled, so no stores of the previous backup remain; a category that is
// not a mail folder shows an empty group.
void TKVBViewerManager::ShowMailStores()
{
    MailStoreView->Clear();
    const TAppProfile* profile = m_reader ? m_reader->Profile.get() : nullptr;
    for (int i = 0; profile && i < kMailCategoryCount && i < profile->CategoryCount; ++i) {
        m_groups[size_t(i)].Clear();
        if (auto* mail = dynamic_cast<TTBMailFolders*>(profile->GetCategory(i)))
            m_groups[size_t(i)].AddStores(mail->Stores);
        MailStoreView->ShowGroup(i, m_groups[size_t(i)]);
    }
    MailStoreView->ScrollToTop();
}

std::unique_ptr<IAppViewerManager> MakeViewerManager(TBackupAppManager* appManager)
{
    auto* form = appManager ? dynamic_cast<TBackupAppMainForm*>(appManager->MainForm) : nullptr;
    if (!form)
        return std::make_unique<TNoViewerManager>(appManager);
    auto viewer = std::make_unique<TKVBViewerManager>(appManager, form->ViewerPanel());
    QWidget* panel = form->ViewerPanel();
    viewer->AskPassword = [panel] { return AskBackupPassword(panel); };
    return viewer;
}
