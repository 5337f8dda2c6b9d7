// The backup wizard of the main window, driven through its real widgets on a copy of the real
// profile: a manual backup to the end, pages that refuse Next, Cancel while the backup runs,
// a parameter file written by the wizard and run from the command line, and the question asked
// first when Thunderbird has the profile open.

#include "app/AppManager.h"
#include "app/OptionsManager.h"
#include "engine/BackupJob.h"
#include "engine/ReportText.h"
#include "gui/BackupAppMainForm.h"
#include "gui/FolderSelectionComboBox.h"
#include "gui/KVBInfoScreenForm.h"
#include "gui/KVBOptionsForm.h"
#include "gui/StartButton.h"
#include "gui/TranslationManager.h"
#include "gui/backup/BackupManager.h"
#include "gui/wizard/DMWizard.h"
#include "gui/wizard/MailStoreView.h"
#include "gui/wizard/SelectionFrames.h"
#include "util/FixtureProfiles.h"
#include "util/ForeignLock.h"
#include "util/GuiProgram.h"
#include "util/KvbRun.h"
#include "util/RecordingDesktop.h"
#include "util/RecordingNotifier.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProgressBar>
#include <QSemaphore>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <atomic>

namespace {

// A backup of the fixture takes a few seconds on a loaded machine.
constexpr int kWaitMs = 120000;

// The windows and the manager as the program's main block builds them.
struct Program : GuiProgram
{
    using GuiProgram::GuiProgram;

    TBackupManager& Backup() const
    {
        return *dynamic_cast<TBackupManager*>(Manager->BackupManager.get());
    }
    TDMWizard& Wizard() const { return *Backup().BackupWizard(); }
    QString PageName() const { return Wizard().ActivePage()->objectName(); }
};

QStringList KvbFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.kvb")}, QDir::Files);
}

} // namespace

class TestBackupWizard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void manualBackupFromFirstPageToVerifiedFile();
    void pageRefusesNext_data();
    void pageRefusesNext();
    void cancelDuringCompressionLeavesNoFile();
    void fileGoneDuringBackupShowsTheReport();
    void mailStoreViewChoosesEachFolderByItself();
    void mailStoreViewRestoreModes();
    void parameterFileWrittenByWizardRunsUnattended();
    void parameterFileOfAVanishedProfileWaitsForTheUser();
    void runningThunderbirdIsNamedBeforeTheBackup_data();
    void runningThunderbirdIsNamedBeforeTheBackup();

private:
    // Starts the program and the wizard in mode from the main window's start button.
    void StartWizard(Program& p, TMainButton button);
    // From the profile page to the page named target with Next, the fixture profile chosen.
    void GoTo(Program& p, const QString& target);
    // The target page filled in: folder, file name and comment.
    void FillTarget(Program& p, const QString& name);
    // A manual backup of the fixture profile named name, up to its last page.
    void ToCompletePage(Program& p, const QString& name);

    std::unique_ptr<ScratchEnvironment> m_env;
    std::unique_ptr<ScriptedMessageService> m_messages;
    QString m_target;
};

void TestBackupWizard::init()
{
    m_env = std::make_unique<ScratchEnvironment>();
    InstallProfiles(m_env->Home());
    WriteProfilesIni(m_env->Home(), QStringLiteral("second"));
    m_target = m_env->Home() + QStringLiteral("backups/");
    m_messages = std::make_unique<ScriptedMessageService>();
}

void TestBackupWizard::cleanup()
{
    m_messages.reset();
    m_env.reset();
}

void TestBackupWizard::StartWizard(Program& p, TMainButton button)
{
    p.Manager->Run();
    QVERIFY(p.Main.isVisible());
    QVERIFY(!p.Main.BackupWizardArea()->isVisible());
    p.Main.StartButton(button)->click();
    QVERIFY(p.Main.BackupWizardArea()->isVisible());
    QVERIFY(p.Backup().WizardActive);
}

