// Reading the clock, and the two texts the terminal shows and files a
// reading as: the time "hh:mm:ss" and the date "mm-dd-yyyy". Every date
// and time text of the terminal is made here, so the screen, the stamps,
// the status row and the log book cannot drift apart.
#pragma once

#include <string>

#include "platform/platform.h"

namespace rtty {

struct Terminal;

// value right-aligned in width positions, padded with pad ('0' or ' '):
// printf's "%02d" and "%2d" without printf, for texts drawn every second.
void AppendPadded(std::string& out, int value, int width, char pad);

// "hh:mm:ss" and "mm-dd-yyyy" (the year's last four digits) of a reading.
std::string TimeText(const platform::ClockReading& r);
std::string DateText(const platform::ClockReading& r);

struct ClockSeconds {
  double sinceMidnight = 0;
  int field = 0;  // the seconds field, 0..59
};
// The clock now: seconds since midnight and the seconds field.
ClockSeconds ReadClockSeconds(Terminal& t);
// The time and date texts of the clock now, each from its own reading.
std::string TimeText(Terminal& t);
std::string DateText(Terminal& t);

}  // namespace rtty
