// The status row: clock, time type, date, elapsed timer, file names.
//
// StatusRefresh runs once per main-loop cycle and only draws: the time and
// time type at the row's start, the date when it has changed (which blanks
// the row), the time since the station last identified, and the receive
// and transmit file names. The elapsed timer is restarted at start-up and
// whenever the identification marker goes out.
#pragma once

#include <string>

namespace rtty {

struct Terminal;

// "##_:##_:##" for a number of seconds: hours, minutes and seconds, each
// right-aligned in two positions. Whole days are dropped.
std::string ElapsedField(double seconds);
// Draw the status fields; leaves the transmit window's colours set.
void StatusRefresh(Terminal& t);
// The elapsed timer starts again from now.
void RestartElapsedTimer(Terminal& t);

}  // namespace rtty
