/*
 * Runs the program's start-up and then routes what the user does in the main window. Run fills in
 * the identity strings, records the install paths, creates the sub-managers through the shared
 * factories, checks the system and the target application, sets up the window and finally acts on
 * the command line. Later steps read what earlier ones left in members such as SettingsKey,
 * OptionsManager, CommandLineKind and Blocked, so the order matters. Forms are plain pointers that
 * may be null, while sub-managers are owned. The derived manager overrides single steps, which Run
 * reaches through virtual calls.
 */
#include "app/AppManager.h"

#include "app/OptionsManager.h"
#include "app/ParameterFileLoader.h"
#include "app/Placeholders.h"
#include "app/TargetApplicationAdapter.h"
#include "common/HelpPage.h"
#include "common/Messages.h"
#include "common/RegistryFunctions.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/SystemFunctions.h"
#include "common/WindowsVersion.h"
#include "engine/ParameterFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cassert>
#include <stdexcept>

namespace {

// Run reads and writes the install paths under this root, so they are kept per user.
constexpr RootKey kRoot = RootKey::CurrentUser;

const char* const kAssertSource = "Basic Backup Architecture\\BackupAppManager";

// For broken preconditions inside the program, not for user errors: it throws std::logic_error,
// with the source name appended in brackets, and never returns.
[[noreturn]] void Fail(const char* text)
{
    throw std::logic_error(std::string(text) + " (" + kAssertSource + ")");
}

// The help pages lie beside the program in its build folder ("Help.chm" names the folder
// "Help/"); an installed program finds them where the installation put them.
QString LocateHelpFile(const QString& programFolder, const QString& helpName)
{
    const QString beside = programFolder + QLatin1Char('/') + helpName;
    // The configured parent is appended to the program folder, so it is a relative path; cleanPath
    // folds any ".." in it.
    const QString installed = QDir::cleanPath(programFolder + QLatin1Char('/') +
                                              QStringLiteral(KAVOREN_INSTALLED_HELP_PARENT) +
                                              QLatin1Char('/') + helpName);
    const auto folderOf = [](const QString& file) {
        const QFileInfo info(file);
        // completeBaseName cuts only the last extension: "/opt/x/Help.chm" becomes "/opt/x/Help".
        return info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    };
    // The installed place wins only when its folder exists and the one beside the program does
    // not. If neither exists, the path beside the program is returned, so the result is never
    // empty but may lead nowhere.
    if (!QFileInfo(folderOf(beside)).isDir() && QFileInfo(folderOf(installed)).isDir())
        return installed;
    return beside;
}

} // namespace

TSubManagerFactories TSubManagerFactories::Placeholders()
{
    // Every member gets a maker, because CreateSubManagers calls them all without a test and
    // calling an empty std::function throws.
    TSubManagerFactories f;
    f.TranslationManager = [](TBackupAppManager* m) {
        return std::make_unique<TNoTranslationManager>(m);
    };
    f.UpdateManager = [](TBackupAppManager* m) { return std::make_unique<TNoUpdateManager>(m); };
    f.TargetApplication = [](TBackupAppManager*) {
        return std::make_unique<TNoTargetApplication>();
    };
    f.BackupManager = [](TBackupAppManager* m) { return std::make_unique<TNoBackupManager>(m); };
    f.RestoreManager = [](TBackupAppManager* m) {
        return std::make_unique<TNoRestoreManager>(m);
    };
    f.ViewerManager = [](TBackupAppManager* m) { return std::make_unique<TNoViewerManager>(m); };
    f.ParameterFileLoader = [](TBackupAppManager*) {
        return std::make_unique<TNoParameterFileLoader>();
    };
    return f;
}

TSubManagerFactories TSubManagerFactories::Default()
{
    // Starting from the full set keeps each member callable; only the two makers below are
    // replaced.
    TSubManagerFactories f = Placeholders();
    f.TargetApplication = [](TBackupAppManager* m) {
        // The options exist by now (they are made first) and know the portable search folders.
        return MakeThunderbirdTarget(m->OptionsManager ? m->OptionsManager->PortableSearchPaths
                                                       : QStringList());
    };
    f.ParameterFileLoader = [](TBackupAppManager* m) {
        return std::make_unique<TParameterFileLoader>(m);
    };
    return f;
}

// Built at the first call and shared by reference from then on. A replaced member takes effect
// only for managers created afterwards, so it has to be set before Run.
TSubManagerFactories& SubManagerFactories()
{
    static TSubManagerFactories factories = TSubManagerFactories::Default();
    return factories;
}

