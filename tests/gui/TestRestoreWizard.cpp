// The restore wizard of the main window, driven through its real widgets: a backup of the
// fixture profile restored into a second profile with its stores in different modes, a
// protected backup opened from the command line with a wrong and then the right password, and
// Cancel while the restore runs.

#include "app/AppManager.h"
#include "common/RegistryFunctions.h"
#include "platform/Registry.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "engine/RestorePlan.h"
#include "gui/BackupAppMainForm.h"
#include "gui/FolderSelectionComboBox.h"
#include "gui/KVBInfoScreenForm.h"
#include "gui/KVBOptionsForm.h"
#include "gui/StartButton.h"
#include "gui/TranslationManager.h"
#include "gui/restore/RestoreManager.h"
#include "gui/viewer/ViewerManager.h"
#include "gui/wizard/DMWizard.h"
#include "gui/wizard/MailStoreView.h"
#include "gui/wizard/SelectionFrames.h"
#include "util/FixtureProfiles.h"
#include "util/GuiProgram.h"
#include "util/FolderSnapshot.h"
#include "util/ForeignLock.h"
#include "util/KvbRun.h"
#include "util/RecordingDesktop.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTreeWidgetItem>
#include <atomic>

namespace {

constexpr int kWaitMs = 120000;

struct Program : GuiProgram
{
    using GuiProgram::GuiProgram;

    TTBRestoreManager& Restore() const
    {
        return *dynamic_cast<TTBRestoreManager*>(Manager->RestoreManager.get());
    }
    TDMWizard& Wizard() const { return *Restore().RestoreWizard(); }
    QString PageName() const { return Wizard().ActivePage()->objectName(); }
};

// The view of the store shown under name.
TTBMailStoreFolderView* StoreView(const Program& p, const QString& name)
{
    for (TTBMailStoreFolderView* view : p.Restore().Pages().MailStoreView->StoreViews())
        if (view->Choice().Store()->StoreName == name)
            return view;
    return nullptr;
}

// Chooses a store's restore mode in its box, as the user does.
void ChooseMode(TTBMailStoreFolderView* view, uint16_t modeText)
{
    QVERIFY(view);
    const int index = view->RestoreModeBox()->findText(GetString(modeText));
    QVERIFY2(index >= 0, qPrintable(GetString(modeText)));
    view->RestoreModeBox()->setCurrentIndex(index);
}

} // namespace

class TestRestoreWizard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void restoreIntoSecondProfile();
    void protectedBackupFromCommandLine();
    void cancelDuringRestoreLeavesTargetAsItWas();
    void viewerHandsItsBackupToTheWizard();

private:
    QString MakeBackup(const QStringList& options);
    // From the main window's button to the mail store page: path chosen, profile "second".
    void ToMailStorePage(Program& p, const QString& path);

    std::unique_ptr<ScratchEnvironment> m_env;
    std::unique_ptr<ScriptedMessageService> m_messages;
    QString m_target;
    QString m_root;
};

void TestRestoreWizard::init()
{
    m_env = std::make_unique<ScratchEnvironment>();
    // Each case reads the settings store of its own scratch home.
    InstallRegistry(nullptr);
    InstallProfiles(m_env->Home());
    WriteProfilesIni(m_env->Home(), QStringLiteral("second"));
    m_target = m_env->Home() + QStringLiteral("backups/");
    m_root = m_env->Home() + QStringLiteral(".thunderbird/");
    m_messages = std::make_unique<ScriptedMessageService>();
}

void TestRestoreWizard::cleanup()
{
    m_messages.reset();
    m_env.reset();
    InstallRegistry(nullptr);
}

QString TestRestoreWizard::MakeBackup(const QStringList& options)
{
    const TKvbResult backup = RunKvbInProcess(
        QStringList{QStringLiteral("backup"), QStringLiteral("--to"), m_target,
                    QStringLiteral("--no-verify"), QStringLiteral("--level"), QStringLiteral("1")} +
        options);
    if (backup.Code != 0)
        qWarning().noquote() << backup.Err;
    return backup.Code == 0 ? backup.Out.trimmed() : QString();
}

