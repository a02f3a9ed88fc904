// The whole program on remote ports: ser2net in front of a pseudo-terminal
// (raw TCP and RFC 2217), and a far end of the test's own that floods.
// Bursts land complete and in order in the receive file; a flood never
// holds the screen, the keys or the clock; and a server that goes away
// while the terminal is keyed loses nothing that was typed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "host/program_harness.h"
#include "host/ser2net_harness.h"
#include "host/tcp_peer.h"

namespace {

using rtty::testing::Bare;
using rtty::testing::Clock;
using rtty::testing::Numbered;
using rtty::testing::Program;
using rtty::testing::Quit;
using rtty::testing::Ser2Net;
using rtty::testing::TcpPeer;

constexpr const char* kF2 = "\x1bOQ";
constexpr const char* kF3 = "\x1bOR";

// Traffic of the given size, ending in a line that names its size.
std::string Burst(std::size_t size) {
  return rtty::testing::Traffic(size) + "\r\nEND OF " + std::to_string(size) + "\r\n";
}

// The screen as the program's output draws it, as far as its renderer uses
// the terminal: cursor moves (CSI row;col H) and text; other sequences are
// skipped. Fed output piece by piece; each time the clock cells of the
// status row change, their text is kept.
class ScreenReplay {
 public:
  ScreenReplay() {
    for (std::string& r : rows_) r.assign(80, ' ');
  }
  void Feed(const std::string& out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(out[i]);
      if (c == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < out.size() && (out[j] < 0x40 || out[j] > 0x7E)) ++j;
        if (j < out.size() && out[j] == 'H') {
          int row = 1, col = 1;
          std::sscanf(out.c_str() + i + 2, "%d;%d", &row, &col);
          row_ = row, col_ = col;
        }
        i = j;
      } else if (c == 0x1b) {
        i += out[i + 1] == '(' || out[i + 1] == ')' ? 2 : 1;
      } else if (c == '\r') {
        col_ = 1;
      } else if (c == '\n') {
        ++row_;
      } else if (c >= 0x20 && (c < 0x80 || c >= 0xC0)) {  // a character (UTF-8 counts once)
        Put(c < 0x80 ? static_cast<char>(c) : '?');
      }
    }
  }
  std::string Row(int row) const { return row >= 1 && row <= 25 ? rows_[row - 1] : std::string(); }
  // The row whose text shows the status clock ("hh:mm:ss UTC"), or 0.
  int StatusRow() const {
    const std::regex status("^[ \\d]\\d:[ \\d]\\d:[ \\d]\\d UTC");
    for (int r = 1; r <= 25; ++r)
      if (std::regex_search(rows_[r - 1], status)) return r;
    return 0;
  }
  // The clock texts drawn on row since watching began.
  std::set<std::string> clocks;
  int watch = 0;

 private:
  void Put(char c) {
    if (row_ >= 1 && row_ <= 25 && col_ >= 1 && col_ <= 80) {
      rows_[row_ - 1][col_ - 1] = c;
      if (row_ == watch && col_ <= 8) clocks.insert(rows_[row_ - 1].substr(0, 8));
    }
    ++col_;
  }
  std::string rows_[25];
  int row_ = 1, col_ = 1;
};

// The program on the given line, past the title, ASCII at 300 baud.
void StartOnMainScreen(Program& p, const std::string& line) {
  rtty::testing::StartOnMainScreen(p, "TIME=UTC\r\nMODE=A\r\nASCI1=300\r\n", {"--com1", line});
}

// Everything the radio side has, as it comes.
std::string FromTheLine(const Ser2Net& server, std::string& got, std::size_t count, Program& p) {
  const auto end = Clock::now() + rtty::testing::kPatience;
  while (got.size() < count && Clock::now() < end) {
    char buffer[256];
    const ssize_t n = read(server.master(), buffer, sizeof buffer);
    if (n > 0)
      got.append(buffer, static_cast<std::size_t>(n));
    else
      p.RunningAfter(20);
  }
  return got;
}

