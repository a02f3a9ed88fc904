// The line control register and divisor latch as host settings.
#include "platform/host/lines/device/termios_map.h"

#include <gtest/gtest.h>

namespace platform::host {
namespace {

struct Case {
  std::uint8_t lcr;
  std::uint16_t divisor;
  int dataBits;
  bool twoStop;
  bool parity, odd, stick, brk;
  std::uint32_t speed;
  std::uint32_t cflag;
};

constexpr Case kCases[] = {
    // lcr   divisor bits 2stop  par    odd    stick  break  speed  cflag
    {0x04, 2504, 5, true,  false, false, false, false, 46,    kCs5 | kCstopb},
    {0x3E, 1047, 7, true,  true,  false, true,  false, 110,   kCs7 | kCstopb | kParenb | kCmspar},
    {0x03, 12,   8, false, false, false, false, false, 9600,  kCs8},
    {0x0A, 96,   7, false, true,  true,  false, false, 1200,  kCs7 | kParenb | kParodd},
    {0x1A, 384,  7, false, true,  false, false, false, 300,   kCs7 | kParenb},
    {0x2A, 288,  7, false, true,  true,  true,  false, 400,   kCs7 | kParenb | kParodd | kCmspar},
    {0x01, 2304, 6, false, false, false, false, false, 50,    kCs6},
    {0x44, 1557, 5, true,  false, false, false, true,  74,    kCs5 | kCstopb},
    // Parity select and stick bits mean nothing with parity off.
    {0x33, 6,    8, false, false, false, false, false, 19200, kCs8},
    // DLAB is not part of the framing.
    {0x84, 2021, 5, true,  false, false, false, false, 57,    kCs5 | kCstopb},
    // Divisor 0 gives no speed: the device keeps the one it has.
    {0x03, 0,    8, false, false, false, false, false, 0,     kCs8},
};

TEST(TermiosMap, RegisterValuesToSettings) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "lcr 0x" << std::hex << int(c.lcr) << std::dec << " divisor " << c.divisor);
    const LineSettings s = LineSettingsOf(c.lcr, c.divisor);
    EXPECT_EQ(s.dataBits, c.dataBits);
    EXPECT_EQ(s.twoStopBits, c.twoStop);
    EXPECT_EQ(s.parity, c.parity);
    EXPECT_EQ(s.oddParity, c.odd);
    EXPECT_EQ(s.stickParity, c.stick);
    EXPECT_EQ(s.breakOn, c.brk);
    EXPECT_EQ(s.speed, c.speed);
    EXPECT_EQ(s.cflag, c.cflag);
  }
}

TEST(TermiosMap, SpeedIsTheClockOverTheDivisorRounded) {
  // The 111860.625 Hz clock of the slower machine, and a 2 MHz crystal.
  EXPECT_EQ(LineSettingsOf(0x04, 2432, 111860.625).speed, 46u);
  EXPECT_EQ(LineSettingsOf(0x04, 2717, 125000.0).speed, 46u);
  EXPECT_EQ(LineSettingsOf(0x04, 1, 115200.0).speed, 115200u);
  EXPECT_EQ(LineSettingsOf(0x04, 65535, 115200.0).speed, 2u);
}

}  // namespace
TEST(TermiosMap, ParityMovesOutOfTheDeviceAndIntoTheSentByte) {
  const struct {
    std::uint8_t lcr;
    int deviceBits;
    bool deviceParity;
    std::uint8_t sent, onLine;
  } cases[] = {
      // lcr   device    sent  on the line
      {0x3E, 8, false, 'C', 'C'},           // 7 bits, space parity, 2 stops
      {0x2E, 8, false, 'C', 'C' | 0x80},    // mark
      {0x1A, 8, false, 'A', 'A'},           // even: two ones already
      {0x1A, 8, false, 'C', 'C' | 0x80},    // even: three ones, bit set
      {0x0A, 8, false, 'A', 'A' | 0x80},    // odd
      {0x0A, 8, false, 'C' | 0x80, 'C'},    // odd, a stray top bit ignored
      {0x08, 6, false, 0x0F, 0x0F | 0x20},  // 5 bits odd: the bit above bit 4
      {0x1B, 8, true, 'C', 'C'},            // 8 bits even: parity stays in the device
      {0x04, 5, false, 0x1F, 0x1F},         // Baudot: no parity at all
      {0x02, 7, false, 'C', 'C'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.lcr));
    const LineSettings asked = LineSettingsOf(c.lcr, 1047);
    const LineSettings device = DeviceFraming(asked);
    EXPECT_EQ(device.dataBits, c.deviceBits);
    EXPECT_EQ(device.parity, c.deviceParity);
    EXPECT_EQ(device.twoStopBits, asked.twoStopBits);
    EXPECT_EQ(device.speed, asked.speed);
    EXPECT_EQ((device.cflag & kParenb) != 0, c.deviceParity);
    EXPECT_EQ(WithParityBit(c.sent, asked), c.onLine);
  }
}

}  // namespace platform::host
