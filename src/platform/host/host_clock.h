// The terminal's clock on the host: the host's local time plus an offset.
// Setting it moves the offset, never the host clock.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::host {

class HostClock {
 public:
  ClockReading Now() const;
  // False, and no change, for a reading that is not a valid date and time.
  bool Set(const ClockReading& reading);

 private:
  std::int64_t offset_ = 0;  // seconds added to local time
};

}  // namespace platform::host
