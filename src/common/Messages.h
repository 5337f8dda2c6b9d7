#pragma once

#include "common/MessageService.h"
#include "common/Strings.h"

// Message boxes by string id. Every one goes through the process's message service, which the
// GUI, the command line and the tests each install in their own form.
//
// The text is loaded by id and formatted with args followed by the id itself, so a text may end
// in "(Error %u)". When formatting fails, message 2020 is shown instead and the question
// operations answer false. An id missing from the table raises EStringNotFound.

void ShowErrorMsg(uint16_t id);
void ShowErrorMsgFmt(uint16_t id, const MessageArgs& args);
void ShowHintMsg(uint16_t id);
void ShowHintMsgFmt(uint16_t id, const MessageArgs& args);
bool ConfirmMsg(uint16_t id);
bool ConfirmMsgFmt(uint16_t id, const MessageArgs& args);

// A plain message box with a text that is not in the string table (an exception's message, a
// name): the application's title, no icon, OK.
void ShowPlainMsg(const QString& text);

// The do-not-show-again messages. settingsKey is the program's settings key
// ("\Software\Dunmarel Software\Kavoren\"); the choices are kept below its "Messages\" subkey,
// one value per message id (0 = do not show again).
void ShowHintMsgNoMore(uint16_t id, const QString& settingsKey, const QString& helpFile,
                       const QString& helpTopic, bool noMoreChecked);
void ShowHintMsgNoMoreFmt(uint16_t id, const MessageArgs& args, const QString& settingsKey,
                          const QString& helpFile, const QString& helpTopic, bool noMoreChecked);
bool ConfirmMsgNoMore(uint16_t id, const QString& settingsKey, const QString& helpFile,
                      const QString& helpTopic);
bool ConfirmMsgNoMoreFmt(uint16_t id, const MessageArgs& args, const QString& settingsKey,
                         const QString& helpFile, const QString& helpTopic);

// The key of the do-not-show-again values below settingsKey ("" when settingsKey is empty).
QString NoMoreMessagesKey(const QString& settingsKey);

// The general dialog with do-not-show-again handling. key is the full key of the flags
// (settings key + "Messages\"). The choice is active when noMoreAllowed, id is not 0, key is
// not empty and storedAnswer is one of buttons; then a flag of 0 answers storedAnswer's result
// without showing anything, and ticking the box writes 0 whichever button closes the dialog.
// A help file that does not exist is dropped. Returns the result of the closing button.
int DMMessageDlg(QString text, uint16_t id, TDMMsgDlgType kind, TDMMsgDlgButtons buttons,
                 bool noMoreAllowed, const QString& key, TDMMsgDlgBtn storedAnswer,
                 bool noMoreChecked, QString helpFile, const QString& helpTopic);
