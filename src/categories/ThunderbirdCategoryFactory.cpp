#include "categories/ThunderbirdCategoryFactory.h"

#include "categories/BackupCategory.h"
#include "categories/DataCategoryFactory.h"
#include "categories/MailFolders.h"

#include <stdexcept>
#include <string>

std::unique_ptr<TBackupCategory> CreateThunderbirdCategory(int index, TAppProfile* profile,
                                                           TCategoryFormat format)
{
    if (index < 0 || index >= kThunderbirdCategoryCount)
        throw std::out_of_range("Thunderbird category index " + std::to_string(index));

    // Positions that the older backup format never held stay empty for good.
    if (format == TCategoryFormat::Older) {
        switch (index) {
        case 5:  // mail tags
        case 9:  // Windows contacts
        case 11: // themes
        case 22: // IE cookie settings
        case 23: // IE site settings
            return MakeCategory<TEmptyCategory>(profile);
        default:
            break;
        }
    }

    const bool older = format == TCategoryFormat::Older;
    switch (index) {
    case 0:
        return older ? MakeCategory<TTBLocalFoldersVx>(profile)
                     : MakeCategory<TTBLocalFolders>(profile);
    case 1:
        return older ? MakeCategory<TTBPOP3FoldersVx>(profile)
                     : MakeCategory<TTBPOP3Folders>(profile);
    case 2:
        return older ? MakeCategory<TTBIMAPFoldersVx>(profile)
                     : MakeCategory<TTBIMAPFolders>(profile);
    case 3:
        return older ? MakeCategory<TTBNewsFoldersVx>(profile)
                     : MakeCategory<TTBNewsFolders>(profile);
    case 4:
        return older ? MakeCategory<TTBRSSFoldersVx>(profile)
                     : MakeCategory<TTBRSSFolders>(profile);
    default:
        break;
    }

    // The other data categories; a position without one holds an empty category, which
    // reports no data, so no wizard offers what the program cannot back up.
    if (auto category = CreateDataCategory(index, profile, format))
        return category;
    return MakeCategory<TEmptyCategory>(profile);
}