void TestBackupWizard::GoTo(Program& p, const QString& target)
{
    QComboBox* profiles = p.Backup().Pages().SourceProfileCB;
    if (p.PageName() == QStringLiteral("saveProfileSelectionPage"))
        profiles->setCurrentIndex(profiles->findText(QStringLiteral("tb-real")));
    for (int guard = 0; guard < 6 && p.PageName() != target; ++guard)
        p.Wizard().NextButton()->click();
    QCOMPARE(p.PageName(), target);
}

void TestBackupWizard::FillTarget(Program& p, const QString& name)
{
    const TBackupWizardPages& pages = p.Backup().Pages();
    pages.PathEdit->SetDirectory(m_target);
    pages.FilenameEdit->setText(name);
    pages.CommentEdit->setText(QStringLiteral("from the wizard"));
}

void TestBackupWizard::ToCompletePage(Program& p, const QString& name)
{
    StartWizard(p, TMainButton::Backup);
    GoTo(p, QStringLiteral("savePFCEPage"));
    FillTarget(p, name);
    GoTo(p, QStringLiteral("saveCompletePage"));
}

void TestBackupWizard::manualBackupFromFirstPageToVerifiedFile()
{
    Program p;
    StartWizard(p, TMainButton::Backup);
    // The information page of parameter files is skipped in a manual backup.
    QCOMPARE(p.PageName(), QStringLiteral("saveProfileSelectionPage"));
    QCOMPARE(p.Wizard().TitleLabel()->text(), QStringLiteral("Create data backup (1/5)"));
    QVERIFY(!p.Wizard().BackButton()->isVisible());

    // The keyboard alone: F1 opens the page's help, Return in the profile box means Next.
    QComboBox* profiles = p.Backup().Pages().SourceProfileCB;
    {
        TRecordingDesktop desktop;
        QTest::keyClick(profiles, Qt::Key_F1);
        QCOMPARE(desktop.HelpTopics.size(), 1);
        QVERIFY(desktop.HelpTopics.first().endsWith(QStringLiteral("Backup.html#ProfileSelection")));
    }
    profiles->setCurrentIndex(profiles->findText(QStringLiteral("tb-real")));
    profiles->setFocus();
    QTest::keyClick(profiles, Qt::Key_Return);
    QCOMPARE(p.PageName(), QStringLiteral("saveMailStoreSelectionPage"));
    QCOMPARE(p.Wizard().TitleLabel()->text(), QStringLiteral("Create data backup (2/5)"));
    // Local folders, the POP3, IMAP, news and RSS accounts, everything chosen (the news
    // account's folder was never made: its settings and subscription file are its store).
    const auto& stores = p.Backup().Pages().MailStoreView->StoreViews();
    QCOMPARE(stores.size(), 5);
    for (const TTBMailStoreFolderView* store : stores)
        QCOMPARE(store->HeaderCheckBox()->checkState(), Qt::Checked);

    p.Wizard().NextButton()->click();
    QCOMPARE(p.PageName(), QStringLiteral("saveDataSelectionPage"));
    QVERIFY(m_messages->shownIds().contains(10286));
    // Categories without data are greyed and unticked; the others ticked.
    const TTBDataSelection1Frame* frame = p.Backup().Pages().DataSelectionFrame;
    QCheckBox* addressBooks = frame->GetCheckBox(7);
    QVERIFY(addressBooks->isEnabled() && addressBooks->isChecked());
    QCheckBox* ieFavourites = frame->GetCheckBox(21);
    QVERIFY(!ieFavourites->isEnabled() && !ieFavourites->isChecked());

    p.Wizard().NextButton()->click();
    QCOMPARE(p.PageName(), QStringLiteral("savePFCEPage"));
    QVERIFY(p.Backup().Pages().FilenameEdit->text().startsWith(QStringLiteral("tb-real - ")));
    FillTarget(p, QStringLiteral("wizard"));
    p.Wizard().NextButton()->click();
    QCOMPARE(p.PageName(), QStringLiteral("saveCompletePage"));
    QVERIFY(p.Wizard().FinishButton()->isVisible());
    QVERIFY(!p.Wizard().NextButton()->isVisible());
    QVERIFY(p.Backup().Pages().StatusLabelFrame->GetLabel(7)->isVisibleTo(&p.Wizard()));
    QVERIFY(!p.Backup().Pages().StatusLabelFrame->GetLabel(21)->isVisibleTo(&p.Wizard()));

    p.Wizard().FinishButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_messages->shownIds().contains(10264), kWaitMs);
    QVERIFY(!p.Backup().WizardActive);
    QVERIFY(!p.Main.BackupWizardArea()->isVisible());
    QCOMPARE(p.Backup().Pages().ProgressBar->value(), 100);
    // Every category that took part is finished; none is left marked as in progress.
    for (int i = 0; i < 24; ++i) {
        const TDMGlyphLabel* label = p.Backup().Pages().StatusLabelFrame->GetLabel(i);
        QCOMPARE(label->GlyphStatus(), label->isVisibleTo(&p.Wizard()) ? gsFinished : gsDisabled);
    }

    const QString path = m_target + QStringLiteral("wizard.kvb");
    QCOMPARE(KvbFiles(m_target), QStringList{QStringLiteral("wizard.kvb")});
    QCOMPARE(RunKvbInProcess({QStringLiteral("test"), path}).Code, 0);
    const TKvbResult info = RunKvbInProcess({QStringLiteral("info"), path, QStringLiteral("--json")});
    QCOMPARE(info.Code, 0);
    const QJsonObject json = QJsonDocument::fromJson(info.Out.toUtf8()).object();
    QCOMPARE(json[QStringLiteral("profile")].toString(), QStringLiteral("tb-real"));
    QCOMPARE(json[QStringLiteral("comment")].toString(), QStringLiteral("from the wizard"));
    QVERIFY(json[QStringLiteral("categories")].toArray().size() > 5);
}

