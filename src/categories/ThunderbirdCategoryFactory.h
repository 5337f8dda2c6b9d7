#pragma once

#include <memory>

class TAppProfile;
class TBackupCategory;

// Number of categories of a Thunderbird profile; an index is a category's position in the
// profile's array, used alike by the wizards, the status frames and the parameter files.
inline constexpr int kThunderbirdCategoryCount = 24;

// Which category classes a profile holds: those of the current backup format, or those that
// read backups of the older format (which has no data at some positions).
enum class TCategoryFormat { Current, Older };

// Makes and constructs the category at index for profile. Raises std::out_of_range for an
// index outside 0..kThunderbirdCategoryCount-1.
std::unique_ptr<TBackupCategory> CreateThunderbirdCategory(int index, TAppProfile* profile,
                                                           TCategoryFormat format);