TBackupAppManager::TBackupAppManager(const QStringList& args) : m_args(args)
{
    // With an empty argument list the program path, folder and date stay empty. Identity strings
    // are not set here, since a virtual call from a constructor would not reach the derived class.
    if (!m_args.isEmpty()) {
        const QFileInfo info(m_args.first());
        ProgramFile = info.absoluteFilePath();
        ProgramFolder = info.absolutePath();
        ProgramFileDate = info.lastModified();
    }
    ProgramVersion = GetFileVersion(ProgramFile);
    WindowsVersion = GetWindowsVersionCode();
    CommandLineKind = clkNone;
}

TBackupAppManager::~TBackupAppManager()
{
    // The options go first: their destructor writes the settings back.
    OptionsManager.reset();
    // The backup manager was handed a bare pointer to m_parameterFile. Resetting it here ends its
    // life first, as members are destroyed only after this body has run.
    BackupManager.reset();
    RestoreManager.reset();
}

void TBackupAppManager::SetOptionsForm(IOptionsForm* form)
{
    // Null detaches the form. The handlers below capture this manager, so it must outlive any form
    // that can still call them.
    OptionsForm = form;
    if (!form)
        return;
    form->OnHelp = [this](IOptionsForm* sender, const QString& anchor) {
        OptionsHelpClick(sender, anchor);
    };
    form->OnWebLink = [this] { OpenProductPage(); };
}

void TBackupAppManager::SetApplicationIdentity()
{
    // Product-neutral defaults; the product's manager replaces them all.
    ProgramName = QCoreApplication::applicationName();
    BackupAppID = QStringLiteral("DMB");
    SettingsKey = QStringLiteral("\\Software\\Dunmarel Software\\") + ProgramName +
                  QLatin1Char('\\');
    HelpFile = ProgramFolder + QStringLiteral("/Help.chm");
    BackupFileExt = QStringLiteral(".dmb");
    BackupFileType = ProgramName;
    ParamFileExt = QStringLiteral(".dmp");
    ParamFileType = ProgramName;
}

// The options manager has to come first, because the target application's maker reads its search
// paths. Each maker receives this manager while the members further down are still null.
void TBackupAppManager::CreateSubManagers()
{
    auto& f = SubManagerFactories();
    OptionsManager = std::make_unique<TBackupOptionsManager>(this);
    TranslationManager = f.TranslationManager(this);
    UpdateManager = f.UpdateManager(this);
    TargetApplication = f.TargetApplication(this);
    BackupManager = f.BackupManager(this);
    RestoreManager = f.RestoreManager(this);
    ViewerManager = f.ViewerManager(this);
    ParameterFileLoader = f.ParameterFileLoader(this);
}

void TBackupAppManager::Run()
{
    // Must come first: the registry calls below need SettingsKey, and the command line is
    // classified by the file extensions set here.
    SetApplicationIdentity();

    // Other programs (the scheduled tasks of automatic backups) find us through these.
    if (!ValueExists(kRoot, SettingsKey, QStringLiteral("InstallDir")))
        WriteString(kRoot, SettingsKey, QStringLiteral("InstallDir"),
                    ProgramFolder + QLatin1Char('/'));
    if (!ValueExists(kRoot, SettingsKey, QStringLiteral("EXEPath")))
        WriteString(kRoot, SettingsKey, QStringLiteral("EXEPath"), ProgramFile);
    QString exePath;
    ReadStringNoCreate(kRoot, SettingsKey, QStringLiteral("EXEPath"), exePath);
    // A stored path is replaced only when no file is there any more, for example after the program
    // was moved. If it leads to another copy that still exists, it is kept.
    if (!QFileInfo(exePath).isFile())
        WriteString(kRoot, SettingsKey, QStringLiteral("EXEPath"), ProgramFile);

    CreateSubManagers();
    CommandLineKind = ClassifyCommandLine();

    Blocked = false;
    // Shows a hint at most; the result is not used, so an old system does not block anything here.
    CheckWindowsVersion();
    const int target = CheckTargetApplication();
    // Codes 1 to 3 block, while 4 (unsupported version) has only shown a hint. This has to be
    // settled before UpdateMainForm, which turns it into enabled or disabled buttons.
    Blocked = target >= 1 && target <= 3;

    UpdateMainForm();
    if (TranslationManager)
        TranslationManager->TranslateAll();
    SetUpRecentFolderBoxes();
    if (MainForm)
        MainForm->ShowWindow();

    // A start with a file or a wrong argument is not held up by the update question.
    if (CommandLineKind == clkNone)
        OfferUpdateSearch();
    // Has to stay behind UpdateMainForm, whose ArrangePanels closes the wizards and would shut one
    // opened from the command line.
    DispatchCommandLine();
}

