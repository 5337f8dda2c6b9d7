/*
 * Starts the real TKavorenAppManager against fake windows and fake areas of work and checks what
 * it asked of them. init() gives each test and each data row a new environment and a new
 * FakeWorld; Make() builds a manager with the three windows attached but does not run it, so a
 * test can also call single steps. After Run() the tests compare the calls in the world's log, the
 * actions in the form's log and the message numbers shown. The manager is local to the test and so
 * is gone before cleanup() removes the world it points into.
 */
#include "app/AppFakes.h"
#include "app/OptionsManager.h"
#include "common/RegistryFunctions.h"
#include "platform/Registry.h"
#include "util/ScratchEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

// The trailing backslash belongs to the key: the expected "recent:" line joins it to the value
// name with a colon only.
const QString kKey = QStringLiteral("\\Software\\Dunmarel Software\\Kavoren\\");

// Setters leave their value in a field, while actions whose order matters add a line to Log. The
// start values are the opposite of what a start without trouble sets, so a check on Enabled,
// MenusEnabled or MenuButtonsVisible fails when the setter was not called.
class FakeMainForm : public IMainForm
{
public:
    void BindHandlers(std::function<void(TMainButton)> b, std::function<void(TMenuItem)> m) override
    {
        Button = std::move(b);
        Menu = std::move(m);
    }
    void SetVersionText(const QString& text) override { Version = text; }
    void SetStartButtonEnabled(TMainButton button, bool enabled) override
    {
        Enabled[int(button)] = enabled;
    }
    void SetMenusEnabled(bool enabled) override { MenusEnabled = enabled; }
    void SetMenuButtonsVisible(bool visible) override { MenuButtonsVisible = visible; }
    void SetCloseButtonEnabled(bool enabled) override { CloseEnabled = enabled; }
    void ShareRecentFolders(int count, const QString& key, const QString& value) override
    {
        Log << QStringLiteral("recent:%1:%2:%3").arg(count).arg(key, value);
    }
    void ArrangePages(int w, int h) override { Size = QSize(w, h); }
    void ShowMainPanel() override { Log << QStringLiteral("main"); }
    void HideViewerAndUpdatePanels() override { Log << QStringLiteral("hide panels"); }
    void PopupMenu(TMenuItem menu) override { Log << QStringLiteral("popup:%1").arg(int(menu)); }
    void ShowWindow() override { Log << QStringLiteral("show"); }
    void MinimizeApp() override { Log << QStringLiteral("minimize"); }
    void CloseWindow() override { Log << QStringLiteral("close"); }

    std::function<void(TMainButton)> Button;
    std::function<void(TMenuItem)> Menu;
    QString Version;
    bool Enabled[4] = {false, false, false, false};
    bool MenusEnabled = false;
    bool MenuButtonsVisible = true;
    bool CloseEnabled = false;
    QSize Size;
    QStringList Log;
};

class FakeInfo : public IInfoScreen
{
public:
    void SetProgramInfo(const QString& name, const TVersion& v, const QDateTime&) override
    {
        Name = name;
        Version = v;
    }
    void SetExtraLines(const QString& s, const QString& t) override { Lines = {s, t}; }
    void ShowModal() override { ++Shown; }
    QString Name;
    TVersion Version;
    QStringList Lines;
    int Shown = 0;
};

// Counts how often it was opened and gives back false; the other functions have no effect, so
// options pass through it unchanged. OnHelp and OnWebLink are inherited, and optionsHelp() calls
// them directly.
class NullOptionsForm : public IOptionsForm
{
public:
    bool Execute() override
    {
        ++Executed;
        return false;
    }
    void HideUnusedTabs() override {}
    void SetInitialTab(const QString&) override {}
    void OptionsToForm(TBackupOptionsManager&) override {}
    void FormToOptions(TBackupOptionsManager&) override {}
    void SetRegisterButton(TFileKind, bool, const QString&) override {}
    void ShowAddOnState(const TAddOnView&) override {}
    void SetPortablePaths(const QStringList&) override {}
    void AddPortablePath(const QString&) override {}
    QStringList PortablePaths() const override { return {}; }
    void SetPortablePathStates(const QList<bool>&) override {}
    int Executed = 0;
};

} // namespace

class TestAppManager : public QObject
{
    Q_OBJECT

    QString Program() const { return QCoreApplication::applicationFilePath(); }

