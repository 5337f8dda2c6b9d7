#pragma once

#include "common/StringIds.h"

#include <cstdint>

// Whether a message id is that of outside data refused for passing its reader's limits. Such a
// refusal is not a part that failed on its own and can be left out: it refuses the whole input,
// which is damaged or made to exhaust the program.
inline bool IsInputLimitRefusal(uint16_t messageId)
{
    return messageId == sidMsgPrefsFileDamaged || messageId == sidMsgFoldersTooDeep;
}