void TestBackupWizard::pageRefusesNext_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<int>("message");
    // Nothing chosen: no store on the mail page and "None" on the data page.
    QTest::newRow("no data chosen") << "saveDataSelectionPage" << "" << "" << "" << 10261;
    QTest::newRow("colon in the file name") << "savePFCEPage" << "a:b" << "" << "" << 2000;
    QTest::newRow("passwords differ") << "savePFCEPage" << "x" << "one" << "two" << 2766;
    QTest::newRow("empty password") << "savePFCEPage" << "x" << "" << "" << 2765;
}

void TestBackupWizard::pageRefusesNext()
{
    QFETCH(QString, page);
    QFETCH(QString, fileName);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(int, message);
    Program p;
    StartWizard(p, TMainButton::Backup);
    const TBackupWizardPages& pages = p.Backup().Pages();
    GoTo(p, QStringLiteral("saveMailStoreSelectionPage"));
    if (page == QStringLiteral("saveDataSelectionPage")) {
        for (TTBMailStoreFolderView* store : pages.MailStoreView->StoreViews())
            store->HeaderCheckBox()->click();
        GoTo(p, page);
        pages.DataSelectionFrame->SelectNoneBt->click();
    } else {
        GoTo(p, page);
        FillTarget(p, fileName);
        pages.EncryptCB->setChecked(true);
        pages.PasswordEdit->setText(password);
        pages.VerifyPasswordEdit->setText(confirmation);
    }
    m_messages->clear();
    p.Wizard().NextButton()->click();
    QCOMPARE(p.PageName(), page);
    QCOMPARE(m_messages->shownIds(), QList<uint16_t>{uint16_t(message)});
    QVERIFY(KvbFiles(m_target).isEmpty());
}

