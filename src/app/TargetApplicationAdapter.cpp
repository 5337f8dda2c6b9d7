/*
 * Presents the mail client model through the interface that the start-up checks use, by passing
 * its fields on. A null application is allowed: the checks then answer false, the name is empty
 * and the version is a default one.
 */
#include "app/TargetApplicationAdapter.h"

#include "target/ThunderbirdApplication.h"

TTargetApplicationAdapter::TTargetApplicationAdapter(
    std::unique_ptr<TBackupTargetApplication> application)
    : m_application(std::move(application))
{
}

// The destructor is defined here because the header only declares TBackupTargetApplication, and
// the unique_ptr needs the complete type to delete it.
TTargetApplicationAdapter::~TTargetApplicationAdapter() = default;

bool TTargetApplicationAdapter::IsFound() const
{
    return m_application && m_application->Installed;
}

bool TTargetApplicationAdapter::IsCorrectlyInstalled() const
{
    return m_application && m_application->InstallationValid;
}

bool TTargetApplicationAdapter::HasUserData() const
{
    return m_application && m_application->HasProfiles;
}

bool TTargetApplicationAdapter::IsVersionSupported() const
{
    return m_application && m_application->VersionSupported;
}

QString TTargetApplicationAdapter::AppName() const
{
    return m_application ? m_application->AppName : QString();
}

TVersion TTargetApplicationAdapter::AppVersion() const
{
    return m_application ? m_application->Version : TVersion();
}

std::unique_ptr<IAppTargetApplication> MakeThunderbirdTarget(const QStringList& portablePaths)
{
    return std::make_unique<TTargetApplicationAdapter>(
        MakeTargetApplication<TThunderbirdApplication>(portablePaths));
}
