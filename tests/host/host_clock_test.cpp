#include "platform/host/host_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include "platform/clock_math.h"

#include <cstdlib>
#include <string>

namespace platform::host {
namespace {

std::int64_t LocalSecondsAt(time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return SecondsOf(
      {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59)});
}

// The zone's offset is held for a minute at a time: read second by second
// across the changes to and from summer time, and across one that comes on
// a half hour of UTC, every reading is what the zone says.
TEST(LocalTime, EverySecondAcrossAChangeOfOffsetReadsAsTheZoneSays) {
  struct Case {
    const char* zone;
    time_t change;  // UTC
  };
  const Case cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1774746000},  // 2026-03-29 01:00 UTC: 02:00 becomes 03:00
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1792890000},  // 2026-10-25 01:00 UTC: 03:00 becomes 02:00
      {"NST3:30NDT,M3.2.0,M11.1.0", 1772947800},  // 2026-03-08 05:30 UTC: on a half hour
  };
  const char* saved = getenv("TZ");
  const std::string was = saved ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    setenv("TZ", c.zone, 1);
    tzset();
    ASSERT_NE(LocalSecondsAt(c.change - 1) + 1, LocalSecondsAt(c.change)) << "no change of offset at that moment";
    LocalTime local;
    for (time_t t = c.change - 150; t < c.change + 150; ++t) ASSERT_EQ(local.SecondsAt(t), LocalSecondsAt(t)) << t;
  }
  if (saved) {
    setenv("TZ", was.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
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
