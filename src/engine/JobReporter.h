#pragma once

#include "common/Strings.h"

#include <cstdint>

// How a job shows what it finds. A job the user watches shows each numbered message as it is;
// an automatic run (from a parameter file) wraps errors and hints into message 10276, which
// says that the automatic backup met a problem, and hands the run back to the user.
class TJobReporter
{
public:
    explicit TJobReporter(bool automatic = false) : m_automatic(automatic) {}

    bool Automatic() const { return m_automatic; }
    // Set once an automatic run has reported a problem: the user continues by hand.
    bool FellBackToManual() const { return m_fellBack; }

    void Error(uint16_t id, const MessageArgs& args = {});
    void Hint(uint16_t id, const MessageArgs& args = {});
    // Questions are asked as they are, also in an automatic run.
    bool Confirm(uint16_t id, const MessageArgs& args = {});

private:
    void ReportAutomatic(uint16_t id, const MessageArgs& args);

    bool m_automatic;
    bool m_fellBack = false;
};