TEST(RemoteProgram, BurstsOf20KiBAnd1MiBThroughSer2NetLandCompleteAndInOrder) {
  for (const Ser2Net::Mode mode : {Ser2Net::kRaw, Ser2Net::kRfc2217}) {
    for (const std::size_t size : {std::size_t{20 * 1024}, std::size_t{1024 * 1024}}) {
      SCOPED_TRACE((mode == Ser2Net::kRaw ? "tcp: " : "rfc2217: ") + std::to_string(size));
      Ser2Net server(mode);
      if (!server.Start()) GTEST_SKIP() << "ser2net cannot be run here:\n" << server.Log();
      Program p;
      ASSERT_NO_FATAL_FAILURE(StartOnMainScreen(p, server.Address()));
      ASSERT_TRUE(rtty::testing::OpenReceiveFile(p, "RX.TXT", false)) << p.output();
      // The whole burst as fast as the radio side takes it.
      const std::string traffic = Burst(size);
      std::size_t sent = 0;
      const auto end = Clock::now() + rtty::testing::kPatience;
      while (sent < traffic.size() && Clock::now() < end) {
        const ssize_t n = write(server.master(), traffic.data() + sent, traffic.size() - sent);
        if (n > 0)
          sent += static_cast<std::size_t>(n);
        else
          p.RunningAfter(2);
      }
      ASSERT_EQ(sent, traffic.size());
      ASSERT_TRUE(p.WaitForText("END OF " + std::to_string(size))) << "not all of it arrived";
      p.Send(kF3);  // the receive file closes
      ASSERT_TRUE(p.RunningAfter(300));
      ASSERT_NO_FATAL_FAILURE(Quit(p));
      const std::string filed = Bare(p.ReadFile("RX.TXT"));
      EXPECT_EQ(filed.size(), Bare(traffic).size());
      EXPECT_TRUE(filed == Bare(traffic)) << "changed or out of order";
    }
  }
}

// A far end that sends at 10 MB/s for as long as it takes the terminal to
// take a few seconds' worth: typed keys appear and the status clock turns
// while it lasts, and every byte reaches the receive file.
TEST(RemoteProgram, AFloodNeverHoldsKeysOrTheClockAndLosesNothing) {
  TcpPeer peer;
  Program p;
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\nMODE=A\r\nASCI1=300\r\n");
  p.Start({"--com1", peer.Address()});
  const int fd = peer.Accept(20000);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  p.Send(" ");
  ASSERT_TRUE(rtty::testing::OpenReceiveFile(p, "RX.TXT", false)) << p.output();
  const std::size_t before = p.output().size();

  // Three seconds of it at 10 MB/s, whatever the terminal can take of it:
  // the far end waits for the socket, so what it sent is what the
  // terminal must have.
  const std::string block = Numbered(64 * 1024);
  std::atomic<std::size_t> sent{0};
  std::thread flood([&] {
    const auto start = Clock::now();
    std::size_t offset = 0;
    while (Clock::now() - start < std::chrono::seconds(3)) {
      const double due = std::chrono::duration<double>(Clock::now() - start).count() * 10e6;
      if (static_cast<double>(sent) >= due) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      pollfd w{fd, POLLOUT, 0};
      if (poll(&w, 1, 50) != 1) continue;
      const std::size_t n = TcpPeer::Offer(fd, std::string_view(block).substr(offset));
      offset = (offset + n) % block.size();
      sent += n;
    }
  });
  // Keys typed while it runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  p.Send("KEYS");
  ASSERT_TRUE(p.RunningAfter(1000));
  flood.join();
  // The end of the flood, marked. What the network holds takes the
  // terminal a while, longer on a slow machine: waited for as long as the
  // terminal keeps drawing.
  const std::string mark = "\r\nEND OF THE FLOOD\r\n";
  std::size_t marked = 0, drawn = 0;
  auto progress = Clock::now();
  while (p.output().find("END OF THE FLOOD", before) == std::string::npos) {
    marked += TcpPeer::Offer(fd, std::string_view(mark).substr(marked));
    ASSERT_TRUE(p.RunningAfter(200)) << "the program ended";
    if (p.output().size() != drawn) drawn = p.output().size(), progress = Clock::now();
    ASSERT_LT(Clock::now() - progress, rtty::testing::kPatience) << "the flood never got through";
  }
  const std::string during = p.output().substr(before, p.output().find("END OF THE FLOOD", before) - before);
  EXPECT_NE(during.find("KEYS"), std::string::npos) << "the keys waited for the flood to end";
  // The status clock as drawn while the flood came in: at least two
  // different seconds.
  ScreenReplay screen;
  screen.Feed(p.output().substr(0, before));
  screen.watch = screen.StatusRow();
  ASSERT_GT(screen.watch, 0) << "no status row";
  screen.Feed(during);
  EXPECT_GE(screen.clocks.size(), 2u) << "the clock stood still";
  p.Send(kF3);
  ASSERT_TRUE(p.RunningAfter(300));
  ASSERT_NO_FATAL_FAILURE(Quit(p));
  // Everything sent, in order: the blocks again and again, then the mark.
  std::string expected;
  expected.reserve(sent + mark.size());
  for (std::size_t at = 0; at < sent; at += block.size())
    expected += block.substr(0, std::min(block.size(), sent - at));
  expected += mark;
  const std::string filed = Bare(p.ReadFile("RX.TXT"));
  EXPECT_EQ(filed.size(), Bare(expected).size()) << sent << " bytes sent";
  EXPECT_TRUE(filed == Bare(expected)) << "changed or out of order";
}

