#pragma once

#include "common/MessageService.h"

#include <QList>
#include <QMutex>
#include <optional>

// A message service for tests. It installs itself for its lifetime (and puts the previous
// service back afterwards), records every message and answers as the test scripts:
//
//   ScriptedMessageService messages;
//   messages.setNextAnswer(mrCancel, true);  // Cancel, with "don't show again" ticked
//   QVERIFY(!ConfirmMsgNoMore(10259, key, {}, {}));
//   QCOMPARE(messages.shownIds(), QList<uint16_t>{10259});
//
// Questions (more than one closing button) take the scripted answers in order; a question
// without one fails the test, naming the message. Messages with a single button are answered
// with it and leave the do-not-show-again box as it started, like a user who only reads and
// clicks; a scripted answer is taken by them only when forInformation was set.
class ScriptedMessageService : public IMessageService
{
public:
    ScriptedMessageService();
    ~ScriptedMessageService() override;
    ScriptedMessageService(const ScriptedMessageService&) = delete;
    ScriptedMessageService& operator=(const ScriptedMessageService&) = delete;

    TMessageReply Show(const TMessageRequest& request) override;

    // Queues the answer for the next question: the result of a button (mrOk, mrCancel...) and,
    // when given, the state of the do-not-show-again box on closing.
    void setNextAnswer(int result, std::optional<bool> noMoreChecked = {},
                       bool forInformation = false);

    QList<TMessageRequest> requests() const;
    QList<uint16_t> shownIds() const;
    TMessageRequest lastRequest() const; // fails the test when nothing was shown
    int count() const;
    int pendingAnswers() const;
    void clear(); // forgets the record and the queued answers

private:
    struct Answer
    {
        int Result;
        std::optional<bool> NoMoreChecked;
        bool ForInformation;
    };

    mutable QMutex m_mutex;
    QList<TMessageRequest> m_requests;
    QList<Answer> m_answers;
    IMessageService* m_previous = nullptr;
};
