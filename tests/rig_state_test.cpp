// The rig's reading as the terminal uses it: the frequency a contact is
// logged on, the status row's field at both widths, and the log.
#include "commands/rig_state.h"

#include <gtest/gtest.h>

#include "clock/status_clock.h"
#include "commands/log_book.h"
#include "core/terminal.h"
#include "fixture.h"

namespace rtty {
namespace {

using platform::RigReading;
using testing::TerminalFixture;

TEST(RigState, TheLoggedFrequencyIsTheSignalsMark) {
  struct Case {
    std::int64_t dial;
    const char* mode;
    double mark;
    std::int64_t signal;
  };
  const Case cases[] = {
      {14'087'125, "LSB", 2125, 14'085'000},    // mark below the dial
      {14'087'125, "PKTLSB", 2125, 14'085'000},
      {14'082'875, "USB", 2125, 14'085'000},    // and above it
      {14'082'875, "PKTUSB", 2125, 14'085'000},
      {14'085'000, "RTTY", 2125, 14'085'000},   // the rig shows the mark itself
      {14'085'000, "RTTYR", 2125, 14'085'000},
      {7'040'000, "FM", 2125, 7'040'000},
      {7'041'585, "LSB", 1585.4, 7'040'000},    // another tone pair, rounded to the hertz
      {0, "USB", 2125, 0},                      // dial not known: nothing to log
      {14'085'000, "USB", -1, 14'085'000},      // no sensible tone: the dial
  };
  for (const Case& c : cases) EXPECT_EQ(SignalFrequencyHz(c.dial, c.mode, c.mark), c.signal) << c.mode << c.dial;
}

struct RigStatus : TerminalFixture {
  explicit RigStatus(int width) : TerminalFixture(width) { Start(); }
  std::string Field(int row, int column) { return Row(row).substr(column - 1, 19); }
};

TEST(RigState, TheStatusRowShowsTheDialInTheFirstFreeFileField) {
  for (const int width : {80, 40}) {
    RigStatus f(width);
    const ScreenLayout& l = f.t.layout;
    const int row = width == 80 ? l.statusRow : l.statusRow2;
    const int first = width == 80 ? 41 : 1, second = width == 80 ? 61 : 21;
    // Without CAT nothing is drawn there.
    StatusRefresh(f.t);
    const std::string without = f.Row(row);
    f.io.SetRig({true, 14'085'000, "RTTY", 2125});
    StatusRefresh(f.t);
    EXPECT_EQ(f.Field(row, first), "14085.0 KHZ RTTY   ") << width;
    EXPECT_EQ(without.substr(0, first - 1), f.Row(row).substr(0, first - 1)) << width;
    // A shorter reading leaves nothing of the longer one.
    f.io.SetRig({true, 7'040'050, "LSB", 2125});
    StatusRefresh(f.t);
    EXPECT_EQ(f.Field(row, first), "7040.1 KHZ LSB     ") << width;
    // A receive file's name takes the first field: the rig moves on.
    f.t.receiveFile.open = true;
    f.t.receiveFile.name = "QSO.TXT";
    RestoreStatusRow(f.t);
    StatusRefresh(f.t);
    EXPECT_EQ(f.Field(row, first).substr(0, 10), "RX-QSO.TXT") << width;
    EXPECT_EQ(f.Field(row, second), "7040.1 KHZ LSB     ") << width;
    // The link down: the dial is not known, and the field is blank.
    f.io.SetRig({true, 0, "", 2125});
    StatusRefresh(f.t);
    EXPECT_EQ(f.Field(row, second), std::string(19, ' ')) << width;
  }
}

TEST(RigState, AContactIsLoggedOnTheSignalsFrequency) {
  RigStatus f(80);
  f.io.SetClockReading({1984, 12, 14, 9, 30, 15});
  f.io.SetRig({true, 14'087'125, "LSB", 2125});
  StatusRefresh(f.t);
  f.io.TypeKeys("W1AW\r599\r");
  LogContact(f.t);
  const std::string adif = f.io.ReadFile("LOG.ADI");
  EXPECT_NE(adif.find("<FREQ:6>14.085 <BAND:3>20m"), std::string::npos) << adif;
  // What the terminal asks of the rig reaches it (a willing virtual rig).
  EXPECT_TRUE(f.io.SetRigFrequency(3'580'000));
  EXPECT_TRUE(f.io.SetRigMode("RTTY"));
  EXPECT_FALSE(f.io.SetRigMode("usb?"));
  EXPECT_FALSE(f.io.SetRigFrequency(0));
  StatusRefresh(f.t);
  EXPECT_EQ(f.t.rig.frequencyHz, 3'580'000);
  // Without CAT a request is refused, and the rig stays as it was set.
  f.io.SetRig({});
  EXPECT_FALSE(f.io.SetRigFrequency(3'580'000));
  StatusRefresh(f.t);
  EXPECT_EQ(f.t.rig.frequencyHz, 3'580'000);
}

}  // namespace
}  // namespace rtty
