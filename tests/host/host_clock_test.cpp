#include "platform/host/host_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include "platform/clock_math.h"

namespace platform::host {
namespace {

std::int64_t LocalSecondsAt(time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return SecondsOf(
      {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59)});
}

// The wait that ends on a second's turn reads the clock at once after it:
// the reading must already show the new second, not the old one that the
// kernel's coarse clock keeps for up to a timer tick.
TEST(HostClock, ReadJustAfterASecondTurnsShowsTheNewSecond) {
  HostClock clock;
  for (int i = 0; i < 3; ++i) {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const timespec turn{wall.tv_sec + 1, 100000};  // 0.1 ms past the next turn
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &turn, nullptr) != 0) {
    }
    timespec before{}, after{};
    clock_gettime(CLOCK_REALTIME, &before);
    const std::int64_t read = SecondsOf(clock.Now());
    clock_gettime(CLOCK_REALTIME, &after);
    EXPECT_GE(read, LocalSecondsAt(before.tv_sec)) << "a second late at turn " << i;
    EXPECT_LE(read, LocalSecondsAt(after.tv_sec));
  }
}

}  // namespace
}  // namespace platform::host
