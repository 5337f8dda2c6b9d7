/*
 * Builds message requests and passes them to the current message service. The simple functions
 * format their text first and give up when it comes back empty; the others then show a system box
 * or go on to DMMessageDlg. There a stored flag is read before anything is shown and can answer in
 * the dialog's place, and the ticked box is written back after the dialog closes. Both steps use
 * the same key and value name, so a choice made once is found at the next call.
 */
#include "common/Messages.h"

#include "common/RegistryFunctions.h"
#include "common/StringIds.h"

#include <QFileInfo>

namespace {

// The help is there when the file exists or, as installed on Linux, the folder of its HTML
// pages beside it under the file's name without extension ("Help.chm" -> "Help/").
bool HelpExists(const QString& helpFile)
{
    const QFileInfo info(helpFile);
    if (info.isFile())
        return true;
    // Only the last suffix is cut: "/a/Guide.v2.chm" leads to the folder "/a/Guide.v2".
    return QFileInfo(info.absolutePath() + QLatin1Char('/') + info.completeBaseName()).isDir();
}

QString EnsureTrailingBackslash(const QString& key)
{
    // An empty key stays empty, because a lone backslash would no longer read as "no key given".
    if (key.isEmpty() || key.endsWith(QLatin1Char('\\')))
        return key;
    return key + QLatin1Char('\\');
}

// Loads and formats the text of a message box; empty when formatting failed (2020 was shown).
QString MessageText(uint16_t id, const MessageArgs& args)
{
    return FormatMessageText(GetString(id), args, id);
}

int ShowSystemBox(uint16_t id, const QString& text, uint16_t titleId, TMessageIcon icon,
                  TDMMsgDlgButtons buttons)
{
    TMessageRequest request;
    request.Style = TMessageStyle::SystemBox;
    request.Id = id;
    request.Title = GetString(titleId);
    request.Text = text;
    request.Icon = icon;
    request.Buttons = buttons;
    return GetMessageService().Show(request).Result;
}

void ShowError(uint16_t id, const MessageArgs& args)
{
    const QString text = MessageText(id, args);
    // An empty text means that the formatting failure has already been reported, so a second,
    // blank box is not shown.
    if (!text.isEmpty())
        ShowSystemBox(id, text, sidError, TMessageIcon::Exclamation, {TDMMsgDlgBtn::OK});
}

void ShowHint(uint16_t id, const MessageArgs& args)
{
    const QString text = MessageText(id, args);
    if (!text.isEmpty())
        ShowSystemBox(id, text, sidHint, TMessageIcon::Information, {TDMMsgDlgBtn::OK});
}

bool Confirm(uint16_t id, const MessageArgs& args)
{
    const QString text = MessageText(id, args);
    // Without a readable question the user cannot agree, so the answer is no and the caller does
    // not go ahead.
    if (text.isEmpty())
        return false;
    // Only mrOk counts as consent; Cancel, or another result the service returns such as mrNone,
    // gives false.
    return ShowSystemBox(id, text, sidHint, TMessageIcon::Exclamation,
                         {TDMMsgDlgBtn::OK, TDMMsgDlgBtn::Cancel}) == mrOk;
}

TMessageIcon DialogIcon(TDMMsgDlgType kind)
{
    switch (kind) {
    case TDMMsgDlgType::Warning:
        return TMessageIcon::Exclamation;
    case TDMMsgDlgType::Error:
        return TMessageIcon::Stop;
    case TDMMsgDlgType::Information:
        return TMessageIcon::Information;
    case TDMMsgDlgType::Confirmation:
        return TMessageIcon::Question;
    case TDMMsgDlgType::Custom:
        break;
    }
    return TMessageIcon::None;
}

void HintNoMore(uint16_t id, const MessageArgs& args, const QString& settingsKey,
                const QString& helpFile, const QString& helpTopic, bool noMoreChecked)
{
    const QString text = MessageText(id, args);
    if (text.isEmpty())
        return;
    // OK is both the only button and the stored answer, so a suppressed hint simply returns. An
    // empty settings key gives an empty flag key, and the hint is then shown without the box.
    DMMessageDlg(text, id, TDMMsgDlgType::Information, {TDMMsgDlgBtn::OK}, true,
                 NoMoreMessagesKey(settingsKey), TDMMsgDlgBtn::OK, noMoreChecked, helpFile,
                 helpTopic);
}

bool ConfirmNoMore(uint16_t id, const MessageArgs& args, const QString& settingsKey,
                   const QString& helpFile, const QString& helpTopic)
{
    const QString text = MessageText(id, args);
    if (text.isEmpty())
        return false;
    // With OK as the stored answer, a flag of 0 makes this return true without asking. The box
    // starts unticked here, while hints let their caller choose.
    return DMMessageDlg(text, id, TDMMsgDlgType::Confirmation,
                        {TDMMsgDlgBtn::OK, TDMMsgDlgBtn::Cancel}, true,
                        NoMoreMessagesKey(settingsKey), TDMMsgDlgBtn::OK, false, helpFile,
                        helpTopic) == mrOk;
}

} // namespace

