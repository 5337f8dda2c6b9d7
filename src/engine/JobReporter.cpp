/*
 * Sends each finding to the message functions, with the automatic flag set at construction
 * deciding the route. Errors given as objects pass through KeepDetail first; Failure then shows
 * the error's own message, while ErrorType shows nothing and returns the text for the caller to
 * put into another message.
 */
#include "engine/JobReporter.h"

#include "common/Messages.h"
#include "common/StringIds.h"
#include "engine/EngineMessages.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcJob, "kavoren.engine.job")

void TJobReporter::ReportAutomatic(uint16_t id, const MessageArgs& args)
{
    // The message is formatted first and becomes the wrapper's only argument, so in an automatic
    // run even an error appears as a hint.
    ShowHintMsgFmt(sidMsgAutomaticBackupFailed, {FormatMessageText(GetString(id), args, id)});
    m_fellBack = true;
}

void TJobReporter::Error(uint16_t id, const MessageArgs& args)
{
    if (m_automatic)
        ReportAutomatic(id, args);
    else
        ShowErrorMsgFmt(id, args);
}

void TJobReporter::Warning(uint16_t id, const MessageArgs& args)
{
    if (m_automatic)
        ReportAutomatic(id, args);
    else
        ShowWarningMsgFmt(id, args);
}

void TJobReporter::Hint(uint16_t id, const MessageArgs& args)
{
    if (m_automatic)
        ReportAutomatic(id, args);
    else
        ShowHintMsgFmt(id, args);
}

void TJobReporter::Refusal(uint16_t id, const MessageArgs& args)
{
    // Does not set m_fellBack, so FellBackToManual tells nothing of a refusal.
    ShowErrorMsgFmt(id, args);
}

bool TJobReporter::Confirm(uint16_t id, const MessageArgs& args)
{
    return ConfirmMsgFmt(id, args);
}

void TJobReporter::KeepDetail(const EKavorenError& error)
{
    const QString detail = error.Detail();
    qCWarning(lcJob).noquote() << "error" << error.MessageId() << detail;
    m_details << detail;
}

void TJobReporter::Failure(const EKavorenError& error)
{
    KeepDetail(error);
    Error(error.MessageId(), error.Args());
}

QString TJobReporter::ErrorType(const std::exception& error)
{
    const EKavorenError own = AsKavorenError(error);
    KeepDetail(own);
    return own.UserText();
}

QString TJobReporter::ErrorType(const std::exception_ptr& error)
{
    const EKavorenError own = AsKavorenError(error);
    KeepDetail(own);
    return own.UserText();
}
