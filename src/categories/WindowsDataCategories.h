#pragma once

#include "categories/BackupCategory.h"

// Data of the Windows user rather than of the mail client. Linux has none of these places, so
// there the categories hold no data.

// Windows contacts: *.contact below the user's Contacts folder.
class TBCWindowsContacts : public TCSMFFileCategory
{
public:
    void InitCategory() override;
    void CollectProfileFiles() override;
};

// Internet Explorer favourites: *.url below the Favorites folder.
class TBCIEFavorites : public TCSMFFileCategory
{
public:
    void InitCategory() override;
    void CollectProfileFiles() override;
};

// The older format: every entry of the archive ending with ".URL".
class TTBIEFavoritesVx : public TBCIEFavorites
{
public:
    void CollectBackupFiles() override;
};

// Internet Explorer's cookie settings (a registry key).
class TBCIECookieSettings : public TBasicRegistryCategory
{
public:
    void InitCategory() override;
    void CollectProfileFiles() override;
};

// Internet Explorer's per-site settings (a registry key).
class TBCIESiteSettings : public TBasicRegistryCategory
{
public:
    void InitCategory() override;
    void CollectProfileFiles() override;
};

// Whether this system has the places category backs up: the Windows user's data exists only
// on Windows, so the command line does not offer those categories elsewhere.
bool CategoryExistsOnThisSystem(const TBackupCategory* category);

// The Windows contacts folder, ending with "/"; empty where the system has none.
QString WindowsContactsFolder();
