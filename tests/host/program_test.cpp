// The whole program on a pseudo-terminal, in a folder of its own.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "host/program_harness.h"

namespace {

using rtty::testing::Clock;
using rtty::testing::kPatience;
using rtty::testing::Program;

std::string DateText(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%m-%d-%Y", &tm);
  return buf;
}

TEST(Program, RunsOnTheSimulatedLineAndEndsCleanlyOnSigterm) {
  Program p;
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
  p.Start({"--com1", "sim", "--width", "80"});
  ASSERT_TRUE(p.WaitForText("VELTANORISK")) << p.output();
  ASSERT_TRUE(p.WaitForText("Press any key to start"));
  // The terminal is in raw mode now.
  struct termios raw {};
  tcgetattr(p.master(), &raw);
  EXPECT_FALSE(raw.c_lflag & ISIG);
  EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));

  p.Send("x");
  // The main screen: the status row shows the date.
  const std::time_t now = std::time(nullptr);
  const std::string today = DateText(now), later = DateText(now + 60);
  ASSERT_TRUE(p.WaitFor([&](const std::string& out) {
    return out.find(today) != std::string::npos || out.find(later) != std::string::npos;
  })) << "no main screen";

  ASSERT_TRUE(p.WaitForText("KEYS")) << "no key labels";

  // F1 as xterm sends it is a function-key event: the second layer of labels.
  p.Send("\x1bOP");
  EXPECT_TRUE(p.WaitForText("TX CQ")) << "F1 did not switch the key layer";

  // Ctrl-C, Ctrl-\ and Ctrl-Z are characters for the terminal, not
  // signals: Ctrl-C is typed into the transmit window as the PC shows code
  // 3, a heart.
  size_t mark = p.output().size();
  p.Send("\x03\x1c\x1a");
  EXPECT_TRUE(p.WaitFor([&](const std::string& out) { return out.find("\u2665", mark) != std::string::npos; }));
  EXPECT_TRUE(p.RunningAfter(300));

  mark = p.output().size();
  ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  // The alternate screen was left and the terminal modes came back.
  EXPECT_NE(p.output().find("\x1b[?1049l", mark), std::string::npos);
  struct termios after {};
  tcgetattr(p.master(), &after);
  EXPECT_EQ(after.c_lflag & (ISIG | ICANON | ECHO), p.before().c_lflag & (ISIG | ICANON | ECHO));
  EXPECT_EQ(after.c_iflag & (ICRNL | IXON), p.before().c_iflag & (ICRNL | IXON));
}

TEST(Program, QuitGivesTheTerminalBackWithStatusZero) {
  Program p;
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
  p.Start({"--com1", "sim"});
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  p.Send(" ");
  ASSERT_TRUE(p.WaitForText("END")) << "no key labels";
  p.Send("\x1b[15~");  // F5 of the first layer, as VT220 and xterm send it
  ASSERT_TRUE(p.WaitForText("QUIT"));
  const size_t mark = p.output().size();
  p.Send("Y");
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(p.output().find("\x1b[?1049l", mark), std::string::npos);
}

TEST(Program, CommandLineAndWindowSize) {
  struct Case {
    std::vector<std::string> args;
    int rows, cols;
    int status;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"--version"}, 25, 80, 0, "veltanorisk 1.2G"},
      {{"--help"}, 25, 80, 0, "--com1"},
      {{"--colour"}, 25, 80, 2, "unknown option '--colour'"},
      {{"--width", "60"}, 25, 80, 2, "--width takes 80 or 40"},
      {{"--com1"}, 25, 80, 2, "needs a value"},
      {{"--com1", "sim"}, 24, 80, 1, "needs at least 80x25"},
      {{"--com1", "sim"}, 25, 39, 1, "needs at least 40x25"},
      {{"--com1", "sim", "--width", "80"}, 25, 60, 1, "needs at least 80x25"},
      {{"--com2", "/nonexistent/ttyS9"}, 25, 80, 1, "/nonexistent/ttyS9"},
  };
  for (const Case& c : cases) {
    Program p;
    p.Start(c.args, c.rows, c.cols);
    const int status = p.WaitExit();
    ASSERT_TRUE(WIFEXITED(status)) << c.args[0];
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args[0] << " " << c.cols;
    EXPECT_NE(p.output().find(c.says), std::string::npos) << p.output();
    EXPECT_EQ(p.output().find("\x1b[?1049h"), std::string::npos) << "the screen was not taken";
  }
  // Terminals it cannot drive: a clear word instead of a garbled screen.
  for (const char* term : {"dumb", "no-such-terminal"}) {
    Program p;
    p.SetTerm(term);
    p.Start({"--com1", "sim"});
    const int status = p.WaitExit();
    ASSERT_TRUE(WIFEXITED(status)) << term;
    EXPECT_EQ(WEXITSTATUS(status), 1) << term;
    EXPECT_NE(p.output().find(std::string("TERM=") + term), std::string::npos) << p.output();
    EXPECT_EQ(p.output().find("VELTANORISK"), std::string::npos) << "no title on a terminal it cannot drive";
  }
}