void TestBackupWizard::cancelDuringCompressionLeavesNoFile()
{
    Program p;
    ToCompletePage(p, QStringLiteral("cancelled"));

    // The worker is held as it starts compressing until the user's Cancel has been given.
    QSemaphore atCompression;
    QSemaphore goOn;
    std::atomic<bool> held{false};
    p.Backup().WorkerStatusHook = [&](TProcessStatus status) {
        if (status == psCompressing && !held.exchange(true)) {
            atCompression.release();
            goOn.acquire();
        }
    };
    p.Wizard().FinishButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(atCompression.available() == 1, kWaitMs);
    QVERIFY(p.Backup().Processing);
    QVERIFY(!p.Wizard().FinishButton()->isEnabled());
    QVERIFY(!p.Wizard().BackButton()->isEnabled());
    m_messages->setNextAnswer(mrOk);
    p.Wizard().CancelButton()->click();
    QCOMPARE(m_messages->shownIds().last(), uint16_t(10257));
    // Cancel asks the job to stop; the wizard stays open until it has.
    QVERIFY(p.Backup().WizardActive);
    goOn.release();

    QTRY_VERIFY_WITH_TIMEOUT(m_messages->shownIds().contains(10265), kWaitMs);
    QVERIFY(!p.Backup().IsWorking());
    QVERIFY(p.Backup().WizardActive);
    QCOMPARE(p.Backup().Pages().ZipStatusLb->text(), QStringLiteral("Backup aborted"));
    QCOMPARE(p.Wizard().FinishButton()->text(), QStringLiteral("Repeat"));
    QVERIFY(p.Wizard().FinishButton()->isEnabled());
    // Nothing of the backup is left in the folder, not even a temporary file.
    QCOMPARE(QDir(m_target).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());

    // The wizard closes on Cancel once the backup has stopped.
    m_messages->setNextAnswer(mrOk);
    p.Wizard().CancelButton()->click();
    QVERIFY(!p.Backup().WizardActive);
}

void TestBackupWizard::fileGoneDuringBackupShowsTheReport()
{
    Program p;
    ToCompletePage(p, QStringLiteral("partial"));
    QStringList reported;
    p.Backup().ShowReport = [&](const TReportText& report) { reported = report.Lines(); };
    // A file of the profile vanishes after it was listed, before it is read.
    const QString gone = m_env->Home() + QStringLiteral(".thunderbird/tb-real/abook.sqlite");
    p.Backup().WorkerStatusHook = [&](TProcessStatus status) {
        if (status == psCompressing)
            QFile::remove(gone);
    };
    p.Wizard().FinishButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!p.Backup().IsWorking() && !p.Backup().Processing, kWaitMs);
    QVERIFY2(reported.join(QLatin1Char('\n')).contains(QStringLiteral("abook.sqlite")),
             qPrintable(p.Backup().Pages().ZipStatusLb->text()));
    // The backup of the rest is there; the wizard stays open to repeat or close.
    QVERIFY(p.Backup().WizardActive);
    QCOMPARE(p.Wizard().FinishButton()->text(), QStringLiteral("Repeat"));
    QCOMPARE(p.Backup().Pages().ZipStatusLb->text(), QStringLiteral("An error was encountered"));
    QCOMPARE(KvbFiles(m_target), QStringList{QStringLiteral("partial.kvb")});
}

void TestBackupWizard::mailStoreViewChoosesEachFolderByItself()
{
    Program p;
    StartWizard(p, TMainButton::Backup);
    GoTo(p, QStringLiteral("saveMailStoreSelectionPage"));
    TTBMailStoreFolderView* local = p.Backup().Pages().MailStoreView->StoreViews().first();
    const TMailStoreChoice& choice = local->Choice();
    const TTBMailFolder* inbox = nullptr;
    const TTBMailFolder* projects = nullptr;
    for (const TTBMailFolder* folder : choice.FoldersInTreeOrder()) {
        if (folder->Name == QStringLiteral("Inbox"))
            inbox = folder;
        if (folder->Name == QStringLiteral("Projects"))
            projects = folder;
    }
    QVERIFY(inbox && projects && projects->ParentFolder == inbox);
    local->SetExpanded(true);
    QVERIFY(local->Tree()->isVisibleTo(local));
    auto state = [&](const void* object) { return local->NodeOf(object)->checkState(0); };

    // The folders root takes every folder along, at every depth.
    local->FoldersRoot()->setCheckState(0, Qt::Unchecked);
    QVERIFY(!choice.IsFolderChecked(projects));
    QCOMPARE(state(projects), Qt::Unchecked);
    QCOMPARE(local->HeaderCheckBox()->checkState(),
             local->AccountsRoot() ? Qt::PartiallyChecked : Qt::Unchecked);
    // A parent folder is chosen by itself: its subfolder stays as it was.
    local->NodeOf(inbox)->setCheckState(0, Qt::Checked);
    QVERIFY(choice.IsFolderChecked(inbox));
    QVERIFY(!choice.IsFolderChecked(projects));
    QCOMPARE(local->FoldersRoot()->checkState(0), Qt::PartiallyChecked);
    QCOMPARE(local->HeaderCheckBox()->checkState(), Qt::PartiallyChecked);
    // The store's box turns a partial choice into everything.
    local->HeaderCheckBox()->click();
    QVERIFY(choice.IsFolderChecked(projects));
    QCOMPARE(state(projects), Qt::Checked);
    QCOMPARE(local->HeaderCheckBox()->checkState(), Qt::Checked);
    local->HeaderCheckBox()->click();
    QCOMPARE(choice.CheckCount(), 0);
    QCOMPARE(local->FoldersRoot()->checkState(0), Qt::Unchecked);
    QVERIFY(local->CounterLabel()->text().contains(QStringLiteral(": 0/")));
}

