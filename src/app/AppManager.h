#pragma once

#include "app/AppForms.h"
#include "app/AppSubManagers.h"
#include "common/Version.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TBackupOptionsManager;

enum TCommandLineKind : int {
    clkNone = 0,
    clkBackupFile = 1,
    clkParameterFile = 2,
    clkInvalid = 3,
};

// Makers of the areas of work. The application manager creates its sub-managers through these,
// so that the real areas can be plugged in where this build still has stand-ins, and tests can
// put fakes in.
struct TSubManagerFactories
{
    std::function<std::unique_ptr<IAppTranslationManager>(TBackupAppManager*)> TranslationManager;
    std::function<std::unique_ptr<IAppUpdateManager>(TBackupAppManager*)> UpdateManager;
    std::function<std::unique_ptr<IAppTargetApplication>(TBackupAppManager*)> TargetApplication;
    std::function<std::unique_ptr<IAppBackupManager>(TBackupAppManager*)> BackupManager;
    std::function<std::unique_ptr<IAppRestoreManager>(TBackupAppManager*)> RestoreManager;
    std::function<std::unique_ptr<IAppViewerManager>(TBackupAppManager*)> ViewerManager;
    std::function<std::unique_ptr<IParameterFileLoader>(TBackupAppManager*)> ParameterFileLoader;

    // Stand-ins that have nothing to offer.
    static TSubManagerFactories Placeholders();
    // What this build has: the real mail client model and parameter file loader, stand-ins for
    // the rest (the window plugs in its wizards).
    static TSubManagerFactories Default();
};

// The process's factories; the start-up code and the tests replace members.
TSubManagerFactories& SubManagerFactories();

// The spine of the program: owns the areas of work, runs the start-up sequence and routes the
// main window's buttons and menus.
class TBackupAppManager
{
public:
    // Records the running program (args[0]) and the command line; creates no sub-manager.
    explicit TBackupAppManager(const QStringList& args);
    virtual ~TBackupAppManager();
    TBackupAppManager(const TBackupAppManager&) = delete;
    TBackupAppManager& operator=(const TBackupAppManager&) = delete;

    TCommandLineKind CommandLineKind = clkNone;
    bool Blocked = false;

    IMainForm* MainForm = nullptr;
    IInfoScreen* InfoScreen = nullptr;
    IOptionsForm* OptionsForm = nullptr;

    std::unique_ptr<IAppTargetApplication> TargetApplication;
    std::unique_ptr<IAppViewerManager> ViewerManager;
    std::unique_ptr<TBackupOptionsManager> OptionsManager;
    std::unique_ptr<IAppBackupManager> BackupManager;
    std::unique_ptr<IAppRestoreManager> RestoreManager;
    std::unique_ptr<IAppTranslationManager> TranslationManager;
    std::unique_ptr<IAppUpdateManager> UpdateManager;
    std::unique_ptr<IParameterFileLoader> ParameterFileLoader;

    TVersion ProgramVersion;
    QDateTime ProgramFileDate;
    int WindowsVersion = 0;
    QString ProgramFile;
    QString ProgramFolder; // without a trailing "/"

    QString ProgramName;
    QString BackupAppID;
    QString SettingsKey;
    QString ProductPageURL;
    QString FAQPageURL;
    QString SupportMailAddress;
    QString UpdateInfoURL;
    QString CustomerPageURL;
    QString HelpFile;
    QString BackupFileExt;
    QString BackupFileType;
    QString ParamFileExt;
    QString ParamFileType;

    // Steps of the start-up, in their fixed order of declaration.
    virtual void CreateSubManagers();
    virtual void SetApplicationIdentity();
    virtual void UpdateMainForm();
    virtual void ArrangePanels();
    virtual bool CheckWindowsVersion();
    virtual int CheckTargetApplication();
    virtual void MainButtonClick(TMainButton button);
    virtual void MenuItemClick(TMenuItem item);
    virtual void OptionsHelpClick(IOptionsForm* form, const QString& anchor);
    virtual void OpenProductPage();
    virtual void Run();
    virtual void ShowMainPage();

    void SetMainForm(IMainForm* form) { MainForm = form; }
    void SetInfoScreen(IInfoScreen* form) { InfoScreen = form; }
    void SetOptionsForm(IOptionsForm* form);

    void ShowViewer();
    // A backup file given on the command line or dropped on the window: the viewer or the
    // restore wizard, as the option says.
    void OpenBackupFile(const QString& fileName);
    bool ShowHelpTopic(const QString& topic);
    QString GetTempFolder() const;

    // The command line's kind by the extension of its first argument, compared exactly.
    TCommandLineKind ClassifyCommandLine() const;

    QStringList Arguments() const { return m_args; }

protected:
    void DispatchCommandLine();
    void OfferUpdateSearch();
    // The three folder boxes that share the recent-folder list.
    void SetUpRecentFolderBoxes();

    QStringList m_args;
    std::unique_ptr<IParameterFile> m_parameterFile;
};

// The product's own application manager.
class TKavorenAppManager : public TBackupAppManager
{
public:
    using TBackupAppManager::TBackupAppManager;

    void CreateSubManagers() override;
    void SetApplicationIdentity() override;
    void UpdateMainForm() override;
    void ArrangePanels() override;
};
