#include "platform/host/host_clock.h"

#include <time.h>

#include <algorithm>
#include <ctime>

#include "platform/clock_math.h"

namespace platform::host {

std::int64_t LocalTime::SecondsAt(time_t utc) {
  const std::int64_t minute = utc >= 0 ? utc / 60 : (utc - 59) / 60;
  if (minute != minute_) {
    std::tm tm{};
    localtime_r(&utc, &tm);
    // A leap second reads as the second before it.
    const ClockReading r{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59)};
    offset_ = SecondsOf(r) - utc;
    minute_ = minute;
  }
  return utc + offset_;
}

std::int64_t HostClock::LocalSecondsNow() {
  // The fine clock, not time(): that one is the kernel's coarse copy, which
  // turns its second up to a timer tick late, and the wait that ends on
  // the second's turn would then read the old second.
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return local_.SecondsAt(ts.tv_sec);
}

ClockReading HostClock::Now() { return ReadingOf(LocalSecondsNow() + offset_); }

bool HostClock::Set(const ClockReading& reading) {
  if (!ValidReading(reading)) return false;
  offset_ = SecondsOf(reading) - LocalSecondsNow();
  return true;
}

}  // namespace platform::host
