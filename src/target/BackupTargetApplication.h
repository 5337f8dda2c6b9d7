#pragma once

#include "common/KavorenError.h"
#include "common/StringIds.h"
#include "common/Version.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

class TAppProfile;
class TBackupCategory;
class TBackupFileReader;
class TBackupFileStructure;

// Raised for a programming error inside the target model (an index outside a list).
class ETargetModelError : public EKavorenError
{
public:
    explicit ETargetModelError(const QString& text) : EKavorenError(sidErrorInProcessing, {}, text)
    {
    }
    QString Text() const { return QString::fromUtf8(what()); }
};

// The profiles of an application, in the order they were added; owns them.
class TAppProfileList
{
public:
    int Add(std::unique_ptr<TAppProfile> profile);
    void Clear();
    // Takes the profile at index out of the list and hands it to the caller.
    std::unique_ptr<TAppProfile> Extract(int index);
    // Raises ETargetModelError for an index outside the list.
    TAppProfile* GetProfile(int index) const;
    int Count() const { return int(m_profiles.size()); }

private:
    std::vector<std::unique_ptr<TAppProfile>> m_profiles;
};

// One line of the profile box: the display text and the profile it stands for (owned by the
// application's profile list).
struct TProfileNameEntry
{
    QString Name;
    TAppProfile* Profile = nullptr;
};
using TProfileNameList = QList<TProfileNameEntry>;

// How a profile asked for by its id or its name was found.
enum class TProfileLookup
{
    Found,
    NotFound,
    Ambiguous, // two profiles have that display name and none has it as id
};

struct TProfileMatch
{
    TProfileLookup Result = TProfileLookup::NotFound;
    TAppProfile* Profile = nullptr; // set when found
};

// The mail client whose data is backed up. Construction is a template: Create() calls the
// virtual steps in a fixed order and subclasses replace single steps, relying on that order
// (detection fills ExePath before the existence test runs). Two-phase, because the steps are
// virtual: construct the object, then call Create().
class TBackupTargetApplication
{
public:
    QString AppID;
    QString AppName;
    QString ExePath;
    QString RegistryKey;
    bool InstallationValid = false;
    bool Installed = false;
    bool VersionSupported = false;
    bool HasProfiles = false;
    TVersion Version;
    TAppProfileList Profiles;

    TBackupTargetApplication() = default;
    virtual ~TBackupTargetApplication();
    TBackupTargetApplication(const TBackupTargetApplication&) = delete;
    TBackupTargetApplication& operator=(const TBackupTargetApplication&) = delete;

    // Virtual operations in their fixed order.
    virtual void InitApplicationInfo();
    virtual void CheckInstallation();
    virtual void CheckExecutable();
    virtual void CheckVersionSupported();
    virtual TVersion ReadVersion();
    virtual bool IsRunning();
    virtual void LoadProfiles() = 0;
    virtual void Create();
    virtual void ReloadProfiles();
    virtual TProfileNameList GetProfileNames();

    int GetCategoryCount() const;

    // The profile whose id is id (compared exactly); nullptr when there is none.
    TAppProfile* ProfileByID(const QString& id);
    // The profile a user names: the one whose id is idOrName, else the one whose display name
    // it is (both compared exactly); with idOrName empty the default profile, else the first.
    TProfileMatch FindProfile(const QString& idOrName);
};

// What a backup file records about the profile it was made from.
struct TRecordedProfile
{
    TVersion SourceAppVersion;
    bool IsDefault = false;
    QString Name;
    QString ID;
};

// One user profile of the application with the fixed array of its backup categories. Either a
// profile on disk (Create) or the profile recorded in a backup file (CreateFromBackup).
class TAppProfile
{
public:
    TBackupTargetApplication* Application = nullptr;
    TBackupFileReader* BackupFileReader = nullptr; // not owned
    // The archive of a backup profile, where its categories find their entries (owned by the
    // reader, which sets it before the categories are created).
    TBackupFileStructure* BackupStructure = nullptr;
    TVersion AppVersion;
    bool FromBackup = false;
    QString ProfilePath; // ends with "/"; empty for a backup profile
    bool IsInstalled = false;
    bool IsDefault = false;
    QString ProfileName;
    QString ProfileID;
    int CategoryCount = 0;

    TAppProfile();
    virtual ~TAppProfile();
    TAppProfile(const TAppProfile&) = delete;
    TAppProfile& operator=(const TAppProfile&) = delete;

    // Virtual operations in their fixed order.
    virtual void InitProfile();
    virtual void ReadProfileInfo();
    virtual void ReadProfileInfoFromBackup();
    virtual void CreateCategories() = 0;
    // The category at index (nullptr while the categories are not created); raises
    // ETargetModelError outside 0..CategoryCount-1.
    virtual TBackupCategory* GetCategory(int index) const;
    virtual void InitCategoryArray();
    virtual void Create(TBackupTargetApplication* application, const QString& profilePath,
                        const QString& profileID);
    virtual void CreateFromBackup(TBackupFileReader* reader, const TRecordedProfile& recorded);
    virtual void ResetCategories();

protected:
    // Sizes the array to count empty entries.
    void SizeCategoryArray(int count);
    void SetCategory(int index, std::unique_ptr<TBackupCategory> category);

    TRecordedProfile m_recorded;

private:
    std::vector<std::unique_ptr<TBackupCategory>> m_categories;
    std::unique_ptr<TBackupTargetApplication> m_ownedApplication;
};

// Builds an application of class T and runs its construction sequence.
template <class T, class... Args>
std::unique_ptr<T> MakeTargetApplication(Args&&... args)
{
    auto application = std::make_unique<T>(std::forward<Args>(args)...);
    application->Create();
    return application;
}

// Builds a profile on disk of class T and runs its construction sequence.
template <class T>
std::unique_ptr<T> MakeProfile(TBackupTargetApplication* application, const QString& profilePath,
                               const QString& profileID)
{
    auto profile = std::make_unique<T>();
    profile->Create(application, profilePath, profileID);
    return profile;
}

// Builds the profile recorded in a backup file.
template <class T>
std::unique_ptr<T> MakeBackupProfile(TBackupFileReader* reader, const TRecordedProfile& recorded)
{
    auto profile = std::make_unique<T>();
    profile->CreateFromBackup(reader, recorded);
    return profile;
}