TCommandLineKind TBackupAppManager::ClassifyCommandLine() const
{
    // value(1) gives an empty string when there is no argument, which counts as a plain start.
    const QString arg = m_args.value(1);
    if (arg.isEmpty())
        return clkNone;
    const QString fileName = QFileInfo(arg).fileName();
    // Only the last dot of the bare file name counts: with ".kvb" as backup extension,
    // "mail.old.kvb" is a backup file, while "mail.KVB" and "mail" are invalid.
    const auto dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? fileName.mid(dot) : QString();
    if (!ext.isEmpty() && ext == BackupFileExt)
        return clkBackupFile;
    if (!ext.isEmpty() && ext == ParamFileExt)
        return clkParameterFile;
    return clkInvalid;
}

void TBackupAppManager::OfferUpdateSearch()
{
    // A user who switched the periodic search off is not asked either.
    if (!UpdateManager || !OptionsManager || !OptionsManager->DoUpdateSearch)
        return;
    const int days = UpdateManager->DaysSinceLastSearch();
    // The interval itself is already due: with 30 days set, 29 stay silent and 30 ask. The
    // question appears only if the first test holds.
    if (days >= OptionsManager->SearchInterval && ConfirmMsgFmt(sidAskUpdateSearch, {days}))
        UpdateManager->ShowAndSearch();
}

// The file is handed to the restore wizard only if that really started; otherwise window and menus
// stay as they are.
void TBackupAppManager::OpenBackupFile(const QString& fileName)
{
    if (OptionsManager && OptionsManager->OpenInViewer) {
        if (ViewerManager) {
            ViewerManager->Show();
            ViewerManager->OpenFile(fileName);
        }
    } else if (RestoreManager && RestoreManager->Start()) {
        RestoreManager->SelectBackupFile(fileName);
        if (MainForm) {
            // A file dropped on the viewer goes to the wizard, which takes the viewer's place.
            MainForm->HideViewerAndUpdatePanels();
            MainForm->SetMenuButtonsVisible(false);
        }
    }
}

void TBackupAppManager::DispatchCommandLine()
{
    const QString file = m_args.value(1);
    switch (CommandLineKind) {
    case clkBackupFile:
        OpenBackupFile(file);
        break;
    case clkParameterFile: {
        // The loader reports its own failures, so a null result ends the case without a further
        // message. Loading before the delay shows a bad file at once.
        std::unique_ptr<IParameterFile> loaded =
            ParameterFileLoader ? ParameterFileLoader->Load(file, true) : nullptr;
        if (!loaded)
            break;
        // The member keeps the file alive, since the backup manager gets only a bare pointer and
        // does not own it.
        m_parameterFile = std::move(loaded);
        const int delay = ::StartDelaySeconds(m_args.value(2));
        WaitSeconds(delay);
        if (MainForm) {
            MainForm->ShowWindow();
            MainForm->MinimizeApp();
        }
        if (BackupManager) {
            // The wizard's run mode works on this file, so it must be set before StartWizard.
            BackupManager->SetParameterFile(m_parameterFile.get());
            BackupManager->StartWizard(bmRunParamFile);
        }
        CommandLineKind = clkNone;
        break;
    }
    case clkInvalid:
        if (MainForm)
            MainForm->ShowWindow();
        ShowErrorMsg(sidInvalidParameters);
        CommandLineKind = clkNone;
        break;
    case clkNone:
        break;
    }
}

bool TBackupAppManager::CheckWindowsVersion()
{
    if (WindowsVersion == 0 || WindowsVersion == 1) {
        const QString name = WindowsVersionDisplayText(uint8_t(WindowsVersion));
        ShowHintMsgFmt(sidMsgSystemNotSupported, {name});
    }
    return WindowsVersion > 1;
}

