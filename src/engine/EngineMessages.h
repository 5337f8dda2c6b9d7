#pragma once

#include "common/Strings.h"

#include <exception>

// A numbered message shown as a warning (the backup goes on or ends without a program fault).
void ShowWarningMsgFmt(uint16_t id, const MessageArgs& args);
// An exception's class name, as the messages show it.
QString ExceptionClassName(const std::exception& e);
