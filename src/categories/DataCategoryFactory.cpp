/*
 * Maps a position number and a format to the category class that handles that data, and returns
 * the object ready for use. Each case names two classes, the current one and the older one, and
 * Make picks between them.
 */
#include "categories/DataCategoryFactory.h"

#include "categories/AddressBooks.h"
#include "categories/Calendars.h"
#include "categories/FirefoxBookmarks.h"
#include "categories/PrefsCategories.h"
#include "categories/ProfileFileCategories.h"
#include "categories/SecurityCategories.h"
#include "categories/SignatureFiles.h"
#include "categories/Themes.h"
#include "categories/WindowsDataCategories.h"

namespace {

// Only the chosen class is instantiated. MakeCategory runs Create, so the files are already
// collected on return; a warning may have been shown, and a refused input limit in a backup passes
// through as an exception.
template <class Current, class Older>
std::unique_ptr<TBackupCategory> Make(TAppProfile* profile, TCategoryFormat format)
{
    return format == TCategoryFormat::Older ? MakeCategory<Older>(profile)
                                            : MakeCategory<Current>(profile);
}

} // namespace

// The numbers are fixed positions, so a new category must not shift existing ones. Index 5 in the
// older format gives a TEmptyCategory, a real object whose HasData is false, whereas an index
// outside 5 to 23 gives nullptr; callers must test for both.
std::unique_ptr<TBackupCategory> CreateDataCategory(int index, TAppProfile* profile,
                                                    TCategoryFormat format)
{
    // Positions the older format has no data for hold an empty category there.
    switch (index) {
    case 5:
        return Make<TTBMailTags, TEmptyCategory>(profile, format);
    case 6:
        return Make<TTBVirtualFolder, TTBVirtualFolderVx>(profile, format);
    case 7:
        return Make<TTBAddressBooks, TTBAddressBooksVx>(profile, format);
    case 8:
        return Make<TTBAddressHistory, TTBAddressHistoryVx>(profile, format);
    case 9:
        return Make<TBCWindowsContacts, TEmptyCategory>(profile, format);
    case 10:
        return Make<TTBSignatureFiles, TTBSignatureFilesVx>(profile, format);
    case 11:
        return Make<TTBThemes, TEmptyCategory>(profile, format);
    case 12:
        // Both classes share one CategoryID and differ in their archive folder, so calendars read
        // in the older format can be restored into a current profile.
        return Make<TTBLightningCalendars, TTBLightningCalendarsVx>(profile, format);
    case 13:
        return Make<TTBSettings, TTBSettingsVx>(profile, format);
    case 14:
        return Make<TTBMailViews, TTBMailViewsVx>(profile, format);
    case 15:
        return Make<TTBUISettings, TTBUISettingsVx>(profile, format);
    case 16:
        return Make<TTBDictionary, TTBDictionaryVx>(profile, format);
    case 17:
        return Make<TTBPasswordFile, TTBPasswordFileVx>(profile, format);
    case 18:
        return Make<TTBSpamfilter, TTBSpamfilterVx>(profile, format);
    case 19:
        return Make<TTBCertificates, TTBCertificatesVx>(profile, format);
    case 20:
        return Make<TBCFirefoxBM, TTBFirefoxBMVx>(profile, format);
    case 21:
        return Make<TBCIEFavorites, TTBIEFavoritesVx>(profile, format);
    case 22:
        return Make<TBCIECookieSettings, TEmptyCategory>(profile, format);
    case 23:
        return Make<TBCIESiteSettings, TEmptyCategory>(profile, format);
    default:
        return nullptr;
    }
}
