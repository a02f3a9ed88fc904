// The adapter check: asked against taken, and a pseudo-terminal as the
// adapter that keeps less than it is told.
#include "platform/host/lines/line_check.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "platform/host/lines/serial_port.h"

namespace platform::host {
namespace {

using P = Parity;
// Stop bits in half bits.
constexpr int kOne = 2, kOneAndHalf = 3, kTwo = 4;

TEST(LineCheck, AskedAgainstTakenGivesOneNotice) {
  struct Case {
    std::uint8_t lcr;
    std::uint16_t divisor;
    HeldLine taken;
    const char* notice;
  };
  const Case cases[] = {
      // lcr  divisor taken {speed, bits, parity, stop}         notice
      {0x04, 2504, {46, 5, P::None, kOneAndHalf},  ""},
      {0x04, 2504, {50, 5, P::None, kOneAndHalf},  "COM1: RUNS AT 50 BAUD, NOT 46"},
      {0x04, 2504, {183, 5, P::None, kOneAndHalf}, "COM1: RUNS AT 183 BAUD, NOT 46"},
      {0x04, 2504, {45, 5, P::None, kOneAndHalf},  "COM1: RUNS AT 45 BAUD, NOT 46"},
      // A rounded custom speed within 1 % is the same speed.
      {0x03, 96,   {1210, 8, P::None, kOne},       ""},
      {0x03, 96,   {1213, 8, P::None, kOne},       "COM1: RUNS AT 1213 BAUD, NOT 1200"},
      // No 5-bit codes: said before anything else that differs.
      {0x04, 2504, {50, 8, P::None, kTwo},         "COM1: NO 5-BIT CODES ON THIS ADAPTER"},
      {0x04, 2504, {46, 6, P::None, kOneAndHalf},  "COM1: NO 5-BIT CODES ON THIS ADAPTER"},
      {0x02, 1047, {110, 8, P::None, kOne},        "COM1: RUNS 8 DATA BITS, NOT 7"},
      {0x04, 2504, {46, 5, P::None, kOne},         "COM1: RUNS 1 STOP BIT, NOT 1.5"},
      {0x07, 1047, {110, 8, P::None, kOne},        "COM1: RUNS 1 STOP BIT, NOT 2"},
      {0x03, 1047, {110, 8, P::None, kTwo},        "COM1: RUNS 2 STOP BITS, NOT 1"},
      {0x04, 2504, {46, 5, P::None, kTwo},         "COM1: RUNS 2 STOP BITS, NOT 1.5"},
      // Seven bits with a parity bit always 0 are eight bits, top bit 0.
      {0x3E, 1047, {110, 8, P::None, kTwo},        ""},
      {0x3E, 1047, {110, 7, P::Space, kTwo},       ""},
      {0x3E, 1047, {110, 7, P::Even, kTwo},        "COM1: NO SPACE PARITY ON THIS ADAPTER"},
      // Mark parity is not: its parity bit is 1.
      {0x2A, 1047, {110, 8, P::None, kOne},        "COM1: RUNS 8 DATA BITS, NOT 7"},
      {0x2A, 1047, {110, 7, P::None, kOne},        "COM1: NO MARK PARITY ON THIS ADAPTER"},
      {0x1A, 1047, {110, 7, P::Odd, kOne},         "COM1: NO EVEN PARITY ON THIS ADAPTER"},
      {0x02, 1047, {110, 7, P::Odd, kOne},         "COM1: RUNS ODD PARITY, NOT NONE"},
      // What is not known is not held against the line.
      {0x04, 2504, {},                                 ""},
      {0x04, 2504, {0, 5, std::nullopt, 0},   ""},
      {0x04, 0,    {9600, 5, P::None, kOneAndHalf}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lcr 0x" << std::hex << int(c.lcr) << std::dec << " divisor " << c.divisor
                                    << " taken " << c.taken.speed << " baud " << c.taken.dataBits << " bits");
    EXPECT_EQ(LineCheckNotice("COM1", FrameOf(c.lcr, c.divisor), c.taken), c.notice);
  }
}

TEST(LineCheck, ADifferenceIsSaidOnceUntilItGoesAway) {
  LineChecker check;
  const LineFrame baudot = FrameOf(0x04, 2504);
  const LineFrame ascii = FrameOf(0x03, 1047);
  const HeldLine eightBits{46, 8, P::None, kTwo};
  EXPECT_EQ(check.Check("COM1", baudot, eightBits), "COM1: NO 5-BIT CODES ON THIS ADAPTER");
  EXPECT_EQ(check.Check("COM1", baudot, eightBits), "");  // programmed again, the same
  EXPECT_EQ(check.Check("COM1", ascii, HeldLine{110, 8, P::None, kOne}), "");
  EXPECT_EQ(check.Check("COM1", baudot, eightBits), "COM1: NO 5-BIT CODES ON THIS ADAPTER");
  EXPECT_EQ(check.Check("COM1", baudot, HeldLine{50, 8, P::None, kTwo}), "");  // still the first difference
  EXPECT_EQ(check.Check("COM1", ascii, HeldLine{300, 8, P::None, kOne}), "COM1: RUNS AT 300 BAUD, NOT 110");
}

TEST(LineCheck, DeviceReadBackAsAHeldLine) {
  struct Case {
    std::uint32_t cflag;
    HeldLine held;
  };
  const Case cases[] = {
      {kCs5 | kCstopb,                       {46, 5, P::None, kOneAndHalf}},
      {kCs8 | kCstopb,                       {46, 8, P::None, kTwo}},
      {kCs7 | kParenb | kCmspar | kCstopb,   {46, 7, P::Space, kTwo}},
      {kCs7 | kParenb | kParodd | kCmspar,   {46, 7, P::Mark, kOne}},
      {kCs6 | kParenb | kParodd,             {46, 6, P::Odd, kOne}},
      {kCs7 | kParenb,                       {46, 7, P::Even, kOne}},
      // Bits that are not framing (CREAD, CLOCAL, the speed code) do not count.
      {kCs8 | 0200 | 04000 | 010000,         {46, 8, P::None, kOne}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cflag 0" << std::oct << c.cflag);
    EXPECT_EQ(HeldBy(DeviceReadBack{c.cflag, 46, 46}), c.held);
  }
}

TEST(LineCheck, ServerAnswersAsAHeldLine) {
  EXPECT_EQ(HeldBy(rfc2217::LineTaken{45, 5, rfc2217::kParityNone, rfc2217::kStopOneAndHalf}),
            (HeldLine{45, 5, P::None, kOneAndHalf}));
  EXPECT_EQ(HeldBy(rfc2217::LineTaken{110, 7, rfc2217::kParitySpace, rfc2217::kStopTwo}),
            (HeldLine{110, 7, P::Space, kTwo}));
  EXPECT_EQ(HeldBy(rfc2217::LineTaken{300, 8, rfc2217::kParityMark, rfc2217::kStopOne}).parity, P::Mark);
  // Nothing answered, or nonsense: unknown.
  EXPECT_EQ(HeldBy(rfc2217::LineTaken{}), HeldLine{});
  EXPECT_EQ(HeldBy(rfc2217::LineTaken{0, 9, 7, 4}), HeldLine{});
}

// A pseudo-terminal keeps the speed and the stop bits it is given, but
// only 8-bit codes: in Baudot mode that is said.
TEST(LineCheck, PseudoTerminalHasNoFiveBitCodes) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(MakeRaw(slave), 0);
  const LineFrame baudot = FrameOf(0x04, 2504);
  ASSERT_EQ(ApplyLineSettings(slave, LineSettingsOf(baudot)), 0);
  DeviceReadBack rb;
  ASSERT_EQ(ReadLineSettings(slave, rb), 0);
  const HeldLine taken = HeldBy(rb);
  close(master);
  close(slave);
  if (taken.dataBits == 5) GTEST_SKIP() << "this kernel's pseudo-terminals keep 5-bit codes";
  EXPECT_EQ(taken.speed, 46u);
  EXPECT_EQ(LineCheckNotice("COM2", baudot, taken), "COM2: NO 5-BIT CODES ON THIS ADAPTER");
  // ASCII with the default line control is the same line on it.
  EXPECT_EQ(LineCheckNotice("COM2", FrameOf(0x3E, 1047), HeldLine{110, 8, P::None, kTwo}), "");
}

// The same through the device port, as the terminal programs it: said
// once on the message row, and again after a mode that the line does run.
TEST(LineCheck, DevicePortSaysWhatThePseudoTerminalDidNotTake) {
  int master = -1, slave = -1;
  char name[128] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  std::string error;
  std::unique_ptr<SerialPort> port = OpenDevicePort(name, 0x2F8, error);
  ASSERT_NE(port, nullptr) << error;
  ASSERT_EQ(port->Open(":110,N,7,2,RS,CS0,DS0"), 0);
  auto program = [&](std::uint8_t lcr, std::uint16_t divisor) {
    port->PortOut(0x2F8 + 3, static_cast<std::uint8_t>(lcr | 0x80));
    port->PortOut(0x2F8 + 0, static_cast<std::uint8_t>(divisor & 0xFF));
    port->PortOut(0x2F8 + 1, static_cast<std::uint8_t>(divisor >> 8));
    port->PortOut(0x2F8 + 3, lcr);
  };
  auto lineNotices = [&] {
    std::vector<std::string> got;
    for (std::string n; !(n = port->TakeNotice()).empty();)
      if (n.find("MODEM LINES") == std::string::npos) got.push_back(n);
    return got;
  };
  DeviceReadBack rb;
  ASSERT_EQ(ReadLineSettings(slave, rb), 0);
  lineNotices();
  program(0x04, 2504);
  ASSERT_EQ(ReadLineSettings(slave, rb), 0);
  if (HeldBy(rb).dataBits == 5) GTEST_SKIP() << "this kernel's pseudo-terminals keep 5-bit codes";
  EXPECT_EQ(lineNotices(), std::vector<std::string>{"COM2: NO 5-BIT CODES ON THIS ADAPTER"});
  program(0x04, 2304);  // another Baudot speed: nothing new to say
  EXPECT_EQ(lineNotices(), std::vector<std::string>{});
  program(0x3E, 1047);  // ASCII: the same bits on this line
  EXPECT_EQ(lineNotices(), std::vector<std::string>{});
  program(0x04, 2504);
  EXPECT_EQ(lineNotices(), std::vector<std::string>{"COM2: NO 5-BIT CODES ON THIS ADAPTER"});
  port.reset();
  close(master);
  close(slave);
}

}  // namespace
}  // namespace platform::host
