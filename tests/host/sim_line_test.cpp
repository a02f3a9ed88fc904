// The simulated line: loop-back of what is sent, a play file received at
// line speed, and line status that follows the character times. Timing is
// only ever checked as a lower bound (nothing arrives early); how late
// things come depends on the machine.
#include "platform/host/lines/sim/sim_line.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace platform::host {
namespace {

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::int64_t kPatienceUs = 5000000;

void Program(SerialPort& port, std::uint8_t lcr, std::uint16_t divisor) {
  port.PortOut(kCom1 + kRegLcr, 0x80);
  port.PortOut(kCom1 + kRegData, static_cast<std::uint8_t>(divisor & 0xFF));
  port.PortOut(kCom1 + kRegIer, static_cast<std::uint8_t>(divisor >> 8));
  port.PortOut(kCom1 + kRegLcr, lcr);
}

// Sleep until the port's next deadline (at most 5 ms) and service it, as
// the host's idle wait does, until want() or the patience runs out.
template <typename F>
bool ServiceUntil(SerialPort& port, F want) {
  const std::int64_t until = MonotonicUs() + kPatienceUs;
  while (!want()) {
    if (MonotonicUs() > until) return false;
    poll(nullptr, 0, 1);
    port.Service();
  }
  return true;
}

std::string ReadAll(SerialPort& port, std::size_t count) {
  std::string got;
  ServiceUntil(port, [&] {
    std::uint8_t b = 0;
    while (port.Waiting() > 0 && port.Read(b) == kOk) got.push_back(static_cast<char>(b));
    return got.size() >= count;
  });
  return got;
}

std::unique_ptr<SerialPort> OpenSim(const std::string& play = {}) {
  std::string error;
  auto port = OpenSimPort(kCom1, play, error);
  EXPECT_TRUE(port) << error;
  if (port) {
    EXPECT_EQ(port->Open(":110,N,7,2,RS,CS0,DS0"), kOk);
  }
  return port;
}

TEST(SimLine, SentCharactersComeBackCutToTheWordLength) {
  struct Case {
    std::uint8_t lcr;
    std::uint16_t divisor;
    std::string sent, heard;
  };
  const Case cases[] = {
      {0x04, 12, "\xFF\x41\x1F\x04", "\x1F\x01\x1F\x04"},  // 5 bits
      {0x3E, 12, "\xC1R\x8D", "AR\r"},                    // 7 bits, space parity
      {0x03, 12, "\xC1\xFF", "\xC1\xFF"},                 // 8 bits
  };
  for (const Case& c : cases) {
    auto port = OpenSim();
    ASSERT_TRUE(port);
    Program(*port, c.lcr, c.divisor);
    for (char ch : c.sent) ASSERT_EQ(port->Write(static_cast<std::uint8_t>(ch)), kOk);
    EXPECT_EQ(ReadAll(*port, c.heard.size()), c.heard) << "lcr " << int(c.lcr);
  }
}

TEST(SimLine, TheEchoArrivesAfterTheLastStopBit) {
  auto port = OpenSim();
  ASSERT_TRUE(port);
  Program(*port, 0x3E, 1047);  // 110 baud, 11 bits: 100 ms a character
  const double charUs = port->uart().CharTimeUs();
  const std::int64_t start = MonotonicUs();
  ASSERT_EQ(port->Write('R'), kOk);
  ASSERT_EQ(port->Write('Y'), kOk);
  EXPECT_EQ(port->NextDeadlineUs(), port->uart().ShiftEmptyAt() - static_cast<std::int64_t>(charUs + 0.5));
  EXPECT_EQ(ReadAll(*port, 1), "R");
  EXPECT_GE(MonotonicUs() - start, static_cast<std::int64_t>(charUs) - 1);
  EXPECT_EQ(ReadAll(*port, 1), "Y");
  EXPECT_GE(MonotonicUs() - start, static_cast<std::int64_t>(2 * charUs) - 1);
}

TEST(SimLine, LineStatusFollowsTheCharacterTimes) {
  auto port = OpenSim();
  ASSERT_TRUE(port);
  Program(*port, 0x04, 2504);  // 46 baud, 7.5 bits: 163 ms a character
  EXPECT_EQ(port->uart().mcr & 0x03, 0x01);  // DTR from the channel open, RTS held back
  EXPECT_EQ(port->PortIn(kCom1 + kRegLsr) & 0x60, 0x60);
  const double charUs = port->uart().CharTimeUs();
  const std::int64_t start = MonotonicUs();
  ASSERT_EQ(port->Write(0x1F), kOk);
  ASSERT_EQ(port->Write(0x1F), kOk);  // into the holding register while the first goes
  const std::uint8_t busy = port->PortIn(kCom1 + kRegLsr);
  if (MonotonicUs() - start < charUs) {
    EXPECT_EQ(busy & 0x60, 0);
  }
  ASSERT_TRUE(ServiceUntil(*port, [&] { return (port->PortIn(kCom1 + kRegLsr) & 0x20) != 0; }));
  EXPECT_GE(MonotonicUs() - start, static_cast<std::int64_t>(charUs) - 1);
  ASSERT_TRUE(ServiceUntil(*port, [&] { return (port->PortIn(kCom1 + kRegLsr) & 0x40) != 0; }));
  EXPECT_GE(MonotonicUs() - start, static_cast<std::int64_t>(2 * charUs) - 1);
  // From an idle line two go at once; the third waits in the queue for
  // the holding register, without holding up the writer.
  const std::int64_t third = MonotonicUs();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(port->Write(0x1F), kOk);
  const bool quick = MonotonicUs() - third < charUs / 2;
  if (quick) {
    EXPECT_EQ(port->PortIn(kCom1 + kRegLsr) & 0x20, 0);
  }
  ASSERT_TRUE(ServiceUntil(*port, [&] { return (port->PortIn(kCom1 + kRegLsr) & 0x20) != 0; }));
  EXPECT_GE(MonotonicUs() - third, static_cast<std::int64_t>(charUs) - 1);
}

TEST(SimLine, APlayFileArrivesAtLineSpeedOnceTheChannelOpens) {
  namespace fs = std::filesystem;
  const fs::path file = fs::temp_directory_path() / ("sim_line_test." + std::to_string(getpid()) + ".bdt");
  const std::string traffic = "\x1F\x0E\x17\x04\x08\x08\x02\x3B";  // the last is cut to 5 bits
  std::ofstream(file, std::ios::binary) << traffic;

  std::string error;
  auto port = OpenSimPort(kCom1, file.string(), error);
  ASSERT_TRUE(port) << error;
  fs::remove(file);
  // Nothing plays to a channel that is not listening yet.
  EXPECT_EQ(port->NextDeadlineUs(), -1);
  EXPECT_EQ(port->Waiting(), 0);

  ASSERT_EQ(port->Open(":110,N,7,2,RS,CS0,DS0"), kOk);
  Program(*port, 0x04, 96);  // 1200 baud, 5 bits: 6.25 ms a character
  const double charUs = port->uart().CharTimeUs();
  const std::int64_t start = MonotonicUs();
  EXPECT_GT(port->NextDeadlineUs(), 0);
  EXPECT_EQ(ReadAll(*port, traffic.size()), std::string("\x1F\x0E\x17\x04\x08\x08\x02\x1B"));
  EXPECT_GE(MonotonicUs() - start, static_cast<std::int64_t>((traffic.size() - 2) * charUs));
  EXPECT_EQ(port->NextDeadlineUs(), -1);
}

TEST(SimLine, TheFarStationWaitsWhileWeTransmit) {
  namespace fs = std::filesystem;
  const fs::path file = fs::temp_directory_path() / ("sim_line_hold." + std::to_string(getpid()) + ".bdt");
  std::ofstream(file, std::ios::binary) << "\x01\x02\x03";
  std::string error;
  auto port = OpenSimPort(kCom1, file.string(), error);
  ASSERT_TRUE(port) << error;
  fs::remove(file);
  const std::int64_t opened = MonotonicUs();
  ASSERT_EQ(port->Open(":110,N,7,2,RS,CS0,DS0"), kOk);  // the first byte is due 100 ms on
  Program(*port, 0x04, 96);
  ASSERT_EQ(port->Write(0x1F), kOk);
  ASSERT_EQ(port->Write(0x1E), kOk);
  const std::int64_t lastStopBit = port->uart().ShiftEmptyAt();
  if (MonotonicUs() - opened > 50000) GTEST_SKIP() << "the machine is too busy to tell who spoke first";
  // Our two characters come back first, untouched by the far station's.
  EXPECT_EQ(ReadAll(*port, 2), "\x1F\x1E");
  EXPECT_EQ(ReadAll(*port, 1), "\x01");
  EXPECT_GE(MonotonicUs(), lastStopBit + 1000000);
  EXPECT_EQ(ReadAll(*port, 2), "\x02\x03");
}

TEST(SimLine, ClosedChannelAndMissingPlayFile) {
  std::string error;
  EXPECT_FALSE(OpenSimPort(kCom1, "/nonexistent/QSO.BDT", error));
  EXPECT_NE(error.find("/nonexistent/QSO.BDT"), std::string::npos);

  auto port = OpenSim();
  ASSERT_TRUE(port);
  port->PortOut(kCom1 + kRegMcr, 0x0B);
  port->Close();
  EXPECT_EQ(port->uart().mcr, 0x08);  // keying lines down, OUT2 kept
  EXPECT_EQ(port->Write('X'), kErrBadFileNumber);
  EXPECT_EQ(port->Open(":110,N,7,2"), kOk);
  EXPECT_EQ(port->Open(":110,N,7,2"), kErrFileAlreadyOpen);
}

}  // namespace
}  // namespace platform::host

