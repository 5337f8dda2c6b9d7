/*
 * Shows a warning box with a single OK button, its text looked up by id.
 */
#include "engine/EngineMessages.h"

#include "common/Messages.h"

void ShowWarningMsgFmt(uint16_t id, const MessageArgs& args)
{
    DMMessageDlg(FormatMessageText(GetString(id), args, id), id, TDMMsgDlgType::Warning,
                 {TDMMsgDlgBtn::OK}, false, QString(), TDMMsgDlgBtn::OK, false, QString(),
                 QString());
}
