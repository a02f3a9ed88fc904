/*
 * Folds seconds and nanoseconds into whole microseconds: 2 s and 1999 ns give 2000001.
 */
#include "platform/host/monotonic.h"

#include <time.h>

namespace platform::host {

std::int64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace platform::host