// Returns the first failing check as its code, so the user sees one message at most; 0 means all
// passed. A missing target application counts as 1, but without a message.
int TBackupAppManager::CheckTargetApplication()
{
    if (!TargetApplication)
        return 1;
    const IAppTargetApplication& app = *TargetApplication;
    const QString name = app.AppName();
    if (!app.IsFound()) {
        ShowErrorMsgFmt(sidMsgAppNotFound, {name});
        return 1;
    }
    if (!app.IsCorrectlyInstalled()) {
        ShowErrorMsgFmt(sidMsgAppNotInstalledCorrectly, {name});
        return 2;
    }
    if (!app.HasUserData()) {
        ShowErrorMsgFmt(sidMsgAppHasNoUserData, {name});
        return 3;
    }
    if (!app.IsVersionSupported()) {
        ShowHintMsgFmt(sidMsgAppVersionNotSupported, {name, app.AppVersion().ToString()});
        return 4;
    }
    return 0;
}

void TBackupAppManager::UpdateMainForm()
{
    if (!MainForm)
        return;
    MainForm->SetVersionText(QStringLiteral("V %1.%2")
                                 .arg(ProgramVersion.Major)
                                 .arg(ProgramVersion.Minor));
    MainForm->SetStartButtonEnabled(TMainButton::Backup, !Blocked);
    MainForm->SetStartButtonEnabled(TMainButton::Restore, !Blocked);
    MainForm->SetStartButtonEnabled(TMainButton::AutoBackup, !Blocked);
    // Browsing backups stays possible even when Blocked disables the other three.
    MainForm->SetStartButtonEnabled(TMainButton::Viewer, true);
    // The handlers capture this manager and call virtual methods, so a derived class's overrides
    // are used. The manager must outlive the form's use of them.
    MainForm->BindHandlers([this](TMainButton b) { MainButtonClick(b); },
                           [this](TMenuItem i) { MenuItemClick(i); });
    MainForm->SetMenusEnabled(true);
    MainForm->BindFileDrop(
        [this](const QString& file) { return QFileInfo(file).suffix() == BackupFileExt.mid(1); },
        [this](const QString& file) { OpenBackupFile(file); });
    if (InfoScreen)
        InfoScreen->SetProgramInfo(ProgramName, ProgramVersion, ProgramFileDate);
    ArrangePanels();
}

// Brings the window back to its start state: both wizards closed, viewer and update panels hidden.
// Managers that do not exist yet are skipped.
void TBackupAppManager::ArrangePanels()
{
    if (!MainForm)
        return;
    MainForm->ArrangePages(640, 480);
    if (BackupManager)
        BackupManager->CloseWizard();
    if (RestoreManager)
        RestoreManager->CloseWizard();
    MainForm->HideViewerAndUpdatePanels();
}

void TBackupAppManager::MainButtonClick(TMainButton button)
{
    bool started = false;
    switch (button) {
    case TMainButton::Backup:
        started = BackupManager && BackupManager->StartWizard(bmManualBackup);
        break;
    case TMainButton::Restore:
        started = RestoreManager && RestoreManager->Start();
        break;
    case TMainButton::Viewer:
        ShowViewer();
        break;
    case TMainButton::AutoBackup:
        started = BackupManager && BackupManager->StartWizard(bmCreateParamFile);
        break;
    }
    // The menu buttons go away only when a wizard is really open; a refused start or the viewer
    // leaves them in place.
    if (started && MainForm)
        MainForm->SetMenuButtonsVisible(false);
}

void TBackupAppManager::MenuItemClick(TMenuItem item)
{
    switch (item) {
    case TMenuItem::ProgramMenu:
    case TMenuItem::HelpMenu:
    case TMenuItem::ExtrasMenu:
        if (MainForm)
            MainForm->PopupMenu(item);
        return;
    case TMenuItem::ProgramOptions:
        if (OptionsForm && OptionsManager)
            OptionsManager->ShowOptions();
        return;
    case TMenuItem::ProgramClose:
        if (OptionsForm && MainForm)
            MainForm->CloseWindow();
        return;
    case TMenuItem::ExtrasUpdate:
        if (OptionsForm && UpdateManager)
            UpdateManager->Show();
        return;
    // Only the help items get past this switch; every case above returns, even when a form it
    // needs is missing.
    default:
        break;
    }
    // Without an info screen all help items are ignored, not just the one that shows it.
    if (!InfoScreen)
        return;
    switch (item) {
    case TMenuItem::HelpHelp:
        ShowHelpTopic(QStringLiteral("Index.html"));
        break;
    case TMenuItem::HelpWebpage:
        OpenProductPage();
        break;
    case TMenuItem::HelpFAQ:
        OpenDocument(FAQPageURL);
        break;
    case TMenuItem::HelpSendMail:
        SendMailTo(SupportMailAddress);
        break;
    case TMenuItem::HelpInfo:
        InfoScreen->ShowModal();
        break;
    default:
        break;
    }
}

