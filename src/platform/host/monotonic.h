// The host's monotonic clock, in microseconds: every deadline and pacing
// time of the host platform is counted on it.
#pragma once

#include <cstdint>

namespace platform::host {

std::int64_t MonotonicUs();

}  // namespace platform::host