void TestRestoreWizard::ToMailStorePage(Program& p, const QString& path)
{
    p.Manager->Run();
    p.Main.StartButton(TMainButton::Restore)->click();
    QVERIFY(p.Restore().WizardActive);
    QVERIFY(p.Main.RestoreWizardArea()->isVisible());
    QCOMPARE(p.PageName(), QStringLiteral("loadBackupSelectionPage"));
    const TRestoreWizardPages& pages = p.Restore().Pages();
    pages.PathEdit->SetDirectory(QFileInfo(path).absolutePath() + QLatin1Char('/'));
    pages.BackupFileCB->setCurrentIndex(pages.BackupFileCB->findText(QFileInfo(path).fileName()));
    pages.TargetProfileCB->setCurrentIndex(pages.TargetProfileCB->findText(QStringLiteral("second")));
    p.Wizard().NextButton()->click();
    QCOMPARE(p.PageName(), QStringLiteral("loadMailStoreSelectionPage"));
}

void TestRestoreWizard::restoreIntoSecondProfile()
{
    const QString backup = MakeBackup({QStringLiteral("--name"), QStringLiteral("full")});
    QVERIFY(!backup.isEmpty());
    Program p;
    p.Manager->Run();
    p.Main.StartButton(TMainButton::Restore)->click();
    const TRestoreWizardPages& pages = p.Restore().Pages();
    QCOMPARE(p.Wizard().TitleLabel()->text(), QStringLiteral("Choose backup data (1/4)"));
    {
        // F1 opens the page's help as the backup wizard's pages do.
        TRecordingDesktop desktop;
        QTest::keyClick(pages.TargetProfileCB, Qt::Key_F1);
        QCOMPARE(desktop.HelpTopics.size(), 1);
        QVERIFY(desktop.HelpTopics.first().endsWith(QStringLiteral("Restore.html#BackupSelection")));
    }

    // A folder without backups: the box says so and Next is off.
    pages.PathEdit->SetDirectory(m_env->Home());
    QVERIFY(!pages.BackupFileCB->isEnabled());
    QCOMPARE(pages.BackupFileCB->currentText(), GetString(sidNoBackupFileFound));
    QVERIFY(!p.Wizard().NextButton()->isEnabled());
    pages.PathEdit->SetDirectory(m_target);
    QVERIFY(p.Wizard().NextButton()->isEnabled());
    QCOMPARE(pages.BackupFileCB->currentText(), QStringLiteral("full.kvb"));
    pages.TargetProfileCB->setCurrentIndex(pages.TargetProfileCB->findText(QStringLiteral("second")));

    // Thunderbird has the target open: refused, as kvb refuses it, until it is closed.
    const QString second = m_root + QStringLiteral("second/");
    {
        ForeignLock lock(second + QStringLiteral(".parentlock"));
        QVERIFY(lock.Locked());
        p.Wizard().NextButton()->click();
        QCOMPARE(p.PageName(), QStringLiteral("loadBackupSelectionPage"));
        QCOMPARE(m_messages->shownIds(), QList<uint16_t>{sidMsgTargetProfileInUse});
    }
    p.Wizard().NextButton()->click();
    QCOMPARE(p.PageName(), QStringLiteral("loadMailStoreSelectionPage"));

    // Every store starts unrestored with nothing chosen.
    const auto& stores = pages.MailStoreView->StoreViews();
    QCOMPARE(stores.size(), 5);
    for (const TTBMailStoreFolderView* store : stores) {
        QCOMPARE(store->Choice().RestoreType(), msrtNoRestore);
        QCOMPARE(store->HeaderCheckBox()->checkState(), Qt::Unchecked);
    }
    TTBMailStoreFolderView* local = StoreView(p, QStringLiteral("Local Folders"));
    TTBMailStoreFolderView* pop = nullptr;
    for (TTBMailStoreFolderView* store : stores)
        if (store->Choice().Store()->StoreKind == akPOP3)
            pop = store;
    QVERIFY(local && pop);
    // The local folders replace the second profile's; the POP3 store goes into the same
    // store's import folder: one target twice, which the wizard refuses (24471 in 24472).
    ChooseMode(local, sidRestoreModeOverride);
    QCOMPARE(local->HeaderCheckBox()->checkState(), Qt::Checked);
    ChooseMode(pop, sidRestoreModeImportFolder);
    m_messages->clear();
    p.Wizard().NextButton()->click();
    QCOMPARE(p.PageName(), QStringLiteral("loadMailStoreSelectionPage"));
    QCOMPARE(m_messages->shownIds(), QList<uint16_t>{sidMsgStoreSettingsWrong});
    QVERIFY(m_messages->lastRequest().Text.contains(GetString(sidStoreTargetsRepeated).left(30)));

    const QString popName = pop->Choice().Store()->StoreName;
    // As a new store the POP3 store is offered a free folder in the second profile (its own
    // folder is taken by the profile it was backed up from).
    ChooseMode(pop, sidRestoreModeNewStore);
    const QString newFolder = pop->NewStoreFolderEdit()->text();
    QVERIFY2(newFolder.startsWith(second), qPrintable(newFolder));
    QVERIFY(pop->NewStoreFolderEdit()->isVisible());
    // One folder of the local store is left out.
    const TTBMailFolder* inbox = nullptr;
    for (const TTBMailFolder* folder : local->Choice().FoldersInTreeOrder())
        if (folder->Name == QStringLiteral("Inbox"))
            inbox = folder;
    QVERIFY(inbox);
    local->NodeOf(inbox)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(local->HeaderCheckBox()->checkState(), Qt::PartiallyChecked);
    m_messages->clear();
    p.Wizard().NextButton()->click();
    QCOMPARE(p.PageName(), QStringLiteral("loadDataSelectionPage"));
    QCOMPARE(m_messages->shownIds(), QList<uint16_t>{});

    // Signature files go where the user chooses.
    const QString signatures = m_env->Home() + QStringLiteral("sigs/");
    QStringList proposed;
    p.Restore().ChooseSignatureFolder = [&](QString& folder) {
        proposed << folder;
        folder = signatures;
        return true;
    };
    QVERIFY(pages.DataSelectionFrame->GetCheckBox(7)->isChecked());
    p.Wizard().NextButton()->click();
    QCOMPARE(p.PageName(), QStringLiteral("loadCompletePage"));
    QCOMPARE(proposed, QStringList{second + QStringLiteral("signatures/")});
    QCOMPARE(pages.FileNameLb->text(), QStringLiteral("full.kvb"));
    QCOMPARE(pages.TargetProfileLb->text(), QStringLiteral("second"));
    QVERIFY(pages.StatusLabelFrame->GetLabel(7)->isVisibleTo(&p.Wizard()));

    m_messages->clear();
    m_messages->setNextAnswer(mrOk); // existing data is overwritten
    p.Wizard().FinishButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!p.Restore().WizardActive, kWaitMs);
    QCOMPARE(m_messages->shownIds(),
             (QList<uint16_t>{sidMsgConfirmRestore, sidMsgRestoreSummary}));
    // The summary names the target, the categories and each restored store with its mode.
    const QString summary = m_messages->lastRequest().Text;
    QVERIFY(summary.contains(QStringLiteral("second")));
    QVERIFY(summary.contains(popName + QStringLiteral(": ") +
                             GetString(sidRestoreModeNewStore)));
    QVERIFY(summary.contains(GetString(sidRestoreModeOverride)));
    // The POP3 store's account was added to the second profile.
    QVERIFY2(summary.contains(GetStringFmt(sidRestoreSummaryAccounts, {1, 0})), qPrintable(summary));

    const QString source = m_root + QStringLiteral("tb-real/");
    QCOMPARE(FileBytes(second + QStringLiteral("abook.sqlite")),
             FileBytes(source + QStringLiteral("abook.sqlite")));
    QCOMPARE(FileBytes(signatures + QStringLiteral("signature-alice.txt")),
             FileBytes(source + QStringLiteral("signature-alice.txt")));
    const QString popSource = source + QStringLiteral("Mail/pop.example.invalid/");
    for (const char* file : {"Inbox", "Sent"})
        QCOMPARE(FileBytes(newFolder + QLatin1Char('/') + QLatin1String(file)),
                 FileBytes(popSource + QLatin1String(file)));
    QVERIFY(FileBytes(second + QStringLiteral("prefs.js"))
                .contains(QDir(newFolder).dirName().toUtf8()));
    // The local folders replaced the second profile's, without the folder left out.
    const QString localTarget = second + QStringLiteral("Mail/Local Folders/");
    QVERIFY(QFile::exists(localTarget + QStringLiteral("Unsent Messages")));
    QVERIFY(FileBytes(localTarget + QStringLiteral("Inbox")) !=
            FileBytes(source + QStringLiteral("Mail/Local Folders/Inbox")));
}

