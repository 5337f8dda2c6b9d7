/*
 * Runs the main window together with its manager, options dialog and info window against a fake
 * world, and checks start-up, layout, menus, command line and texts. A typical test prepares the
 * fake world, builds a Program, calls Run on the manager and then clicks controls or triggers
 * actions. The results are read from the widgets or from the lists in which the fake world records
 * calls, opened addresses, messages and waits. What has to influence start-up, such as the found
 * flag, the registry list or the font scale, must be set before Run.
 */
#include "app/AppFakes.h"
#include "app/OptionsManager.h"
#include "gui/BackupAppMainForm.h"
#include "gui/FolderSelectionComboBox.h"
#include "gui/KVBInfoScreenForm.h"
#include "gui/KVBOptionsForm.h"
#include "gui/StartButton.h"
#include "gui/TranslationManager.h"
#include "common/RegistryFunctions.h"
#include "platform/Registry.h"
#include "util/ScaledFont.h"
#include "util/ScratchEnvironment.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTimer>

class TestMainForm : public QObject
{
    Q_OBJECT

    // The windows and the manager as the program's main block builds them.
    struct Program
    {
        // The other two windows receive a pointer to this one, so it must be declared before them.
        // Members are destroyed in reverse order, which keeps that pointer valid to the end.
        TBackupAppMainForm Main;
        TKVBOptionsForm Options{&Main};
        TKVBInfoScreenForm Info{&Main};
        std::unique_ptr<TKavorenAppManager> Manager;

        explicit Program(const QStringList& args)
        {
            // As the program's main block does (the fake world puts the factories back).
            SubManagerFactories().TranslationManager = &MakeTranslationManager;
            // The application's own path goes in front, as in the argument list of a real process,
            // so the test's arguments begin at position 1. The factory is set before this line so
            // that it is in place when the manager is constructed.
            Manager = std::make_unique<TKavorenAppManager>(
                QStringList{QCoreApplication::applicationFilePath()} + args);
            Manager->SetMainForm(&Main);
            Manager->SetInfoScreen(&Info);
            Manager->SetOptionsForm(&Options);
        }
        // The manager holds pointers to the three windows, so it has to go while they still exist.
        ~Program() { Manager.reset(); }
    };

    static void CloseNextDialog(QDialog* dialog)
    {
        QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
    }

private slots:
    // Runs before each test and each data row, so no row sees the calls or settings of an earlier
    // one.
    void init()
    {
        m_env = std::make_unique<ScratchEnvironment>();
        InstallRegistry(nullptr);
        m_world = std::make_unique<FakeWorld>();
    }
    // Takes things down in the reverse order of init. Qt Test calls it after a failed check as
    // well, so a failure does not carry over into the next test.
    void cleanup()
    {
        m_world.reset();
        InstallRegistry(nullptr);
        m_env.reset();
    }

