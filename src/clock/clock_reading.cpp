#include "clock/clock_reading.h"

#include <cstdio>

#include "core/terminal.h"

namespace rtty {

std::string TimeText(const platform::ClockReading& r) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", r.hour, r.minute, r.second);
  return text;
}

std::string DateText(const platform::ClockReading& r) {
  char text[24];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", r.month, r.day, r.year % 10000);
  return text;
}

ClockSeconds ReadClockSeconds(Terminal& t) {
  const platform::ClockReading r = t.io->Now();
  return {static_cast<double>(r.hour * 3600 + r.minute * 60 + r.second), r.second};
}

std::string TimeText(Terminal& t) { return TimeText(t.io->Now()); }

std::string DateText(Terminal& t) { return DateText(t.io->Now()); }

}  // namespace rtty
