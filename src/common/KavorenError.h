#pragma once

#include "common/Strings.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <typeinfo>

// The program's one error type. It carries what the user is told, a numbered message with its
// arguments, and apart from it the technical detail (libzip codes, system error texts, names
// of the program's parts), which goes to the log and to a report's details but never into the
// message. what() is the detail. The program's other exception types derive from it, each with
// the message under which the user sees it.
class EKavorenError : public std::runtime_error
{
public:
    EKavorenError(uint16_t messageId, const MessageArgs& args, const QString& detail);

    uint16_t MessageId() const { return m_messageId; }
    const MessageArgs& Args() const { return m_args; }
    QString Detail() const { return QString::fromUtf8(what()); }
    // The numbered message as the user reads it, "(Error %u)" filled in.
    QString UserText() const;

private:
    uint16_t m_messageId;
    MessageArgs m_args;
};

// The user's view of any exception caught where a job ends: an EKavorenError as it is, anything
// else (a fault of the program or of a library) as "Error in processing" with the exception's
// class and text as the detail.
EKavorenError AsKavorenError(const std::exception_ptr& error);
EKavorenError AsKavorenError(const std::exception& e);

// The readable name of a C++ type, for technical details only.
QString TypeNameOf(const std::type_info& type);
