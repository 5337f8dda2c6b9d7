#include "engine/JobReporter.h"

#include "common/Messages.h"

void TJobReporter::ReportAutomatic(uint16_t id, const MessageArgs& args)
{
    ShowHintMsgFmt(10276, {FormatMessageText(GetString(id), args, id)});
    m_fellBack = true;
}

void TJobReporter::Error(uint16_t id, const MessageArgs& args)
{
    if (m_automatic)
        ReportAutomatic(id, args);
    else
        ShowErrorMsgFmt(id, args);
}

void TJobReporter::Hint(uint16_t id, const MessageArgs& args)
{
    if (m_automatic)
        ReportAutomatic(id, args);
    else
        ShowHintMsgFmt(id, args);
}

bool TJobReporter::Confirm(uint16_t id, const MessageArgs& args)
{
    return ConfirmMsgFmt(id, args);
}
