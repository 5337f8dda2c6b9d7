#pragma once

#include <QString>
#include <cstdint>

// A message of the string table as a terminal shows it. The window's texts speak of its buttons
// ("Click on OK ..."), of restarting the program and of the scheduled task, and end with their
// number in brackets; a terminal has none of these. This leaves those sentences and the number
// out (the number is shown once, before the text) and adds, for the few messages that need one,
// what to do in a terminal instead. The string table itself stays the window's.
QString TerminalWording(uint16_t id, const QString& text);
