#pragma once

#include "common/Strings.h"

// A numbered message shown as a warning (the backup goes on or ends without a program fault).
void ShowWarningMsgFmt(uint16_t id, const MessageArgs& args);