// ser2net stopped while keyed with text still to go, more typed while it
// is away, ser2net started again: every character goes out once, in order,
// and nothing is sent while the server is away.
TEST(RemoteProgram, Ser2NetStoppedWhileKeyedLosesNothingTypedAndGoesOnWhenBack) {
  Ser2Net server(Ser2Net::kRfc2217);
  if (!server.Start()) GTEST_SKIP() << "ser2net cannot be run here:\n" << server.Log();
  Program p;
  ASSERT_NO_FATAL_FAILURE(StartOnMainScreen(p, server.Address()));
  p.Send(kF2);
  ASSERT_TRUE(p.WaitForText("XMIT")) << p.output();
  const std::string first = "CQ CQ CQ DE LA1TEST LA1TEST LA1TEST PSE K ";
  const std::string second = "TYPED WHILE THE SERVER WAS AWAY";
  p.Send(first);
  std::string line;
  // Stopped just after a character has come out, with most still to go.
  FromTheLine(server, line, 10, p);
  server.Stop();
  ASSERT_TRUE(p.WaitForText("COM1: CONNECTION LOST")) << p.output();
  ASSERT_TRUE(p.WaitForText("HOLD")) << "the label still says the text goes out";
  p.Send(second);
  ASSERT_TRUE(p.RunningAfter(1500));
  const std::size_t away = p.output().size();
  ASSERT_TRUE(server.Start());
  // (Drawn over "COM1: CONNECTION LOST", only the changed word comes out.)
  ASSERT_TRUE(p.WaitFor([&](const std::string& out) { return out.find("BACK", away) != std::string::npos; }))
      << p.output();
  const std::string all = first + second;
  FromTheLine(server, line, all.size(), p);
  // Nothing more comes after it (a character sent twice).
  ASSERT_TRUE(p.RunningAfter(500));
  char extra[64];
  for (ssize_t n; (n = read(server.master(), extra, sizeof extra)) > 0;)
    line.append(extra, static_cast<std::size_t>(n));
  EXPECT_EQ(line, all) << "lost, doubled or out of order";
  p.Send(kF2);
  ASSERT_NO_FATAL_FAILURE(Quit(p));
}

}  // namespace
