/*
 * Tests the options dialog together with the options manager that fills and reads it. Values go
 * from the registry through LoadOptions into the manager, through OptionsToForm into the controls,
 * and back through FormToOptions; the tests enter this path at different points and check the far
 * end. The tab tests work on the form alone, and the last two use a folder selection box of their
 * own. init creates the form before the application manager and that before the options manager,
 * because each is handed a pointer to the one before. Controls are found by object name, so a
 * renamed control has to be renamed here as well.
 */
#include "app/AppFakes.h"
#include "app/OptionsManager.h"
#include "common/RegistryFunctions.h"
#include "common/Strings.h"
#include "gui/FolderSelectionComboBox.h"
#include "gui/KVBOptionsForm.h"
#include "platform/Registry.h"
#include "util/ScratchEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {
const QString kKey = QStringLiteral("\\Software\\Dunmarel Software\\Kavoren\\");
// Holds the stored answers by message number. The restore button is expected to remove this whole
// key.
const QString kMessages = kKey + QStringLiteral("Messages\\");
constexpr RootKey kCU = RootKey::CurrentUser;
} // namespace

class TestOptionsForm : public QObject
{
    Q_OBJECT

    template <class T>
    T* Child(const char* name)
    {
        // The control must match in type as well as in name: a QLabel asked for as a QLineEdit is
        // not found. A miss ends the run through qFatal, so callers can use the result without a
        // null check.
        T* child = m_form->findChild<T*>(QString::fromLatin1(name));
        if (!child)
            qFatal("no control %s", name);
        return child;
    }

private slots:
    void init()
    {
        m_env = std::make_unique<ScratchEnvironment>();
        InstallRegistry(nullptr);
        // The faked surroundings of the program. Messages, Desktop and HelpTopics are where the
        // tests see what the program showed or asked for.
        m_world = std::make_unique<FakeWorld>();
        m_form = std::make_unique<TKVBOptionsForm>();
        m_app = std::make_unique<TKavorenAppManager>(QStringList{QStringLiteral("/opt/kv/kavoren")});
        m_app->SetApplicationIdentity();
        // The manager gets a raw pointer; the test stays the owner of the form.
        m_app->SetOptionsForm(m_form.get());
        m_options = std::make_unique<TTBOptionsManager>(m_app.get());
    }
    // Destroys in the reverse order of init, so that nothing outlives an object it was given a
    // pointer to.
    void cleanup()
    {
        m_options.reset();
        m_app.reset();
        m_form.reset();
        m_world.reset();
        InstallRegistry(nullptr);
        m_env.reset();
    }

