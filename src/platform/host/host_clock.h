// The terminal's clock on the host: the host's local time plus an offset.
// Setting it moves the offset, never the host clock.
#pragma once

#include <time.h>

#include <cstdint>
#include <limits>

#include "platform/platform.h"

namespace platform::host {

// Local time as seconds on the local calendar (see SecondsOf) at a moment
// in UTC. The zone is asked for its offset from UTC once a minute only:
// zones change their offset at whole minutes, and the asking is the
// larger part of what a clock tick costs.
class LocalTime {
 public:
  std::int64_t SecondsAt(time_t utc);

 private:
  std::int64_t minute_ = std::numeric_limits<std::int64_t>::min();  // of the offset held
  std::int64_t offset_ = 0;                                         // local minus UTC
};

class HostClock {
 public:
  ClockReading Now();
  // False, and no change, for a reading that is not a valid date and time.
  bool Set(const ClockReading& reading);

 private:
  std::int64_t LocalSecondsNow();

  LocalTime local_;
  std::int64_t offset_ = 0;  // seconds added to local time
};

}  // namespace platform::host
