#pragma once

#include "app/AppManager.h"
#include "gui/BackupAppMainForm.h"
#include "gui/KVBInfoScreenForm.h"
#include "gui/KVBOptionsForm.h"

#include <QStringList>
#include <memory>

// The windows and the application manager as the program's main block builds them, with the
// main window's real managers (translation, backup and restore wizards, viewer, update panel).
// args follow the program's path on the command line. The manager's factories are put back
// when it goes.
struct GuiProgram
{
    TSubManagerFactories Saved = SubManagerFactories();
    TBackupAppMainForm Main;
    TKVBOptionsForm Options{&Main};
    TKVBInfoScreenForm Info{&Main};
    std::unique_ptr<TKavorenAppManager> Manager;

    explicit GuiProgram(const QStringList& args = {});
    ~GuiProgram();
    GuiProgram(const GuiProgram&) = delete;
    GuiProgram& operator=(const GuiProgram&) = delete;
};