    void startButtonsFollowBlocked_data()
    {
        QTest::addColumn<bool>("found");
        QTest::newRow("mail client found") << true;
        QTest::newRow("mail client missing") << false;
    }
    void startButtonsFollowBlocked()
    {
        QFETCH(bool, found);
        // Set before Run, because the manager works out Blocked while starting, and the buttons
        // follow it.
        m_world->Target.Found = found;
        Program p({});
        p.Manager->Run();
        QVERIFY(p.Main.isVisible());
        QCOMPARE(p.Main.size(), QSize(640, 480));
        QCOMPARE(p.Manager->Blocked, !found);
        // Start-up may log calls of its own; clearing the list leaves just those made by the four
        // clicks below.
        m_world->Log.Calls.clear();
        for (TMainButton b : {TMainButton::Backup, TMainButton::Restore, TMainButton::AutoBackup,
                              TMainButton::Viewer}) {
            TKVBStartButton* button = p.Main.StartButton(b);
            QCOMPARE(button->isEnabled(), b == TMainButton::Viewer || found);
            // Disabled buttons are clicked too. Qt drops the click, so in the row without a mail
            // client the viewer is the one call left in the log.
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // Backup and AutoBackup start the same wizard and differ only in the number at the end, 0
        // against 1.
        const QStringList expected = found ? QStringList{"backup:start:0", "restore:start",
                                                         "backup:start:1", "viewer:show"}
                                           : QStringList{"viewer:show"};
        QCOMPARE(m_world->Log.Calls, expected);
        // A started wizard hides the menu buttons.
        QCOMPARE(p.Main.MenuButton(TMenuItem::HelpMenu)->isVisible(), !found);
    }

    void pageAreasShareOnePlace()
    {
        Program p({});
        p.Manager->Run();
        // The wizards, the viewer and the update page lie exactly over the main panel, so showing
        // one means hiding another. After start-up the main panel is the visible one.
        const QRect place = p.Main.MainPanel()->geometry();
        for (QWidget* area : {p.Main.BackupWizardArea(), p.Main.RestoreWizardArea(),
                              p.Main.ViewerPanel(), p.Main.UpdatePanel()}) {
            QCOMPARE(area->geometry(), place);
            QVERIFY(!area->isVisible());
        }
        QVERIFY(p.Main.MainPanel()->isVisible());
        QCOMPARE(p.Main.findChild<QLabel*>("mainVersionLb")->text(),
                 QStringLiteral("V %1.%2")
                     .arg(p.Manager->ProgramVersion.Major)
                     .arg(p.Manager->ProgramVersion.Minor));
    }

    // At the usual font the main page is the window's own 640 x 480; at 1.5 times the cards
    // and the menu buttons grow with their texts instead of cutting them, and nothing overlaps.
    void mainPageFitsItsTexts_data()
    {
        QTest::addColumn<double>("fontScale");
        QTest::newRow("usual font") << 1.0;
        QTest::newRow("font 1.5 times") << 1.5;
    }
    void mainPageFitsItsTexts()
    {
        QFETCH(double, fontScale);
        // The scaled font has to be in force before the windows are built and must outlive them,
        // hence its place above the Program.
        const ScaledFont scaled(fontScale);
        Program p({});
        p.Manager->Run();
        // The captions need more than the usual card at 1.5 times: the window grew for them.
        if (fontScale == 1.0)
            QCOMPARE(p.Main.size(), QSize(640, 480));
        else
            QVERIFY(p.Main.width() > 640);
        const QRect window = p.Main.rect();
        QList<QRect> taken;
        for (TMainButton b : {TMainButton::Backup, TMainButton::Restore, TMainButton::AutoBackup,
                              TMainButton::Viewer}) {
            TKVBStartButton* button = p.Main.StartButton(b);
            // A button's geometry is relative to its parent, so the parent's position is added to
            // get window coordinates. A button at (10, 20) in a panel at (0, 60) counts as (10,
            // 80). This holds as long as the panel is a direct child of the window.
            const QRect place = button->geometry().translated(button->parentWidget()->pos());
            QVERIFY2(button->width() >= button->sizeHint().width() &&
                         button->height() >= button->sizeHint().height(),
                     qPrintable(button->Caption()));
            QVERIFY2(window.contains(place), qPrintable(button->Caption()));
            taken.append(place);
        }
        // The menu buttons must end to the left of the minimise button. Their geometries are used
        // without translation, so they have to share the window's coordinates with it.
        const QRect ownButtons = p.Main.findChild<QToolButton*>("appMinBt")->geometry();
        for (TMenuItem m : {TMenuItem::ProgramMenu, TMenuItem::HelpMenu, TMenuItem::ExtrasMenu}) {
            QPushButton* button = p.Main.MenuButton(m);
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
            QVERIFY2(button->geometry().right() < ownButtons.left(), qPrintable(button->text()));
            taken.append(button->geometry());
        }
        // Four start buttons and three menu buttons give seven rectangles and 21 pairs. Starting j
        // at i + 1 takes each pair once and compares no rectangle with itself.
        for (int i = 0; i < taken.size(); ++i)
            for (int j = i + 1; j < taken.size(); ++j)
                QVERIFY(!taken[i].intersects(taken[j]));
    }

    // Every tab of the options dialog at the usual font and at 1.5 times: each text as high
    // as it needs, nothing overlapping (but the spin edits that sit in their sentences' gaps)
    // and everything inside its page.
    void optionsPagesFitTheirTexts_data() { mainPageFitsItsTexts_data(); }
    void optionsPagesFitTheirTexts()
    {
        QFETCH(double, fontScale);
        const ScaledFont scaled(fontScale);
        Program p({});
        p.Manager->Run();
        // Fills the dialog before it is shown, because some of its buttons get their text here and
        // would otherwise be measured empty.
        p.Manager->OptionsManager->OptionsToForm();
        p.Options.show();
        QTabWidget* tabs = p.Options.Tabs();
        for (int t = 0; t < tabs->count(); ++t) {
            // A tab widget sizes just its current page, so each page is brought to the front
            // before it is measured.
            tabs->setCurrentIndex(t);
            QWidget* page = tabs->widget(t);
            // Direct children share the page's coordinate system, so their geometries can be
            // compared with each other and with the page's rectangle. Deeper children would need
            // translating first.
            const QList<QWidget*> children = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (QWidget* child : children) {
                const QString where = page->objectName() + '/' + child->objectName();
                // The height a wrapped label needs depends on the width it was given, so
                // heightForWidth is asked instead of the size hint, which assumes a width of its
                // own.
                if (auto* label = qobject_cast<QLabel*>(child); label && label->wordWrap())
                    QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(where));
                else if (qobject_cast<QAbstractButton*>(child) || qobject_cast<QLineEdit*>(child))
                    QVERIFY2(child->height() >= child->sizeHint().height(), qPrintable(where));
                QVERIFY2(page->rect().contains(child->geometry()), qPrintable(where));
            }
            // Comparing the pointers with a < b takes each pair once and leaves out a widget
            // paired with itself.
            for (QWidget* a : children)
                for (QWidget* b : children)
                    if (a < b && !qobject_cast<QAbstractSpinBox*>(a) && !qobject_cast<QAbstractSpinBox*>(b))
                        QVERIFY2(!a->geometry().intersects(b->geometry()),
                                 qPrintable(a->objectName() + " / " + b->objectName()));
        }
        p.Options.hide();
    }

