#pragma once

#include "target/ThunderbirdApplication.h"

#include <cstdint>

// A portable Thunderbird in a folder (on a USB stick, say): known to neither the registry nor
// profiles.ini, recognised by one of two folder layouts, with exactly one profile.
class TThunderbirdPorableApplication : public TThunderbirdApplication
{
public:
    QString RootFolder; // ends with "/"
    uint8_t Layout = 0; // 0 not recognised, 1 current portable layout, 2 older layout
    QString ProfileDir; // ends with "/"; empty when not recognised

    explicit TThunderbirdPorableApplication(const QString& folder);

    void InitApplicationInfo() override;
    void CheckInstallation() override;
    void LoadProfiles() override;

    // A search folder is usable when it is a folder and a portable copy built on it is
    // installed and has its profile.
    static bool IsUsableFolder(const QString& folder);

    // The folder shortened for a display name: first and last part around "/.../", with as
    // many middle parts as fit into maxLength.
    static QString ShortenFolder(const QString& folder, int maxLength = 20);
};
