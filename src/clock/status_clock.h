// The status row: clock, time type, date, elapsed timer, file names.
#pragma once

#include <string>

namespace rtty {

struct Terminal;

// "##_:##_:##" for a number of seconds.
std::string ElapsedField(double seconds);
void StatusRefresh(Terminal& t);
void RestartElapsedTimer(Terminal& t);

}  // namespace rtty
