/*
 * Lets a test run the application manager while its areas of work write down what they were asked
 * to do. FakeWorld puts creating functions into the process-wide factories; the manager calls them
 * while starting, and fakes such as FakeBackup append lines like "backup:start:0" to the one Log
 * in FakeWorld. Because that log is shared, a test can compare the order of calls across areas.
 * The fakes keep a plain pointer to it, so a manager has to be destroyed before its FakeWorld.
 */
#pragma once

// Fakes of the areas of work and of the main window, shared by the application tests.

#include "app/AppManager.h"
#include "common/MessageService.h"
#include "util/FakeClock.h"
#include "util/RecordingDesktop.h"
#include "util/ScriptedMessageService.h"

#include <QStringList>

struct FakeLog
{
    QStringList Calls;
};

// Answers as a healthy installation until a test clears a flag. The factory hands out a copy, so a
// flag changed after the target was created no longer reaches the manager.
class FakeTarget : public IAppTargetApplication
{
public:
    bool Found = true, Installed = true, UserData = true, Supported = true;
    bool IsFound() const override { return Found; }
    bool IsCorrectlyInstalled() const override { return Installed; }
    bool HasUserData() const override { return UserData; }
    bool IsVersionSupported() const override { return Supported; }
    QString AppName() const override { return QStringLiteral("Thunderbird"); }
    TVersion AppVersion() const override { return TVersion(1, 5, 0, 14); }
};

class FakeUpdate : public IAppUpdateManager
{
public:
    // The days are copied here, so a later change of FakeWorld::DaysSinceSearch does not reach
    // this object.
    FakeUpdate(TBackupAppManager* m, FakeLog* log, int days)
        : IAppUpdateManager(m), m_log(log), m_days(days)
    {
    }
    int DaysSinceLastSearch() const override { return m_days; }
    void ShowAndSearch() override { m_log->Calls << QStringLiteral("update:search"); }
    void Show() override { m_log->Calls << QStringLiteral("update:show"); }

private:
    FakeLog* m_log;
    int m_days;
};

class FakeBackup : public IAppBackupManager
{
public:
    FakeBackup(TBackupAppManager* m, FakeLog* log) : IAppBackupManager(m), m_log(log) {}
    bool StartWizard(TBackupMode mode) override
    {
        // The mode goes in as its number: a run from a parameter file shows up as
        // "backup:start:3".
        m_log->Calls << QStringLiteral("backup:start:%1").arg(int(mode));
        return true;
    }
    void SetParameterFile(IParameterFile* file) override
    {
        m_log->Calls << QStringLiteral("backup:param:") + (file ? file->FileName() : QString());
    }
    void CloseWizard() override { m_log->Calls << QStringLiteral("backup:close"); }

private:
    FakeLog* m_log;
};

class FakeRestore : public IAppRestoreManager
{
public:
    FakeRestore(TBackupAppManager* m, FakeLog* log) : IAppRestoreManager(m), m_log(log) {}
    bool Start() override
    {
        m_log->Calls << QStringLiteral("restore:start");
        return true;
    }
    void SelectBackupFile(const QString& file) override
    {
        m_log->Calls << QStringLiteral("restore:select:") + file;
    }
    void CloseWizard() override { m_log->Calls << QStringLiteral("restore:close"); }

private:
    FakeLog* m_log;
};

class FakeViewer : public IAppViewerManager
{
public:
    FakeViewer(TBackupAppManager* m, FakeLog* log) : IAppViewerManager(m), m_log(log) {}
    void Show() override { m_log->Calls << QStringLiteral("viewer:show"); }
    void OpenFile(const QString& file) override
    {
        m_log->Calls << QStringLiteral("viewer:open:") + file;
    }

private:
    FakeLog* m_log;
};

class FakeParameterFile : public IParameterFile
{
public:
    explicit FakeParameterFile(const QString& name) : m_name(name) {}
    QString FileName() const override { return m_name; }

private:
    QString m_name;
};

class FakeLoader : public IParameterFileLoader
{
public:
    FakeLoader(FakeLog* log, bool works) : m_log(log), m_works(works) {}
    std::unique_ptr<IParameterFile> Load(const QString& name, bool reportErrors) override
    {
        // Logged before the result is decided, so a failed load can be seen too; the flag is
        // written as 1 or 0.
        m_log->Calls << QStringLiteral("param:load:%1:%2").arg(name).arg(reportErrors);
        if (!m_works)
            return nullptr;
        return std::make_unique<FakeParameterFile>(name);
    }

private:
    FakeLog* m_log;
    bool m_works;
};

// Puts fakes into the process's factories, the desktop and the clock for one test, and takes
// them out again.
class FakeWorld
{
public:
    FakeTarget Target;
    FakeLog Log;
    int DaysSinceSearch = 0;
    bool LoaderWorks = true;
    TRecordingDesktop Desktop;
    // Declared before the references below: members are initialised in this order, and Waits binds
    // to a part of Clock.
    TFakeClock Clock;
    // Seconds waited, targets opened and help pages shown, in order.
    QList<int>& Waits = Clock.Waits;
    QStringList& Opened = Desktop.Opened;
    QStringList& HelpTopics = Desktop.HelpTopics;

    FakeWorld()
    {
        // Saved before the first replacement. The translation factory is not replaced here, so a
        // test may set its own; the destructor puts that back too.
        m_savedFactories = SubManagerFactories();
        auto& f = SubManagerFactories();
        f.UpdateManager = [this](TBackupAppManager* m) {
            Log.Calls << QStringLiteral("create:update");
            return std::make_unique<FakeUpdate>(m, &Log, DaysSinceSearch);
        };
        f.TargetApplication = [this](TBackupAppManager*) {
            Log.Calls << QStringLiteral("create:target");
            return std::make_unique<FakeTarget>(Target);
        };
        f.BackupManager = [this](TBackupAppManager* m) {
            Log.Calls << QStringLiteral("create:backup");
            return std::make_unique<FakeBackup>(m, &Log);
        };
        f.RestoreManager = [this](TBackupAppManager* m) {
            Log.Calls << QStringLiteral("create:restore");
            return std::make_unique<FakeRestore>(m, &Log);
        };
        f.ViewerManager = [this](TBackupAppManager* m) {
            Log.Calls << QStringLiteral("create:viewer");
            return std::make_unique<FakeViewer>(m, &Log);
        };
        f.ParameterFileLoader = [this](TBackupAppManager*) {
            return std::make_unique<FakeLoader>(&Log, LoaderWorks);
        };
    }
    ~FakeWorld()
    {
        // Runs before the members are destroyed, so no factory is left holding the address of a
        // dead Log.
        SubManagerFactories() = m_savedFactories;
    }
    // The factories hold lambdas with this object's address, so a copy would leave them pointing
    // at the wrong one and would restore the factories twice.
    FakeWorld(const FakeWorld&) = delete;
    FakeWorld& operator=(const FakeWorld&) = delete;

    ScriptedMessageService Messages;

private:
    TSubManagerFactories m_savedFactories;
};
