/*
 * Drives the profile and folder dialogs from opening to closing and checks what they hand back.
 * The dialogs hold up their caller until they are closed, so each test queues its clicks first and
 * makes the blocking call afterwards. A ScratchEnvironment is declared at the top of each test, so
 * it outlives the dialogs that work inside it.
 */
#include "common/SystemFunctions.h"
#include "gui/ChooseFirefoxProfilesDlg.h"
#include "gui/FolderSelectionComboBox.h"
#include "gui/SignatureFilesRestoreDlg.h"
#include "util/ScratchEnvironment.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestCategoryDialogs : public QObject
{
    Q_OBJECT

private slots:
    void firefoxDialogKeepsOneRowPerExistingProfile();
    void firefoxDialogCancelLeavesTheMap();
    void signatureDialogStartsOnAnExistingFolder();
};

void TestCategoryDialogs::firefoxDialogKeepsOneRowPerExistingProfile()
{
    ScratchEnvironment env;
    TChooseFirefoxProfilesDlg dialog;
    TSmallIntArray map;
    // The zero timer moves the clicks out of the signal handler into the dialog's event loop. The
    // connection must exist before ChooseProfiles is called, because the signal comes during that
    // call.
    connect(&dialog, &TChooseFirefoxProfilesDlg::RowsReady, &dialog, [&] {
        QTimer::singleShot(0, &dialog, [&] {
            const QList<QComboBox*>& lists = dialog.RowLists();
            QCOMPARE(lists.size(), 2);
            // Two existing profiles and a leading entry for no choice make three, so entry n
            // stands for profile n - 1.
            QCOMPARE(lists[0]->count(), 3);
            // "default" is preselected by its name; "old" finds no existing profile.
            QCOMPARE(lists[0]->currentIndex(), 2);
            QCOMPARE(lists[1]->currentIndex(), 0);
            // Choosing default for the second row takes it away from the first.
            lists[1]->setCurrentIndex(2);
            QCOMPARE(lists[0]->currentIndex(), 0);
            dialog.OkButton()->click();
        });
    });
    QVERIFY(dialog.ChooseProfiles({"default", "old"}, {"work", "default"}, map));
    // The first row ended on entry 0 and gives -1; the second ended on entry 2 and gives 2 - 1 =
    // 1.
    QCOMPARE(map, (TSmallIntArray{-1, 1}));
    QVERIFY(dialog.AnyChosen);
}

void TestCategoryDialogs::firefoxDialogCancelLeavesTheMap()
{
    ScratchEnvironment env;
    TChooseFirefoxProfilesDlg dialog;
    TSmallIntArray map{0};
    connect(&dialog, &TChooseFirefoxProfilesDlg::RowsReady, &dialog, [&] {
        QTimer::singleShot(0, &dialog, [&] {
            dialog.RowLists()[0]->setCurrentIndex(0);
            dialog.CancelButton()->click();
        });
    });
    // Accepting entry 0 would have turned the 0 in the map into -1, so the unchanged 0 shows that
    // Cancel writes nothing.
    QVERIFY(!dialog.ChooseProfiles({"a"}, {"b"}, map));
    QCOMPARE(map, TSmallIntArray{0});
}

void TestCategoryDialogs::signatureDialogStartsOnAnExistingFolder()
{
    ScratchEnvironment env;
    const QString folder = env.Home() + "sigs/";
    QVERIFY(QDir().mkpath(folder));
    for (const bool accept : {true, false}) {
        TSignatureFilesRestoreDlg dialog;
        QTimer::singleShot(0, &dialog, [&] {
            QDialogButtonBox* buttons = dialog.Buttons();
            buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        QString chosen = folder;
        QCOMPARE(dialog.Execute(chosen), accept);
        QCOMPARE(chosen, folder);
    }
    TSignatureFilesRestoreDlg dialog;
    QTimer::singleShot(0, &dialog,
                       [&] { dialog.Buttons()->button(QDialogButtonBox::Ok)->click(); });
    // A start folder that does not exist gives way to the desktop folder, which OK then returns.
    QString chosen = env.Home() + "missing/";
    QVERIFY(dialog.Execute(chosen));
    QCOMPARE(chosen, DesktopFolder());
}

QTEST_MAIN(TestCategoryDialogs)
#include "TestCategoryDialogs.moc"
