// The viewer page of the main window, driven through its real widgets: a backup of the fixture
// profile opened from the command line as a double click does, what the page shows of it, and
// the CRC test over a good and over a damaged backup.

#include "app/AppManager.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "gui/BackupAppMainForm.h"
#include "gui/FolderSelectionComboBox.h"
#include "gui/KVBInfoScreenForm.h"
#include "gui/KVBOptionsForm.h"
#include "gui/StartButton.h"
#include "gui/TranslationManager.h"
#include "gui/backup/BackupManager.h"
#include "gui/viewer/ViewerManager.h"
#include "gui/wizard/MailStoreView.h"
#include "gui/wizard/SelectionFrames.h"
#include "util/FixtureProfiles.h"
#include "util/GuiProgram.h"
#include "util/KvbRun.h"
#include "util/ScaledFont.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// An upper limit in milliseconds; a finished test run ends the wait at once.
constexpr int kWaitMs = 120000;

struct Program : GuiProgram
{
    using GuiProgram::GuiProgram;

    TViewerManager& Viewer() const
    {
        return *dynamic_cast<TViewerManager*>(Manager->ViewerManager.get());
    }
};

// Runs a kvb command with --json added and parses what it prints. Output that is not JSON gives an
// empty object, whose values all read as empty, so the callers' checks for content fail.
QJsonObject KvbJson(const QStringList& args)
{
    const TKvbResult result = RunKvbInProcess(args + QStringList{QStringLiteral("--json")});
    return QJsonDocument::fromJson(result.Out.toUtf8()).object();
}

} // namespace

class TestViewer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void backupOnCommandLineShowsItsContents();
    void crcTest_data();
    void crcTest();
    void changedCommentIsWrittenIntoTheBackup();
    void deleteAsksAndMovesTheBackupToTheTrash_data();
    void deleteAsksAndMovesTheBackupToTheTrash();
    void pageFitsALargeFont();

private:
    // A backup of the fixture profile, stored uncompressed so that a test can damage it.
    QString MakeBackup(const QString& name);
    // Runs the test from the check tab's button to its end.
    void RunTest(TViewerManager& viewer);

    std::unique_ptr<ScratchEnvironment> m_env;
    std::unique_ptr<ScriptedMessageService> m_messages;
    QString m_target;
};

// The profile must be in place before the tests call MakeBackup(), which runs against this home
// folder.
void TestViewer::init()
{
    m_env = std::make_unique<ScratchEnvironment>();
    InstallProfiles(m_env->Home());
    WriteProfilesIni(m_env->Home(), QStringLiteral("second"));
    m_target = m_env->Home() + QStringLiteral("backups/");
    m_messages = std::make_unique<ScriptedMessageService>();
}

void TestViewer::cleanup()
{
    // Reverse order of init(): the messages go before the environment.
    m_messages.reset();
    m_env.reset();
}

// Returns the path that the backup command prints, or an empty string on failure, with the error
// text logged. QVERIFY cannot be used in a function that returns a value, so the callers check the
// path themselves. Level 0 matters to crcTest(), which looks for readable bytes in the file.
QString TestViewer::MakeBackup(const QString& name)
{
    const TKvbResult backup =
        RunKvbInProcess({QStringLiteral("backup"), QStringLiteral("--to"), m_target,
                         QStringLiteral("--name"), name, QStringLiteral("--comment"),
                         QStringLiteral("weekly"), QStringLiteral("--level"), QStringLiteral("0"),
                         QStringLiteral("--no-verify")});
    if (backup.Code != 0)
        qWarning().noquote() << backup.Err;
    return backup.Code == 0 ? backup.Out.trimmed() : QString();
}

// The button has two roles: it starts the test, reads "Cancel" while one runs, and gets its first
// text back at the end. The check right after the click also requires the test to run in the
// background; one that finished within click() would fail here.
void TestViewer::RunTest(TViewerManager& viewer)
{
    QSignalSpy finished(&viewer, &TViewerManager::CheckFinished);
    viewer.RunCheckBt->click();
    QVERIFY(viewer.TestRunning);
    QCOMPARE(viewer.RunCheckBt->text(), GetString(sidCancel));
    QVERIFY(finished.wait(kWaitMs));
    QVERIFY(!viewer.TestRunning);
    QCOMPARE(viewer.RunCheckBt->text(), GetString(sidViewerStartTest));
    QCOMPARE(viewer.CheckStatusLb->text(), GetString(sidReady));
}

