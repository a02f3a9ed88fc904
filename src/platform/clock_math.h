// Calendar arithmetic for the clocks of both platforms and for the
// terminal's own calendar: leap years and month lengths, civil dates to and
// from day numbers, and the validity of a clock reading.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform {

inline constexpr int kMinClockYear = 1900;
inline constexpr int kMaxClockYear = 9999;

// Gregorian: every fourth year, but not centuries unless divisible by 400.
bool IsLeapYear(int year);
// Days of month 1..12; 0 for a month that does not exist.
int DaysInMonth(int month, bool leapYear);

std::int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);
// Seconds since 1970-01-01 00:00:00 of a reading, and back.
std::int64_t SecondsOf(const ClockReading& r);
ClockReading ReadingOf(std::int64_t seconds);
bool ValidReading(const ClockReading& r);

}  // namespace platform
