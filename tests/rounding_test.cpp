/*
 * Checks RoundHalfAway against a table of doubles and the whole numbers expected: ties move away
 * from zero, so 2.5 gives 3 and -2.5 gives -3. A failing input is printed with its result.
 */
#include "platform/rounding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace platform {
namespace {

TEST(Rounding, HalvesAwayFromZeroExactlyAsLround) {
  const std::pair<double, std::int64_t> cases[] = {
      {0.0, 0},          {0.5, 1},          {-0.5, -1},         {1.4999999999999998, 1}, {2.5, 3},
      {-2.5, -3},        {-2.4, -2},        {0.49999999999999994, 0},  // where x + 0.5 would give 1
      {2083.3333, 2083}, {1e15 + 0.5, 1000000000000001}, {-32768.5, -32769}, {4503599627370497.0, 4503599627370497},
  };
  for (const auto& [x, whole] : cases) EXPECT_EQ(RoundHalfAway(x), whole) << x;
}

}  // namespace
}  // namespace platform