void ShowErrorMsg(uint16_t id)
{
    ShowError(id, {});
}

void ShowErrorMsgFmt(uint16_t id, const MessageArgs& args)
{
    ShowError(id, args);
}

void ShowHintMsg(uint16_t id)
{
    ShowHint(id, {});
}

void ShowHintMsgFmt(uint16_t id, const MessageArgs& args)
{
    ShowHint(id, args);
}

bool ConfirmMsg(uint16_t id)
{
    return Confirm(id, {});
}

bool ConfirmMsgFmt(uint16_t id, const MessageArgs& args)
{
    return Confirm(id, args);
}

void ShowPlainMsg(const QString& text)
{
    // Id keeps its default of 0, as the text has no string id, and Icon stays None.
    TMessageRequest request;
    request.Style = TMessageStyle::SystemBox;
    request.Title = ApplicationTitle();
    request.Text = text;
    request.Buttons = {TDMMsgDlgBtn::OK};
    GetMessageService().Show(request);
}

QString NoMoreMessagesKey(const QString& settingsKey)
{
    // The empty result is what tells DMMessageDlg that there is nowhere to keep a choice.
    if (settingsKey.isEmpty())
        return {};
    // The separator is added only where it is missing: "\Software" and "\Software\" both give
    // "\Software\Messages\".
    return EnsureTrailingBackslash(settingsKey) + QStringLiteral("Messages\\");
}

void ShowHintMsgNoMore(uint16_t id, const QString& settingsKey, const QString& helpFile,
                       const QString& helpTopic, bool noMoreChecked)
{
    HintNoMore(id, {}, settingsKey, helpFile, helpTopic, noMoreChecked);
}

void ShowHintMsgNoMoreFmt(uint16_t id, const MessageArgs& args, const QString& settingsKey,
                          const QString& helpFile, const QString& helpTopic, bool noMoreChecked)
{
    HintNoMore(id, args, settingsKey, helpFile, helpTopic, noMoreChecked);
}

bool ConfirmMsgNoMore(uint16_t id, const QString& settingsKey, const QString& helpFile,
                      const QString& helpTopic)
{
    return ConfirmNoMore(id, {}, settingsKey, helpFile, helpTopic);
}

bool ConfirmMsgNoMoreFmt(uint16_t id, const MessageArgs& args, const QString& settingsKey,
                         const QString& helpFile, const QString& helpTopic)
{
    return ConfirmNoMore(id, args, settingsKey, helpFile, helpTopic);
}

int DMMessageDlg(QString text, uint16_t id, TDMMsgDlgType kind, TDMMsgDlgButtons buttons,
                 bool noMoreAllowed, const QString& key, TDMMsgDlgBtn storedAnswer,
                 bool noMoreChecked, QString helpFile, const QString& helpTopic)
{
    // A text passed in wins over the id. One loaded here is used as it stands, with no arguments
    // filled in, so callers with arguments format it beforehand.
    if (text.isEmpty() && id != 0)
        text = GetString(id);

    // The stored answer must be one of the buttons, or a suppressed dialog could return a result
    // that the shown one never gives.
    const bool active =
        noMoreAllowed && id != 0 && !key.isEmpty() && buttons.Contains(storedAnswer);

    // Done before the request is filled, so the service is not given a link to help that is
    // absent.
    if (!helpFile.isEmpty() && !HelpExists(helpFile))
        helpFile.clear();

    // Normalised once for both the read and the write, so a key with or without its final
    // backslash reaches the same flag. The value name is the id in decimal: message 2020 is kept
    // under "2020".
    const QString flagKey = EnsureTrailingBackslash(key);
    const QString valueName = QString::number(id);
    if (active) {
        // A missing key or value, a value of another type or a failed read all mean "show".
        const int flag = ReadInteger(RootKey::CurrentUser, flagKey, valueName, false, 1);
        // Only 0 suppresses the dialog; any other number shows it, as the default of 1 does.
        if (flag == 0)
            return DMButtonResult(storedAnswer);
    }

    TMessageRequest request;
    request.Style = TMessageStyle::DMDialog;
    request.Id = id;
    request.Title = DMDialogTitle(kind);
    request.Text = text;
    request.Icon = DialogIcon(kind);
    request.Kind = kind;
    request.Buttons = buttons;
    request.NoMoreActive = active;
    // A preset tick counts only while the choice is active; otherwise the box would be reported as
    // ticked with no key to store it.
    request.NoMoreChecked = active && noMoreChecked;
    request.RegistryKey = active ? flagKey : QString();
    request.HelpFile = helpFile;
    request.HelpTopic = helpTopic;
    const TMessageReply reply = GetMessageService().Show(request);

    // Only a ticked box is written. Leaving it clear stores nothing, so the message appears again
    // next time.
    if (active && reply.NoMoreChecked)
        WriteInteger(RootKey::CurrentUser, flagKey, valueName, 0); // a failed write is ignored
    return reply.Result;
}