void TestViewer::backupOnCommandLineShowsItsContents()
{
    const QString path = MakeBackup(QStringLiteral("mail"));
    QVERIFY(!path.isEmpty());
    // Both command outputs are read before the window opens the file and serve as the expected
    // values for the page.
    const QJsonObject info = KvbJson({QStringLiteral("info"), path});
    const QJsonObject list = KvbJson({QStringLiteral("list"), path});

    Program p({path});
    p.Manager->Run();
    TViewerManager& viewer = p.Viewer();
    QVERIFY(p.Main.ViewerPanel()->isVisible());
    // isHidden() asks whether the label itself was hidden, which isVisible() would mix up with the
    // state of its parents.
    QVERIFY(viewer.HintLb->isHidden());
    QCOMPARE(viewer.FileCB->currentText(), QStringLiteral("mail.kvb"));
    QVERIFY(viewer.PageControl->isEnabled());
    QVERIFY(viewer.DeleteBt->isEnabled());

    // The details read as kvb info reads them.
    QCOMPARE(viewer.SourceProfileLb->text(), info[QStringLiteral("profile")].toString());
    QCOMPARE(viewer.CommentEdit->text(), QStringLiteral("weekly"));
    QCOMPARE(viewer.EncryptionLb->text(), GetString(sidNo));
    // The button is on only while the text differs from the stored comment. Blanks around it do
    // not count: " weekly " equals "weekly", "monthly" does not.
    QVERIFY(!viewer.ChangeCommentBt->isEnabled());
    viewer.CommentEdit->setText(QStringLiteral(" weekly "));
    QVERIFY(!viewer.ChangeCommentBt->isEnabled());
    viewer.CommentEdit->setText(QStringLiteral("monthly"));
    QVERIFY(viewer.ChangeCommentBt->isEnabled());

    // A category's line is on exactly when the backup holds its data; each entry kvb list
    // names is listed.
    QSet<int> withData;
    QStringList entries;
    for (const QJsonValue& category : list[QStringLiteral("categories")].toArray()) {
        withData.insert(category[QStringLiteral("index")].toInt());
        for (const QJsonValue& entry : category[QStringLiteral("entries")].toArray())
            entries << entry.toString();
    }
    QVERIFY(!withData.isEmpty());
    // Some categories must lack data. Otherwise the loop below would never meet a line that has to
    // be off.
    QVERIFY(withData.size() < viewer.StatusFrame->Count());
    // GetLabel() may return null for an index without a line; such an index is passed over.
    for (int i = 0; i < viewer.StatusFrame->Count(); ++i)
        if (TDMGlyphLabel* label = viewer.StatusFrame->GetLabel(i))
            QCOMPARE(label->isEnabled(), withData.contains(i));
    QStringList shown;
    for (int i = 0; i < viewer.EntriesTree->topLevelItemCount(); ++i) {
        shown << viewer.EntriesTree->topLevelItem(i)->text(0);
        QVERIFY(!viewer.EntriesTree->topLevelItem(i)->text(1).isEmpty());
    }
    QVERIFY(!entries.isEmpty());
    // Checked in one direction: the page may list more than the command names, but must not leave
    // out an entry.
    for (const QString& entry : entries)
        QVERIFY2(shown.contains(entry), qPrintable(entry));

    // The stores of the backup's mail categories, with their names.
    int stores = 0;
    // Adds up the stores of the categories with index 0 to 4; a category that the backup lacks
    // adds nothing. With two stores in category 0 and one in category 3, the view has to hold
    // three.
    for (int i = 0; i < 5; ++i)
        for (const QJsonValue& category : list[QStringLiteral("categories")].toArray())
            if (category[QStringLiteral("index")].toInt() == i)
                stores += int(category[QStringLiteral("stores")].toArray().size());
    QVERIFY(stores > 0);
    QCOMPARE(int(viewer.MailStoreView->StoreViews().size()), stores);

    // Back leads to the main page.
    viewer.CloseBt->click();
    QVERIFY(!p.Main.ViewerPanel()->isVisible());
    QVERIFY(p.Main.MainPanel()->isVisible());
}