TEST(Program, FortyColumnWindowGetsTheFortyColumnScreen) {
  Program p;
  p.Start({"--com1", "sim"}, 25, 60);
  // The title at the 40-column places: row 10, column 15.
  ASSERT_TRUE(p.WaitForText("VELTANORISK")) << p.output();
  EXPECT_NE(p.output().find("\x1b[10;15HVELTANORISK"), std::string::npos) << p.output();
  ASSERT_EQ(kill(p.pid(), SIGHUP), 0);
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
}

TEST(Program, AWindowMadeTooSmallShowsAMessageUntilItIsBigEnough) {
  Program p;
  p.Start({"--com1", "sim"});
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  auto resize = [&](int rows, int cols) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ASSERT_EQ(ioctl(p.master(), TIOCSWINSZ, &ws), 0);  // the kernel sends SIGWINCH
  };
  size_t mark = p.output().size();
  resize(20, 70);
  EXPECT_TRUE(p.WaitFor([&](const std::string& out) { return out.find("too small", mark) != std::string::npos; }));
  // Narrow windows are told the size needed too, first.
  for (int cols : {30, 8}) {
    mark = p.output().size();
    resize(20, cols);
    EXPECT_TRUE(p.WaitFor([&](const std::string& out) { return out.find("80x25", mark) != std::string::npos; }))
        << cols << " columns: " << p.output().substr(mark);
  }
  mark = p.output().size();
  resize(25, 80);
  EXPECT_TRUE(p.WaitFor([&](const std::string& out) {
    return out.find("Press any key to start", mark) != std::string::npos;
  })) << "the screen is drawn again";
}

TEST(Program, ACrashStillGivesTheTerminalBack) {
  Program p;
  p.Start({"--com1", "sim"});
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  const size_t mark = p.output().size();
  ASSERT_EQ(kill(p.pid(), SIGABRT), 0);
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_NE(p.output().find("\x1b[?1049l", mark), std::string::npos);
  struct termios after {};
  tcgetattr(p.master(), &after);
  EXPECT_EQ(after.c_lflag & (ISIG | ICANON | ECHO), p.before().c_lflag & (ISIG | ICANON | ECHO));
}

// Runs a shell command, returning its output.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  return out;
}

// The screen as a terminal shows it, through tmux on a server of its own.
TEST(Program, TmuxShowsTheScreenAtBothWidths) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "no tmux";
  for (const int width : {80, 40}) {
    Program p;  // for its folder
    p.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
    // A server of its own for each width: a server that is still going away
    // after kill-server would take the next session down with it.
    const std::string tmux = "tmux -L veltanorisk-test-" + std::to_string(getpid()) + "-" + std::to_string(width) +
                             " -f /dev/null ";
    const std::string start = tmux + "new-session -d -x " + std::to_string(width) + " -y 25 -s t \"cd '" +
                              p.folder() + "' && LANG=C.UTF-8 exec '" VELTANORISK_BINARY "' --com1 sim\"";
    // A tmux server now and then dies while it starts on a loaded machine;
    // that is tmux's trouble, not the terminal's, so it gets a second go.
    for (int tries = 0; tries < 3; ++tries) {
      Shell(start);
      if (!Shell(tmux + "has-session -t t 2>/dev/null && echo up").empty()) break;
      usleep(200000);
    }
    auto screen = [&] { return Shell(tmux + "capture-pane -p -t t"); };
    auto row = [&](int n) {
      std::string s = screen();
      for (int i = 1; i < n && s.find('\n') != std::string::npos; ++i) s.erase(0, s.find('\n') + 1);
      return s.substr(0, s.find('\n'));
    };
    auto waitFor = [&](const std::string& text) {
      const auto end = Clock::now() + kPatience;
      while (screen().find(text) == std::string::npos) {
        if (Clock::now() > end) return false;
        usleep(50000);
      }
      return true;
    };
    EXPECT_TRUE(waitFor("Press any key to start")) << screen();
    EXPECT_EQ(row(10), std::string(width == 80 ? 34 : 14, ' ') + "VELTANORISK") << width;
    EXPECT_EQ(row(24), "Press any key to start");
    Shell(tmux + "send-keys -t t x");
    EXPECT_TRUE(waitFor("1KEYS")) << screen();
    EXPECT_EQ(row(width == 80 ? 25 : 24).substr(0, 15), "1KEYS   2RECV N") << screen();
    Shell(tmux + "kill-server");
  }
}

}  // namespace