    void menuButtonsOpenTheirMenus_data()
    {
        QTest::addColumn<int>("menu");
        // The column holds plain int, so the enum value is cast here and cast back in the test.
        QTest::newRow("Program") << int(TMenuItem::ProgramMenu);
        QTest::newRow("Help") << int(TMenuItem::HelpMenu);
        QTest::newRow("Extras") << int(TMenuItem::ExtrasMenu);
    }
    void menuButtonsOpenTheirMenus()
    {
        QFETCH(int, menu);
        Program p({});
        p.Manager->Run();
        QPushButton* button = p.Main.MenuButton(TMenuItem(menu));
        QTest::mouseClick(button, Qt::LeftButton);
        QMenu* popup = p.Main.Menu(TMenuItem(menu));
        // The menu may open only after a turn of the event loop, so this check is repeated until
        // it holds or times out.
        QTRY_VERIFY(popup->isVisible());
        // The menu hangs from the button's lower left corner: a button 24 high at (100, 50) on the
        // screen puts it at (100, 74).
        QCOMPARE(popup->pos(), button->mapToGlobal(QPoint(0, button->height())));
        popup->hide();
    }

    void menuItemsDoTheirActions()
    {
        Program p({});
        p.Manager->Run();
        // Triggers the action directly, without opening the menu it belongs to.
        auto trigger = [&p](TMenuItem item) { p.Main.MenuAction(item)->trigger(); };

        trigger(TMenuItem::HelpHelp);
        QCOMPARE(m_world->HelpTopics,
                 QStringList{p.Manager->HelpFile + QStringLiteral("::/Index.html")});
        trigger(TMenuItem::HelpWebpage);
        trigger(TMenuItem::HelpFAQ);
        trigger(TMenuItem::HelpSendMail);
        // The whole list is compared, so the order of the three triggers above matters as well as
        // their targets.
        QCOMPARE(m_world->Opened,
                 QStringList({p.Manager->ProductPageURL, p.Manager->FAQPageURL,
                              QStringLiteral("mailto:") + p.Manager->SupportMailAddress}));

        bool infoShown = false;
        // The info window is modal and holds up trigger, so the timer that looks at it and closes
        // it is started first. The same pattern serves the options dialog below.
        QTimer::singleShot(0, &p.Info, [&] {
            infoShown = p.Info.isVisible();
            p.Info.reject();
        });
        trigger(TMenuItem::HelpInfo);
        QVERIFY(infoShown);

        QString optionsTab;
        QTimer::singleShot(0, &p.Options, [&] {
            // The object name identifies the tab whatever language its caption is in.
            optionsTab = p.Options.Tabs()->currentWidget()->objectName();
            p.Options.reject();
        });
        trigger(TMenuItem::ProgramOptions);
        QCOMPARE(optionsTab, QStringLiteral("FilesTab"));

        trigger(TMenuItem::ExtrasUpdate);
        QVERIFY(m_world->Log.Calls.contains(QStringLiteral("update:show")));

        QVERIFY(p.Main.isVisible());
        // Closing comes last, because it hides the main window that the steps before it work with.
        trigger(TMenuItem::ProgramClose);
        QVERIFY(!p.Main.isVisible());
    }

