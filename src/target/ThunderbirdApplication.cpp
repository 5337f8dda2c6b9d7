/*
 * Finds the installed Thunderbird and builds the list of profiles from profiles.ini and the
 * portable copies. InitApplicationInfo settles ExePath and ProfilesIniPath, which
 * CheckInstallation and LoadProfiles then rely on. LoadProfiles parses profiles.ini and the
 * defaults per installation before it makes profiles, because ReadProfileInfo takes names and
 * default flags from there. A portable profile moves into the common list while its application is
 * kept alive beside it. Categories and prefs.js belong to the single profile, and prefs.js is
 * parsed only on demand.
 */
#include "target/ThunderbirdApplication.h"

#include "categories/BackupCategory.h"
#include "common/RegistryFunctions.h"
#include "prefs/PrefsFile.h"
#include "common/FileFunctions.h"
#include "common/SystemFunctions.h"
#include "common/TextFunctions.h"
#include "target/ThunderbirdLocator.h"
#include "target/ThunderbirdPortableApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <iterator>

namespace {

const QString kMozillaKey = QStringLiteral("\\Software\\Mozilla\\Mozilla Thunderbird\\");
const QString kAppPathsKey =
    QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\thunderbird.exe\\");

// The result of the read is not looked at: text starts empty, and an empty path simply sends the
// search on to its next step.
QString ReadRegistryText(RootKey root, const QString& key, const QString& name)
{
    QString text;
    ReadStringNoCreate(root, key, name, text);
    return text;
}

// "3.0.4 (en-US)" names the key "3.0.4".
QString CutAtBlank(const QString& text)
{
    const int blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

// An icon reference "C:\...\thunderbird.exe,0" without its icon index.
QString WithoutIconIndex(const QString& text)
{
    return text.size() > 2 ? text.chopped(2) : QString();
}

// Gives folders one spelling for comparison: "/a/b/../c" becomes "/a/c/". An empty path stays
// empty; otherwise the added slash would turn it into the root folder.
QString CleanFolder(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString clean = QDir::cleanPath(path);
    if (!clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return clean;
}

bool FolderExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool IsPortable(const TBackupTargetApplication* application)
{
    return dynamic_cast<const TThunderbirdPorableApplication*>(application) != nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TThunderbirdApplication

TThunderbirdApplication::TThunderbirdApplication(const QStringList& portableSearchPaths)
    : PortableSearchPaths(portableSearchPaths)
{
}

// The body is needed for the order: members of this class are destroyed before those of the base
// class, so the portable applications would otherwise go while Profiles still refers to them.
TThunderbirdApplication::~TThunderbirdApplication()
{
    // Portable profiles point at their portable application: they go first.
    Profiles.Clear();
    m_portableApplications.clear();
}

void TThunderbirdApplication::InitApplicationInfo()
{
    AppID = QStringLiteral("Thunderbird");
    AppName = QStringLiteral("Thunderbird");
    ExePath.clear();
    RegistryKey.clear();
    ProfilesIniPath.clear();
    PortableFound = false;

    // Tests whatever ExePath holds at the moment of the call. A registry entry naming a program
    // that is no longer there therefore counts as nothing found, and the next step overwrites it.
    const auto found = [this] { return FileExistsQuiet(ExePath); };

    QString version;
    if (!found()) {
        version = CutAtBlank(ReadRegistryText(RootKey::CurrentUser, kMozillaKey,
                                              QStringLiteral("CurrentVersion")));
        // A version "3.0.4" leads to the key "\Software\Mozilla\Mozilla Thunderbird\3.0.4\Main".
        RegistryKey = kMozillaKey + version + QStringLiteral("\\Main");
        ExePath = ReadRegistryText(RootKey::CurrentUser, RegistryKey, QStringLiteral("PathToExe"));
    }
    if (!found()) {
        const QString machineVersion = CutAtBlank(ReadRegistryText(
            RootKey::LocalMachine, kMozillaKey, QStringLiteral("CurrentVersion")));
        // Without a machine-wide version the user's one is kept, and its key is tried under
        // LocalMachine.
        if (!machineVersion.isEmpty())
            version = machineVersion;
        RegistryKey = kMozillaKey + version + QStringLiteral("\\Main");
        ExePath = ReadRegistryText(RootKey::LocalMachine, RegistryKey, QStringLiteral("PathToExe"));
    }
    if (!found())
        ExePath = ReadRegistryText(RootKey::CurrentUser, kAppPathsKey, QString());
    if (!found())
        ExePath = ReadRegistryText(RootKey::LocalMachine, kAppPathsKey, QString());

    struct IconStep
    {
        RootKey Root;
        const char* Key;
    };
    static const IconStep kIconSteps[] = {
        {RootKey::ClassesRoot, "\\Thunderbird.Url.mailto\\DefaultIcon\\"},
        {RootKey::ClassesRoot, "\\Thunderbird.Url.mailto\\shell\\open\\command"},
        {RootKey::ClassesRoot, "\\ThunderbirdEML\\DefaultIcon"},
        {RootKey::LocalMachine, "\\SOFTWARE\\Clients\\Mail\\Mozilla Thunderbird\\DefaultIcon"},
    };
    for (const IconStep& step : kIconSteps) {
        // Tested before each read, so that a program already found is not overwritten.
        if (found())
            break;
        ExePath = WithoutIconIndex(
            ReadRegistryText(step.Root, QString::fromLatin1(step.Key), QString()));
    }

    // No registry on this platform names the program: look where installations put it.
    if (!found())
        ExePath = ThunderbirdLocator::FindProgram(
            ProgramSearchList.value_or(ThunderbirdLocator::ProgramCandidates()));

    if (found()) {
        Version = GetFileVersion(ExePath);
        ProfilesIniPath = ThunderbirdLocator::ProfilesIniPath();
    } else {
        ExePath.clear();
    }

    // Only the first usable copy matters here, and it is dropped again at the end of the loop
    // body; LoadProfiles makes its own objects for all usable copies.
    for (const QString& folder : PortableSearchPaths) {
        if (!FolderExists(folder))
            continue;
        auto portable = MakeTargetApplication<TThunderbirdPorableApplication>(folder);
        if (!portable->Installed || !portable->HasProfiles)
            continue;
        PortableFound = true;
        // The portable copy stands in only when no installed program was found. Its
        // ProfilesIniPath is empty, so CheckInstallation then succeeds through PortableFound
        // alone.
        if (!found()) {
            ExePath = portable->ExePath;
            Version = portable->Version;
            ProfilesIniPath = portable->ProfilesIniPath;
        }
        break;
    }
}

void TThunderbirdApplication::CheckInstallation()
{
    InstallationValid = FileExistsQuiet(ProfilesIniPath) || PortableFound;
}

bool TThunderbirdApplication::IsRunning()
{
    if (TBackupTargetApplication::IsRunning())
        return true;
    // Portable profiles are in this list too, so a portable copy in use also counts as running.
    for (int i = 0; i < Profiles.Count(); ++i) {
        const auto* profile = dynamic_cast<const TThunderbirdProfile*>(Profiles.GetProfile(i));
        if (profile && profile->IsLocked())
            return true;
    }
    return false;
}

namespace {

// The one spelling of a folder: profiles.ini may give "../" steps or a path through a symbolic
// link, and the targets of a restore are checked against the profile's folder by name.
QString CanonicalFolder(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

} // namespace

// With profiles.ini in "/home/u/.thunderbird/", the relative path "ab.default" gives
// "/home/u/.thunderbird/ab.default", with symbolic links resolved if the folder exists. Before a
// profiles.ini is known, the first data folder serves as the base.
QString TThunderbirdApplication::ResolveProfilePath(const QString& path, bool isRelative) const
{
    if (!isRelative)
        return CanonicalFolder(path);
    const QString base = ProfilesIniPath.isEmpty()
                             ? ThunderbirdLocator::DataFolders().first()
                             : QFileInfo(ProfilesIniPath).absolutePath() + QLatin1Char('/');
    return CanonicalFolder(base + path);
}

// Needs m_profilesIni to be read already. It gathers the default names from both files, then keeps
// those that match a listed profile.
void TThunderbirdApplication::ReadInstallDefaults()
{
    m_installDefaults.clear();
    if (ProfilesIniPath.isEmpty())
        return;

    // The profiles Thunderbird 68 and later start with, one per installation.
    QStringList named;
    for (const QString& section : m_profilesIni.SectionNames())
        if (section.startsWith(QStringLiteral("Install")))
            named << m_profilesIni.ReadString(section, QStringLiteral("Default"));
    const QString installsIni =
        QFileInfo(ProfilesIniPath).absolutePath() + QStringLiteral("/installs.ini");
    const TIniText installs = TIniText::FromFile(installsIni);
    for (const QString& section : installs.SectionNames())
        named << installs.ReadString(section, QStringLiteral("Default"));

    QStringList listed;
    for (const QString& section : m_profilesIni.SectionNames()) {
        if (!section.startsWith(QStringLiteral("Profile")))
            continue;
        // Listed folders and default names go through the same two functions; otherwise a symbolic
        // link or a missing slash would hide a match.
        listed << CleanFolder(ResolveProfilePath(
            m_profilesIni.ReadString(section, QStringLiteral("Path")),
            m_profilesIni.ReadBool(section, QStringLiteral("IsRelative"), true)));
    }

    // Only a name that matches a listed profile counts: a stale entry must not take the
    // default away from the profile that profiles.ini marks.
    for (const QString& value : named) {
        if (value.isEmpty())
            continue;
        // A default comes without an IsRelative flag here, so the form of the path decides.
        const QString folder =
            CleanFolder(ResolveProfilePath(value, !QDir::isAbsolutePath(value)));
        // The same default may stand in both files; it is kept once.
        if (listed.contains(folder) && !m_installDefaults.contains(folder))
            m_installDefaults << folder;
    }
}

// CleanFolder does not follow symbolic links, so profilePath should come from ResolveProfilePath,
// as the stored folders do.
bool TThunderbirdApplication::IsInstallDefault(const QString& profilePath) const
{
    return !profilePath.isEmpty() && m_installDefaults.contains(CleanFolder(profilePath));
}

void TThunderbirdApplication::ReleaseUnlistedPortables()
{
    QSet<const TBackupTargetApplication*> listed;
    for (int i = 0; i < Profiles.Count(); ++i)
        listed.insert(Profiles.GetProfile(i)->Application);
    // An application is freed only when no listed profile points at it any more; with an empty
    // profile list all of them go.
    std::erase_if(m_portableApplications,
                  [&](const auto& portable) { return !listed.contains(portable.get()); });
}

void TThunderbirdApplication::LoadProfiles()
{
    ReleaseUnlistedPortables();

    // Both reads must come before the first MakeProfile, since ReadProfileInfo uses their results.
    m_profilesIni = TIniText::FromFile(ProfilesIniPath);
    ReadInstallDefaults();
    for (const QString& section : m_profilesIni.SectionNames()) {
        if (!section.startsWith(QStringLiteral("Profile")))
            continue;
        const QString path = ResolveProfilePath(
            m_profilesIni.ReadString(section, QStringLiteral("Path")),
            m_profilesIni.ReadBool(section, QStringLiteral("IsRelative"), true));
        Profiles.Add(MakeProfile<TThunderbirdProfile>(this, path, section));
    }

    for (const QString& folder : PortableSearchPaths) {
        if (!FolderExists(folder))
            continue;
        auto portable = MakeTargetApplication<TThunderbirdPorableApplication>(folder);
        if (!portable->Installed || !portable->HasProfiles)
            continue;
        // The portable application holds exactly one profile, at index 0. Extracting it moves it
        // to this list, but it still points at its application, which therefore has to be stored
        // as well.
        Profiles.Add(portable->Profiles.Extract(0));
        m_portableApplications.push_back(std::move(portable));
    }
}

// A default profile goes to the front, except for portable ones: each of those is marked as
// default and would push the installed default down. With several defaults, the last one in the
// list comes first.
TProfileNameList TThunderbirdApplication::GetProfileNames()
{
    TProfileNameList names;
    for (int i = 0; i < Profiles.Count(); ++i) {
        TAppProfile* profile = Profiles.GetProfile(i);
        if (profile->IsDefault && !IsPortable(profile->Application))
            names.prepend({profile->ProfileName, profile});
        else
            names.append({profile->ProfileName, profile});
    }
    return names;
}

// ---------------------------------------------------------------------------------------------
// TThunderbirdProfile

TThunderbirdProfile::TThunderbirdProfile() = default;
// Defined here, where TTBPrefsFile is a complete type, as the unique_ptr to it requires; the
// header only declares the class.
TThunderbirdProfile::~TThunderbirdProfile() = default;

void TThunderbirdProfile::ReadProfileInfo()
{
    if (IsPortable(Application)) {
        ProfileName = ProfileID;
        IsDefault = true;
    } else {
        // With any other kind of application the empty text makes the name fall back to ProfileID
        // and the default flag to false.
        static const TIniText kNoProfiles;
        const auto* thunderbird = dynamic_cast<const TThunderbirdApplication*>(Application);
        const TIniText& ini = thunderbird ? thunderbird->ProfilesIni() : kNoProfiles;
        ProfileName = ini.ReadString(ProfileID, QStringLiteral("Name"), ProfileID);
        // Once one default per installation is known, the "Default" flags in profiles.ini are
        // ignored for every profile.
        if (thunderbird && thunderbird->HasInstallDefaults())
            IsDefault = thunderbird->IsInstallDefault(ProfilePath);
        else
            IsDefault = ini.ReadBool(ProfileID, QStringLiteral("Default"), false);
    }
    // A profile without a folder must not find a prefs.js in the working folder.
    IsInstalled = !ProfilePath.isEmpty()
                  && FileExistsQuiet(ProfilePath + QStringLiteral("prefs.js"));
}

void TThunderbirdProfile::InitCategoryArray()
{
    SizeCategoryArray(kThunderbirdCategoryCount);
}

void TThunderbirdProfile::CreateCategoriesOf(TCategoryFormat format)
{
    // Virtual folders (6) are made before mail tags (5); what their constructors report to the
    // user appears in this order.
    static const int kOrder[kThunderbirdCategoryCount] = {0,  1,  2,  3,  4,  6,  5,  7,
                                                          8,  9,  10, 11, 12, 13, 14, 15,
                                                          16, 17, 18, 19, 20, 21, 22, 23};
    // Each index has to appear once in kOrder. If the count grew without new entries there, the
    // missing ones would be 0 and category 0 would be made again.
    for (int index : kOrder)
        SetCategory(index, CreateThunderbirdCategory(index, this, format));
}

void TThunderbirdProfile::CreateCategories()
{
    CreateCategoriesOf(TCategoryFormat::Current);
}

// Data in categories 0 and 5 gives 1 + 32 = 33. The limit of 32 keeps the shift within the width
// of the result, and an empty slot leaves its bit clear.
uint32_t TThunderbirdProfile::GetAvailableCategories() const
{
    uint32_t available = 0;
    for (int i = 0; i < CategoryCount && i < 32; ++i) {
        const TBackupCategory* category = GetCategory(i);
        if (category && category->HasData())
            available |= uint32_t(1) << i;
    }
    return available;
}

TTBPrefsFile* TThunderbirdProfile::PrefsFile()
{
    // The flag is set before parsing, so a file that has vanished is not tried again on each call.
    // While the profile is not installed the flag stays unset. The returned object remains owned
    // by the profile.
    if (!m_prefsFileRead && IsInstalled && !FromBackup) {
        m_prefsFileRead = true;
        try {
            m_prefsFile = std::make_unique<TTBPrefsFile>(ProfilePath + QStringLiteral("prefs.js"));
        } catch (const EPrefsFileNotFound&) {
            // Gone since the profile was listed: the profile simply has no settings to offer.
            m_prefsFile.reset();
        }
    }
    return m_prefsFile.get();
}

bool TThunderbirdProfile::IsLocked() const
{
    return !FromBackup && IsProfileLocked(ProfilePath);
}

void TThunderbirdProfileVx::CreateCategories()
{
    CreateCategoriesOf(TCategoryFormat::Older);
}
