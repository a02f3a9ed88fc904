// The line the UART is programmed to (its line control register and
// divisor latch, decoded by the UART) as host settings.
#include "platform/host/lines/device/termios_map.h"

#include <gtest/gtest.h>

#include "platform/uart8250.h"

namespace platform::host {
namespace {

using P = Parity;

struct Case {
  std::uint8_t lcr;
  std::uint16_t divisor;
  int dataBits;
  bool twoStop;
  Parity parity;
  bool brk;
  std::uint32_t speed;
  std::uint32_t cflag;
};

constexpr Case kCases[] = {
    // lcr   divisor bits 2stop  parity    break  speed  cflag
    {0x04, 2504, 5, true,  P::None,  false, 46,    kCs5 | kCstopb},
    {0x3E, 1047, 7, true,  P::Space, false, 110,   kCs7 | kCstopb | kParenb | kCmspar},
    {0x03, 12,   8, false, P::None,  false, 9600,  kCs8},
    {0x0A, 96,   7, false, P::Odd,   false, 1200,  kCs7 | kParenb | kParodd},
    {0x1A, 384,  7, false, P::Even,  false, 300,   kCs7 | kParenb},
    {0x2A, 288,  7, false, P::Mark,  false, 400,   kCs7 | kParenb | kParodd | kCmspar},
    {0x01, 2304, 6, false, P::None,  false, 50,    kCs6},
    {0x44, 1557, 5, true,  P::None,  true,  74,    kCs5 | kCstopb},
    // Parity select and stick bits mean nothing with parity off.
    {0x33, 6,    8, false, P::None,  false, 19200, kCs8},
    // DLAB is not part of the framing.
    {0x84, 2021, 5, true,  P::None,  false, 57,    kCs5 | kCstopb},
    // Divisor 0 gives no speed: the device keeps the one it has.
    {0x03, 0,    8, false, P::None,  false, 0,     kCs8},
};

TEST(TermiosMap, RegisterValuesToSettings) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "lcr 0x" << std::hex << int(c.lcr) << std::dec << " divisor " << c.divisor);
    const LineSettings s = LineSettingsOf(FrameOf(c.lcr, c.divisor));
    EXPECT_EQ(s.framing.dataBits, c.dataBits);
    EXPECT_EQ(s.framing.stopHalfBits > 2, c.twoStop);
    EXPECT_EQ(s.framing.parity, c.parity);
    EXPECT_EQ(s.breakOn, c.brk);
    EXPECT_EQ(s.speed, c.speed);
    EXPECT_EQ(FramingBits(s.framing), c.cflag);
  }
}

TEST(TermiosMap, SpeedIsTheClockOverTheDivisorRounded) {
  // The 111860.625 Hz clock of the slower machine, and a 2 MHz crystal.
  EXPECT_EQ(LineSettingsOf(FrameOf(0x04, 2432, 111860.625)).speed, 46u);
  EXPECT_EQ(LineSettingsOf(FrameOf(0x04, 2717, 125000.0)).speed, 46u);
  EXPECT_EQ(LineSettingsOf(FrameOf(0x04, 1, 115200.0)).speed, 115200u);
  EXPECT_EQ(LineSettingsOf(FrameOf(0x04, 65535, 115200.0)).speed, 2u);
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
    const LineSettings asked = LineSettingsOf(FrameOf(c.lcr, 1047));
    const LineSettings device = DeviceFraming(asked);
    EXPECT_EQ(device.framing.dataBits, c.deviceBits);
    EXPECT_EQ(device.framing.parity != Parity::None, c.deviceParity);
    EXPECT_EQ(device.framing.stopHalfBits, asked.framing.stopHalfBits);
    EXPECT_EQ(device.speed, asked.speed);
    EXPECT_EQ((FramingBits(device.framing) & kParenb) != 0, c.deviceParity);
    EXPECT_EQ(WithParityBit(c.sent, asked), c.onLine);
  }
}

}  // namespace platform::host
