/*
 * Wires the application manager to its real sub-managers and windows. The factories are set before
 * the manager is built; Saved, initialised ahead of the constructor body, keeps the earlier ones
 * for the destructor.
 */
#include "util/GuiProgram.h"

#include "gui/TranslationManager.h"
#include "gui/backup/BackupManager.h"
#include "gui/restore/RestoreManager.h"
#include "gui/update/UpdateManager.h"
#include "gui/viewer/ViewerManager.h"

#include <QCoreApplication>

GuiProgram::GuiProgram(const QStringList& args)
{
    SubManagerFactories().TranslationManager = &MakeTranslationManager;
    SubManagerFactories().BackupManager = &MakeBackupManager;
    SubManagerFactories().RestoreManager = &MakeRestoreManager;
    SubManagerFactories().ViewerManager = &MakeViewerManager;
    SubManagerFactories().UpdateManager = &MakeUpdateManager;
    Manager = std::make_unique<TKavorenAppManager>(
        QStringList{QCoreApplication::applicationFilePath()} + args);
    Manager->SetMainForm(&Main);
    Manager->SetInfoScreen(&Info);
    Manager->SetOptionsForm(&Options);
}

GuiProgram::~GuiProgram()
{
    // The manager goes first, while its factories are still installed and the windows it was given
    // still exist.
    Manager.reset();
    SubManagerFactories() = Saved;
}