void TestViewer::crcTest_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("good") << false;
    QTest::newRow("damaged entry") << true;
}

void TestViewer::crcTest()
{
    QFETCH(bool, damaged);
    const QString path = MakeBackup(QStringLiteral("mail"));
    QVERIFY(!path.isEmpty());
    QString damagedEntry;
    if (damaged) {
        QFile file(path);
        // ReadWrite keeps the content; WriteOnly alone would empty the file before it is read.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Stored, not compressed: a byte in the middle of the first database's data.
        const qsizetype at = bytes.indexOf("SQLite format");
        // Zero is excluded too, because a local header always comes before an entry's data.
        QVERIFY(at > 0);
        // The local header before the data names the entry.
        const qsizetype header = bytes.lastIndexOf("PK\x03\x04", at);
        QVERIFY(header >= 0);
        // In a zip local header the length of the name is at offset 26, low byte first, and the
        // name begins at offset 30. The bytes 12 and 0 give 12 characters. uchar is needed because
        // a plain char above 127 could be negative.
        const int nameLength = uchar(bytes[header + 26]) | (uchar(bytes[header + 27]) << 8);
        damagedEntry = QString::fromUtf8(bytes.mid(header + 30, nameLength));
        // XOR with a non-zero value always changes the byte. The file keeps its length and all
        // offsets stay right, so the backup still opens and just the checksum of this entry is
        // wrong. An SQLite page has at least 512 bytes, so offset 200 lies within the database.
        bytes[at + 200] = char(bytes[at + 200] ^ 0x55);
        // Reading left the position at the end; without going back, the changed copy would be
        // added behind the old content.
        file.seek(0);
        file.write(bytes);
        file.close();
    }

    Program p;
    p.Manager->Run();
    // Unlike the other tests, this one opens the page by its button and chooses the folder by
    // hand, so the file list is covered as well.
    p.Main.StartButton(TMainButton::Viewer)->click();
    TViewerManager& viewer = p.Viewer();
    QVERIFY(p.Main.ViewerPanel()->isVisible());
    viewer.PathEdit->SetDirectory(m_target);
    QCOMPARE(viewer.FileCB->currentText(), QStringLiteral("mail.kvb"));
    // Opening a backup must not claim a result before a test has run.
    QCOMPARE(viewer.CheckResultLb->text(), GetString(sidViewerNotVerified));
    QStringList reported;
    // Keeps the report's lines for the checks below in place of showing them. Set before the run,
    // since the report comes with its result.
    viewer.ShowReport = [&](const TReportText& report) { reported = report.Lines(); };

    RunTest(viewer);
    if (damaged) {
        QCOMPARE(viewer.CheckResultLb->text(), GetString(sidViewerFaultyBackup));
        // Exactly one name: the damaged entry is found, and the others are not blamed along with
        // it.
        QCOMPARE(viewer.BadCRCFiles, QStringList{damagedEntry});
        QVERIFY(reported.join(QLatin1Char('\n')).contains(damagedEntry));
    } else {
        QCOMPARE(viewer.CheckResultLb->text(), GetString(sidViewerNoErrorsFound));
        QCOMPARE(viewer.CheckProgressBar->value(), 100);
        QVERIFY(viewer.BadCRCFiles.isEmpty());
        // A good backup produces no report at all.
        QVERIFY(reported.isEmpty());
    }
}

