// The XML-RPC server through the whole program on the simulated line:
// against an independent client (python3's xmlrpc.client, in
// xmlrpc_client.py beside this file), and against the contest logger tlf
// itself, each in tmux on a server of its own.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "host/program_harness.h"
#include "host/ptt_rigctld.h"

namespace {

namespace fs = std::filesystem;
using rtty::testing::Clock;
using rtty::testing::Program;

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  return out;
}

// A port nothing listens on just now.
std::string FreePort() { return rtty::testing::Rigctld::FreePort(); }

const std::string kClient = std::string(RTTY_SOURCE_DIR) + "/tests/host/xmlrpc_client.py";

// A tmux server of the test's own, gone with it.
class Tmux {
 public:
  Tmux() : tmux_("tmux -L veltanorisk-xmlrpc-" + std::to_string(getpid()) + " -f /dev/null ") {}
  ~Tmux() { Shell(tmux_ + "kill-server 2>/dev/null"); }

  // A window running command in folder; the first one makes the session,
  // of cols x rows, which later windows share.
  bool Start(const std::string& name, const std::string& folder, const std::string& command, int cols = 100,
             int rows = 30) {
    const std::string start = tmux_ + (started_ ? "new-window -d -t t -n " + name
                                                : "new-session -d -s t -n " + name + " -x " + std::to_string(cols) +
                                                      " -y " + std::to_string(rows)) +
                              " \"cd '" + folder + "' && " + command + "\"";
    // A tmux server now and then dies while it starts on a loaded machine;
    // that is tmux's trouble, so it gets another go.
    for (int tries = 0; tries < 3; ++tries) {
      Shell(start);
      if (!Shell(tmux_ + "has-session -t t 2>/dev/null && echo up").empty()) return started_ = true;
      usleep(200000);
    }
    return false;
  }
  std::string Screen(const std::string& name) { return Shell(tmux_ + "capture-pane -p -t t:" + name); }
  std::string Row(const std::string& name, int n) {
    std::string s = Screen(name);
    for (int i = 1; i < n && s.find('\n') != std::string::npos; ++i) s.erase(0, s.find('\n') + 1);
    return s.substr(0, s.find('\n'));
  }
  bool WaitFor(const std::string& name, const std::string& text, int seconds = 20) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Screen(name).find(text) == std::string::npos) {
      if (Clock::now() > end) return false;
      usleep(100000);
    }
    return true;
  }
  void Keys(const std::string& name, const std::string& keys) { Shell(tmux_ + "send-keys -t t:" + name + " " + keys); }
  // What the window's program has mapped (/proc/PID/maps).
  std::string Mapped(const std::string& name) {
    const std::string pid = Shell(tmux_ + "display-message -p -t t:" + name + " '#{pane_pid}'");
    return Shell("cat /proc/" + std::to_string(std::atoi(pid.c_str())) + "/maps");
  }

 private:
  std::string tmux_;
  bool started_ = false;
};

std::string Terminal(const std::string& args) { return "LANG=C.UTF-8 exec '" VELTANORISK_BINARY "' " + args; }

