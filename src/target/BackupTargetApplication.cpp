/*
 * Models a mail client, its profiles and the backup categories of each profile.
 * TBackupTargetApplication::Create finds the program, reads its version, checks it and only then
 * loads the profiles. A profile is filled from disk through Create or from a backup record through
 * CreateFromBackup; the categories are made later, by ResetCategories. Ownership runs from the
 * profile list to the profile to its categories, and a profile from a backup also owns the
 * application object it points to.
 */
#include "target/BackupTargetApplication.h"

#include "categories/BackupCategory.h"
#include "common/FileFunctions.h"
#include "common/SystemFunctions.h"
#include "common/TextFunctions.h"

namespace {

// Where the neutral application keeps its program file when nobody told it better; never a
// real file, so no version is read from it.
const QString kPlaceholderExePath = QStringLiteral("C:/Path/To/Programm.exe");

// The application object behind a profile read from a backup file: it only answers the
// neutral defaults and never has profiles of its own.
class TRecordedApplication final : public TBackupTargetApplication
{
public:
    // Pure virtual in the base; the empty body keeps the list empty whatever Create finds.
    void LoadProfiles() override {}
};

} // namespace

// ---------------------------------------------------------------------------------------------
// TAppProfileList

int TAppProfileList::Add(std::unique_ptr<TAppProfile> profile)
{
    // The list holds pointers, so a profile stays at its address when the vector grows.
    m_profiles.push_back(std::move(profile));
    return Count() - 1;
}

void TAppProfileList::Clear()
{
    // Destroy first, then forget: a profile's destructor may still look at the list.
    for (auto& profile : m_profiles)
        profile.reset();
    // Up to here Count() still gives the old number, and profiles already destroyed read as
    // nullptr.
    m_profiles.clear();
}

std::unique_ptr<TAppProfile> TAppProfileList::Extract(int index)
{
    GetProfile(index); // raises for an index outside the list
    std::unique_ptr<TAppProfile> profile = std::move(m_profiles[size_t(index)]);
    // Drops the slot emptied by the move. Later profiles move down: with three of them, Extract(0)
    // turns index 1 into 0.
    m_profiles.erase(m_profiles.begin() + index);
    return profile;
}