    // Each row pairs a check box with the controls it governs. The proxy box governs four at once.
    void enablingRules_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("controls");
        QTest::newRow("age") << "DoDeleteAgeCB" << QStringList{"DeleteAgeSE"};
        QTest::newRow("count") << "DoDeleteCountCB" << QStringList{"DeleteCountSE"};
        QTest::newRow("updates") << "DoUpdateSearchCB" << QStringList{"SearchIntervalSE"};
        QTest::newRow("proxy") << "UseProxySettingsCB"
                               << QStringList{"ProxyNameEdit", "proxyPortEdit",
                                              "ProxyUsernameEdit", "ProxyPasswordEdit"};
    }
    void enablingRules()
    {
        QFETCH(QString, box);
        QFETCH(QStringList, controls);
        m_options->OptionsToForm();
        auto* check = m_form->findChild<QCheckBox*>(box);
        QVERIFY(check);
        // Three steps cover both directions whatever state the box starts in. If it is already
        // checked, the first step changes nothing and so tests the state that OptionsToForm left
        // behind.
        for (bool state : {true, false, true}) {
            check->setChecked(state);
            for (const QString& name : controls)
                QCOMPARE(m_form->findChild<QWidget*>(name)->isEnabled(), state);
        }
    }

    // The hint text depends on the level; the rows take both ends of the scale and the step next
    // to the lowest.
    void compressionLabels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("hint");
        QTest::newRow("0") << 0 << "No Compression / Very high speed";
        QTest::newRow("1") << 1 << "Low Compression / High speed";
        QTest::newRow("9") << 9 << "Maximum Compression / Very low speed";
    }
    void compressionLabels()
    {
        QFETCH(int, level);
        QFETCH(QString, hint);
        // Stored level equal to the slider's start: the labels are still filled.
        WriteInteger(kCU, kKey, QStringLiteral("CompressionLevel"), level);
        // Takes the level the whole way from registry to manager to form. QSlider emits
        // valueChanged only when its value really changes, so labels filled by that signal alone
        // would be missed when the stored level equals the one already set.
        m_options->LoadOptions();
        m_options->OptionsToForm();
        QCOMPARE(Child<QSlider>("CompressionLevelTB")->value(), level);
        QCOMPARE(Child<QLabel>("compressionLevelCapLb")->text(), QString::number(level));
        QCOMPARE(Child<QLabel>("compressionHintLb")->text(), hint);
    }

    // Fills the form, edits the controls as a user would, and checks what FormToOptions makes of
    // them.
    void formRoundTrip()
    {
        m_options->OptionsToForm();
        Child<QRadioButton>("OpenFileInRestoreRb")->setChecked(true);
        // Entered without a final slash; the option must come back as /scratch/tmp/ with one.
        Child<QLineEdit>("TempDirEdit")->setText(QStringLiteral("/scratch/tmp"));
        Child<QSpinBox>("DeleteCountSE")->setValue(400);
        // Not a number as a whole, so the port becomes 0. The leading 80 is not picked out.
        Child<QLineEdit>("proxyPortEdit")->setText(QStringLiteral("80a"));
        Child<QSlider>("CompressionLevelTB")->setValue(6);
        Child<QSlider>("EncryptionStrenghTB")->setValue(1);
        // The labels follow the slider at once, before FormToOptions is called.
        QCOMPARE(Child<QLabel>("EncryptionMethodetHintLb")->text(), QStringLiteral("AES 128 Bit"));
        QCOMPARE(Child<QLabel>("EncryptionStrenghtHintLb")->text(), QStringLiteral("Medium / fast"));
        Child<QCheckBox>("ShowOverrideBackupMsgCB")->setChecked(false);
        m_options->FormToOptions();
        // Picking the restore radio button is what switches OpenInViewer off.
        QVERIFY(!m_options->OpenInViewer);
        QCOMPARE(m_options->Options.TempFolder, QStringLiteral("/scratch/tmp/"));
        QCOMPARE(int(m_options->DeleteCount), 400);
        QCOMPARE(int(m_options->ProxyPort), 0);
        QCOMPARE(int(m_options->Options.CompressionLevel), 6);
        QCOMPARE(m_options->EncryptionMethod, emAes128);
        QVERIFY(!m_options->ShowOverrideBackupMsg);
        // Without the add-on its check box is shown checked, and so it is taken.
        QVERIFY(m_options->DoAutoRun);
        QVERIFY(!m_options->Options.AllwaysDoManualBackup);
    }

    // Starts with two suppressed messages of different kinds: a 0 stored under a message number,
    // and a false value directly in the settings key. Both must show as unticked boxes.
    void restoreMessagesButton()
    {
        WriteInteger(kCU, kMessages, QStringLiteral("10259"), 0);
        WriteBool(kCU, kKey, QStringLiteral("ShowParamfileInfoPage"), false);
        m_options->LoadOptions();
        m_options->OptionsToForm();
        QVERIFY(!Child<QCheckBox>("ShowConfirmCancelMsgCB")->isChecked());
        QVERIFY(!Child<QCheckBox>("showParamfileInfoPageCB")->isChecked());
        // One click ticks both boxes again. The Messages key goes at the same moment, without
        // waiting for FormToOptions.
        QTest::mouseClick(Child<QPushButton>("RestoreMessagesBt"), Qt::LeftButton);
        QVERIFY(Child<QCheckBox>("ShowConfirmCancelMsgCB")->isChecked());
        QVERIFY(Child<QCheckBox>("showParamfileInfoPageCB")->isChecked());
        QVERIFY(!KeyExists(kCU, kMessages));
    }

    void registerButtons()
    {
        m_options->OptionsToForm();
        auto* backup = Child<QPushButton>("RegBackupFileExtBt");
        auto* param = Child<QPushButton>("RegParamFileExtBt");
        QVERIFY(backup->isEnabled());
        QCOMPARE(param->text(), QStringLiteral("Register parameter file (*.kvp) "));
        // Each click registers one extension. The button then switches itself off, and its caption
        // says that the extension is registered, so it cannot be pressed a second time.
        QTest::mouseClick(backup, Qt::LeftButton);
        QTest::mouseClick(param, Qt::LeftButton);
        QVERIFY(!backup->isEnabled());
        QVERIFY(!param->isEnabled());
        QCOMPARE(backup->text(), QStringLiteral("File extension(*.kvb) already registered"));
        // Neither registration may bring up a message.
        QVERIFY(m_world->Messages.shownIds().isEmpty());
    }

    // The section in the help page has its own name, which differs from the tab's object name:
    // FilesTab leads to Files, TBPortableTab to ThunderbirdPortable.
    void helpAnchorOfTheActiveTab_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("topic");
        QTest::newRow("files") << "FilesTab" << "Options.html#Files";
        QTest::newRow("auto") << "AutoBackupTab" << "Options.html#AutoBackup";
        QTest::newRow("portable") << "TBPortableTab" << "Options.html#ThunderbirdPortable";
    }
    void helpAnchorOfTheActiveTab()
    {
        QFETCH(QString, tab);
        QFETCH(QString, topic);
        m_form->Tabs()->setCurrentWidget(m_form->findChild<QWidget*>(tab));
        QTest::mouseClick(Child<QToolButton>("HelpImage"), Qt::LeftButton);
        // The topic is appended to the manager's help file with "::/", and one click makes exactly
        // one request.
        QCOMPARE(m_world->HelpTopics, QStringList{m_app->HelpFile + QStringLiteral("::/") + topic});
    }

    // Ties the form to the real help pages, so that renaming a section or adding a visible tab
    // without one is noticed here.
    void helpPagesHoldEveryTabsAnchor()
    {
        // The pages shipped beside the program: each tab's help click must land on a section.
        const QString help = QStringLiteral(KAVOREN_TEST_DATA "/../../resources/help/");
        QFile page(help + QStringLiteral("Options.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        m_form->HideUnusedTabs();
        for (int i = 0; i < m_form->Tabs()->count(); ++i) {
            // Hidden tabs cannot be clicked by a user and need no section.
            if (!m_form->Tabs()->isTabVisible(i))
                continue;
            m_form->Tabs()->setCurrentIndex(i);
            const QString anchor = m_form->CurrentAnchor();
            QVERIFY2(!anchor.isEmpty(), qPrintable(m_form->Tabs()->widget(i)->objectName()));
            // A plain text search for id="Files" and the like, so the page has to write its ids
            // with double quotes and in the same case.
            QVERIFY2(html.contains(QStringLiteral("id=\"%1\"").arg(anchor)), qPrintable(anchor));
        }
        // The other topics the program asks for.
        for (const char* topic : {"Index.html", "DataTypes.html"})
            QVERIFY2(QFileInfo::exists(help + QLatin1String(topic)), topic);
    }

    void ctrlTabPassesOverTheHiddenTab()
    {
        m_form->HideUnusedTabs();
        QTabWidget* tabs = m_form->Tabs();
        // Looked up by object name, which keeps the test independent of the tab's position.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->objectName() == QLatin1String("LBRTab"))
                tabs->setCurrentIndex(i);
        // The hidden tab lies between these two, so one key press must go past it and arrive at
        // TBPortableTab.
        QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("TBPortableTab"));
        // Qt reports Tab with Shift as Key_Backtab, hence the different key for the way back.
        QTest::keyClick(tabs, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("LBRTab"));
    }

    void everyTabTitleInSight()
    {
        m_form->HideUnusedTabs();
        QTabWidget* tabs = m_form->Tabs();
        // Makes the titles longer than usual, so that the tab bar asks for more room than the real
        // titles would.
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, QStringLiteral("A rather long title %1").arg(i));
        // Taken before show(), which is where the form may grow to fit the titles. The distance to
        // the right edge is kept instead of x, because x has to move when the form gets wider.
        const int okRight = m_form->width() - m_form->findChild<QPushButton*>(QStringLiteral("OKBt"))->x();
        m_form->show();
        QVERIFY(tabs->tabBar()->sizeHint().width() <= tabs->width());
        QVERIFY(tabs->geometry().right() < m_form->width());
        // The buttons keep their place at the right edge.
        QCOMPARE(m_form->width() - m_form->findChild<QPushButton*>(QStringLiteral("OKBt"))->x(),
                 okRight);
        m_form->hide();
    }

    // A tab that is hidden and a name that does not exist both fall back to FilesTab, as does an
    // empty name.
    void initialTab_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << "" << "FilesTab";
        QTest::newRow("portable") << "TBPortableTab" << "TBPortableTab";
        QTest::newRow("hidden tab") << "redizIdivazTab" << "FilesTab";
        QTest::newRow("unknown") << "NoSuchTab" << "FilesTab";
    }
    void initialTab()
    {
        QFETCH(QString, initial);
        QFETCH(QString, shown);
        m_form->HideUnusedTabs();
        // Puts the form on a fixed tab first, so that the result comes from ActivateInitialTab and
        // not from the tab a new form happens to open on.
        m_form->Tabs()->setCurrentIndex(3);
        m_form->SetInitialTab(initial);
        m_form->ActivateInitialTab();
        QCOMPARE(m_form->Tabs()->currentWidget()->objectName(), shown);
    }

    void portableOptionsDialog()
    {
        QString shown;
        // ShowPortableOptions does not return until the dialog is closed, so the check is queued
        // beforehand. It runs once the dialog's event loop starts, notes the current tab and
        // closes the form.
        QTimer::singleShot(0, m_form.get(), [&] {
            shown = m_form->Tabs()->currentWidget()->objectName();
            m_form->reject();
        });
        m_options->ShowPortableOptions();
        QCOMPARE(shown, QStringLiteral("TBPortableTab"));
        // The requested tab must be forgotten afterwards, or the next ordinary opening would start
        // there too.
        QCOMPARE(m_form->InitialTab(), QString());
    }

    void portableList()
    {
        const QString good = m_env->Home() + QStringLiteral("good/");
        QDir().mkpath(good);
        // The checker is reached through a reference to a function shared by the whole class, so
        // the current one is kept here and put back at the end.
        auto saved = TTBOptionsManager::PortablePathChecker();
        // Accepts exactly one path, compared as text, so the final slash in good matters.
        TTBOptionsManager::PortablePathChecker() = [&](const QString& path) { return path == good; };
        m_options->PortableSearchPaths = {QStringLiteral("/zz/missing/"), good};
        m_options->OptionsToForm();
        auto* list = Child<QTreeWidget>("TBPortablePathListView");
        // Shown sorted, each marked valid or not.
        QCOMPARE(m_form->PortablePaths(), QStringList({good, QStringLiteral("/zz/missing/")}));
        // Column 0 carries the verdict of the checker as a bool under Qt::UserRole.
        QCOMPARE(list->topLevelItem(0)->data(0, Qt::UserRole).toBool(), true);
        QCOMPARE(list->topLevelItem(1)->data(0, Qt::UserRole).toBool(), false);

        auto* remove = Child<QPushButton>("TBPortableDeleteBt");
        // Nothing is selected yet, and both buttons work on the selection, so both start disabled.
        QVERIFY(!remove->isEnabled());
        QVERIFY(!Child<QPushButton>("TBPortableTestBt")->isEnabled());
        // Item 1 is /zz/missing/ after sorting, though it was first in the list given to the
        // manager.
        list->topLevelItem(1)->setSelected(true);
        QVERIFY(remove->isEnabled());
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(m_form->PortablePaths(), QStringList{good});

        // Picks a folder only if it was given a title. A chooser opened without one would return
        // an empty path, and the list check below would fail.
        m_world->Desktop.ChooseFolder = [](const QString& title, const QString&) {
            return title.isEmpty() ? QString() : QStringLiteral("/added/");
        };
        QTest::mouseClick(Child<QPushButton>("TBPortableAddBt"), Qt::LeftButton);
        QCOMPARE(m_form->PortablePaths(), QStringList({QStringLiteral("/added/"), good}));
        // The new path is sorted to the top and checked at once; it is invalid, as the checker
        // knows only good.
        QCOMPARE(list->topLevelItem(0)->data(0, Qt::UserRole).toBool(), false);
        m_options->FormToOptions();
        QCOMPARE(m_options->PortableSearchPaths, QStringList({QStringLiteral("/added/"), good}));
        TTBOptionsManager::PortablePathChecker() = saved;
    }

    // The numbers select texts that leave a run of spaces in the middle of the sentence, where the
    // spin edit is placed.
    void spinEditsSitInTheSentenceGaps_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("spin");
        QTest::addColumn<uint16_t>("id");
        QTest::newRow("age") << "DoDeleteAgeCB" << "DeleteAgeSE" << uint16_t(10671);
        QTest::newRow("count") << "DoDeleteCountCB" << "DeleteCountSE" << uint16_t(10672);
        QTest::newRow("interval") << "DoUpdateSearchCB" << "SearchIntervalSE" << uint16_t(10676);
    }
    void spinEditsSitInTheSentenceGaps()
    {
        QFETCH(QString, box);
        QFETCH(QString, spin);
        QFETCH(uint16_t, id);
        auto* check = m_form->findChild<QCheckBox*>(box);
        auto* edit = m_form->findChild<QSpinBox*>(spin);
        check->setText(GetString(id));
        // Has to run after setText, as it places the spin edits by the text and font of their
        // check boxes.
        m_form->FitTextsToFont();
        const QString text = check->text();
        const int gapStart = text.indexOf(QStringLiteral("   "));
        // The gap begins at the first three spaces in a row and reaches to the end of that run.
        // "Delete after", five spaces, "days" gives gapStart 12 and gapEnd 17. Single spaces
        // between words are passed over.
        int gapEnd = gapStart;
        while (gapEnd < text.size() && text.at(gapEnd) == QLatin1Char(' '))
            ++gapEnd;
        const QFontMetrics fm(check->font());
        const int right = check->x() + check->width();
        // The words before the gap end left of the spin edit, the words after start right of it.
        const int before = fm.horizontalAdvance(text.left(gapStart));
        const int after = fm.horizontalAdvance(text.left(gapEnd));
        // Works back from the spin edit to where the text must begin, taking one space between
        // words and edit. With words 80 wide, a space of 4 and the edit at x 104, the text begins
        // at 20, which has to lie within the check box.
        const int textLeft = edit->x() - (before + fm.horizontalAdvance(QLatin1Char(' ')));
        QVERIFY(textLeft >= check->x() && textLeft < right);
        // The words after the gap begin at textLeft + after. Continuing the example with an after
        // of 120, that is 140, so the edit at 104 may be at most 36 wide.
        QVERIFY(edit->x() + edit->width() <= textLeft + after);
        QCOMPARE(edit->y(), check->y());
    }

    // An empty start means that the box has no folder to suggest. Both application data rows lead
    // to the same folder here.
    void folderBoxStartsInTheProgramsFolders_data()
    {
        // Relative to the scratch home; the temporary folder is $TMPDIR, which the tests set.
        QTest::addColumn<int>("defaultDir");
        QTest::addColumn<QString>("start");
        using B = TDMFolderSelectionComboBox;
        QTest::newRow("desktop") << int(B::ddDesktop) << "Desktop/";
        QTest::newRow("documents") << int(B::ddPersonal) << "Documents/";
        QTest::newRow("favourites: none here") << int(B::ddFavorites) << "";
        QTest::newRow("application data") << int(B::ddAppData) << ".local/share/";
        QTest::newRow("local application data") << int(B::ddLocalAppData) << ".local/share/";
        QTest::newRow("temporary folder") << int(B::ddTemp) << "tmp/";
    }
    void folderBoxStartsInTheProgramsFolders()
    {
        QFETCH(int, defaultDir);
        QFETCH(QString, start);
        const QString expected = start.isEmpty() ? QString() : m_env->Home() + start;
        QVERIFY(QDir().mkpath(m_env->Home() + "tmp"));
        const QByteArray savedTemp = qgetenv("TMPDIR");
        // Set without a final slash, while the expected start folder has one.
        qputenv("TMPDIR", QFile::encodeName(m_env->Home() + "tmp"));
        TDMFolderSelectionComboBox box;
        box.SetDefaultDir(defaultDir);
        box.SetDirMode(TDMFolderSelectionComboBox::dmShowDefault);
        box.SetDirectory(m_env->Home()); // not used in this mode
        QStringList starts;
        // Notes the folder the chooser was opened in. The empty answer means that nothing was
        // chosen.
        m_world->Desktop.ChooseFolder = [&](const QString&, const QString& folder) {
            starts << folder;
            return QString();
        };
        QTest::mouseClick(box.BrowseButton(), Qt::LeftButton);
        // Read while TMPDIR still points into the scratch home. The variable is restored before
        // the comparisons, because a failing one leaves the function at once.
        const QString shown = box.BrowseStartFolder();
        qputenv("TMPDIR", savedTemp);
        QCOMPARE(starts, QStringList{expected});
        QCOMPARE(shown, expected);
        // A recent folder that exists comes first in the other mode.
        box.SetDirMode(TDMFolderSelectionComboBox::dmShowRecent);
        // The folder passed to SetDirectory earlier, which was ignored until now, is the recent
        // one.
        QCOMPARE(box.BrowseStartFolder(), m_env->Home());
    }

    void folderBoxRefusesNonEmptyFolder()
    {
        TDMFolderSelectionComboBox box;
        box.SetSaveRecentCount(5);
        box.SetSaveRecentRegKey(kKey);
        box.SetSaveRecentRegValue(QStringLiteral("RecentBackupFolderList"));
        // With this option set, a folder that contains something is refused and an empty one is
        // accepted.
        box.SetOptions(TDMFolderSelectionComboBox::fsoNoEmptyFolderSelection);
        const QString full = m_env->Home() + QStringLiteral("full/");
        const QString empty = m_env->Home() + QStringLiteral("empty/");
        QDir().mkpath(full);
        QDir().mkpath(empty);
        // Leaves an empty file behind, which is enough to make the folder count as filled. The
        // temporary QFile closes it at the end of the statement.
        QFile(full + QStringLiteral("x")).open(QIODevice::WriteOnly);
        QString next = full;
        // Captures next by reference, so the later assignment changes what the chooser returns
        // without installing it again.
        m_world->Desktop.ChooseFolder = [&](const QString&, const QString&) { return next; };
        QTest::mouseClick(box.BrowseButton(), Qt::LeftButton);
        QCOMPARE(m_world->Messages.shownIds(), QList<uint16_t>{4500});
        // A refused folder must not become the current one. It is missing from the stored list at
        // the end, too.
        QVERIFY(box.Directory().isEmpty());
        next = empty;
        QTest::mouseClick(box.BrowseButton(), Qt::LeftButton);
        QCOMPARE(box.Directory(), empty);
        QCOMPARE(box.ComboBox()->currentText(), empty);

        // Choosing from the drop-down list makes the item the newest.
        box.SetDirectory(QStringLiteral("/other/"));
        // The newest folder comes first, so setting /other/ moved the empty folder from index 0 to
        // 1.
        QCOMPARE(box.ComboBox()->itemText(1), empty);
        // Emits the signal directly, as if the user had picked the second entry from the list.
        box.ComboBox()->activated(1);
        QCOMPARE(box.Directory(), empty);
        QString stored;
        ReadStringNoCreate(kCU, kKey, QStringLiteral("RecentBackupFolderList"), stored);
        // Newest first, with a bar after every entry including the last. Choosing the folder again
        // moved it to the front and did not add it twice.
        QCOMPARE(stored, empty + QStringLiteral("|/other/|"));
    }

private:
    // Declared in the order in which init creates them, so even without cleanup the members would
    // be destroyed in the right order.
    std::unique_ptr<ScratchEnvironment> m_env;
    std::unique_ptr<FakeWorld> m_world;
    std::unique_ptr<TKVBOptionsForm> m_form;
    std::unique_ptr<TKavorenAppManager> m_app;
    std::unique_ptr<TTBOptionsManager> m_options;
};

QTEST_MAIN(TestOptionsForm)
#include "TestOptionsForm.moc"