void TestBackupWizard::mailStoreViewRestoreModes()
{
    Program p;
    StartWizard(p, TMainButton::Backup);
    GoTo(p, QStringLiteral("saveMailStoreSelectionPage"));
    const auto& shown = p.Backup().Pages().MailStoreView->StoreViews();
    TTBMailStore* localStore = shown[0]->Choice().Store();
    TTBMailStore* imapStore = shown[2]->Choice().Store();
    QCOMPARE(imapStore->StoreKind, uint8_t(akIMAP));

    // The stores as a restore offers them: nothing chosen until a mode is.
    TMailStoreChoice local(localStore, true);
    TMailStoreChoice imap(imapStore, true);
    const QStringList texts = TTBMailStoreView().Texts();
    TTBMailStoreFolderView localView(local, vtRestore, texts);
    TTBMailStoreFolderView imapView(imap, vtRestore, texts);
    auto items = [](const TTBMailStoreFolderView& view) {
        QStringList list;
        for (int i = 0; i < view.RestoreModeBox()->count(); ++i)
            list << view.RestoreModeBox()->itemText(i);
        return list;
    };
    QCOMPARE(items(localView).mid(0, 3),
             (QStringList{QStringLiteral("No restoration"), QStringLiteral("Restore in Importfolder"),
                          QStringLiteral("Override existing Mailstore")}));
    QCOMPARE(items(imapView), (QStringList{QStringLiteral("No restoration"),
                                           QStringLiteral("Override existing Mailstore"),
                                           QStringLiteral("Create new Mailstore")}));
    QCOMPARE(localView.HeaderCheckBox()->checkState(), Qt::Unchecked);

    // Override: everything chosen again; without a store to override, the hint says so.
    imapView.RestoreModeBox()->setCurrentIndex(1);
    QCOMPARE(imap.RestoreType(), msrtOverrideExistingStore);
    QCOMPARE(imapView.HeaderCheckBox()->checkState(), Qt::Checked);
    QCOMPARE(imapView.HintLabel()->text(), QStringLiteral("No existing Mailstore found"));
    // Back to no restoration and on again: what was unchecked in between stays unchecked.
    const TTBMailFolder* first = imap.FoldersInTreeOrder().first();
    imapView.NodeOf(first)->setCheckState(0, Qt::Unchecked);
    imapView.RestoreModeBox()->setCurrentIndex(0);
    QCOMPARE(imap.CheckCount(), 0);
    imapView.RestoreModeBox()->setCurrentIndex(1);
    QVERIFY(imap.CheckCount() > 0);
    QVERIFY(!imap.IsFolderChecked(first));
    QCOMPARE(imapView.NodeOf(first)->checkState(0), Qt::Unchecked);

    // A new store: its folder is typed or chosen; the chooser starts where the proposed folder
    // would be made and a cancelled choice changes nothing.
    imapView.SetNewStoreProposal(
        [&](const TMailStoreChoice&) { return m_env->Home() + QStringLiteral("new/ImapMail/x/"); });
    imapView.RestoreModeBox()->setCurrentIndex(2);
    QCOMPARE(imap.RestoreType(), msrtCreateNewStoreFolder);
    QVERIFY(imapView.NewStoreFolderButton()->isVisibleTo(&imapView));
    QDir().mkpath(m_env->Home() + QStringLiteral("new"));
    TRecordingDesktop desktop;
    QString startedAt;
    desktop.ChooseFolder = [&](const QString&, const QString& start) {
        startedAt = start;
        return QString();
    };
    imapView.NewStoreFolderButton()->click();
    QCOMPARE(startedAt, m_env->Home() + QStringLiteral("new"));
    QCOMPARE(imap.NewStoreFolder(), m_env->Home() + QStringLiteral("new/ImapMail/x/"));
    desktop.ChooseFolder = [&](const QString&, const QString&) {
        return m_env->Home() + QStringLiteral("chosen");
    };
    imapView.NewStoreFolderButton()->click();
    QCOMPARE(imap.NewStoreFolder(), m_env->Home() + QStringLiteral("chosen/"));
    QCOMPARE(desktop.FolderTitles.last(), QStringLiteral("Folder of the new mail store"));
    imapView.RestoreModeBox()->setCurrentIndex(1);
    QVERIFY(!imapView.NewStoreFolderButton()->isVisibleTo(&imapView));
}

