#pragma once

#include "app/AppSubManagers.h"

#include <memory>

class TBackupTargetApplication;

// The mail client model as the start-up checks see it. Owns the application object, which
// owns its profiles.
class TTargetApplicationAdapter : public IAppTargetApplication
{
public:
    explicit TTargetApplicationAdapter(std::unique_ptr<TBackupTargetApplication> application);
    ~TTargetApplicationAdapter() override;

    bool IsFound() const override;
    bool IsCorrectlyInstalled() const override;
    bool HasUserData() const override;
    bool IsVersionSupported() const override;
    QString AppName() const override;
    TVersion AppVersion() const override;

    TBackupTargetApplication* Application() const { return m_application.get(); }

private:
    std::unique_ptr<TBackupTargetApplication> m_application;
};

// The installed Thunderbird with the portable copies of the given search folders.
std::unique_ptr<IAppTargetApplication> MakeThunderbirdTarget(const QStringList& portablePaths);
