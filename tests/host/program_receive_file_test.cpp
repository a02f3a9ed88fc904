// The whole program stopped by SIGTERM while it files received traffic in
// the compressed form: the run still pending at the signal must reach the
// file, after everything received before it.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "compressed_form.h"
#include "host/program_harness.h"

namespace {

using rtty::testing::Clock;
using rtty::testing::kPatience;
using rtty::testing::Program;

// The terminal's output with curses' "repeat the last character" (CSI n b)
// written out, so a run drawn at once reads as the run.
std::string ExpandRepeats(const std::string& out) {
  std::string s;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 2, "\x1b[") == 0 && !s.empty()) {
      std::size_t j = i + 2, n = 0;
      while (j < out.size() && out[j] >= '0' && out[j] <= '9') n = n * 10 + static_cast<std::size_t>(out[j++] - '0');
      if (j < out.size() && out[j] == 'b' && j > i + 2) {
        s.append(n, s.back());
        i = j;
        continue;
      }
    }
    s += out[i];
  }
  return s;
}

TEST(ProgramReceiveFile, SigtermFilesThePendingRunAfterAllTraffic) {
  // Runs of 30, 300 (more than one group holds), 2 and 3, and at the end a
  // run of 26 with no line end, still pending when the signal comes. The
  // NULs before them are a quiet carrier that the ASCII filter drops: at
  // 4800 baud about a second and a half for the file to be opened before
  // the first character. A file opened later is still checked as the tail
  // of the traffic, and then reported as late.
  const std::string finalRun(26, 'Z');
  const std::string traffic = "CQ CQ DE LA1TEST LA1TEST K\r\n" + std::string(30, 'A') + "\r\n" +
      std::string(300, 'X') + "\r\n" + "RST 599 IN OSLO... QSL VIA BUREAU\r\n" + finalRun;
  Program p;
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\nMODE=A\r\nASCI1=4800\r\n");
  p.WriteFile("TRAFFIC.TXT", std::string(650, '\0') + traffic);
  p.Start({"--com1", "sim", "--play", "TRAFFIC.TXT"});
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  p.Send(" ");
  ASSERT_TRUE(rtty::testing::OpenReceiveFile(p, "RX.TXT", true)) << p.output();
  const std::size_t opened = p.output().size();

  // All received once the final run shows whole. A redraw (SIGWINCH) puts
  // it out in one piece should it have come in pieces.
  bool shown = false;
  for (auto end = Clock::now() + kPatience; !shown && Clock::now() < end;) {
    kill(p.pid(), SIGWINCH);
    p.RunningAfter(250);
    shown = ExpandRepeats(p.output().substr(opened)).find(finalRun) != std::string::npos;
  }
  ASSERT_TRUE(shown) << "the final run never showed";

  ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);

  std::string file = p.ReadFile("RX.TXT");
  // Closing may end the last line; the traffic did not.
  if (file.size() >= 2 && file.compare(file.size() - 2, 2, "\r\n") == 0) file.resize(file.size() - 2);
  // The 26 at the end: one Z and a group of 25, as 26 is never a count.
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(file.substr(file.size() - 4), "Z\xff\x19Z");
  const std::string filed = rtty::testing::Decompress(file);
  ASSERT_GE(filed.size(), finalRun.size());
  ASSERT_LE(filed.size(), traffic.size()) << filed;
  EXPECT_EQ(filed, traffic.substr(traffic.size() - filed.size())) << "not the tail of the traffic";
  EXPECT_EQ(filed, traffic) << "opened late: " << filed.size() << " of " << traffic.size() << " characters filed";
}

}  // namespace