void TestBackupWizard::parameterFileWrittenByWizardRunsUnattended()
{
    const QString kvp = m_env->Home() + QStringLiteral("jobs/nightly.kvp");
    TRecordingNotifier notices;
    {
        Program p;
        StartWizard(p, TMainButton::AutoBackup);
        QCOMPARE(p.PageName(), QStringLiteral("saveParamInfoPage"));
        QCOMPARE(p.Wizard().TitleLabel()->text(), QStringLiteral("Create parameter file (1/5)"));
        // "Do not show again": the page is left out from now on, this time included.
        p.Backup().Pages().ShowParamfileInfoPageCB->setChecked(true);
        p.Wizard().NextButton()->click();
        QVERIFY(!p.Manager->OptionsManager->ShowParamfileInfoPage);
        QCOMPARE(p.Wizard().TitleLabel()->text(), QStringLiteral("Create parameter file (1/4)"));
        GoTo(p, QStringLiteral("savePFCEPage"));
        // The target page is the last: it carries Finish.
        QVERIFY(p.Wizard().FinishButton()->isVisible());
        QCOMPARE(p.Backup().Pages().FilenameEdit->text(), QStringLiteral("Thunderbird"));
        FillTarget(p, QStringLiteral("nightly"));
        QString suggested;
        p.Backup().AskParameterFileName = [&](const QString& name) {
            suggested = name;
            return m_env->Home() + QStringLiteral("jobs/nightly");
        };
        p.Wizard().FinishButton()->click();
        QCOMPARE(suggested, QStringLiteral("nightly-Backup"));
        QVERIFY(m_messages->shownIds().contains(10271));
        QVERIFY(!p.Backup().WizardActive);
        QVERIFY(QFile::exists(kvp));
        QVERIFY(KvbFiles(m_target).isEmpty());
    }
    QVERIFY(notices.Shown.isEmpty());

    m_messages->clear();
    Program run({kvp});
    run.Manager->Run();
    // DoSilentBackup is on by default: the program ends without a question once done.
    QTRY_VERIFY_WITH_TIMEOUT(!run.Main.isVisible(), kWaitMs);
    QVERIFY(!run.Backup().WizardActive);
    QVERIFY2(m_messages->shownIds().isEmpty(), "an unattended run asks nothing");
    const QStringList files = KvbFiles(m_target);
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().startsWith(QStringLiteral("nightly ")));
    QCOMPARE(RunKvbInProcess({QStringLiteral("test"), m_target + files.first()}).Code, 0);
    // Nobody watched: the desktop was told, once, with the file made.
    QCOMPARE(notices.Kinds(), QList<TNotificationKind>{TNotificationKind::Success});
    QVERIFY2(notices.Shown[0].Body.contains(m_target + files.first()),
             qPrintable(notices.Shown[0].Body));
}

