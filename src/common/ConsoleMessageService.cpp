/*
 * Prints messages to a stream and picks the button that stands for the answer. Show is the centre:
 * it formats the request, then either asks a person or lets AnswerFor choose by policy, and hands
 * the text to Print. One mutex guards the settings, the last error and the output; Show holds it
 * from start to end, so messages from several threads do not mix. FormatForConsole and AnswerFor
 * use no members and take what they need as arguments.
 */
#include "common/ConsoleMessageService.h"

#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/TerminalWording.h"

#include <QMutexLocker>

namespace {

// Preference orders for the two policies; a set that holds none of them falls back to its
// first closing button.
const TDMMsgDlgBtn kAffirmative[] = {TDMMsgDlgBtn::OK,     TDMMsgDlgBtn::Yes,
                                     TDMMsgDlgBtn::YesToAll, TDMMsgDlgBtn::All,
                                     TDMMsgDlgBtn::Retry,  TDMMsgDlgBtn::Ignore,
                                     TDMMsgDlgBtn::IgnoreAll, TDMMsgDlgBtn::Close};
// Close stands last, so it counts as a refusal only when the set holds none of the others. A set
// of Yes and No gives No, because Cancel is tried first but is missing.
const TDMMsgDlgBtn kNegative[] = {TDMMsgDlgBtn::Cancel, TDMMsgDlgBtn::No, TDMMsgDlgBtn::NoToAll,
                                  TDMMsgDlgBtn::Abort,  TDMMsgDlgBtn::Close};

// Tries the buttons in enum order. Help is passed over because it does not close a dialog; a set
// without any other button gives mrNone.
int FirstClosing(TDMMsgDlgButtons buttons)
{
    for (int i = 0; i < kDMMsgDlgBtnCount; ++i) {
        const auto b = TDMMsgDlgBtn(i);
        if (b != TDMMsgDlgBtn::Help && buttons.Contains(b))
            return DMButtonResult(b);
    }
    return mrNone;
}

// The order array decides, not the enum: from Abort, Retry and Ignore, kAffirmative picks Retry.
// The array's length is deduced, so entries can be added without keeping a count.
template <size_t N>
int FirstOf(const TDMMsgDlgBtn (&order)[N], TDMMsgDlgButtons buttons)
{
    for (TDMMsgDlgBtn b : order)
        if (buttons.Contains(b))
            return DMButtonResult(b);
    return FirstClosing(buttons);
}

// Reverses DMButtonResult by trying each button of the set; a result that fits none of them is
// shown as its number.
QString ButtonNameOfResult(TDMMsgDlgButtons buttons, int result)
{
    for (int i = 0; i < kDMMsgDlgBtnCount; ++i) {
        const auto b = TDMMsgDlgBtn(i);
        if (buttons.Contains(b) && b != TDMMsgDlgBtn::Help && DMButtonResult(b) == result)
            return DMButtonName(b);
    }
    return QString::number(result);
}

} // namespace

EMessageNotAnswered::EMessageNotAnswered(uint16_t id, const QString& text)
    : std::runtime_error(("[" + QString::number(id) + "] " + text).toStdString()), m_id(id)
{
}

ConsoleMessageService::ConsoleMessageService(TConsoleAnswerPolicy policy, FILE* stream,
                                             FILE* input)
    : m_policy(policy), m_stream(stream), m_input(input)
{
}

void ConsoleMessageService::SetPolicy(TConsoleAnswerPolicy policy)
{
    // Show holds the same lock, so a change waits for the message in progress and applies from the
    // next one.
    QMutexLocker lock(&m_mutex);
    m_policy = policy;
}

TConsoleAnswerPolicy ConsoleMessageService::Policy() const
{
    QMutexLocker lock(&m_mutex);
    return m_policy;
}

void ConsoleMessageService::SetErrorsOnly(bool errorsOnly)
{
    QMutexLocker lock(&m_mutex);
    m_errorsOnly = errorsOnly;
}

void ConsoleMessageService::SetProgramName(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    m_programName = name;
}

