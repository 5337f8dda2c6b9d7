/*
 * Holds the facts about dialog buttons and the pointer to the service that shows messages. Button
 * queries go through one table indexed by button value, and dialog titles come from the kind.
 * Callers fetch the service anew through GetMessageService, which falls back to a console service
 * while none is installed, so a message has somewhere to go even before start-up is complete.
 */
#include "common/MessageService.h"

#include "common/ConsoleMessageService.h"
#include "common/StringIds.h"
#include "common/Strings.h"

#include <QCoreApplication>
#include <atomic>

namespace {

struct TButtonInfo
{
    const char* Name;
    uint16_t CaptionId;
    int Result;
};

// Rows must stay in the order of TDMMsgDlgBtn, since the button value is the index. Results are
// numbered differently: Yes is row 0 but gives mrYes, which is 6.
const TButtonInfo kButtons[kDMMsgDlgBtnCount] = {
    {"Yes", sidButtonYes, mrYes},
    {"No", sidButtonNo, mrNo},
    {"OK", sidButtonOK, mrOk},
    {"Cancel", sidButtonCancel, mrCancel},
    {"Abort", sidButtonAbort, mrAbort},
    {"Retry", sidButtonRetry, mrRetry},
    {"Ignore", sidButtonIgnore, mrIgnore},
    {"All", sidButtonAll, mrAll},
    {"NoToAll", sidButtonNoToAll, mrNoToAll},
    {"YesToAll", sidButtonYesToAll, mrYesToAll},
    {"Help", sidButtonHelp, mrNone},
    {"Close", sidButtonClose, mrClose},
    {"IgnoreAll", sidIgnoreAll, mrIgnoreAll},
};

const TButtonInfo& Info(TDMMsgDlgBtn button)
{
    const int index = int(button);
    Q_ASSERT_X(index >= 0 && index < kDMMsgDlgBtnCount, "common/MessageService",
               "button value out of range");
    return kButtons[index];
}

// Atomic because messages may come from several threads. The pointer is not owned, so a service
// must be uninstalled before it is destroyed.
std::atomic<IMessageService*> gService{nullptr};

IMessageService& DefaultService()
{
    static ConsoleMessageService service(TConsoleAnswerPolicy::AnswerNo);
    return service;
}

} // namespace

int TDMMsgDlgButtons::Count() const
{
    int n = 0;
    for (int i = 0; i < kDMMsgDlgBtnCount; ++i)
        n += Contains(TDMMsgDlgBtn(i)) ? 1 : 0;
    return n;
}

QString DMButtonName(TDMMsgDlgBtn button)
{
    return QString::fromLatin1(Info(button).Name);
}

uint16_t DMButtonCaptionId(TDMMsgDlgBtn button)
{
    return Info(button).CaptionId;
}

QString DMButtonCaption(TDMMsgDlgBtn button)
{
    return GetString(Info(button).CaptionId);
}

int DMButtonResult(TDMMsgDlgBtn button)
{
    return Info(button).Result;
}

QString ApplicationTitle()
{
    // The windows set no display name of their own, so the name is the title everywhere.
    return QCoreApplication::applicationName();
}

QString DMDialogTitle(TDMMsgDlgType kind)
{
    switch (kind) {
    case TDMMsgDlgType::Warning:
        return GetString(sidTitleWarning);
    case TDMMsgDlgType::Error:
        return GetString(sidTitleError);
    case TDMMsgDlgType::Information:
        return GetString(sidTitleInformation);
    case TDMMsgDlgType::Confirmation:
        return GetString(sidTitleConfirmation);
    case TDMMsgDlgType::Custom:
        break;
    }
    return ApplicationTitle();
}

bool TMessageRequest::IsQuestion() const
{
    // Works on a copy without Help, which offers no answer: OK with Help counts 1 and is no
    // question, OK with Cancel counts 2 and is one.
    TDMMsgDlgButtons closing = Buttons;
    closing.Exclude(TDMMsgDlgBtn::Help);
    return closing.Count() > 1;
}

IMessageService& GetMessageService()
{
    IMessageService* service = gService.load();
    return service ? *service : DefaultService();
}

IMessageService* SetMessageService(IMessageService* service)
{
    return gService.exchange(service);
}