void TestRestoreWizard::protectedBackupFromCommandLine()
{
    QFile pw(m_env->Home() + QStringLiteral("pw"));
    QVERIFY(pw.open(QIODevice::WriteOnly));
    pw.write("s3cret\n");
    pw.close();
    const QString backup =
        MakeBackup({QStringLiteral("--name"), QStringLiteral("locked"), QStringLiteral("--categories"),
                    QStringLiteral("TB_Addressbooks"), QStringLiteral("--password-file"), pw.fileName()});
    QVERIFY(!backup.isEmpty());
    // The Files tab says: a backup on the command line goes to the restore wizard.
    WriteBool(RootKey::CurrentUser, QStringLiteral("\\Software\\Dunmarel Software\\Kavoren\\"),
              QStringLiteral("OpenInViewer"), false);

    Program p({backup});
    p.Manager->Run();
    QVERIFY(p.Restore().WizardActive);
    // The backup is opened, and its password asked for, when the first page is left.
    QStringList answers{QStringLiteral("wrong"), QStringLiteral("s3cret")};
    int asked = 0;
    p.Restore().AskPassword = [&]() -> std::optional<QString> {
        ++asked;
        return answers.isEmpty() ? std::nullopt : std::optional(answers.takeFirst());
    };
    const TRestoreWizardPages& pages = p.Restore().Pages();
    QCOMPARE(pages.BackupFileCB->currentText(), QStringLiteral("locked.kvb"));
    pages.TargetProfileCB->setCurrentIndex(pages.TargetProfileCB->findText(QStringLiteral("second")));
    p.Wizard().NextButton()->click();
    // The wrong password is named and asked again; the right one opens the backup, which holds
    // no mail: its page is skipped.
    QCOMPARE(asked, 2);
    QCOMPARE(m_messages->shownIds(), QList<uint16_t>{sidPasswordWrongEnterAgain});
    QCOMPARE(p.PageName(), QStringLiteral("loadDataSelectionPage"));
    QCOMPARE(p.Wizard().TitleLabel()->text(), QStringLiteral("Choose backed up data (2/3)"));
    // Back and on again with the same file: not asked again.
    p.Wizard().BackButton()->click();
    p.Wizard().NextButton()->click();
    QCOMPARE(asked, 2);
    QCOMPARE(p.PageName(), QStringLiteral("loadDataSelectionPage"));

    p.Wizard().NextButton()->click();
    m_messages->setNextAnswer(mrOk);
    p.Wizard().FinishButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!p.Restore().WizardActive, kWaitMs);
    QVERIFY(m_messages->shownIds().contains(sidMsgRestoreSummary));
    QCOMPARE(FileBytes(m_root + QStringLiteral("second/abook.sqlite")),
             FileBytes(m_root + QStringLiteral("tb-real/abook.sqlite")));

    // Dropped on the main window, a backup opens as on the command line; anything else is
    // not taken.
    auto dragEnter = [&](const QString& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(QPoint(20, 80), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        enter.ignore();
        QApplication::sendEvent(&p.Main, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(20, 80), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&p.Main, &drop);
        return true;
    };
    QVERIFY(!dragEnter(pw.fileName()));
    QVERIFY(!p.Restore().WizardActive);
    QFile::copy(backup, m_env->Home() + QStringLiteral("dropped.kvb"));
    QVERIFY(dragEnter(m_env->Home() + QStringLiteral("dropped.kvb")));
    QTRY_VERIFY(p.Restore().WizardActive);
    QCOMPARE(pages.BackupFileCB->currentText(), QStringLiteral("dropped.kvb"));
    // A new start asks for the password again; Cancel in the dialog keeps the first page.
    m_messages->clear();
    p.Wizard().NextButton()->click();
    QCOMPARE(asked, 3);
    QCOMPARE(p.PageName(), QStringLiteral("loadBackupSelectionPage"));
}

