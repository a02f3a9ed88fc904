// The whole program with a pseudo-terminal as its serial device. The test
// holds the far end (the master) and its own descriptor of the device, to
// read back what the terminal programmed. A pseudo-terminal keeps the stop
// bits, stick parity and the exact speed, but always runs 8 bits without
// parity and has no modem lines, which the terminal must live with.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "host/program_harness.h"
#include "host/pty.h"
#include "platform/host/lines/device/termios_map.h"

namespace {

using platform::host::DeviceReadBack;
using rtty::testing::Clock;
using rtty::testing::kPatience;
using rtty::testing::Program;

// The speed field of c_cflag and its "speed in c_ospeed" value, as the
// kernel numbers them (glibc's termios.h does not carry BOTHER).
constexpr std::uint32_t kSpeedField = 0010017;
constexpr std::uint32_t kBother = 0010000;

// The serial side: a pseudo-terminal pair kept out of the program's
// inheritance, so only the device path reaches it.
struct Line : rtty::testing::PtyPair {

  DeviceReadBack Settings() const {
    DeviceReadBack rb;
    EXPECT_EQ(platform::host::ReadLineSettings(slave, rb), 0);
    return rb;
  }
  // Wait (keeping the program's screen read) until the device's settings
  // satisfy want; the last settings read.
  DeviceReadBack SettingsWhen(Program& p, const std::function<bool(const DeviceReadBack&)>& want) const {
    const auto end = Clock::now() + kPatience;
    DeviceReadBack rb = Settings();
    while (!want(rb) && Clock::now() < end) {
      p.RunningAfter(50);
      rb = Settings();
    }
    return rb;
  }
  // What the terminal sent, waiting until count bytes came.
  std::string Receive(Program& p, std::size_t count) const {
    std::string got;
    const auto end = Clock::now() + kPatience;
    while (got.size() < count && Clock::now() < end) {
      char buf[256];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0)
        got.append(buf, static_cast<std::size_t>(n));
      else
        p.RunningAfter(20);
    }
    return got;
  }
};

TEST(ProgramSerial, RunsThePseudoTerminalLineInBothModes) {
  Line line;
  Program p;
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
  p.Start({"--com1", line.path});
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  p.Send(" ");
  ASSERT_TRUE(p.WaitForText("BAUDOT")) << "no key labels";

  // BAUDOT: 5 bits and 1.5 stop bits (CSTOPB); the pseudo-terminal forces
  // the 8 bits, but keeps the stop bits and the exact 46 baud.
  DeviceReadBack rb = line.SettingsWhen(p, [](const DeviceReadBack& s) { return s.outputSpeed == 46; });
  EXPECT_EQ(rb.outputSpeed, 46u);
  EXPECT_EQ(rb.inputSpeed, 46u);
  EXPECT_EQ(rb.cflag & kSpeedField, kBother);
  EXPECT_TRUE(rb.cflag & platform::host::kCstopb);
  EXPECT_FALSE(rb.cflag & platform::host::kCmspar);

  // No modem lines here: the terminal says so once and carries on.
  EXPECT_TRUE(p.WaitForText("COM1: NO MODEM LINES")) << p.output();

  // A letter typed while receiving goes out once F2 keys up, after the
  // letters shift the first character always gets: E is code 1.
  p.Send("e");
  p.Send("\x1bOQ");
  EXPECT_EQ(line.Receive(p, 2).substr(0, 2), std::string("\x1f\x01", 2));
  ASSERT_TRUE(p.WaitForText("XMIT"));
  p.Send("\x1bOQ");  // back to receive
  ASSERT_TRUE(p.RunningAfter(300));

  // F8: ASCII, 7 bits with space parity at 110 baud: the device runs
  // the same frame as 8 bits without parity, so a received byte is never
  // dropped for its parity bit.
  p.Send("\x1b[19~");
  rb = line.SettingsWhen(p, [](const DeviceReadBack& s) { return s.outputSpeed == 110; });
  EXPECT_EQ(rb.outputSpeed, 110u);
  EXPECT_EQ(rb.cflag & kSpeedField, kBother);
  EXPECT_FALSE(rb.cflag & (platform::host::kCmspar | platform::host::kParenb));
  EXPECT_TRUE(rb.cflag & platform::host::kCstopb);

  // What the far end sends shows in the receive window.
  line.Send("QTH IS OSLO\r\n");
  EXPECT_TRUE(p.WaitForText("QTH IS OSLO")) << p.output();

  EXPECT_TRUE(p.RunningAfter(200));
  const std::string& out = p.output();
  const std::string notice = "NO MODEM LINES";
  EXPECT_EQ(out.find(notice), out.rfind(notice)) << "the notice came more than once";

  // A clean end lets the device (and its lock file) go.
  ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

}  // namespace
