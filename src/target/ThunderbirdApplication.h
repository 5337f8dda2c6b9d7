#pragma once

#include "categories/ThunderbirdCategoryFactory.h"
#include "target/BackupTargetApplication.h"
#include "target/IniText.h"

#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TThunderbirdPorableApplication;
class TTBPrefsFile;

// Thunderbird as the target application: found through the registry keys its Windows installer
// writes, and where they name nothing, on the PATH and in the usual install folders; the
// profiles from profiles.ini plus the one profile of every usable portable copy in the search
// folders.
class TThunderbirdApplication : public TBackupTargetApplication
{
public:
    // The search folders of portable copies, as the options hold them (a copy: the options may
    // change their list while this object lives; call SetPortableSearchPaths then).
    QStringList PortableSearchPaths;
    QString ProfilesIniPath;
    bool PortableFound = false;
    // Where to look for the program when the registry names none; unset means the places this
    // platform usually has (ThunderbirdLocator::ProgramCandidates).
    std::optional<QStringList> ProgramSearchList;

    explicit TThunderbirdApplication(const QStringList& portableSearchPaths = {});
    ~TThunderbirdApplication() override;

    void SetPortableSearchPaths(const QStringList& paths) { PortableSearchPaths = paths; }

    void InitApplicationInfo() override;
    void CheckInstallation() override;
    // Also true while another process holds the lock of a listed profile: a Flatpak or Snap
    // Thunderbird runs from a program file other than ExePath.
    bool IsRunning() override;
    void LoadProfiles() override;
    TProfileNameList GetProfileNames() override;

    // profiles.ini as read by the last LoadProfiles.
    const TIniText& ProfilesIni() const { return m_profilesIni; }
    // Whether profiles.ini or installs.ini name a default profile per installation (written by
    // Thunderbird 68 and later), and whether the profile folder is one of them.
    bool HasInstallDefaults() const { return !m_installDefaults.isEmpty(); }
    bool IsInstallDefault(const QString& profilePath) const;

    // Resolves a "Path" value of profiles.ini: relative to the folder of profiles.ini unless
    // isRelative is false.
    QString ResolveProfilePath(const QString& path, bool isRelative) const;

protected:
    // The portable copies whose profile is listed; they live as long as their profile does.
    std::vector<std::unique_ptr<TThunderbirdPorableApplication>> m_portableApplications;

private:
    void ReadInstallDefaults();
    void ReleaseUnlistedPortables();

    TIniText m_profilesIni;
    QStringList m_installDefaults; // profile folders, cleaned, ending with "/"
};

// A profile of Thunderbird: its name and default flag from profiles.ini (or the display name of
// its portable copy), its prefs.js, and the 24 categories.
class TThunderbirdProfile : public TAppProfile
{
public:
    TThunderbirdProfile();
    ~TThunderbirdProfile() override;

    void ReadProfileInfo() override;
    void CreateCategories() override;
    void InitCategoryArray() override;

    // Bit i is set when category i has data.
    uint32_t GetAvailableCategories() const;
    // Another process holds the profile's lock, i.e. Thunderbird runs with it.
    bool IsLocked() const;

    // The parsed prefs.js, read on first use (listing profiles does not need it); nullptr for a
    // profile without prefs.js and for a backup profile.
    TTBPrefsFile* PrefsFile();

protected:
    void CreateCategoriesOf(TCategoryFormat format);

private:
    std::unique_ptr<TTBPrefsFile> m_prefsFile;
    bool m_prefsFileRead = false;
};

// The same profile for a backup in the older format: other category classes.
class TThunderbirdProfileVx : public TThunderbirdProfile
{
public:
    void CreateCategories() override;
};
