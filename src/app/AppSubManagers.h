#pragma once

#include "common/Version.h"

#include <QString>
#include <memory>

class TBackupAppManager;

// Base of every area of work the application manager owns. The back reference is not owned.
class TBackupAppSubManager
{
public:
    explicit TBackupAppSubManager(TBackupAppManager* appManager) : AppManager(appManager) {}
    virtual ~TBackupAppSubManager() = default;
    TBackupAppSubManager(const TBackupAppSubManager&) = delete;
    TBackupAppSubManager& operator=(const TBackupAppSubManager&) = delete;

    TBackupAppManager* AppManager;
};

// How the backup wizard is started.
enum TBackupMode : int {
    bmManualBackup = 0,
    bmCreateParamFile = 1,
    bmRunParamFile = 3,
};

// What the start-up needs from the target application (the mail client and its profiles).
class IAppTargetApplication
{
public:
    virtual ~IAppTargetApplication() = default;
    virtual bool IsFound() const = 0;
    virtual bool IsCorrectlyInstalled() const = 0;
    virtual bool HasUserData() const = 0;
    virtual bool IsVersionSupported() const = 0;
    virtual QString AppName() const = 0;
    virtual TVersion AppVersion() const = 0;
};

// Puts the string table's texts on the windows once, at start-up (the GUI layer's
// TTranslationManager).
class IAppTranslationManager : public TBackupAppSubManager
{
public:
    using TBackupAppSubManager::TBackupAppSubManager;
    virtual void TranslateAll() = 0;
};

class IAppUpdateManager : public TBackupAppSubManager
{
public:
    using TBackupAppSubManager::TBackupAppSubManager;
    // Whole days since the last recorded search; 0 when none was ever recorded.
    virtual int DaysSinceLastSearch() const = 0;
    virtual void ShowAndSearch() = 0;
    virtual void Show() = 0;
};

// An automatic backup's settings as loaded from a parameter file.
class IParameterFile
{
public:
    virtual ~IParameterFile() = default;
    virtual QString FileName() const = 0;
};

class IParameterFileLoader
{
public:
    virtual ~IParameterFileLoader() = default;
    // Loads the file, reporting its own failures when reportErrors is set; nullptr on failure.
    virtual std::unique_ptr<IParameterFile> Load(const QString& fileName, bool reportErrors) = 0;
};

class IAppBackupManager : public TBackupAppSubManager
{
public:
    using TBackupAppSubManager::TBackupAppSubManager;
    // Whether the wizard was shown.
    virtual bool StartWizard(TBackupMode mode) = 0;
    // The parameter file of an automatic run; set before StartWizard(bmRunParamFile); not owned.
    virtual void SetParameterFile(IParameterFile* file) = 0;
    virtual void CloseWizard() = 0;
};

class IAppRestoreManager : public TBackupAppSubManager
{
public:
    using TBackupAppSubManager::TBackupAppSubManager;
    virtual bool Start() = 0;
    virtual void SelectBackupFile(const QString& fileName) = 0;
    virtual void CloseWizard() = 0;
};

class IAppViewerManager : public TBackupAppSubManager
{
public:
    using TBackupAppSubManager::TBackupAppSubManager;
    virtual void Show() = 0;
    virtual void OpenFile(const QString& fileName) = 0;
};