void TestRestoreWizard::cancelDuringRestoreLeavesTargetAsItWas()
{
    const QString backup = MakeBackup({QStringLiteral("--name"), QStringLiteral("full")});
    QVERIFY(!backup.isEmpty());
    Program p;
    ToMailStorePage(p, backup);
    for (TTBMailStoreFolderView* store : p.Restore().Pages().MailStoreView->StoreViews())
        if (store->Choice().OffersRestoreType(msrtCreateNewStoreFolder))
            ChooseMode(store, sidRestoreModeNewStore);
    p.Restore().ChooseSignatureFolder = [](QString&) { return true; };
    p.Wizard().NextButton()->click();
    p.Wizard().NextButton()->click();
    QCOMPARE(p.PageName(), QStringLiteral("loadCompletePage"));

    const QString second = m_root + QStringLiteral("second/");
    const QMap<QString, QByteArray> before = Snapshot(second);
    // The worker is held as it starts writing until the user's Cancel has been given.
    QSemaphore atExtraction;
    QSemaphore goOn;
    std::atomic<bool> held{false};
    p.Restore().WorkerStatusHook = [&](TProcessStatus status) {
        if (status == psExtracting && !held.exchange(true)) {
            atExtraction.release();
            goOn.acquire();
        }
    };
    m_messages->clear();
    m_messages->setNextAnswer(mrOk); // overwrite
    p.Wizard().FinishButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(atExtraction.available() == 1, kWaitMs);
    QVERIFY(p.Restore().Processing);
    QVERIFY(p.Wizard().CancelButton()->isEnabled());
    QVERIFY(!p.Wizard().BackButton()->isEnabled());
    m_messages->setNextAnswer(mrOk);
    p.Wizard().CancelButton()->click();
    QCOMPARE(m_messages->shownIds().last(), sidMsgConfirmCancelRestore);
    QVERIFY(p.Restore().WizardActive);
    goOn.release();

    QTRY_VERIFY_WITH_TIMEOUT(m_messages->shownIds().contains(sidMsgRestoreAborted), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!p.Restore().IsWorking(), kWaitMs);
    QCOMPARE(p.Restore().Pages().ZipStatusLb->text(), GetString(sidStatusRestoreAborted));
    QCOMPARE(p.Wizard().FinishButton()->text(), GetString(sidRepeat));
    // Not one file of the target changed, none was added, no staging folder is left.
    QCOMPARE(Snapshot(second), before);

    // Repeat runs the restore to its end.
    m_messages->setNextAnswer(mrOk);
    p.Wizard().FinishButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!p.Restore().WizardActive, kWaitMs);
    QVERIFY(m_messages->shownIds().contains(sidMsgRestoreSummary));
    QCOMPARE(FileBytes(second + QStringLiteral("abook.sqlite")),
             FileBytes(m_root + QStringLiteral("tb-real/abook.sqlite")));
}

void TestRestoreWizard::viewerHandsItsBackupToTheWizard()
{
    const QString backup = MakeBackup({QStringLiteral("--name"), QStringLiteral("shown")});
    QVERIFY(!backup.isEmpty());
    // A double click opens a backup in the viewer (the Files tab's default).
    Program p({backup});
    p.Manager->Run();
    auto& viewer = *dynamic_cast<TViewerManager*>(p.Manager->ViewerManager.get());
    QVERIFY(p.Main.ViewerPanel()->isVisible());
    QVERIFY(viewer.RestoreBt->isEnabled());
    viewer.RestoreBt->click();
    QVERIFY(p.Restore().WizardActive);
    QVERIFY(!p.Main.ViewerPanel()->isVisible());
    QCOMPARE(p.Restore().Pages().BackupFileCB->currentText(), QStringLiteral("shown.kvb"));
    QCOMPARE(QFileInfo(p.Restore().ChosenPath()), QFileInfo(backup));
}

QTEST_MAIN(TestRestoreWizard)
#include "TestRestoreWizard.moc"
