// Whole numbers from real ones, as the terminal rounds everywhere: to the
// nearest, halves away from zero (as lround does). Written out here rather
// than taken from the maths library, which the host program would load for
// these few calls alone.
#pragma once

#include <cstdint>

namespace platform {

// x rounded, halves away from zero; x must be finite and within +-2^62.
// Exact: the fraction left after truncation is computed without loss.
constexpr std::int64_t RoundHalfAway(double x) {
  const auto whole = static_cast<std::int64_t>(x);  // toward zero
  const double fraction = x - static_cast<double>(whole);
  return fraction >= 0.5 ? whole + 1 : fraction <= -0.5 ? whole - 1 : whole;
}

}  // namespace platform
