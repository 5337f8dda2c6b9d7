/*
 * Implements the interfaces of the application's areas of work with objects that hold no state of
 * their own. Queries answer with false, zero, an empty version or nullptr, and commands return
 * without doing anything, so callers can use them like working objects and need no null checks.
 */
#pragma once

#include "app/AppSubManagers.h"

// Stand-ins for the areas of work that are not part of this build yet. Each one answers
// truthfully that it has nothing: no mail client found, no profile, no file, no search done.

class TNoTargetApplication : public IAppTargetApplication
{
public:
    bool IsFound() const override { return false; }
    bool IsCorrectlyInstalled() const override { return false; }
    bool HasUserData() const override { return false; }
    bool IsVersionSupported() const override { return false; }
    // The name is given even though nothing is found, so that texts which mention the mail client
    // can still be filled in.
    QString AppName() const override { return QStringLiteral("Thunderbird"); }
    TVersion AppVersion() const override { return {}; }
};

class TNoTranslationManager : public IAppTranslationManager
{
public:
    using IAppTranslationManager::IAppTranslationManager;
    void TranslateAll() override {}
};

class TNoUpdateManager : public IAppUpdateManager
{
public:
    using IAppUpdateManager::IAppUpdateManager;
    // Zero days reads as a search made today.
    int DaysSinceLastSearch() const override { return 0; }
    void ShowAndSearch() override {}
    void Show() override {}
};

class TNoBackupManager : public IAppBackupManager
{
public:
    using IAppBackupManager::IAppBackupManager;
    bool StartWizard(TBackupMode) override { return false; }
    void SetParameterFile(IParameterFile*) override {}
    void CloseWizard() override {}
};

class TNoRestoreManager : public IAppRestoreManager
{
public:
    using IAppRestoreManager::IAppRestoreManager;
    bool Start() override { return false; }
    void SelectBackupFile(const QString&) override {}
    void CloseWizard() override {}
};

class TNoViewerManager : public IAppViewerManager
{
public:
    using IAppViewerManager::IAppViewerManager;
    void Show() override {}
    void OpenFile(const QString&) override {}
};

class TNoParameterFileLoader : public IParameterFileLoader
{
public:
    // The result nullptr is also what TParameterFileLoader returns for a file it can't read, so
    // callers handle both alike.
    std::unique_ptr<IParameterFile> Load(const QString&, bool) override { return nullptr; }
};
