/*
 * Converts between civil dates, day numbers and seconds, and checks clock readings. SecondsOf and
 * ReadingOf build on the two day conversions, which undo each other by counting in 400-year eras
 * of 146097 days.
 */
#include "platform/clock_math.h"

namespace platform {

// Day numbers as in the well-known days-from-civil algorithm (proleptic
// Gregorian calendar, day 0 = 1970-01-01).
std::int64_t DaysFromCivil(int year, int month, int day) {
  // The year is taken to begin in March, so a leap day falls at its very end and shifts no later
  // month.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (month + 9) % 12;
  // The fraction gives the days before the month, counted from March: April has mp 1, and (153 +
  // 2) / 5 = 31.
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  // Leap days are taken out before dividing by 365. On the era's last day, 146096 - 100 + 4 - 1 =
  // 145999, which gives year 399 and not 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

std::int64_t SecondsOf(const ClockReading& r) {
  return DaysFromCivil(r.year, r.month, r.day) * 86400 + r.hour * 3600 + r.minute * 60 + r.second;
}

ClockReading ReadingOf(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division truncates towards zero, so times before 1970 borrow a day: -1 becomes day -1 with
  // 86399 seconds left, 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  ClockReading r;
  CivilFromDays(days, r.year, r.month, r.day);
  r.hour = static_cast<int>(rest / 3600);
  r.minute = static_cast<int>(rest / 60 % 60);
  r.second = static_cast<int>(rest % 60);
  return r;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, bool leapYear) {
  static constexpr int kDays[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && leapYear ? 29 : kDays[month];
}

bool ValidReading(const ClockReading& r) {
  if (r.year < kMinClockYear || r.year > kMaxClockYear) return false;
  // A month outside 1-12 has 0 days, so this test refuses it too.
  if (r.day < 1 || r.day > DaysInMonth(r.month, IsLeapYear(r.year))) return false;
  return r.hour >= 0 && r.hour <= 23 && r.minute >= 0 && r.minute <= 59 && r.second >= 0 &&
         r.second <= 59;
}

}  // namespace platform