TMessageRequest ConsoleMessageService::LastError() const
{
    // The copy is made under the lock, so the caller's record stays whole while another thread
    // stores a newer error.
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

void ConsoleMessageService::SetBeforePrint(std::function<void()> beforePrint)
{
    QMutexLocker lock(&m_mutex);
    m_beforePrint = std::move(beforePrint);
}

// Show calls this with m_mutex held. The mutex is not recursive, so m_beforePrint must not call a
// method of this object that locks it, or the thread would block itself.
void ConsoleMessageService::Print(const QString& out)
{
    if (m_beforePrint)
        m_beforePrint();
    std::fputs(out.toLocal8Bit().constData(), m_stream);
    // The "[y/N] " prompt has no line end and could otherwise stay in the buffer while fgets
    // waits.
    std::fflush(m_stream);
}

int ConsoleMessageService::AnswerFor(const TMessageRequest& request, TConsoleAnswerPolicy policy)
{
    // Without a question there is nothing to decide, so this path ignores the policy and gives a
    // result even under Fail.
    if (!request.IsQuestion())
        return FirstClosing(request.Buttons);
    switch (policy) {
    case TConsoleAnswerPolicy::AnswerYes:
        return FirstOf(kAffirmative, request.Buttons);
    case TConsoleAnswerPolicy::AnswerNo:
        return FirstOf(kNegative, request.Buttons);
    case TConsoleAnswerPolicy::Fail:
    case TConsoleAnswerPolicy::Ask:
        break;
    }
    throw EMessageNotAnswered(request.Id, request.Text);
}

QString ConsoleMessageService::FormatForConsole(const TMessageRequest& request,
                                                const QString& programName)
{
    // With program name "kvb", id 10300, title "Error" and the wording "A\n\nB", the result is
    // "kvb: [10300] Error: A\n  B\n"; the split drops the empty line.
    QString text;
    if (!programName.isEmpty())
        text += programName + QLatin1String(": ");
    if (request.Id != 0)
        text += QLatin1Char('[') + QString::number(request.Id) + QLatin1String("] ");
    if (!request.Title.isEmpty())
        text += request.Title + QLatin1String(": ");
    // The window's paragraphs become lines; those after the first are indented, so that where
    // one message ends and the next begins shows in a log.
    const QStringList lines =
        TerminalWording(request.Id, request.Text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += QLatin1String("  ");
        text += lines[i].trimmed() + QLatin1Char('\n');
    }
    // Without lines the loop adds no line end, but Show appends its prompt or answer on the
    // assumption that there is one.
    if (lines.isEmpty())
        text += QLatin1Char('\n');
    return text;
}

TMessageReply ConsoleMessageService::Show(const TMessageRequest& request)
{
    // Held while waiting for a reply too, so messages of other threads appear only after the
    // person has answered.
    QMutexLocker lock(&m_mutex);
    QString out = FormatForConsole(request, m_programName);
    TMessageReply reply;
    if (request.IsQuestion() && m_policy == TConsoleAnswerPolicy::Ask) {
        // Yes only when the person says so; Enter, anything else or the end of the input is no.
        out += QLatin1String("[y/N] ");
        Print(out);
        // Zeroed, so that the conversion below sees an empty string when fgets reads nothing.
        char line[256] = {};
        const bool read = std::fgets(line, sizeof line, m_input) != nullptr;
        const QString answer = QString::fromLocal8Bit(line).trimmed().toLower();
        const bool yes = read && (answer == QLatin1String("y") || answer == QLatin1String("yes"));
        reply.Result = AnswerFor(request, yes ? TConsoleAnswerPolicy::AnswerYes
                                              : TConsoleAnswerPolicy::AnswerNo);
        // At the end of the input no Enter was typed, so the prompt's line is still open and has
        // to be ended here.
        if (!read)
            std::fputs("\n", m_stream);
        return reply;
    }
    try {
        reply.Result = AnswerFor(request, m_policy);
    } catch (...) {
        // Printed before the exception goes on and without reaching the m_errorsOnly test, so the
        // question shows in a quiet run as well.
        out += QLatin1String("  -> no answer possible\n");
        Print(out);
        throw;
    }
    // The chosen button goes into the output, so a log shows what was decided for the user.
    if (request.IsQuestion())
        out += QLatin1String("  -> ") + ButtonNameOfResult(request.Buttons, reply.Result) +
               QLatin1Char('\n');
    // Error boxes carry the exclamation mark as warnings do; their title tells them apart.
    const bool isError = request.Icon == TMessageIcon::Stop ||
                         (request.Style == TMessageStyle::DMDialog &&
                          request.Kind == TDMMsgDlgType::Error) ||
                         request.Title == GetString(sidError);
    if (isError)
        m_lastError = request;
    // A question answered by the policy (--yes) is no error either: only the person asked on a
    // terminal, or a question nobody can answer, needs to see it.
    if (m_errorsOnly && !isError)
        return reply;
    Print(out);
    return reply;
}
