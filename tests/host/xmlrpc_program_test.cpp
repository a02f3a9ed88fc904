// The XML-RPC server through the whole program on the simulated line:
// against an independent client (python3's xmlrpc.client, in
// xmlrpc_client.py beside this file), and against the contest logger tlf
// itself, each in tmux on a server of its own.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "host/program_harness.h"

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
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  return ntohs(a.sin_port);
}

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

 private:
  std::string tmux_;
  bool started_ = false;
};

std::string Terminal(const std::string& args) { return "LANG=C.UTF-8 exec '" VELTANORISK_BINARY "' " + args; }

TEST(XmlRpcProgram, AnIndependentClientDrivesTheTerminalAndHostilePeersHoldNothing) {
  if (Shell("command -v tmux").empty() || Shell("command -v python3").empty()) GTEST_SKIP() << "no tmux or python3";
  Program p;  // for its folder
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
  const int port = FreePort();
  Tmux tmux;
  ASSERT_TRUE(tmux.Start("rtty", p.folder(), Terminal("--com1 sim --xmlrpc " + std::to_string(port)), 80, 25));
  ASSERT_TRUE(tmux.WaitFor("rtty", "Press any key to start")) << tmux.Screen("rtty");
  tmux.Keys("rtty", "x");
  ASSERT_TRUE(tmux.WaitFor("rtty", "1KEYS")) << tmux.Screen("rtty");

  const std::string methods = Shell("python3 '" + kClient + "' " + std::to_string(port) + " methods 2>&1; echo rc=$?");
  EXPECT_EQ(methods.find("FAIL"), std::string::npos) << methods;
  EXPECT_NE(methods.find("rc=0"), std::string::npos) << methods;
  // The logger's text was in the transmit window as it went, and came back
  // on the simulated line into the receive window.
  EXPECT_NE(tmux.Screen("rtty").find("CQ TEST DE N0CALL N0CALL"), std::string::npos) << tmux.Screen("rtty");

  // Hostile peers: while they hold their connections, the screen's clock
  // turns and a typed key is drawn.
  const std::string out = p.folder() + "/hostile.txt";
  Shell("python3 '" + kClient + "' " + std::to_string(port) + " hostile 6 > '" + out + "' 2>&1 &");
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

}  // namespace