    void windowButtons()
    {
        Program p({});
        p.Manager->Run();
        auto* close = p.Main.findChild<QAbstractButton*>("appCloseBt");
        QVERIFY(close->isEnabled());
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!p.Main.isVisible());
    }

    void folderBoxesShareTheRecentList()
    {
        // Each entry of the stored list ends with a bar, and the first entry is the one a box
        // shows at the start, here /b1/. The list must be in the registry before Run.
        WriteString(RootKey::CurrentUser,
                    QStringLiteral("\\Software\\Dunmarel Software\\Kavoren\\"),
                    QStringLiteral("RecentBackupFolderList"), QStringLiteral("/b1/|/b2/|"));
        Program p({});
        // Both boxes are placed in their wizard areas and named before Run, since the checks after
        // it expect the manager to have set them up.
        auto* save = new TDMLabeledFolderSelectionComboBox(p.Main.BackupWizardArea());
        save->setObjectName(QStringLiteral("savePathEdit"));
        auto* load = new TDMLabeledFolderSelectionComboBox(p.Main.RestoreWizardArea());
        load->setObjectName(QStringLiteral("loadPathEdit"));
        p.Manager->Run();
        for (TDMFolderSelectionComboBox* box : {static_cast<TDMFolderSelectionComboBox*>(save),
                                                static_cast<TDMFolderSelectionComboBox*>(load)}) {
            QCOMPARE(box->SaveRecentCount(), 5);
            QCOMPARE(box->SaveRecentRegValue(), QStringLiteral("RecentBackupFolderList"));
            QCOMPARE(box->Directory(), QStringLiteral("/b1/"));
        }
        QCOMPARE(save->LabelCaption(), QStringLiteral("Save under location:"));
        // The two boxes share the stored list, not their state. Choosing /b2/ in one makes it the
        // first entry, and the other picks that up when it reloads.
        save->SetDirectory(QStringLiteral("/b2/"));
        load->ReloadRecent();
        QCOMPARE(load->Directory(), QStringLiteral("/b2/"));
    }

    void invalidCommandLineShowsMessage2019()
    {
        Program p({QStringLiteral("backup.KVB")});
        p.Manager->Run();
        // The refused argument leads to exactly one message, and the program still goes on to show
        // its window.
        QCOMPARE(m_world->Messages.shownIds(), QList<uint16_t>{2019});
        QVERIFY(p.Main.isVisible());
    }

    void parameterFileDelay_data()
    {
        QTest::addColumn<QString>("delay");
        QTest::addColumn<QList<int>>("waits");
        // A delay that is not a number falls back to 10, while 30 is taken as given.
        QTest::newRow("x") << "x" << QList<int>{10};
        QTest::newRow("30") << "30" << QList<int>{30};
    }
    void parameterFileDelay()
    {
        QFETCH(QString, delay);
        QFETCH(QList<int>, waits);
        Program p({QStringLiteral("/jobs/nightly.kvp"), delay});
        p.Manager->Run();
        QCOMPARE(m_world->Waits, waits);
        // A parameter file starts the backup wizard without a click, with 3 as its number where
        // the two buttons give 0 and 1.
        QVERIFY(m_world->Log.Calls.contains(QStringLiteral("backup:start:3")));
        QVERIFY(p.Main.isMinimized() || p.Main.windowState().testFlag(Qt::WindowMinimized));
    }

    void startUpTranslatesTheWindows()
    {
        Program p({});
        p.Manager->Run();
        QCOMPARE(p.Main.findChild<QLabel*>("mainHeadlineLb")->text(),
                 QStringLiteral("Select an action!"));
        QCOMPARE(p.Main.MenuButton(TMenuItem::ProgramMenu)->text(), QStringLiteral("Program"));
        QCOMPARE(p.Main.MenuAction(TMenuItem::ProgramOptions)->text(),
                 QStringLiteral("Options menu"));
        QCOMPARE(p.Main.MenuAction(TMenuItem::ExtrasUpdate)->text(),
                 QStringLiteral("Update Assistant"));
        TKVBStartButton* backup = p.Main.StartButton(TMainButton::Backup);
        QCOMPARE(backup->Caption(), QStringLiteral("Create data backup"));
        QVERIFY(!backup->SubCaption().isEmpty());
        QCOMPARE(backup->NormalPicture(), QStringLiteral(":/images/KVB_EN_BackupBtNormal.png"));
        QCOMPARE(backup->OverPicture(), QStringLiteral(":/images/KVB_EN_BackupBtOver.png"));
        // A wrong resource path would still compare equal as text, so the picture itself is loaded
        // to prove that it exists.
        QVERIFY(!QPixmap(backup->OverPicture()).isNull());

        // Every action, button and tab of the windows has received a text (the state-dependent
        // buttons of the options dialog get theirs when it opens).
        p.Manager->OptionsManager->OptionsToForm();
        // Separators and unnamed actions carry no text by design, so they pass without one.
        for (QAction* action : p.Main.findChildren<QAction*>())
            QVERIFY2(action->isSeparator() || action->objectName().isEmpty() ||
                         !action->text().isEmpty(),
                     qPrintable(action->objectName()));
        QWidget* roots[] = {&p.Main, &p.Options, &p.Info};
        for (QWidget* root : roots) {
            for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
                // Unnamed buttons and the names beginning with qt_ or Scroll belong to helpers
                // that Qt creates inside its own widgets. The three named controls are left out of
                // the text check as well.
                if (b->objectName().isEmpty() || b->objectName() == QLatin1String("HelpImage") ||
                    b->objectName() == QLatin1String("browseBt") ||
                    b->objectName() == QLatin1String("AktivateRedizIdivazOptionsCB") ||
                    b->objectName().startsWith(QLatin1String("qt_")) ||
                    b->objectName().startsWith(QLatin1String("Scroll")))
                    continue;
                QVERIFY2(!b->text().isEmpty(), qPrintable(b->objectName()));
            }
        }
        QTabWidget* tabs = p.Options.Tabs();
        QStringList tabTexts;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->objectName() != QLatin1String("redizIdivazTab"))
                tabTexts << tabs->tabText(i);
        // An empty and a null string compare equal, so this finds a blank tab caption of either
        // kind.
        QVERIFY(!tabTexts.contains(QString()));
        QVERIFY(tabTexts.contains(QStringLiteral("Lockbridge")));
        QCOMPARE(p.Options.windowTitle(), QStringLiteral("Options"));
        QCOMPARE(p.Options.findChild<QCheckBox*>("ShowAppActiveMsgCB")->text(),
                 QStringLiteral("Display warning when Thunderbird is active"));
        QCOMPARE(p.Options.findChild<QLabel*>("TempDirEditLabel")->text(),
                 QStringLiteral("Temporary target folder:"));
        QCOMPARE(p.Info.findChild<QLabel*>("versionCapLb")->text(), QStringLiteral("Version:"));
        QCOMPARE(p.Options.findChild<QLabel*>("lbrRunningCapLb")->text(),
                 QStringLiteral("Started:"));
    }

private:
    // Declared before the fake world, so that it is also destroyed after it, in the same order as
    // in cleanup.
    std::unique_ptr<ScratchEnvironment> m_env;
    std::unique_ptr<FakeWorld> m_world;
};

QTEST_MAIN(TestMainForm)
#include "TestMainForm.moc"
