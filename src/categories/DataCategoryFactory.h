#pragma once

#include "categories/ThunderbirdCategoryFactory.h"

#include <memory>

// The categories beside the mail folders (positions 5 to 23 of a Thunderbird profile): the
// category for index in the given format, or nullptr for an index this table does not hold.
std::unique_ptr<TBackupCategory> CreateDataCategory(int index, TAppProfile* profile,
                                                    TCategoryFormat format);
