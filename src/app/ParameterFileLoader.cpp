#include "app/ParameterFileLoader.h"

#include "app/AppManager.h"
#include "app/TargetApplicationAdapter.h"
#include "engine/JobReporter.h"
#include "target/BackupTargetApplication.h"

std::unique_ptr<IParameterFile> TParameterFileLoader::Load(const QString& fileName,
                                                           bool reportErrors)
{
    // A file is read against the categories of the mail client found; without one, no count
    // fits and the file is reported as unreadable rather than run against nothing.
    auto* adapter = m_app ? dynamic_cast<TTargetApplicationAdapter*>(m_app->TargetApplication.get())
                          : nullptr;
    const int count =
        adapter && adapter->Application() ? adapter->Application()->GetCategoryCount() : 0;
    auto loaded = std::make_unique<TLoadedParameterFile>(count);
    TJobReporter reporter(true);
    if (!loaded->File.LoadFromFile(fileName, reportErrors ? &reporter : nullptr))
        return nullptr;
    return loaded;
}