TEST(XmlRpcProgram, AnIndependentClientDrivesTheTerminalAndHostilePeersHoldNothing) {
  if (Shell("command -v tmux").empty() || Shell("command -v python3").empty()) GTEST_SKIP() << "no tmux or python3";
  Program p;  // for its folder
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
  const std::string port = FreePort();
  Tmux tmux;
  ASSERT_TRUE(tmux.Start("rtty", p.folder(), Terminal("--com1 sim --xmlrpc " + port), 80, 25));
  ASSERT_TRUE(tmux.WaitFor("rtty", "Press any key to start")) << tmux.Screen("rtty");
  tmux.Keys("rtty", "x");
  ASSERT_TRUE(tmux.WaitFor("rtty", "1KEYS")) << tmux.Screen("rtty");
  // The server is the module's, loaded for --xmlrpc.
  EXPECT_NE(tmux.Mapped("rtty").find("/veltanorisk-xmlrpc.so"), std::string::npos) << tmux.Mapped("rtty");

  const std::string methods = Shell("python3 '" + kClient + "' " + port + " methods 2>&1; echo rc=$?");
  EXPECT_EQ(methods.find("FAIL"), std::string::npos) << methods;
  EXPECT_NE(methods.find("rc=0"), std::string::npos) << methods;
  // The logger's text was in the transmit window as it went, and came back
  // on the simulated line into the receive window.
  EXPECT_NE(tmux.Screen("rtty").find("CQ TEST DE N0CALL N0CALL"), std::string::npos) << tmux.Screen("rtty");

  // Hostile peers: while they hold their connections, the screen's clock
  // turns and a typed key is drawn.
  const std::string out = p.folder() + "/hostile.txt";
  Shell("python3 '" + kClient + "' " + port + " hostile 6 > '" + out + "' 2>&1 &");
  const auto end = Clock::now() + std::chrono::seconds(30);
  while (p.ReadFile("hostile.txt").find("HOSTILE") == std::string::npos && Clock::now() < end) usleep(100000);
  ASSERT_NE(p.ReadFile("hostile.txt").find("HOSTILE"), std::string::npos) << p.ReadFile("hostile.txt");
  // The status row, with the clock's seconds.
  auto status = [&] {
    for (int row = 1; row <= 25; ++row)
      if (tmux.Row("rtty", row).find(" UTC ") != std::string::npos) return tmux.Row("rtty", row);
    return std::string();
  };
  const std::string clock = status();
  ASSERT_FALSE(clock.empty()) << tmux.Screen("rtty");
  tmux.Keys("rtty", "Q7Z");
  EXPECT_TRUE(tmux.WaitFor("rtty", "Q7Z", 5)) << tmux.Screen("rtty");
  const auto turned = Clock::now() + std::chrono::seconds(5);
  while (status() == clock && Clock::now() < turned) usleep(100000);
  EXPECT_NE(status(), clock) << "the clock stood still";
  const auto done = Clock::now() + std::chrono::seconds(30);
  while (p.ReadFile("hostile.txt").find("answered after") == std::string::npos && Clock::now() < done)
    usleep(100000);
  const std::string hostile = p.ReadFile("hostile.txt");
  EXPECT_EQ(hostile.find("FAIL"), std::string::npos) << hostile;
  EXPECT_NE(hostile.find("ok answered after"), std::string::npos) << hostile;
}

TEST(XmlRpcProgram, WithoutItsModuleTheServerIsRefusedAtStart) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "no tmux";
  // The program alone in a folder of its own: no module beside it, none
  // installed where it would look from there.
  Program p;
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
  const fs::path alone = fs::path(p.folder()) / "alone" / "bin";
  fs::create_directories(alone);
  fs::copy_file(VELTANORISK_BINARY, alone / "veltanorisk");
  fs::permissions(alone / "veltanorisk", fs::perms::owner_all);
  Tmux tmux;
  ASSERT_TRUE(tmux.Start("rtty", p.folder(),
                         "LANG=C.UTF-8 '" + (alone / "veltanorisk").string() + "' --com1 sim --xmlrpc " + FreePort() +
                             "; echo status=\\$?; sleep 60",
                         250, 25));
  ASSERT_TRUE(tmux.WaitFor("rtty", "status=")) << tmux.Screen("rtty");
  const std::string screen = tmux.Screen("rtty");
  EXPECT_NE(screen.find("status=1"), std::string::npos) << screen;
  EXPECT_NE(screen.find("veltanorisk: --xmlrpc: no XML-RPC server: the module veltanorisk-xmlrpc.so is not installed"),
            std::string::npos)
      << screen;
}

// Text as the line carries it in Baudot (ITA2), after a run of LTRS that
// prints nothing: the far station's call, played in by the simulated line.
std::string Baudot(const std::string& text, int idle) {
  static const std::string letters = "\x03\x19\x0e\x09\x01\x0d\x1a\x14\x06\x0b\x0f\x12\x1c\x0c\x18\x16\x17\x0a"
                                     "\x05\x10\x07\x1e\x13\x1d\x15\x11";
  static const std::string figures = "\x16\x17\x13\x01\x0a\x10\x15\x07\x06\x18";  // 0 to 9
  std::string out(static_cast<std::size_t>(idle), '\x1f');
  bool inFigures = false;
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') {
      if (inFigures) out += '\x1f';
      inFigures = false;
      out += letters[static_cast<std::size_t>(c - 'A')];
    } else if (c >= '0' && c <= '9') {
      if (!inFigures) out += '\x1b';
      inFigures = true;
      out += figures[static_cast<std::size_t>(c - '0')];
    } else if (c == ' ') {
      out += '\x04';
    }
  }
  return out + "\x08\x02\x1f";  // CR LF LTRS
}

