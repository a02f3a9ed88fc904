#include "platform/host/host_clock.h"

#include <algorithm>
#include <ctime>

#include "platform/clock_math.h"

namespace platform::host {

namespace {

std::int64_t LocalSecondsNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // A leap second reads as the second before it.
  const ClockReading r{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59)};
  return SecondsOf(r);
}

}  // namespace

ClockReading HostClock::Now() const { return ReadingOf(LocalSecondsNow() + offset_); }

bool HostClock::Set(const ClockReading& reading) {
  if (!ValidReading(reading)) return false;
  offset_ = SecondsOf(reading) - LocalSecondsNow();
  return true;
}

}  // namespace platform::host
