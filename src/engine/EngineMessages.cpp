#include "engine/EngineMessages.h"

#include "common/Messages.h"
#include "engine/BackupFileProcessor.h"

#include <typeinfo>

void ShowWarningMsgFmt(uint16_t id, const MessageArgs& args)
{
    DMMessageDlg(FormatMessageText(GetString(id), args, id), id, TDMMsgDlgType::Warning,
                 {TDMMsgDlgBtn::OK}, false, QString(), TDMMsgDlgBtn::OK, false, QString(),
                 QString());
}

QString ExceptionClassName(const std::exception& e)
{
    return TypeNameOf(typeid(e));
}
