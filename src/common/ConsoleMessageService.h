#pragma once

#include "common/MessageService.h"

#include <QMutex>
#include <cstdio>
#include <functional>
#include <stdexcept>

// How the console answers a question that nobody can see.
enum class TConsoleAnswerPolicy {
    AnswerYes, // the affirmative button (OK, Yes...)
    AnswerNo,  // the negative button (Cancel, No...)
    Fail,      // raise EMessageNotAnswered
    Ask,       // a person at a terminal: "[y/N]", the answer read from the input stream
};

// Raised by the console service under the Fail policy when a question needs an answer.
class EMessageNotAnswered : public std::runtime_error
{
public:
    EMessageNotAnswered(uint16_t id, const QString& text);
    uint16_t Id() const { return m_id; }

private:
    uint16_t m_id;
};

// Prints every message as "[id] title: text" to a stream (stderr by default), its further lines
// indented, and answers questions by its policy. The do-not-show-again box is never ticked: an
// unattended run must not change which messages the user sees later.
class ConsoleMessageService : public IMessageService
{
public:
    explicit ConsoleMessageService(TConsoleAnswerPolicy policy = TConsoleAnswerPolicy::AnswerNo,
                                   FILE* stream = stderr, FILE* input = stdin);

    TMessageReply Show(const TMessageRequest& request) override;

    void SetPolicy(TConsoleAnswerPolicy policy);
    TConsoleAnswerPolicy Policy() const;
    // Errors only (kvb -q): hints, warnings, information and questions answered by the policy
    // are not printed; a question asked on the terminal or left unanswered is.
    void SetErrorsOnly(bool errorsOnly);
    // Put before every message ("kvb: [10300] ..."), so that a script's log says who spoke.
    void SetProgramName(const QString& name);
    // The last error shown (id 0 and empty text before any): what kvb --json reports.
    TMessageRequest LastError() const;
    // Called before a message is printed, from the thread that shows it: where a progress line
    // is on the terminal, it is ended there, so that the message starts a line of its own.
    void SetBeforePrint(std::function<void()> beforePrint);

    // The answer the console gives to request under policy (no output; Ask counts as Fail).
    static int AnswerFor(const TMessageRequest& request, TConsoleAnswerPolicy policy);
    // The printed form of a message, one or more lines, each ending in "\n".
    static QString FormatForConsole(const TMessageRequest& request,
                                    const QString& programName = QString());

private:
    void Print(const QString& out);

    mutable QMutex m_mutex;
    TConsoleAnswerPolicy m_policy;
    FILE* m_stream;
    FILE* m_input;
    bool m_errorsOnly = false;
    QString m_programName;
    TMessageRequest m_lastError;
    std::function<void()> m_beforePrint;
};