void TestViewer::changedCommentIsWrittenIntoTheBackup()
{
    const QString path = MakeBackup(QStringLiteral("mail"));
    QVERIFY(!path.isEmpty());
    Program p({path});
    p.Manager->Run();
    TViewerManager& viewer = p.Viewer();
    viewer.CommentEdit->setText(QStringLiteral("  before the move  "));
    QVERIFY(viewer.ChangeCommentBt->isEnabled());
    // The file has to be rewritten by the time click() returns, as the checks that follow read it
    // without waiting.
    viewer.ChangeCommentBt->click();
    QVERIFY(m_messages->shownIds().isEmpty());
    QVERIFY(!viewer.ChangeCommentBt->isEnabled());

    // Read back by another reader, trimmed; the rewritten backup still tests clean.
    QCOMPARE(KvbJson({QStringLiteral("info"), path})[QStringLiteral("comment")].toString(),
             QStringLiteral("before the move"));
    // The command tests all entries again, so a rewrite that harmed the data would give a code
    // other than 0.
    QCOMPARE(RunKvbInProcess({QStringLiteral("test"), path}).Code, 0);
    // The page goes on with the new text as the stored one.
    viewer.CommentEdit->setText(QStringLiteral("before the move"));
    QVERIFY(!viewer.ChangeCommentBt->isEnabled());
}

void TestViewer::deleteAsksAndMovesTheBackupToTheTrash_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("confirmed") << int(mrOk);
    QTest::newRow("declined") << int(mrCancel);
}

void TestViewer::deleteAsksAndMovesTheBackupToTheTrash()
{
    QFETCH(int, answer);
    const QString path = MakeBackup(QStringLiteral("mail"));
    QVERIFY(!path.isEmpty());
    // Read in a function called on the spot, so the file is closed again before the program opens
    // it. A failed read gives an empty array, which the comparison with the trashed file would
    // reveal.
    const QByteArray bytes = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    Program p({path});
    p.Manager->Run();
    TViewerManager& viewer = p.Viewer();
    // Queued before the click because the question is asked during it.
    m_messages->setNextAnswer(answer);
    viewer.DeleteBt->click();
    QCOMPARE(m_messages->shownIds(), QList<uint16_t>{sidConfirmDeleteFile});
    // The question has to name the full path, so the user can see which file is meant.
    QVERIFY(m_messages->lastRequest().Text.contains(path));

    // Where the desktop trash of this home folder keeps the files themselves.
    const QString trashed = m_env->Home() + QStringLiteral(".local/share/Trash/files/mail.kvb");
    if (answer == mrOk) {
        QVERIFY(!QFile::exists(path));
        QFile file(trashed);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The same bytes as before: the backup was moved, not changed or written anew.
        QCOMPARE(file.readAll(), bytes);
        // The folder holds no other backup: the page says so instead of showing the old one.
        QCOMPARE(viewer.FileCB->currentText(), GetString(sidNoBackupFileFound));
        QVERIFY(!viewer.FileCB->isEnabled());
        QVERIFY(!viewer.DeleteBt->isEnabled());
    } else {
        QVERIFY(QFile::exists(path));
        // After a refusal there must be no copy in the trash either, and the page stays on the
        // file.
        QVERIFY(!QFile::exists(trashed));
        QCOMPARE(viewer.FileCB->currentText(), QStringLiteral("mail.kvb"));
    }
}

void TestViewer::pageFitsALargeFont()
{
    const QString path = MakeBackup(QStringLiteral("large"));
    QVERIFY(!path.isEmpty());
    // Created before the program, so that the widgets are laid out with the larger font from the
    // start, and kept until the end of the test.
    const ScaledFont scaled(1.5);
    Program p({path});
    p.Manager->Run();
    QWidget* panel = p.Main.ViewerPanel();
    QVERIFY(panel->isVisible());
    // The window grows for the page: every row of the details at its full height.
    const QSize need = panel->minimumSizeHint();
    // Neither side may be smaller than the layout's minimum. On failure the text gives both sizes,
    // the actual one first, such as "800x600 for 820x640".
    QVERIFY2(panel->width() >= need.width() && panel->height() >= need.height(),
             qPrintable(QStringLiteral("%1x%2 for %3x%4")
                            .arg(panel->width())
                            .arg(panel->height())
                            .arg(need.width())
                            .arg(need.height())));
}

QTEST_MAIN(TestViewer)
#include "TestViewer.moc"
