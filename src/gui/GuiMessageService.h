#pragma once

#include "common/MessageService.h"

#include <QObject>

// Shows messages as dialogs on the GUI thread: the system's message box for the plain message
// boxes, the maker's dialog (TDMMessageForm) for the do-not-show-again ones. A worker thread
// that asks waits until the user has answered; the GUI thread itself shows directly. Create it
// on the GUI thread, after the QApplication.
//
// A worker must not ask while the GUI thread waits for that worker: the question could never
// be shown.
class GuiMessageService : public QObject, public IMessageService
{
    Q_OBJECT

public:
    explicit GuiMessageService(QObject* parent = nullptr);

    TMessageReply Show(const TMessageRequest& request) override;

    // The widest a message text is laid out in the maker's dialog.
    static constexpr int kMaxTextWidth = 500;

private:
    TMessageReply ShowHere(const TMessageRequest& request);
};
