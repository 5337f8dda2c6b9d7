#pragma once

#include "common/Strings.h"

// Message boxes by string id. Every one goes through the process's message service, which the
// GUI, the command line and the tests each install in their own form.

void ShowErrorMsg(uint16_t id);
void ShowErrorMsgFmt(uint16_t id, const MessageArgs& args);
void ShowHintMsg(uint16_t id);
void ShowHintMsgFmt(uint16_t id, const MessageArgs& args);
bool ConfirmMsg(uint16_t id);
bool ConfirmMsgFmt(uint16_t id, const MessageArgs& args);