void TBackupAppManager::OptionsHelpClick(IOptionsForm* form, const QString& anchor)
{
    // Only the form currently set may ask for help; a call from one that was replaced or detached
    // is dropped.
    if (!form || form != OptionsForm)
        return;
    // An anchor "Paths" gives "Options.html#Paths"; an empty one opens the top of the page.
    QString topic = QStringLiteral("Options.html");
    if (!anchor.isEmpty())
        topic += QLatin1Char('#') + anchor;
    ShowHelpTopic(topic);
}

void TBackupAppManager::OpenProductPage()
{
    OpenDocument(ProductPageURL);
}

void TBackupAppManager::ShowMainPage()
{
    // Both managers are checked before the window, so calling this before CreateSubManagers throws
    // even when no form is set.
    if (!BackupManager)
        Fail("BackupManager wurde nicht initialisiert");
    if (!RestoreManager)
        Fail("RestoreManager wurde nicht initialisiert");
    if (!MainForm)
        return;
    MainForm->ShowMainPanel();
    BackupManager->CloseWizard();
    RestoreManager->CloseWizard();
    MainForm->HideViewerAndUpdatePanels();
    MainForm->SetCloseButtonEnabled(true);
}

void TBackupAppManager::ShowViewer()
{
    if (ViewerManager)
        ViewerManager->Show();
}

bool TBackupAppManager::ShowHelpTopic(const QString& topic)
{
    return ShowHelpPage(HelpFile, topic);
}

QString TBackupAppManager::GetTempFolder() const
{
    // Empty until CreateSubManagers has made the options, so callers must cope with an empty path.
    return OptionsManager ? OptionsManager->Options.TempFolder : QString();
}

void TBackupAppManager::SetUpRecentFolderBoxes()
{
    // Needs SettingsKey, so it may run only after SetApplicationIdentity.
    if (MainForm)
        MainForm->ShareRecentFolders(5, SettingsKey, QStringLiteral("RecentBackupFolderList"));
}

// ---------------------------------------------------------------------------------------------

void TKavorenAppManager::SetApplicationIdentity()
{
    // Sets every identity string itself and does not call the base. The page and mail addresses
    // are filled only here; with the base class they stay empty.
    const TSettingsLocation settings = TSettingsLocation::Kavoren();
    ProgramName = settings.ProgramName;
    BackupAppID = QStringLiteral("KVB");
    SettingsKey = settings.Key;
    ProductPageURL = GetString(sidProductPageURL);
    FAQPageURL = GetString(sidFAQPageURL);
    SupportMailAddress = GetString(sidSupportMailAddress);
    UpdateInfoURL = GetString(sidUpdateInfoURL);
    CustomerPageURL = GetString(sidCustomerPageURL);
    HelpFile = LocateHelpFile(ProgramFolder, GetString(sidHelpFileName));
    BackupFileExt = QStringLiteral(".kvb");
    BackupFileType = QStringLiteral("Kavoren");
    ParamFileExt = QStringLiteral(".kvp");
    ParamFileType = QStringLiteral("Kavoren");
}

// Repeats the base's sequence with the product's own options manager, which again must be made
// before the factories run. A new sub-manager has to be added in both versions.
void TKavorenAppManager::CreateSubManagers()
{
    auto& f = SubManagerFactories();
    OptionsManager = std::make_unique<TTBOptionsManager>(this);
    TranslationManager = f.TranslationManager(this);
    UpdateManager = f.UpdateManager(this);
    TargetApplication = f.TargetApplication(this);
    BackupManager = f.BackupManager(this);
    RestoreManager = f.RestoreManager(this);
    ViewerManager = f.ViewerManager(this);
    ParameterFileLoader = f.ParameterFileLoader(this);
}

void TKavorenAppManager::UpdateMainForm()
{
    // The base goes first, so the program data is on the info screen before the extra lines are
    // added.
    TBackupAppManager::UpdateMainForm();
    if (InfoScreen)
        InfoScreen->SetExtraLines(GetString(sidInfoScreenTitleLine),
                                  GetString(sidInfoScreenTrademarkLine));
}

void TKavorenAppManager::ArrangePanels()
{
    TBackupAppManager::ArrangePanels();
}