namespace platform::host {
namespace {

// The sample station's traffic, played fast, decodes to the QSO it holds.
TEST(SimLine, TheSampleTrafficPlaysAndDecodes) {
  // ITA2, letters and figures case, by code; '~' where the code is a shift.
  constexpr char kLetters[] = "\0E\nA SIU\rDRJNFCKTZLWHYPQOBG~MXV~";
  constexpr char kFigures[] = "\0003\n- \a87\r$4',!:(5\")2#6019?&~./;~";
  std::string error;
  auto port = OpenSimPort(kCom1, std::string(RTTY_SOURCE_DIR) + "/examples/station/QSO.BDT", error);
  ASSERT_TRUE(port) << error;
  ASSERT_EQ(port->Open(":110,N,7,2,RS,CS0,DS0"), kOk);
  Program(*port, 0x04, 1);
  const auto& sim = dynamic_cast<const SimPort&>(*port);
  const std::size_t size = sim.PlayLeft();
  const std::string codes = ReadAll(*port, size);
  ASSERT_EQ(codes.size(), size);
  std::string text;
  bool figures = false;
  for (char c : codes) {
    if (c == 27) figures = true;
    else if (c == 31) figures = false;
    else text.push_back((figures ? kFigures : kLetters)[static_cast<int>(c)]);
  }
  EXPECT_EQ(text.substr(0, 41), "CQ CQ CQ DE N0CALL N0CALL N0CALL\r\r\nCQ CQ ");
  EXPECT_NE(text.find("UR RST 599 599.\r\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("(GRID AA00AA).\r\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 25), "HW? N0CALL DE N1CALL K\r\r\n");
}

}  // namespace
}  // namespace platform::host