void TestBackupWizard::parameterFileOfAVanishedProfileWaitsForTheUser()
{
    const QString kvp = m_env->Home() + QStringLiteral("second.kvp");
    QCOMPARE(RunKvbInProcess({QStringLiteral("params"), kvp, QStringLiteral("--profile"),
                              QStringLiteral("second"), QStringLiteral("--to"), m_target})
                 .Code,
             0);
    // The profile is gone from Thunderbird's list since.
    QFile ini(m_env->Home() + QStringLiteral(".thunderbird/profiles.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[Profile0]\nName=tb-real\nIsRelative=1\nPath=tb-real\nDefault=1\n\n"
              "[General]\nStartWithLastProfile=1\nVersion=2\n");
    ini.close();

    TRecordingNotifier notices;
    Program run({kvp});
    run.Manager->Run();
    QCOMPARE(m_messages->shownIds(), QList<uint16_t>{10281});
    // The run has not ended: it goes on by hand, and the message box is the notice.
    QVERIFY(notices.Shown.isEmpty());
    // The wizard waits on the profile page, in sight, for the user to go on by hand.
    QVERIFY(run.Main.isVisible());
    QVERIFY(run.Backup().WizardActive);
    QVERIFY(run.Wizard().isVisible());
    QCOMPARE(run.PageName(), QStringLiteral("saveProfileSelectionPage"));
    QVERIFY(KvbFiles(m_target).isEmpty());
}

void TestBackupWizard::runningThunderbirdIsNamedBeforeTheBackup_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("question");
    QTest::newRow("manual, cancelled") << false << int(mrCancel) << 10256;
    QTest::newRow("manual, go on") << false << int(mrOk) << 10256;
    QTest::newRow("parameter file, cancelled") << true << int(mrCancel) << 10278;
    QTest::newRow("parameter file, go on") << true << int(mrOk) << 10278;
}

void TestBackupWizard::runningThunderbirdIsNamedBeforeTheBackup()
{
    QFETCH(bool, automatic);
    QFETCH(int, answer);
    QFETCH(int, question);
    const QString kvp = m_env->Home() + QStringLiteral("real.kvp");
    if (automatic)
        QCOMPARE(RunKvbInProcess({QStringLiteral("params"), kvp, QStringLiteral("--profile"),
                                  QStringLiteral("tb-real"), QStringLiteral("--to"), m_target})
                     .Code,
                 0);
    // Thunderbird has the profile open, as its lock says.
    ForeignLock lock(m_env->Home() + QStringLiteral(".thunderbird/tb-real/.parentlock"));
    QVERIFY(lock.Locked());
    m_messages->setNextAnswer(answer);
    const bool goOn = answer == mrOk;

    Program p(automatic ? QStringList{kvp} : QStringList{});
    p.Manager->Run();
    if (!automatic)
        p.Main.StartButton(TMainButton::Backup)->click();
    QCOMPARE(m_messages->shownIds().value(0), uint16_t(question));
    const QString text = m_messages->lastRequest().Text;
    QVERIFY2(text.contains(QStringLiteral("Thunderbird")) && !text.contains(QLatin1Char('%')),
             qPrintable(text));
    if (!goOn) {
        // Nothing started: the main window waits with its start page.
        QVERIFY(!p.Backup().WizardActive);
        QVERIFY(p.Main.isVisible());
        QVERIFY(!p.Main.BackupWizardArea()->isVisible());
    } else if (!automatic) {
        QVERIFY(p.Backup().WizardActive);
        QCOMPARE(p.PageName(), QStringLiteral("saveProfileSelectionPage"));
    } else {
        // The files Thunderbird keeps open are still read: the run ends with its backup.
        QTRY_VERIFY_WITH_TIMEOUT(!p.Main.isVisible(), kWaitMs);
    }
    const QStringList files = KvbFiles(m_target);
    QCOMPARE(files.size(), automatic && goOn ? 1 : 0);
    if (!files.isEmpty())
        QCOMPARE(RunKvbInProcess({QStringLiteral("test"), m_target + files.first()}).Code, 0);
}

QTEST_MAIN(TestBackupWizard)
#include "TestBackupWizard.moc"
