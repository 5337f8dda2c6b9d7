/*
 * Answers message requests from a queue filled by the test and keeps a record of them. Show
 * records the request first, then either gives the message's own button or takes the front answer
 * from the queue. The record and the queue share one mutex, so messages may come from other
 * threads.
 */
#include "util/ScriptedMessageService.h"

#include <QMutexLocker>
#include <QTest>

namespace {

// Help is left out, so an answer naming it counts as a mismatch.
bool IsResultOf(TDMMsgDlgButtons buttons, int result)
{
    for (int i = 0; i < kDMMsgDlgBtnCount; ++i) {
        const auto b = TDMMsgDlgBtn(i);
        if (b != TDMMsgDlgBtn::Help && buttons.Contains(b) && DMButtonResult(b) == result)
            return true;
    }
    return false;
}

// Takes the first button in enum order other than Help, or mrNone when there is none.
int SingleResult(TDMMsgDlgButtons buttons)
{
    for (int i = 0; i < kDMMsgDlgBtnCount; ++i) {
        const auto b = TDMMsgDlgBtn(i);
        if (b != TDMMsgDlgBtn::Help && buttons.Contains(b))
            return DMButtonResult(b);
    }
    return mrNone;
}

QByteArray Describe(const TMessageRequest& request)
{
    return QStringLiteral("message [%1] \"%2\"").arg(request.Id).arg(request.Text).toUtf8();
}

} // namespace

ScriptedMessageService::ScriptedMessageService()
{
    // Instances must be destroyed in reverse order of creation, or a destructor would reinstall a
    // service that is already gone.
    m_previous = SetMessageService(this);
}

ScriptedMessageService::~ScriptedMessageService()
{
    SetMessageService(m_previous);
}

TMessageReply ScriptedMessageService::Show(const TMessageRequest& request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);

    TMessageReply reply;
    reply.NoMoreChecked = request.NoMoreChecked;
    const bool question = request.IsQuestion();
    // Only the front answer is looked at. With a plain mrOk queued before an mrCancel marked
    // forInformation, an information message takes neither and the queue stays as it was.
    const bool takesAnswer =
        question || (!m_answers.isEmpty() && m_answers.first().ForInformation);
    if (!takesAnswer) {
        reply.Result = SingleResult(request.Buttons);
        return reply;
    }
    if (m_answers.isEmpty()) {
        // qFail records the failure but does not leave the function, so the caller still needs a
        // reply.
        QTest::qFail(("no scripted answer for the question " + Describe(request)).constData(),
                     __FILE__, __LINE__);
        reply.Result = mrCancel;
        return reply;
    }
    const Answer answer = m_answers.takeFirst();
    // A mismatched answer fails the test, yet it is already off the queue and is still returned
    // below.
    if (!IsResultOf(request.Buttons, answer.Result)) {
        QTest::qFail(QByteArray("scripted answer ") + QByteArray::number(answer.Result) +
                         " is no button of " + Describe(request),
                     __FILE__, __LINE__);
    }
    reply.Result = answer.Result;
    // A scripted false unticks a box that started ticked; without a value the request's state
    // stays.
    if (answer.NoMoreChecked)
        reply.NoMoreChecked = *answer.NoMoreChecked;
    return reply;
}

void ScriptedMessageService::setNextAnswer(int result, std::optional<bool> noMoreChecked,
                                           bool forInformation)
{
    QMutexLocker lock(&m_mutex);
    m_answers.append({result, noMoreChecked, forInformation});
}

QList<TMessageRequest> ScriptedMessageService::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<uint16_t> ScriptedMessageService::shownIds() const
{
    QMutexLocker lock(&m_mutex);
    QList<uint16_t> ids;
    for (const TMessageRequest& r : m_requests)
        ids.append(r.Id);
    return ids;
}

TMessageRequest ScriptedMessageService::lastRequest() const
{
    QMutexLocker lock(&m_mutex);
    if (m_requests.isEmpty()) {
        QTest::qFail("no message was shown", __FILE__, __LINE__);
        return {};
    }
    return m_requests.last();
}

int ScriptedMessageService::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_requests.size());
}

int ScriptedMessageService::pendingAnswers() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_answers.size());
}

void ScriptedMessageService::clear()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
    m_answers.clear();
}
