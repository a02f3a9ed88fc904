// The part every kind of line shares, on a line of the test's own making:
// pacing, the handshake, the line status, a line that holds.
#include "platform/host/lines/uart_port.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>

namespace platform::host {
namespace {

constexpr std::uint16_t kCom1 = 0x3F8;

class FakeLine : public UartPort {
 public:
  FakeLine() : UartPort(kCom1) {}
  std::string sent;
  std::uint8_t modemStatus = 0x30;
  bool ready = true;
  bool up = true;
  bool pttPending = false;
  int modemApplied = 0;
  void Drop() { Dropped(); }
  void Receive(std::uint8_t b) { Deliver(b); }

 protected:
  void ApplyLine() override {}
  void ApplyModem() override { ++modemApplied; }
  bool LineReady(std::int64_t) override { return ready; }
  bool LineUp() override { return up; }
  bool PttPending() override { return pttPending; }
  void PutOnLine(std::uint8_t byte, std::int64_t) override { sent.push_back(static_cast<char>(byte)); }
  std::uint8_t ModemStatus() override { return modemStatus; }
};

void SleepUs(std::int64_t us) {
  const timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
  nanosleep(&ts, nullptr);
}

// 1200 baud, 8 bits, 1 stop: 8.33 ms a character.
void Fast(FakeLine& line) {
  line.PortOut(kCom1 + kRegLcr, 0x83);
  line.PortOut(kCom1 + kRegData, 96);
  line.PortOut(kCom1 + kRegIer, 0);
  line.PortOut(kCom1 + kRegLcr, 0x03);
}

TEST(UartPort, WritesQueueAndLeaveAtTheUartsPace) {
  FakeLine line;
  ASSERT_EQ(line.Open(":110,N,8,1,RS,CS0,DS0"), kOk);
  Fast(line);
  for (char c : std::string("RYRY")) ASSERT_EQ(line.Write(static_cast<std::uint8_t>(c)), kOk);
  // Two at once (shift and holding register), the rest queued.
  EXPECT_EQ(line.sent, "RY");
  EXPECT_EQ(line.Queued(), 2u);
  EXPECT_EQ(line.PortIn(kCom1 + kRegLsr) & 0x60, 0);
  const std::int64_t deadline = line.NextDeadlineUs();
  EXPECT_GT(deadline, MonotonicUs());  // a time to come back, not a spin
  EXPECT_EQ(deadline, line.uart().HoldingEmptyAt());
  while (line.Queued() > 0) {
    SleepUs(std::max<std::int64_t>(line.NextDeadlineUs() - MonotonicUs(), 0));
    line.Service();
  }
  EXPECT_EQ(line.sent, "RYRY");
  while ((line.PortIn(kCom1 + kRegLsr) & 0x60) != 0x60) {
    SleepUs(std::max<std::int64_t>(line.NextDeadlineUs() - MonotonicUs(), 0));
    line.Service();
  }
  EXPECT_GE(MonotonicUs(), line.uart().ShiftEmptyAt());
  EXPECT_EQ(line.NextDeadlineUs(), -1);  // nothing left to do: sleep
}

TEST(UartPort, AHandshakeThatNeverComesEndsTheWaitWithoutSpinning) {
  FakeLine line;
  ASSERT_EQ(line.Open(":110,N,8,1"), kOk);  // waits for CTS and DSR
  Fast(line);
  line.modemStatus = 0x20;  // DSR up, CTS down
  ASSERT_EQ(line.Write('A'), kOk);
  EXPECT_EQ(line.sent, "");
  int wakes = 0;
  const std::int64_t start = MonotonicUs();
  while (line.Queued() > 0 && MonotonicUs() - start < 3 * UartPort::kBlockedUs) {
    const std::int64_t wait = line.NextDeadlineUs() - MonotonicUs();
    EXPECT_GE(wait, UartPort::kRecheckUs / 2);
    SleepUs(std::max<std::int64_t>(wait, 0));
    line.Service();
    ++wakes;
  }
  EXPECT_EQ(line.sent, "");
  EXPECT_LE(wakes, UartPort::kBlockedUs / UartPort::kRecheckUs + 2);
  EXPECT_EQ(line.Write('B'), kErrDeviceTimeout);
  // CTS comes: bytes go again.
  line.modemStatus = 0x30;
  EXPECT_EQ(line.Write('C'), kOk);
  EXPECT_EQ(line.sent, "C");
}

// Sends everything queued, at the UART's pace.
void SendAll(FakeLine& line) {
  for (int i = 0; i < 1000 && line.Queued() > 0; ++i) {
    SleepUs(std::max<std::int64_t>(line.NextDeadlineUs() - MonotonicUs(), 0));
    line.Service();
  }
}

TEST(UartPort, ALineDownOrAPttUnconfirmedHoldsWithoutATimeOutAndGoesOnWhenBack) {
  FakeLine line;
  ASSERT_EQ(line.Open(":110,N,8,1,CS0,DS0"), kOk);  // RTS and DTR up on open
  Fast(line);
  line.PortOut(kCom1 + kRegMcr, 0x0B);
  for (char c : std::string("HELLO")) line.Write(static_cast<std::uint8_t>(c));
  line.Receive('x');
  line.up = false;
  line.Drop();
  EXPECT_EQ(line.Hold(), SendHold::kLineDown);
  EXPECT_EQ(line.Queued(), 3u) << "nothing queued is forgotten";
  EXPECT_EQ(line.uart().mcr & 0x03, 0x03) << "keyed again as soon as it is back";
  EXPECT_EQ(line.PortIn(kCom1 + kRegLsr) & 0x60, 0) << "the holding register reads full";
  EXPECT_EQ(line.NextDeadlineUs(), -1) << "nothing to look at until the line says";
  EXPECT_EQ(line.Waiting(), 1);  // what arrived before stays readable
  SleepUs(UartPort::kBlockedUs + 100000);
  line.Service();
  EXPECT_EQ(line.Write('!'), kOk) << "a hold is no time-out";
  EXPECT_EQ(line.sent, "HE");
  line.up = true;
  SendAll(line);
  EXPECT_EQ(line.sent, "HELLO!");

  // A PTT asked to key and not yet confirmed holds the same way.
  line.pttPending = true;
  EXPECT_EQ(line.Hold(), SendHold::kPttNotKeyed);
  ASSERT_EQ(line.Write('Z'), kOk);
  line.Service();
  EXPECT_EQ(line.sent, "HELLO!");
  line.pttPending = false;
  SendAll(line);
  EXPECT_EQ(line.sent, "HELLO!Z");

  // Close drops the keying lines wherever they were.
  line.PortOut(kCom1 + kRegMcr, 0x0B);
  const int applied = line.modemApplied;
  line.Close();
  EXPECT_EQ(line.uart().mcr & 0x03, 0);
  EXPECT_GT(line.modemApplied, applied);
  EXPECT_EQ(line.Write('X'), kErrBadFileNumber);
}

}  // namespace
}  // namespace platform::host