// The real tlf, its FLDIGI link pointed at the terminal: its CQ goes out
// of the terminal's line (the simulated line hears it back) as the same
// text, and a call the terminal receives shows in tlf's RTTY window.
TEST(XmlRpcProgram, TlfSendsItsCqThroughTheTerminalAndSeesTheCallsItReceives) {
  if (Shell("command -v tmux").empty() || Shell("command -v tlf").empty()) GTEST_SKIP() << "no tmux or tlf";
  Program p;
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
  // Some 25 s of idle first, so that tlf is listening when the call comes.
  p.WriteFile("CALL.TXT", Baudot("CQ CQ DE DL1ABC DL1ABC K", 150));
  const std::string logger = p.folder() + "/tlf";
  fs::create_directories(logger + "/home");
  const std::string port = FreePort();
  // The contest's rules (and the F1 message "CQ TEST DE % %") come with tlf.
  std::FILE* cfg = std::fopen((logger + "/logcfg.dat").c_str(), "w");
  ASSERT_NE(cfg, nullptr);
  std::fprintf(cfg, "CALL=PA0XYZ\nRULES=waedc_eu_rtty\nRTTYMODE\nFLDIGI=http://127.0.0.1:%s/RPC2\n", port.c_str());
  std::fclose(cfg);

  Tmux tmux;
  ASSERT_TRUE(tmux.Start("rtty", p.folder(),
                         Terminal("--com1 sim --play CALL.TXT --xmlrpc " + port), 100, 30));
  ASSERT_TRUE(tmux.WaitFor("rtty", "Press any key to start")) << tmux.Screen("rtty");
  tmux.Keys("rtty", "x");
  ASSERT_TRUE(tmux.WaitFor("rtty", "1KEYS")) << tmux.Screen("rtty");
  ASSERT_TRUE(tmux.Start("tlf", logger, "HOME='" + logger + "/home' exec tlf"));
  ASSERT_TRUE(tmux.WaitFor("tlf", "Press any key", 30)) << tmux.Screen("tlf");
  tmux.Keys("tlf", "Escape");
  ASSERT_TRUE(tmux.WaitFor("tlf", "1=CQ", 30)) << tmux.Screen("tlf");
  tmux.Keys("tlf", "Escape");
  // The RTTY window (tlf's mini terminal) on, then F1: tlf's CQ.
  tmux.Keys("tlf", "':miniterm' Enter");
  usleep(500000);
  tmux.Keys("tlf", "F1");

  // The CQ on a receive row of its own (the transmit window shows it too,
  // with the mark where the transmitter goes back to receive).
  auto receivedRow = [&](const std::string& text) {
    const std::string screen = tmux.Screen("rtty");
    return screen.find("\n" + text + "\n") != std::string::npos ||
           screen.find("\n" + text + " \n") != std::string::npos;
  };
  bool sent = false;
  for (const auto end = Clock::now() + std::chrono::seconds(30); !sent && Clock::now() < end; usleep(200000))
    sent = receivedRow("CQ TEST DE PA0XYZ PA0XYZ");
  EXPECT_TRUE(sent) << tmux.Screen("rtty");

  // The far station's call: in the terminal's receive window, then in
  // tlf's RTTY window (and in RTTYlog, where tlf writes what that window gets).
  EXPECT_TRUE(tmux.WaitFor("rtty", "CQ CQ DE DL1ABC DL1ABC K", 90)) << tmux.Screen("rtty");
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (tmux.Screen("tlf").find("CQ CQ DE DL1ABC DL1ABC K") == std::string::npos && Clock::now() < end) {
    // tlf redraws its RTTY window as it goes about its keys.
    tmux.Keys("tlf", "D BSpace");
    usleep(500000);
  }
  EXPECT_NE(tmux.Screen("tlf").find("CQ CQ DE DL1ABC DL1ABC K"), std::string::npos) << tmux.Screen("tlf");
  std::FILE* log = std::fopen((logger + "/RTTYlog").c_str(), "r");
  std::string rttyLog;
  if (log) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, log)) rttyLog += buf;
    std::fclose(log);
  }
  EXPECT_NE(rttyLog.find("CQ TEST DE PA0XYZ PA0XYZ"), std::string::npos) << rttyLog;
  EXPECT_NE(rttyLog.find("CQ CQ DE DL1ABC DL1ABC K"), std::string::npos) << rttyLog;
}

}  // namespace
