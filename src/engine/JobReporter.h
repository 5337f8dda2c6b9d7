#pragma once

#include "common/KavorenError.h"
#include "common/Strings.h"

#include <QStringList>
#include <cstdint>
#include <exception>

// How a job shows what it finds. A job the user watches shows each numbered message as it is;
// an automatic run (from a parameter file) wraps errors, warnings and hints into message 10276,
// which says that the automatic backup met a problem, and hands the run back to the user.
//
// Every job failure reaches the user here, as a numbered message. What the program knows
// beyond it (libzip codes, system error texts, names of the program's parts) is the technical
// detail: it goes to the log and to Details(), for a report's details or a verbose switch,
// never into the message.
class TJobReporter
{
public:
    explicit TJobReporter(bool automatic = false) : m_automatic(automatic) {}

    bool Automatic() const { return m_automatic; }
    // Set once an automatic run has reported a problem: the user continues by hand.
    bool FellBackToManual() const { return m_fellBack; }

    void Error(uint16_t id, const MessageArgs& args = {});
    // A problem after which the job goes on, or ends without a fault of the program.
    void Warning(uint16_t id, const MessageArgs& args = {});
    void Hint(uint16_t id, const MessageArgs& args = {});
    // An error whose message speaks of the automatic backup itself (a parameter file that
    // cannot be read, its profile gone): shown as it is, also in an automatic run.
    void Refusal(uint16_t id, const MessageArgs& args = {});
    // Questions are asked as they are, also in an automatic run.
    bool Confirm(uint16_t id, const MessageArgs& args = {});

    // An error that ends the job: its own numbered message, its detail kept.
    void Failure(const EKavorenError& error);
    // For messages that name an error inside their own text ("Error type: %s"): the error's
    // message as the user reads it ("Error in processing" for what is not the program's own
    // error); its detail is kept.
    QString ErrorType(const std::exception& error);
    QString ErrorType(const std::exception_ptr& error);

    // The technical details of what was reported, oldest first.
    const QStringList& Details() const { return m_details; }

private:
    void ReportAutomatic(uint16_t id, const MessageArgs& args);
    void KeepDetail(const EKavorenError& error);

    bool m_automatic;
    bool m_fellBack = false;
    QStringList m_details;
};
