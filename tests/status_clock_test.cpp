/*
 * Checks the status row and the message row as StatusRefresh redraws them, along with the two
 * helpers that format numbers and elapsed time. The Status fixture starts a terminal at a known
 * clock reading; a test then advances the virtual clock, refreshes and reads the screen back.
 * Nothing is redrawn by advancing alone, so a refresh must follow each step in time.
 */
#include "clock/status_clock.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "clock/clock_reading.h"

#include "fixture.h"

namespace rtty {
namespace {

using platform::ClockReading;
using testing::TerminalFixture;

constexpr std::int64_t kSecond = 1'000'000;

TEST(StatusClock, ElapsedField) {
  // Hours wrap after a day and negative times count as zero: 86405 seconds show as 5 seconds, and
  // 3723 as 1 hour, 2 minutes and 3 seconds.
  const std::pair<double, const char*> cases[] = {
      {0, " 0: 0: 0"},         {307, " 0: 5: 7"},      {3723, " 1: 2: 3"}, {36000 + 600 + 10, "10:10:10"},
      {86399, "23:59:59"},     {86400 + 5, " 0: 0: 5"}, {-5, " 0: 0: 0"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(ElapsedField(seconds), text) << seconds;
}

TEST(StatusClock, PaddedNumbersAsPrintfWritesThem) {
  for (const int value : {0, 7, 10, 59, 99, 100, 1984, 12345, -5, -123})
    for (const int width : {2, 4})
      for (const char pad : {'0', ' '}) {
        char want[32];
        std::snprintf(want, sizeof want, pad == '0' ? "%0*d" : "%*d", width, value);
        // The leading x shows that the digits are appended and the existing text is kept. The
        // width is a minimum, so 1984 in width 2 keeps all four digits.
        std::string got = "x";
        AppendPadded(got, value, width, pad);
        EXPECT_EQ(got, std::string("x") + want) << value << " in " << width << " with '" << pad << "'";
      }
}

struct Status : TerminalFixture {
  explicit Status(int width = 80, ClockReading clock = {1984, 12, 14, 10, 0, 0}) : TerminalFixture(width) {
    Start();
    // The clock is set before the timer restarts and the row is redrawn, so that both begin from
    // the given reading and not from the one at start-up.
    io.SetClockReading(clock);
    RestartElapsedTimer(t);
    RestoreStatusRow(t);
  }
  std::string StatusRow() { return Row(t.layout.statusRow); }
};

TEST(StatusClock, TimeDateAndElapsed) {
  Status f;
  f.io.Advance(3723 * kSecond);
  StatusRefresh(f.t);
  const std::string row = f.StatusRow();
  EXPECT_EQ(row.substr(0, 12), "11:02:03 UTC");
  EXPECT_EQ(row.substr(14, 10), "12-14-1984");
  EXPECT_EQ(row.substr(29, 8), " 1: 2: 3");
  const ScreenLayout& l = f.t.layout;
  EXPECT_EQ(f.io.grid().AttrAt(l.statusRow, 1), AttributeOf(l.status.text));
  // Drawing the row must put the transmit colour back, or later text would appear in the status
  // colours.
  EXPECT_EQ(f.io.grid().colour(), AttributeOf(l.transmit.text));
}

TEST(StatusClock, AcrossMidnight) {
  Status f(80, {1984, 12, 31, 23, 59, 50});
  f.io.Advance(20 * kSecond);
  StatusRefresh(f.t);
  // The new date blanked the row, the time drawn before it included.
  EXPECT_EQ(f.StatusRow().substr(0, 37), std::string(14, ' ') + "01-01-1985     " + " 0: 0:20");
  EXPECT_EQ(f.t.screen.DateShown, "01-01-1985");
  // The time comes back only with this second refresh; the elapsed count ran on through midnight.
  StatusRefresh(f.t);
  EXPECT_EQ(f.StatusRow().substr(0, 12), "00:00:10 UTC");
}

TEST(StatusClock, FileFieldsAtBothWidths) {
  for (int width : {80, 40}) {
    SCOPED_TRACE(width);
    Status f(width);
    f.t.receiveFile.open = true;
    f.t.receiveFile.name = "A-VERY-LONG-NAME-OF-A-FILE.TXT";
    f.t.transmitFile.active = true;
    f.t.transmitFile.name = "CQ.TXT";
    StatusRefresh(f.t);
    const ScreenLayout& l = f.t.layout;
    const std::string row = f.Row(width == 80 ? l.statusRow : l.statusRow2);
    // At width 40 the file fields have a second row to themselves, so they start at column 0
    // instead of 40.
    const size_t rx = width == 80 ? 40 : 0, tx = width == 80 ? 60 : 20;
    // The field is 20 wide: RX-, at most 16 characters of the name and a closing blank.
    EXPECT_EQ(row.substr(rx, 20), "RX-A-VERY-LONG-NAME ");
    EXPECT_EQ(row.substr(tx, 10), "TX-CQ.TXT ");
  }
}

TEST(StatusClock, MessagesEraseAndNoticesShow) {
  Status f;
  ShowMessage(f.t, "FILE NOT FOUND");
  // A message is still there after 4 seconds and is erased by the refresh at 5.
  f.io.Advance(4 * kSecond);
  StatusRefresh(f.t);
  EXPECT_EQ(f.RowTrimmed(24), "FILE NOT FOUND");
  f.io.Advance(1 * kSecond);
  StatusRefresh(f.t);
  EXPECT_FALSE(f.t.screen.messageShown);
  EXPECT_EQ(f.RowTrimmed(24), "");

  f.io.PostNotice("COM1 IS BACK");
  StatusRefresh(f.t);
  EXPECT_EQ(f.RowTrimmed(24), "COM1 IS BACK");
  EXPECT_TRUE(f.t.screen.messageShown);
  EXPECT_EQ(f.io.grid().colour(), AttributeOf(f.t.layout.transmit.text));
}

}  // namespace
}  // namespace rtty
