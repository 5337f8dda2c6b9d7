#pragma once

#include "app/AppSubManagers.h"
#include "engine/ParameterFile.h"

// A parameter file read at start-up, as the backup manager takes it.
class TLoadedParameterFile : public IParameterFile
{
public:
    explicit TLoadedParameterFile(int categoryCount) : File(categoryCount) {}
    QString FileName() const override { return File.FileName; }

    TParameterFile File;
};

// Reads the parameter file of the command line for the mail client the program found.
class TParameterFileLoader : public IParameterFileLoader
{
public:
    explicit TParameterFileLoader(TBackupAppManager* appManager) : m_app(appManager) {}
    std::unique_ptr<IParameterFile> Load(const QString& fileName, bool reportErrors) override;

private:
    TBackupAppManager* m_app;
};
