// Fast lines deliver in bursts (a packet controller's port, a USB adapter's
// buffer): every byte of 4 KiB bursts at 19200 and 115200 baud must reach
// the receive file, complete and in order, while the screen keeps up.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "host/program_harness.h"
#include "host/pty.h"
#include "platform/host/lines/device/termios_map.h"

namespace {

using rtty::testing::Bare;
using rtty::testing::Clock;
using rtty::testing::kPatience;
using rtty::testing::Program;
using rtty::testing::Quit;
using rtty::testing::Traffic;
using rtty::testing::PtyPair;

TEST(ProgramReceiveFile, BurstsOf4KiBAtFastSpeedsLandCompleteAndInOrder) {
  for (int baud : {19200, 115200}) {
    SCOPED_TRACE(baud);
    PtyPair line;
    Program p;
    // Speeds in the parameter file stop at 32767: a 115200 baud port is a
    // UART clock (XTAL, in units of 62500 Hz) of 30000 Hz and a speed of
    // 30000, divisor 1, which the port runs at 115200 / 1.
    p.WriteFile("PARMS.RTY", baud == 115200 ? "TIME=UTC\r\nMODE=A\r\nXTAL=0.48\r\nASCI1=30000\r\n"
                                            : "TIME=UTC\r\nMODE=A\r\nASCI1=19200\r\n");
    p.Start({"--com1", line.path});
    ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
    p.Send(" ");
    ASSERT_TRUE(rtty::testing::OpenReceiveFile(p, "RX.TXT", false)) << p.output();
    platform::host::DeviceReadBack rb;
    ASSERT_EQ(platform::host::ReadLineSettings(line.slave, rb), 0);
    EXPECT_EQ(rb.outputSpeed, static_cast<std::uint32_t>(baud));

    constexpr std::size_t kBurst = 4096;
    const std::string traffic = Traffic(5 * kBurst);
    const int burstMs = static_cast<int>(kBurst * 10 * 1000 / static_cast<std::size_t>(baud)) + 1;
    for (std::size_t at = 0; at < traffic.size(); at += kBurst) {
      // The whole burst at once, as fast as the pseudo-terminal takes it;
      // then the line time it would have taken.
      std::size_t sent = 0;
      const auto end = Clock::now() + kPatience;
      while (sent < kBurst && Clock::now() < end) {
        const ssize_t n = write(line.master, traffic.data() + at + sent, kBurst - sent);
        if (n > 0) sent += static_cast<std::size_t>(n);
        else p.RunningAfter(5);
      }
      ASSERT_EQ(sent, kBurst);
      ASSERT_TRUE(p.RunningAfter(burstMs));
    }
    // Time for the terminal to take up what the kernel still holds.
    ASSERT_TRUE(p.RunningAfter(1500));
    p.Send("\x1bOR");  // F3 closes the file
    ASSERT_TRUE(p.RunningAfter(300));
    ASSERT_NO_FATAL_FAILURE(Quit(p));
    const std::string filed = Bare(p.ReadFile("RX.TXT"));
    EXPECT_EQ(filed.size(), Bare(traffic).size());
    EXPECT_TRUE(filed == Bare(traffic)) << "changed or out of order";
  }
}

}  // namespace