    // The program path comes first, as in argv, so extra starts with the first real argument. The
    // windows are members of the test and outlive the manager, which gets plain pointers to them.
    std::unique_ptr<TKavorenAppManager> Make(const QStringList& extra)
    {
        auto app = std::make_unique<TKavorenAppManager>(QStringList{Program()} + extra);
        app->SetMainForm(&m_form);
        app->SetInfoScreen(&m_info);
        app->SetOptionsForm(&m_options);
        return app;
    }

private slots:
    void init()
    {
        // The environment comes first and goes last in cleanup(), so the registry and the world
        // are set up and taken down inside it.
        m_env = std::make_unique<ScratchEnvironment>();
        InstallRegistry(nullptr);
        m_world = std::make_unique<FakeWorld>();
        // One test object serves all functions and rows, so the logs, flags and handlers of the
        // last row are wiped here. Of m_options only the counter starts afresh.
        m_form = FakeMainForm();
        m_info = FakeInfo();
        m_options.Executed = 0;
    }
    void cleanup()
    {
        // The world goes first, which puts back factories that a test replaced itself, such as
        // those that capture its local variables.
        m_world.reset();
        InstallRegistry(nullptr);
        m_env.reset();
    }

    void commandLineKind_data()
    {
        // The text after the last dot of the first argument decides, with case counting:
        // "a.kvp.kvb" is a backup file, "backup.KVB" is not. In "/d/x.kvb/file" the dot belongs to
        // the folder, so the file counts as having no extension.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("kind");
        QTest::newRow("program only") << QStringList{} << int(clkNone);
        QTest::newRow("empty first argument") << QStringList{QString()} << int(clkNone);
        QTest::newRow("backup file") << QStringList{"/d/a b/x.kvb"} << int(clkBackupFile);
        QTest::newRow("parameter file") << QStringList{"job.kvp", "30"} << int(clkParameterFile);
        QTest::newRow("capital extension") << QStringList{"backup.KVB"} << int(clkInvalid);
        QTest::newRow("no extension") << QStringList{"backup"} << int(clkInvalid);
        QTest::newRow("dot in a folder only") << QStringList{"/d/x.kvb/file"} << int(clkInvalid);
        QTest::newRow("last dot counts") << QStringList{"a.kvp.kvb"} << int(clkBackupFile);
    }
    // The help pages lie beside the program in the build folder, and where the installation
    // put them for an installed program; the folder that exists is the one opened.
    void helpPagesFoundWhereTheyLie_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("expectInstalled");
        QTest::newRow("build folder") << true << false << false;
        QTest::newRow("installed") << false << true << true;
        QTest::newRow("both: the one beside") << true << true << false;
        QTest::newRow("none: beside, as before") << false << false << false;
    }
    void helpPagesFoundWhereTheyLie()
    {
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        QFETCH(bool, expectInstalled);
        const QString bin = m_env->Home() + QStringLiteral("prefix/bin");
        const QString installedFile = QDir::cleanPath(
            bin + QStringLiteral("/" KAVOREN_INSTALLED_HELP_PARENT "/Help.chm"));
        // KAVOREN_INSTALLED_HELP_PARENT is a path relative to bin. This makes sure that it stays
        // under the scratch prefix before folders are created there.
        QVERIFY(installedFile.startsWith(m_env->Home() + QStringLiteral("prefix/")));
        QVERIFY(QDir().mkpath(bin));
        if (beside)
            QVERIFY(QDir().mkpath(bin + QStringLiteral("/Help")));
        // Cutting the four characters of ".chm" gives the folder: ".../Help.chm" becomes
        // ".../Help". It is this folder, not a .chm file, that the search looks for.
        if (installed)
            QVERIFY(QDir().mkpath(installedFile.chopped(4)));
        TKavorenAppManager app(QStringList{bin + QStringLiteral("/kavoren")});
        app.SetApplicationIdentity();
        QCOMPARE(app.HelpFile, expectInstalled ? installedFile : bin + QStringLiteral("/Help.chm"));
    }

    void commandLineKind()
    {
        QFETCH(QStringList, args);
        QFETCH(int, kind);
        // Classified without Run(), which sets CommandLineKind back to clkNone once the file has
        // been dealt with.
        TKavorenAppManager app(QStringList{Program()} + args);
        app.SetApplicationIdentity();
        QCOMPARE(int(app.ClassifyCommandLine()), kind);
    }

    void subManagersInFixedOrder()
    {
        // Takes the place of FakeWorld's function to look at the manager in the middle of its
        // start: "11" means that the options and the translation already exist, "01" that the
        // options do not.
        SubManagerFactories().UpdateManager = [this](TBackupAppManager* m) {
            // Options and translation exist before anything else is made.
            m_world->Log.Calls << QStringLiteral("create:update:%1%2")
                                      .arg(m->OptionsManager != nullptr)
                                      .arg(m->TranslationManager != nullptr);
            return std::make_unique<FakeUpdate>(m, &m_world->Log, 0);
        };
        auto app = Make({});
        QVERIFY(!app->OptionsManager); // the constructor makes none
        app->Run();
        // The parameter file loader has a factory too but makes no "create:" line, so it does not
        // appear.
        const QStringList creates = m_world->Log.Calls.filter(QStringLiteral("create:"));
        QCOMPARE(creates, QStringList({"create:update:11", "create:target", "create:backup",
                                       "create:restore", "create:viewer"}));
        QVERIFY(dynamic_cast<TTBOptionsManager*>(app->OptionsManager.get()));
    }

    void targetApplicationChecks_data()
    {
        // Only one check fails in each row. An old version is the one failure that gives a message
        // and still leaves the program usable; the other three block it.
        QTest::addColumn<int>("failing"); // 0 none, 1 found, 2 installed, 3 user data, 4 version
        QTest::addColumn<int>("message");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("all fine") << 0 << 0 << false;
        QTest::newRow("not found") << 1 << 10250 << true;
        QTest::newRow("broken") << 2 << 10251 << true;
        QTest::newRow("no profile") << 3 << 10254 << true;
        QTest::newRow("old version") << 4 << 10252 << false;
    }
    void targetApplicationChecks()
    {
        QFETCH(int, failing);
        QFETCH(int, message);
        QFETCH(bool, blocked);
        m_world->Target.Found = failing != 1;
        m_world->Target.Installed = failing != 2;
        m_world->Target.UserData = failing != 3;
        m_world->Target.Supported = failing != 4;
        auto app = Make({});
        app->Run();
        QCOMPARE(app->Blocked, blocked);
        QCOMPARE(m_world->Messages.shownIds(), message ? QList<uint16_t>{uint16_t(message)}
                                                : QList<uint16_t>{});
        if (message)
            QVERIFY(m_world->Messages.requests().first().Text.contains(QStringLiteral("Thunderbird")));
        if (message == 10252)
            QVERIFY(m_world->Messages.requests().first().Text.contains(QStringLiteral("1.5.0.14")));
        QCOMPARE(m_form.Enabled[int(TMainButton::Backup)], !blocked);
        QCOMPARE(m_form.Enabled[int(TMainButton::Restore)], !blocked);
        QCOMPARE(m_form.Enabled[int(TMainButton::AutoBackup)], !blocked);
        // Viewer and menus stay usable while blocked, since these lines hold for every row.
        QVERIFY(m_form.Enabled[int(TMainButton::Viewer)]);
        QVERIFY(m_form.MenusEnabled);
        QCOMPARE(m_form.Size, QSize(640, 480));
        QCOMPARE(m_form.Version, QStringLiteral("V %1.%2")
                                     .arg(app->ProgramVersion.Major)
                                     .arg(app->ProgramVersion.Minor));
        QCOMPARE(m_info.Name, QStringLiteral("Kavoren"));
        QCOMPARE(m_info.Lines.size(), 2);
    }

    void placeholdersBlockWithMessage10250()
    {
        // The world must go before the factories are saved, since its destructor restores the
        // functions it found; otherwise saved would hold its own lambdas.
        m_world.reset();
        const TSubManagerFactories saved = SubManagerFactories();
        SubManagerFactories() = TSubManagerFactories::Placeholders();
        QList<uint16_t> shown;
        {
            // The inner block ends the manager before the message service, and both before the
            // factories come back. The numbers are copied out to be checked after that.
            ScriptedMessageService messages;
            auto app = Make({});
            app->Run();
            shown = messages.shownIds();
            QVERIFY(app->Blocked);
        }
        SubManagerFactories() = saved;
        QCOMPARE(shown, QList<uint16_t>{10250});
        QVERIFY(m_form.Enabled[int(TMainButton::Viewer)]);
        QVERIFY(!m_form.Enabled[int(TMainButton::Backup)]);
        m_world = std::make_unique<FakeWorld>();
    }

    void parameterFileWaits_data()
    {
        // The second argument is the delay in seconds. "x" is no number and gives 10, while "0" is
        // one and gives no wait, so nothing at all is recorded in Waits.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QList<int>>("waits");
        QTest::newRow("no delay") << QStringList{"job.kvp"} << QList<int>{};
        QTest::newRow("x waits 10") << QStringList{"job.kvp", "x"} << QList<int>{10};
        QTest::newRow("30 waits 30") << QStringList{"job.kvp", "30"} << QList<int>{30};
        QTest::newRow("0 waits not") << QStringList{"job.kvp", "0"} << QList<int>{};
    }
    void parameterFileWaits()
    {
        QFETCH(QStringList, args);
        QFETCH(QList<int>, waits);
        auto app = Make(args);
        app->Run();
        QCOMPARE(m_world->Waits, waits);
        // The ^ keeps out "create:backup", and [ps] picks "backup:param" and "backup:start". The
        // file must be handed over before the wizard starts, in mode 3.
        const QStringList calls = m_world->Log.Calls.filter(QRegularExpression("^(param|backup:[ps])"));
        QCOMPARE(calls, QStringList({"param:load:job.kvp:1", "backup:param:job.kvp",
                                     "backup:start:3"}));
        // endsWith() looks at the last entry of the list, so minimising is the last thing asked of
        // the window.
        QVERIFY(m_form.Log.endsWith(QStringLiteral("minimize")));
        QCOMPARE(int(app->CommandLineKind), int(clkNone));
        // No update offer when started for an automatic backup.
        QVERIFY(!m_world->Messages.shownIds().contains(4025));
    }

    void unreadableParameterFileStaysOnMainPage()
    {
        m_world->LoaderWorks = false;
        auto app = Make({QStringLiteral("job.kvp"), QStringLiteral("30")});
        app->Run();
        // The file is loaded before the delay, so a failed load ends the job at once and the 30
        // seconds are not waited.
        QVERIFY(m_world->Waits.isEmpty());
        QVERIFY(m_world->Log.Calls.filter(QStringLiteral("backup:start")).isEmpty());
        QVERIFY(!m_form.Log.contains(QStringLiteral("minimize")));
    }

    void backupFileDispatch_data()
    {
        QTest::addColumn<bool>("openInViewer");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("viewer") << true << QStringList{"viewer:show", "viewer:open:/d/x.kvb"};
        QTest::newRow("restore") << false
                                 << QStringList{"restore:start", "restore:select:/d/x.kvb"};
    }
    void backupFileDispatch()
    {
        QFETCH(bool, openInViewer);
        QFETCH(QStringList, expected);
        // Written before the manager is made, so that its options read this value in Run().
        WriteBool(RootKey::CurrentUser, kKey, QStringLiteral("OpenInViewer"), openInViewer);
        m_world->Target.Found = false; // blocked: the dispatch does not care
        auto app = Make({QStringLiteral("/d/x.kvb")});
        app->Run();
        QVERIFY(app->Blocked);
        // [so] lets through show, open, start and select but not close. In both rows the window is
        // started first and gets the file second.
        QCOMPARE(m_world->Log.Calls.filter(QRegularExpression("^(viewer|restore):[so]")), expected);
    }

    void startUpTranslatesAndSharesTheRecentFolders()
    {
        QStringList made;
        SubManagerFactories().TranslationManager = [&](TBackupAppManager* m) {
            class Recording : public IAppTranslationManager
            {
            public:
                Recording(TBackupAppManager* m, QStringList* log)
                    : IAppTranslationManager(m), m_log(log)
                {
                }
                void TranslateAll() override { *m_log << QStringLiteral("translate"); }

            private:
                QStringList* m_log;
            };
            made << QStringLiteral("translation");
            // Goes into the form's log, not the world's, so that translating can be placed in
            // order among the calls to the window.
            return std::make_unique<Recording>(m, &m_form.Log);
        };
        auto app = Make({});
        app->Run();
        QCOMPARE(made, QStringList{"translation"});
        // Texts first, then the shared list, and only then is the window shown.
        const QStringList order = m_form.Log.filter(QRegularExpression("^(translate|recent|show)"));
        QCOMPARE(order, QStringList({"translate", "recent:5:" + kKey + ":RecentBackupFolderList",
                                     "show"}));
    }

    void invalidCommandLine()
    {
        auto app = Make({QStringLiteral("backup.KVB")});
        app->Run();
        QCOMPARE(m_world->Messages.shownIds(), QList<uint16_t>{2019});
        QCOMPARE(int(app->CommandLineKind), int(clkNone));
        QVERIFY(m_form.Log.contains(QStringLiteral("show")));
    }

    void updateOffer_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("searchWanted");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("searched");
        // Zero stands for no search so far and not for a search today, so it brings no question.
        // The offer starts at exactly 90 days.
        QTest::newRow("never searched") << 0 << true << int(mrOk) << false << false;
        QTest::newRow("89 days") << 89 << true << int(mrOk) << false << false;
        QTest::newRow("90 days, OK") << 90 << true << int(mrOk) << true << true;
        QTest::newRow("200 days, Cancel") << 200 << true << int(mrCancel) << true << false;
        QTest::newRow("200 days, search off") << 200 << false << int(mrOk) << false << false;
    }
    void updateOffer()
    {
        QFETCH(int, days);
        QFETCH(bool, searchWanted);
        QFETCH(int, answer);
        WriteBool(RootKey::CurrentUser, kKey, QStringLiteral("DoUpdateSearch"), searchWanted);
        QFETCH(bool, asked);
        QFETCH(bool, searched);
        m_world->DaysSinceSearch = days;
        if (asked)
            m_world->Messages.setNextAnswer(answer);
        auto app = Make({});
        app->Run();
        QCOMPARE(m_world->Messages.shownIds().contains(4025), asked);
        if (asked)
            QVERIFY(m_world->Messages.requests().last().Text.contains(QString::number(days)));
        QCOMPARE(m_world->Log.Calls.contains(QStringLiteral("update:search")), searched);
    }

    void registryValuesAtStart()
    {
        // This path does not exist, so the start replaces it with the running program. InstallDir
        // is treated differently: a value that is there stays, even for a folder that is not the
        // program's.
        WriteString(RootKey::CurrentUser, kKey, QStringLiteral("EXEPath"),
                    m_env->Home() + QStringLiteral("deleted/kavoren"));
        WriteString(RootKey::CurrentUser, kKey, QStringLiteral("InstallDir"),
                    QStringLiteral("/kept/"));
        auto app = Make({});
        app->Run();
        QString exe;
        ReadStringNoCreate(RootKey::CurrentUser, kKey, QStringLiteral("EXEPath"), exe);
        QCOMPARE(exe, Program());
        QString dir;
        ReadStringNoCreate(RootKey::CurrentUser, kKey, QStringLiteral("InstallDir"), dir);
        QCOMPARE(dir, QStringLiteral("/kept/"));

        InstallRegistry(nullptr);
        // Now the value is missing, and the second start must write the program folder with a
        // closing slash. dir still holds "/kept/", so a read that left it alone would fail the
        // comparison.
        DeleteValue(RootKey::CurrentUser, kKey, QStringLiteral("InstallDir"));
        auto second = Make({});
        second->Run();
        ReadStringNoCreate(RootKey::CurrentUser, kKey, QStringLiteral("InstallDir"), dir);
        QCOMPARE(dir, second->ProgramFolder + QLatin1Char('/'));
    }

    void buttonsAndMenus()
    {
        auto app = Make({});
        app->Run();
        m_world->Log.Calls.clear();
        m_form.Button(TMainButton::Backup);
        m_form.Button(TMainButton::AutoBackup);
        m_form.Button(TMainButton::Restore);
        m_form.Button(TMainButton::Viewer);
        // The two backup buttons share one wizard and differ in the mode, 0 for Backup and 1 for
        // AutoBackup.
        QCOMPARE(m_world->Log.Calls, QStringList({"backup:start:0", "backup:start:1",
                                                  "restore:start", "viewer:show"}));
        QVERIFY(!m_form.MenuButtonsVisible);

        m_form.Menu(TMenuItem::HelpMenu);
        QVERIFY(m_form.Log.contains(QStringLiteral("popup:%1").arg(int(TMenuItem::HelpMenu))));
        m_form.Menu(TMenuItem::HelpHelp);
        m_form.Menu(TMenuItem::HelpWebpage);
        m_form.Menu(TMenuItem::HelpFAQ);
        m_form.Menu(TMenuItem::HelpSendMail);
        m_form.Menu(TMenuItem::HelpInfo);
        // A help page is named as help file, "::/" and page. It goes to HelpTopics, while web
        // pages and mail addresses go to Opened, in the order of the menu calls above.
        QCOMPARE(m_world->HelpTopics,
                 QStringList{app->ProgramFolder + QStringLiteral("/Help.chm::/Index.html")});
        QCOMPARE(m_world->Opened, QStringList({app->ProductPageURL, app->FAQPageURL,
                                               "mailto:" + app->SupportMailAddress}));
        QVERIFY(m_world->Opened.first().startsWith(QStringLiteral("http")));
        QCOMPARE(m_info.Shown, 1);
        m_form.Menu(TMenuItem::ProgramOptions);
        QCOMPARE(m_options.Executed, 1);
        m_form.Menu(TMenuItem::ExtrasUpdate);
        QVERIFY(m_world->Log.Calls.contains(QStringLiteral("update:show")));
        m_form.Menu(TMenuItem::ProgramClose);
        QVERIFY(m_form.Log.contains(QStringLiteral("close")));
    }

    void menusNeedTheirWindows()
    {
        auto app = Make({});
        app->Run();
        // Taken away after Run(), so the handlers are still connected. Without these windows even
        // closing and the web page do nothing, though neither of them shows the missing window.
        app->SetOptionsForm(nullptr);
        app->SetInfoScreen(nullptr);
        m_form.Menu(TMenuItem::ProgramOptions);
        m_form.Menu(TMenuItem::ProgramClose);
        m_form.Menu(TMenuItem::HelpWebpage);
        QCOMPARE(m_options.Executed, 0);
        QVERIFY(!m_form.Log.contains(QStringLiteral("close")));
        QVERIFY(m_world->Opened.isEmpty());
    }

    void optionsHelp_data()
    {
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("topic");
        QTest::newRow("tab") << "Compression" << "Options.html#Compression";
        QTest::newRow("none") << "" << "Options.html";
    }
    void optionsHelp()
    {
        QFETCH(QString, anchor);
        QFETCH(QString, topic);
        auto app = Make({});
        app->SetApplicationIdentity();
        m_options.OnHelp(&m_options, anchor);
        QCOMPARE(m_world->HelpTopics, QStringList{app->HelpFile + "::/" + topic});
        // A second form as sender: the request is ignored, so the count of shown pages stays at 1.
        NullOptionsForm other;
        app->OptionsHelpClick(&other, anchor);
        QCOMPARE(m_world->HelpTopics.size(), 1);
        m_options.OnWebLink();
        QCOMPARE(m_world->Opened, QStringList{app->ProductPageURL});
    }

    // The help menu where no browser can be started: one message, naming the contents page.
    void helpThatCannotBeShownSaysWhichFile()
    {
        auto app = Make({});
        app->Run();
        m_world->Desktop.Answer = false;
        m_form.Menu(TMenuItem::HelpHelp);
        QCOMPARE(m_world->HelpTopics, QStringList{app->HelpFile + QStringLiteral("::/Index.html")});
        // Counts the messages of the start as well, so Run() must have shown none.
        QCOMPARE(m_world->Messages.count(), 1);
        // The message names a file that can be opened by hand instead of the "::/" form:
        // "/x/Help.chm::/Index.html" becomes "/x/Help/Index.html".
        const QString page =
            QFileInfo(app->HelpFile).absolutePath() + QStringLiteral("/Help/Index.html");
        QVERIFY2(m_world->Messages.lastRequest().Text.contains(page),
                 qPrintable(m_world->Messages.lastRequest().Text));
    }

    void showMainPage()
    {
        auto app = Make({});
        // Before Run() there are no areas of work to close, so the call must throw
        // std::logic_error rather than go on.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, app->ShowMainPage());
        app->Run();
        // Both logs are emptied, so the comparisons see only this one call; both wizards get
        // closed even though none was started.
        m_form.Log.clear();
        m_world->Log.Calls.clear();
        app->ShowMainPage();
        QCOMPARE(m_form.Log, QStringList({"main", "hide panels"}));
        QCOMPARE(m_world->Log.Calls, QStringList({"backup:close", "restore:close"}));
        QVERIFY(m_form.CloseEnabled);
    }

private:
    std::unique_ptr<ScratchEnvironment> m_env;
    std::unique_ptr<FakeWorld> m_world;
    FakeMainForm m_form;
    FakeInfo m_info;
    NullOptionsForm m_options;
};

QTEST_GUILESS_MAIN(TestAppManager)
#include "TestAppManager.moc"