TAppProfile* TAppProfileList::GetProfile(int index) const
{
    if (index < 0 || index >= Count())
        throw ETargetModelError(
            QStringLiteral("Ungültiger Index beim Zugriff auf GetProfile(). Meldung:\r")
            + QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_profiles[size_t(index)].get();
}

// ---------------------------------------------------------------------------------------------
// TBackupTargetApplication

TBackupTargetApplication::~TBackupTargetApplication() = default;

void TBackupTargetApplication::InitApplicationInfo()
{
    AppID = QStringLiteral("ABC");
    AppName = QStringLiteral("Zielanwendung Mail");
    ExePath.clear();
    RegistryKey.clear();
}

void TBackupTargetApplication::CheckInstallation()
{
    InstallationValid = true;
}

// Placeholders have to be expanded before the test. A path that names no file is cleared, so
// afterwards a filled ExePath means the program was found.
void TBackupTargetApplication::CheckExecutable()
{
    ExpandPathPlaceholders(ExePath);
    Installed = FileExistsQuiet(ExePath);
    if (!Installed)
        ExePath.clear();
}

void TBackupTargetApplication::CheckVersionSupported()
{
    VersionSupported = true;
}

TVersion TBackupTargetApplication::ReadVersion()
{
    if (Installed && ExePath != kPlaceholderExePath)
        return GetFileVersion(ExePath);
    return TVersion();
}

bool TBackupTargetApplication::IsRunning()
{
    return Installed && IsProgramRunning(ExePath);
}

// Version is read before the checks so that an override can judge by it, and before LoadProfiles
// because TAppProfile::Create copies it. Running this again destroys the old profiles and sets the
// flags anew.
void TBackupTargetApplication::Create()
{
    InitApplicationInfo();
    Profiles.Clear();
    HasProfiles = false;
    CheckExecutable();
    if (Installed) {
        Version = ReadVersion();
        CheckInstallation();
        CheckVersionSupported();
        if (InstallationValid && VersionSupported)
            LoadProfiles();
        HasProfiles = Profiles.Count() > 0;
    } else {
        Version = TVersion();
        InstallationValid = false;
        VersionSupported = false;
        HasProfiles = false;
    }
}

// Destroys the present profiles, so pointers from GetProfile or GetProfileNames must not be used
// afterwards.
void TBackupTargetApplication::ReloadProfiles()
{
    Profiles.Clear();
    LoadProfiles();
}

// The default profile goes to the front, the others keep their order: A, B (default), C gives B,
// A, C.
TProfileNameList TBackupTargetApplication::GetProfileNames()
{
    TProfileNameList names;
    for (int i = 0; i < Profiles.Count(); ++i) {
        TAppProfile* profile = Profiles.GetProfile(i);
        if (profile->IsDefault)
            names.prepend({profile->ProfileName, profile});
        else
            names.append({profile->ProfileName, profile});
    }
    return names;
}

// Taken from the first profile, so it speaks for the others only if they size their arrays alike.
int TBackupTargetApplication::GetCategoryCount() const
{
    return Profiles.Count() > 0 ? Profiles.GetProfile(0)->CategoryCount : 0;
}

TAppProfile* TBackupTargetApplication::ProfileByID(const QString& id)
{
    for (const TProfileNameEntry& entry : GetProfileNames())
        if (entry.Profile && entry.Profile->ProfileID == id)
            return entry.Profile;
    return nullptr;
}

// The id goes before the name: if two profiles are called "Work" and another has the id "Work",
// that one is found; without it the answer is Ambiguous with a null profile.
TProfileMatch TBackupTargetApplication::FindProfile(const QString& idOrName)
{
    const TProfileNameList names = GetProfileNames();
    if (idOrName.isEmpty()) {
        for (const TProfileNameEntry& entry : names)
            if (entry.Profile && entry.Profile->IsDefault)
                return {TProfileLookup::Found, entry.Profile};
        if (!names.isEmpty() && names.first().Profile)
            return {TProfileLookup::Found, names.first().Profile};
        return {};
    }
    if (TAppProfile* profile = ProfileByID(idOrName))
        return {TProfileLookup::Found, profile};
    TProfileMatch match;
    for (const TProfileNameEntry& entry : names) {
        if (!entry.Profile || entry.Profile->ProfileName != idOrName)
            continue;
        if (match.Profile)
            return {TProfileLookup::Ambiguous, nullptr};
        match = {TProfileLookup::Found, entry.Profile};
    }
    return match;
}

// ---------------------------------------------------------------------------------------------
// TAppProfile

TAppProfile::TAppProfile() = default;

// m_ownedApplication is declared after m_categories and would be destroyed before them, so the
// categories have to be cleared by hand while it still exists.
TAppProfile::~TAppProfile()
{
    // Categories reach the profile (and through it the application) while they go away.
    m_categories.clear();
}

void TAppProfile::InitProfile()
{
}

void TAppProfile::ReadProfileInfo()
{
    IsInstalled = Application && Application->InstallationValid;
    IsDefault = false;
    ProfileName.clear();
    ProfileID.clear();
}

void TAppProfile::ReadProfileInfoFromBackup()
{
    // True whatever is on this computer, since ResetCategories creates categories only for an
    // installed profile.
    IsInstalled = true;
    IsDefault = m_recorded.IsDefault;
    ProfileName = m_recorded.Name;
    ProfileID = m_recorded.ID;
}

TBackupCategory* TAppProfile::GetCategory(int index) const
{
    // CategoryCount is public and can differ from the array's size, so the index has to pass both
    // tests.
    if (index < 0 || index >= CategoryCount || size_t(index) >= m_categories.size())
        throw ETargetModelError(QStringLiteral("Category index out of bounds (%1)").arg(index));
    return m_categories[size_t(index)].get();
}

void TAppProfile::InitCategoryArray()
{
    CategoryCount = 0;
    m_categories.clear();
}

void TAppProfile::SizeCategoryArray(int count)
{
    // resize() alone would keep existing categories; after clear() every entry starts as nullptr.
    m_categories.clear();
    m_categories.resize(size_t(count));
    CategoryCount = count;
}

void TAppProfile::SetCategory(int index, std::unique_ptr<TBackupCategory> category)
{
    if (index < 0 || size_t(index) >= m_categories.size())
        throw ETargetModelError(QStringLiteral("Category index out of bounds (%1)").arg(index));
    m_categories[size_t(index)] = std::move(category);
}

void TAppProfile::Create(TBackupTargetApplication* application, const QString& profilePath,
                         const QString& profileID)
{
    Application = application;
    BackupFileReader = nullptr;
    AppVersion = application ? application->Version : TVersion();
    FromBackup = false;
    ProfileID = profileID;

    ProfilePath = profilePath;
    if (!ProfilePath.isEmpty()) {
        ProfilePath = IncludeTrailingBackslash(ProfilePath);
        ExpandPathPlaceholders(ProfilePath);
    }

    // The virtual steps come last, so that overrides find the application, version and path filled
    // in.
    InitProfile();
    InitCategoryArray();
    ReadProfileInfo();
}

void TAppProfile::CreateFromBackup(TBackupFileReader* reader, const TRecordedProfile& recorded)
{
    m_ownedApplication = MakeTargetApplication<TRecordedApplication>();
    Application = m_ownedApplication.get();

    BackupFileReader = reader;
    m_recorded = recorded;
    AppVersion = recorded.SourceAppVersion;
    ProfilePath.clear();
    FromBackup = true;

    InitProfile();
    InitCategoryArray();
    ReadProfileInfoFromBackup();
}

void TAppProfile::ResetCategories()
{
    // All old categories go before the first new one is made. For a profile that is not installed
    // the slots stay empty and CategoryCount is unchanged.
    for (auto& category : m_categories)
        category.reset();
    if (IsInstalled)
        CreateCategories();
}
