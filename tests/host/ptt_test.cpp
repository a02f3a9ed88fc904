// The PTT kinds on their own: the --ptt texts, rigctld and hamlib against
// a real rigctld with the dummy rig, the serial kind against a
// pseudo-terminal (which has no modem lines: what it shows is the notice
// and retry path, and a device that goes away), and the watchdog.
#include "platform/host/lines/ptt/ptt_factory.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/ptt_rigctld.h"
#include "host/tcp_peer.h"
#include "host/wait_loop.h"
#include "platform/host/lines/ptt/rigctld_answers.h"
#ifndef RTTY_HAMLIB_MISSING
#include "platform/host/lines/hamlib/ptt_hamlib.h"
#endif
#include "platform/host/lines/ptt/ptt_rigctld.h"
#include "platform/host/lines/ptt/ptt_serial.h"
#include "platform/host/lines/ptt/ptt_watchdog.h"
#include "platform/host/monotonic.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;
using rtty::testing::Rigctld;

// Ended, or a zombie nobody has reaped yet.
bool Ended(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return paren == std::string::npos || text.substr(paren + 2, 1) == "Z";
}

bool EndsWithin(pid_t pid, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!Ended(pid)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(Ptt, SpecTextsAndTheirMistakes) {
  struct Good {
    const char* text;
    PttSpec::Kind kind;
    const char* device;
    bool rts;
    const char* host;
    const char* port;
    int model;
  };
  const Good good[] = {
      {"", PttSpec::Kind::kNone, "", true, "127.0.0.1", "4532", 0},
      {"none", PttSpec::Kind::kNone, "", true, "127.0.0.1", "4532", 0},
      {"/dev/ttyUSB0:rts", PttSpec::Kind::kSerial, "/dev/ttyUSB0", true, "127.0.0.1", "4532", 0},
      {"/dev/serial/by-id/usb-FTDI_X-if00:DTR", PttSpec::Kind::kSerial, "/dev/serial/by-id/usb-FTDI_X-if00",
       false, "127.0.0.1", "4532", 0},
      {"rigctld", PttSpec::Kind::kRigctld, "", true, "127.0.0.1", "4532", 0},
      {"rigctld:shack.local:4533", PttSpec::Kind::kRigctld, "", true, "shack.local", "4533", 0},
      {"rigctld:[::1]:4532", PttSpec::Kind::kRigctld, "", true, "::1", "4532", 0},
      {"rig:3073:/dev/ttyUSB1", PttSpec::Kind::kHamlib, "/dev/ttyUSB1", true, "127.0.0.1", "4532", 3073},
      // A networked rig's device is itself HOST:PORT.
      {"rig:2:127.0.0.1:4532", PttSpec::Kind::kHamlib, "127.0.0.1:4532", true, "127.0.0.1", "4532", 2},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.text);
    PttSpec s;
    std::string error;
    ASSERT_TRUE(ParsePttSpec(g.text, s, error)) << error;
    EXPECT_EQ(s.kind, g.kind);
    EXPECT_EQ(s.device, g.device);
    EXPECT_EQ(s.rts, g.rts);
    EXPECT_EQ(s.host, g.host);
    EXPECT_EQ(s.port, g.port);
    EXPECT_EQ(s.model, g.model);
  }
  const std::pair<const char*, const char*> bad[] = {
      {"vox", "--ptt takes none, DEV:rts, DEV:dtr, rigctld[:HOST:PORT] or rig:MODEL:DEVICE, not 'vox'"},
      {"/dev/ttyUSB0", "not '/dev/ttyUSB0'"},
      {"/dev/ttyUSB0:cts", "not '/dev/ttyUSB0:cts'"},
      {"ttyUSB0:rts", "--ptt DEV:rts needs a device path such as /dev/ttyUSB0, not 'ttyUSB0'"},
      {":dtr", "needs a device path"},
      {"rigctld:", "needs a host and a port"},
      {"rigctld:4532", "needs a host and a port"},
      {"rigctld:host:", "needs a port from 1 to 65535, not ''"},
      {"rigctld:host:70000", "needs a port from 1 to 65535, not '70000'"},
      {"rigctld:host:45x", "not '45x'"},
      {"rig:", "needs hamlib's rig model number (rigctl -l lists them), not ''"},
      {"rig:ic7300:/dev/ttyUSB1", "not 'ic7300'"},
      {"rig:0:/dev/ttyUSB1", "not '0'"},
      {"rig:3073", "needs the rig's device after the model, as in rig:3073:/dev/ttyUSB0"},
      {"rig:3073:", "needs the rig's device"},
      {"rig:2:127.0.0.1:99999", "needs a port from 1 to 65535, not '99999'"},
      {"rig:2:127.0.0.1:0", "needs a port from 1 to 65535, not '0'"},
  };
  for (const auto& [text, says] : bad) {
    PttSpec s;
    std::string error;
    EXPECT_FALSE(ParsePttSpec(text, s, error)) << text;
    EXPECT_NE(error.find(says), std::string::npos) << text << ": " << error;
    error.clear();
    EXPECT_EQ(OpenPtt(text, error), nullptr) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  std::string error;
  EXPECT_EQ(OpenPtt("none", error), nullptr);
  EXPECT_EQ(error, "") << "none is no PTT, and no error";
}

// --- The watchdog ------------------------------------------------------------

class PttWatchdogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ptt-watchdog-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }
  // A release that leaves a mark the test can see.
  std::function<bool()> Mark() {
    const std::string mark = folder_ + "/released";
    return [mark] { return static_cast<bool>(std::ofstream(mark) << "released"); };
  }
  bool Marked() const { return fs::exists(folder_ + "/released"); }
  std::string folder_;
};

TEST_F(PttWatchdogTest, ReleasesOnlyWhenTheTerminalGoesKeyed) {
  struct Case {
    const char* name;
    std::vector<char> words;  // k: Keyed, r: Released
    bool releases;
  } cases[] = {
      {"never keyed", {}, false},
      {"keyed", {'k'}, true},
      {"keyed and released", {'k', 'r'}, false},
      {"keyed again", {'k', 'r', 'k'}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder_ + "/released");
    pid_t pid = -1;
    {
      PttWatchdog w;
      std::string error;
      ASSERT_TRUE(w.Start(Mark(), {}, error)) << error;
      pid = w.pid();
      ASSERT_GT(pid, 0);
      for (char word : c.words) word == 'k' ? w.Keyed() : w.Released();
    }
    ASSERT_TRUE(EndsWithin(pid, 20)) << "the watchdog does not end by itself";
    EXPECT_EQ(Marked(), c.releases);
  }
}

TEST_F(PttWatchdogTest, HoldsNothingOfTheTerminalsAndOutlivesItsKill) {
  // Descriptors the terminal has open: a file, and the test's terminal.
  const int file = open((folder_ + "/held").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  const int kept = open("/dev/null", O_RDONLY);
  int toWatchdog[2];
  ASSERT_EQ(pipe(toWatchdog), 0);
  const pid_t terminal = fork();
  if (terminal == 0) {
    PttWatchdog w;
    std::string error;
    if (!w.Start(Mark(), {kept}, error)) _exit(1);
    w.Keyed();  // before the test may kill it
    const pid_t pid = w.pid();
    if (write(toWatchdog[1], &pid, sizeof pid) != sizeof pid) _exit(1);
    pause();  // killed here
    _exit(0);
  }
  close(toWatchdog[1]);
  pid_t watchdog = -1;
  ASSERT_EQ(read(toWatchdog[0], &watchdog, sizeof watchdog), static_cast<ssize_t>(sizeof watchdog));
  close(toWatchdog[0]);

  EXPECT_NE(getsid(watchdog), getsid(0)) << "a session of its own";
  EXPECT_NE(getpgid(watchdog), getpgid(terminal));
  std::vector<int> fds;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(watchdog) + "/fd")) {
    const int fd = std::stoi(e.path().filename().string());
    fds.push_back(fd);
    if (fd <= 2) {
      EXPECT_EQ(fs::read_symlink(e.path()), "/dev/null") << fd;
    }
  }
  // Its standard streams, its end of the pair and what it was told to keep.
  EXPECT_EQ(fds.size(), 5u);
  EXPECT_NE(std::find(fds.begin(), fds.end(), kept), fds.end());
  EXPECT_EQ(std::find(fds.begin(), fds.end(), file), fds.end()) << "the terminal's file is held";
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(watchdog) + "/cwd"), "/");
  EXPECT_FALSE(Marked());

  ASSERT_EQ(kill(terminal, SIGKILL), 0);
  waitpid(terminal, nullptr, 0);
  ASSERT_TRUE(EndsWithin(watchdog, 20));
  EXPECT_TRUE(Marked()) << "a killed terminal's PTT was not released";
  close(file);
  close(kept);
}

// A watchdog busy in a release that does not end is ended by the next run
// of its PTT, which holds the PTT's name from then on: the old one was
// gone before the new one started.
TEST_F(PttWatchdogTest, OneBusyInAReleaseIsEndedAndItsNameTakenOver) {
  const std::string name = "busy-release-" + std::to_string(getpid());
  const std::string mark = folder_ + "/released";
  pid_t busy = -1;
  {
    PttWatchdog w;
    std::string error;
    const auto stuck = [mark] {
      std::ofstream(mark) << "trying";
      sleep(5);  // far longer than a later run waits for an answer
      return true;
    };
    ASSERT_TRUE(w.Start(stuck, {}, error, name)) << error;
    busy = w.pid();
    w.Keyed();
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Marked() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(Marked()) << "the release was never tried";

  PttWatchdog later;
  std::string error;
  ASSERT_TRUE(later.Start(Mark(), {}, error, name)) << error;
  EXPECT_TRUE(later.tookOver());
  EXPECT_TRUE(Ended(busy)) << "still there once the later run went on";
  PttWatchdog third;
  EXPECT_FALSE(third.Start(Mark(), {}, error, name)) << "the later run's watchdog has no name";
  EXPECT_NE(error.find("(process " + std::to_string(getpid()) + ")"), std::string::npos) << error;
}

// --- rigctld -----------------------------------------------------------------

// A real rigctld with the dummy rig and a PTT opened against it, in the
// host's wait; the test is skipped where rigctld is not installed.
class RigctldPttTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Rigctld::Installed()) GTEST_SKIP() << "rigctld is not installed";
  }

  // Opens the PTT whose --ptt text is kind followed by rigctld's port,
  // once rigctld has started, or at once when it is to come later.
  void Open(const std::string& kind, bool started = true) {
    if (started) {
      ASSERT_TRUE(rig.Start());
    }
    std::string error;
    ptt = OpenPtt(kind + rig.port(), error);
    ASSERT_TRUE(ptt) << error;
    loop.emplace(*ptt);
  }

  // A run of its own (a process, as a terminal is) keys the rig, rigctld
  // goes away, and the run is killed: its watchdog is left trying to
  // release a rig it cannot reach. The watchdog's pid, or -1.
  pid_t RunDiesKeyedWhileRigctldIsAway() {
    if (!rig.Start()) return -1;
    int report[2];
    if (pipe(report) != 0) return -1;
    const pid_t run = fork();
    if (run == 0) {
      close(report[0]);
      std::string error;
      auto p = OpenPtt(kind_ + rig.port(), error);
      if (!p) _exit(1);
      Loop l{*p};
      p->Set(true);
      if (!l.Until(20, [&] { return !p->Pending(); })) _exit(2);
      const pid_t w = kind_ == "rig:2:127.0.0.1:" ? static_cast<HamlibPtt&>(*p).WatchdogPid()
                                                 : static_cast<RigctldPtt&>(*p).WatchdogPid();
      if (write(report[1], &w, sizeof w) != sizeof w) _exit(3);
      pause();
      _exit(0);
    }
    close(report[1]);
    pid_t watchdog = -1;
    if (read(report[0], &watchdog, sizeof watchdog) != sizeof watchdog) watchdog = -1;
    close(report[0]);
    const bool keyed = rig.Ptt() == 1;
    rig.Stop();
    kill(run, SIGKILL);
    waitpid(run, nullptr, 0);
    return keyed ? watchdog : -1;
  }

  // Gone in this order: the PTT says goodbye to a rigctld still there.
  Rigctld rig;
  std::unique_ptr<Ptt> ptt;
  std::optional<Loop> loop;
  std::string kind_ = "rigctld:127.0.0.1:";
};

const std::string kRigctldPtt = "rigctld:127.0.0.1:";

TEST_F(RigctldPttTest, KeysAndReleasesTheRig) {
  ASSERT_NO_FATAL_FAILURE(Open(kRigctldPtt));
  // Connected, with nothing to do: no wake-ups wanted.
  EXPECT_TRUE(loop->Until(20, [&] { return ptt->NextDeadlineUs(MonotonicUs()) == -1; }));

  ptt->Set(true);
  EXPECT_TRUE(ptt->On());
  ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 1; }));
  ptt->Set(false);
  ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 0 && !ptt->On(); }));

  // Key, release and key again before any answer: the rig ends keyed,
  // and a release while an answer is awaited is not lost either.
  ptt->Set(true);
  ptt->Set(false);
  ptt->Set(true);
  ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 1 && ptt->NextDeadlineUs(MonotonicUs()) < 0; }));
  ptt->Set(false);
  ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 0 && !ptt->On(); }));
  EXPECT_TRUE(loop->notices.empty()) << loop->notices.front();
}

TEST_F(RigctldPttTest, GoingReleasesTheRigAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Open(kRigctldPtt));
  ptt->Set(true);
  ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 1; }));
  // The watchdog goes first, so that the release is the PTT's own.
  const pid_t watchdog = static_cast<RigctldPtt&>(*ptt).WatchdogPid();
  ASSERT_EQ(kill(watchdog, SIGKILL), 0);
  ASSERT_TRUE(EndsWithin(watchdog, 20));
  ptt.reset();  // still keyed as it goes
  EXPECT_EQ(rig.Ptt(), 0) << "released by the time the PTT is gone";
}

TEST_F(RigctldPttTest, NoRigctldIsANoticeAndItIsTriedAgainWhileKeyed) {
  // Not started yet: nothing listens on its port, which is no reason to
  // refuse the start.
  ASSERT_NO_FATAL_FAILURE(Open(kRigctldPtt, false));
  ASSERT_TRUE(loop->Until(20, [&] { return !loop->notices.empty(); }));
  EXPECT_EQ(loop->notices[0], "PTT: NO RIGCTLD AT 127.0.0.1:" + rig.port() + ": CONNECTION REFUSED");

  ptt->Set(true);
  EXPECT_GE(ptt->NextDeadlineUs(MonotonicUs()), 0) << "not tried again";
  // A few tries go by, said once, at their own pace.
  loop->wakes = 0;
  loop->For(2.5);
  EXPECT_EQ(loop->notices.size(), 1u);
  EXPECT_LT(loop->wakes, 500) << "a spin";

  // rigctld comes: the rig is keyed, and that is said.
  ASSERT_TRUE(rig.Start());
  ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 1; }));
  loop->Until(5, [&] { return loop->notices.size() >= 2; });
  ASSERT_EQ(loop->notices.size(), 2u);
  EXPECT_EQ(loop->notices[1], "PTT: RIGCTLD AT 127.0.0.1:" + rig.port() + " ANSWERS AGAIN");
  ptt->Set(false);
  ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 0; }));
}

TEST_F(RigctldPttTest, ALostConnectionIsSaidAndTheReleaseStillArrives) {
  ASSERT_NO_FATAL_FAILURE(Open(kRigctldPtt));
  ptt->Set(true);
  ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 1; }));
  rig.Stop();
  ASSERT_TRUE(loop->Until(20, [&] { return !loop->notices.empty(); }));
  EXPECT_EQ(loop->notices[0], "PTT: CONNECTION TO RIGCTLD AT 127.0.0.1:" + rig.port() + " LOST");
  // Released while rigctld is away (its dummy rig starts unkeyed, so a
  // keyed one shows the release was sent once it is back).
  ptt->Set(false);
  EXPECT_TRUE(ptt->On()) << "the release is not confirmed yet";
  ASSERT_TRUE(rig.Start());
  ASSERT_EQ(rig.Ask("T 1\n"), "RPRT 0\n");
  ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 0 && !ptt->On(); }));
}

// For rigctld and for hamlib's network rig in front of it.
TEST_F(RigctldPttTest, ARigctldThatComesBackWhileKeyedIsKeyedAgainAtOnce) {
  for (const std::string kind : {"rigctld:127.0.0.1:", "rig:2:127.0.0.1:"}) {
    SCOPED_TRACE(kind);
    ASSERT_NO_FATAL_FAILURE(Open(kind));
    ptt->Set(true);
    ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 1 && !ptt->Pending(); }));
    // Restarted with nothing changing on this side: its rig starts unkeyed.
    rig.Stop();
    ASSERT_TRUE(loop->Until(20, [&] { return ptt->Pending(); })) << "a keying in doubt holds the sending";
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 1 && !ptt->Pending(); })) << "not keyed again";
    ASSERT_FALSE(loop->notices.empty());
    if (kind == kRigctldPtt) {
      EXPECT_EQ(loop->notices.front(), "PTT: CONNECTION TO RIGCTLD AT 127.0.0.1:" + rig.port() + " LOST");
    }
    // Released, it stays released through the next restart.
    ptt->Set(false);
    ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 0 && !ptt->On(); }));
    rig.Stop();
    loop->For(1.5);
    EXPECT_FALSE(ptt->On());
    EXPECT_FALSE(ptt->Pending());
    loop.reset();
    ptt.reset();
  }
}

// The race of a watchdog left by a run that died keyed while rigctld was
// away: when rigctld comes back, its release must not unkey a later run
// that has just keyed the rig. For rigctld and for hamlib's network rig.
TEST_F(RigctldPttTest, ALeftoverWatchdogNeverUnkeysALaterRun) {
  for (const std::string kind : {"rigctld:127.0.0.1:", "rig:2:127.0.0.1:"}) {
    SCOPED_TRACE(kind);
    kind_ = kind;
    const pid_t leftover = RunDiesKeyedWhileRigctldIsAway();
    ASSERT_GT(leftover, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_FALSE(Ended(leftover)) << "the watchdog gave up at once";
    // The later run opens the same PTT: the leftover is ended first.
    ASSERT_NO_FATAL_FAILURE(Open(kind, false));
    EXPECT_TRUE(EndsWithin(leftover, 5)) << "the leftover watchdog still runs";
    // rigctld is back and the later run keys at once; nothing unkeys it
    // while the leftover's tries would have gone on.
    ASSERT_TRUE(rig.Start());
    ptt->Set(true);
    ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 1 && !ptt->Pending(); }));
    loop->For(3.0);
    EXPECT_EQ(rig.Ptt(), 1) << "unkeyed by the watchdog of an earlier run";
    ptt->Set(false);
    ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 0 && !ptt->On(); }));
    loop.reset();
    ptt.reset();
    rig.Stop();
  }
}

// The release the dead run owed is not lost with its watchdog: the later
// run makes it as soon as it reaches rigctld (here the rig is keyed by
// hand, as a real rig stays keyed while rigctld restarts).
TEST_F(RigctldPttTest, AReleaseOwedByARunThatDiedIsMadeByTheRunThatTookOver) {
  const pid_t leftover = RunDiesKeyedWhileRigctldIsAway();
  ASSERT_GT(leftover, 0);
  ASSERT_NO_FATAL_FAILURE(Open(kRigctldPtt, false));
  ASSERT_TRUE(EndsWithin(leftover, 5));
  ASSERT_TRUE(rig.Start());
  ASSERT_EQ(rig.Ask("T 1\n"), "RPRT 0\n");
  ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 0 && !ptt->On(); })) << "the owed release was not made";
}

TEST_F(RigctldPttTest, TwoRunningTerminalsCannotKeyOneRig) {
  ASSERT_NO_FATAL_FAILURE(Open(kRigctldPtt));
  std::string error;
  EXPECT_EQ(OpenPtt(kRigctldPtt + rig.port(), error), nullptr);
  EXPECT_NE(error.find("a running terminal (process " + std::to_string(getpid()) + ") keys this PTT already"),
            std::string::npos)
      << error;
}

TEST(RigctldAnswers, LinesSplitAnywhereAndBoundedInLength) {
  const std::string stream = "RPRT 0\nRPRT -9\r\n1\n";
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    RigctldAnswers in;
    std::vector<std::string> lines;
    ASSERT_TRUE(in.Feed(std::string_view(stream).substr(0, cut), lines));
    ASSERT_TRUE(in.Feed(std::string_view(stream).substr(cut), lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"RPRT 0", "RPRT -9", "1"})) << cut;
    EXPECT_EQ(in.Held(), 0u);
  }
  RigctldAnswers in;
  std::vector<std::string> lines;
  EXPECT_TRUE(in.Feed(std::string(RigctldAnswers::kMaxLine, 'x'), lines));
  EXPECT_FALSE(in.Feed("y", lines)) << "a line longer than any answer";
  EXPECT_LE(in.Held(), RigctldAnswers::kMaxLine);
  EXPECT_TRUE(lines.empty());
  long code = 1;
  EXPECT_TRUE(RigctldAnswers::Report("RPRT 0", code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(RigctldAnswers::Report("RPRT -11 ", code));
  EXPECT_EQ(code, -11);
  for (const char* no : {"RPRT", "RPRT x", "RPRT 0x", "rprt 0", "1"}) EXPECT_FALSE(RigctldAnswers::Report(no, code)) << no;
}

// A far end that answers with lines without end, as fast as it can, on
// every connection it takes: the PTT drops it as nonsense, and the loop
// turns all the while.
TEST(RigctldPtt, AFarEndThatTalksWithoutEndIsDroppedAndNeverHoldsTheLoop) {
  rtty::testing::TcpPeer peer;
  std::atomic<bool> stop{false}, flooding{true};
  std::thread flood([&] {
    const std::string lines(64 * 1024, '\n');
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stop && std::chrono::steady_clock::now() < end) {
      const int fd = peer.Accept(50);
      if (fd < 0) continue;
      while (!stop && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 50) == 1 && send(fd, lines.data(), lines.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN)
          break;  // dropped: wait for the next connection
      }
      peer.Hangup(fd);
    }
    flooding = false;
  });
  std::string error;
  auto ptt = OpenPtt("rigctld:127.0.0.1:" + std::to_string(peer.port()), error);
  ASSERT_TRUE(ptt) << error;
  Loop loop{*ptt};
  ptt->Set(true);
  loop.For(2.5);
  const bool turnedDuringTheFlood = flooding;
  stop = true;
  flood.join();
  EXPECT_TRUE(turnedDuringTheFlood) << "the loop was held until the far end stopped";
  ASSERT_FALSE(loop.notices.empty());
  EXPECT_EQ(loop.notices[0], "PTT: RIGCTLD AT 127.0.0.1:" + std::to_string(peer.port()) + " TALKS NONSENSE");
  EXPECT_TRUE(ptt->Pending());
  ptt->Set(false);
}

// A run dies keyed, and the far end answers its watchdog's release with a
// line that never ends: the watchdog reads no more than a line's worth,
// drops the connection, and counts the release as tried: it tries again
// after its gap, and ends once a release gets through.
TEST(RigctldPtt, AWatchdogAnsweredWithoutEndDropsItAndTriesAgain) {
  rtty::testing::TcpPeer peer;
  const std::string spec = "rigctld:127.0.0.1:" + std::to_string(peer.port());
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t run = fork();
  if (run == 0) {
    close(report[0]);
    std::string error;
    auto p = OpenPtt(spec, error);
    if (!p) _exit(1);
    Loop l{*p};
    p->Set(true);
    if (!l.Until(20, [&] { return !p->Pending(); })) _exit(2);
    const pid_t w = static_cast<RigctldPtt&>(*p).WatchdogPid();
    if (write(report[1], &w, sizeof w) != sizeof w) _exit(3);
    pause();
    _exit(0);
  }
  close(report[1]);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{run};
  // Waits for a command on a connection; false when it does not come.
  auto heard = [](int fd, const std::string& command) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.find(command) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 50);
      got += rtty::testing::TcpPeer::Take(fd);
    }
    return got.find(command) != std::string::npos;
  };

  // The run's own link keys the rig; then the run is killed keyed.
  const int link = peer.Accept(20000);
  ASSERT_GE(link, 0);
  ASSERT_TRUE(heard(link, "T 1\n"));
  rtty::testing::TcpPeer::Offer(link, "RPRT 0\n");
  pid_t watchdog = -1;
  ASSERT_EQ(read(report[0], &watchdog, sizeof watchdog), static_cast<ssize_t>(sizeof watchdog));
  close(report[0]);
  kill(run, SIGKILL);

  const int first = peer.Accept(20000);
  ASSERT_GE(first, 0) << "no release tried";
  ASSERT_TRUE(heard(first, "T 0\n"));
  // The answer: a line without end, up to 16 MB or 10 s.
  const std::string endless(64 * 1024, 'x');
  std::size_t sent = 0;
  bool dropped = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!dropped && sent < 16u << 20 && std::chrono::steady_clock::now() < end) {
    pollfd p{first, POLLIN | POLLOUT, 0};
    if (poll(&p, 1, 100) != 1) continue;
    char c;
    if ((p.revents & (POLLHUP | POLLERR)) ||
        ((p.revents & POLLIN) && recv(first, &c, 1, MSG_DONTWAIT) == 0)) {
      dropped = true;
    } else if (p.revents & POLLOUT) {
      const ssize_t n = send(first, endless.data(), endless.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += static_cast<std::size_t>(n);
      dropped = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
    }
  }
  EXPECT_TRUE(dropped) << "still read after " << sent << " bytes";
  peer.Hangup(first);
  // Tried again, and this time it is done.
  const int second = peer.Accept(20000);
  ASSERT_GE(second, 0) << "the release was not tried again";
  ASSERT_TRUE(heard(second, "T 0\n"));
  rtty::testing::TcpPeer::Offer(second, "RPRT 0\n");
  EXPECT_TRUE(EndsWithin(watchdog, 10)) << "the watchdog goes on after a release that got through";
  if (!Ended(watchdog)) kill(watchdog, SIGKILL);
}

TEST(RigctldPtt, ARefusedKeyingHoldsTheSendingAndIsSaid) {
  // A far end that refuses every command it is sent.
  rtty::testing::TcpPeer peer;
  std::string error;
  auto ptt = OpenPtt("rigctld:127.0.0.1:" + std::to_string(peer.port()), error);
  ASSERT_TRUE(ptt) << error;
  Loop loop{*ptt};
  std::vector<int> connections;
  auto refuse = [&] {
    if (const int fd = peer.Accept(0); fd >= 0) connections.push_back(fd);
    for (const int fd : connections)
      for (std::size_t asked = rtty::testing::TcpPeer::Take(fd).size() / 4; asked > 0; --asked)
        rtty::testing::TcpPeer::Offer(fd, "RPRT -9\n");
  };
  ptt->Set(true);
  ASSERT_TRUE(loop.Until(20, [&] { return refuse(), !loop.notices.empty(); }));
  EXPECT_EQ(loop.notices[0], "PTT: RIGCTLD AT 127.0.0.1:" + std::to_string(peer.port()) + " REFUSES PTT (RPRT -9)");
  // Asked again, and refused again: the keying stays unconfirmed.
  loop.Until(2.5, [&] { return refuse(), false; });
  EXPECT_TRUE(ptt->Pending()) << "sending would go out unkeyed";
  EXPECT_TRUE(ptt->On());
  ptt->Set(false);
}

TEST(RigctldPtt, AnUnansweredCommandIsSaid) {
  // A server that takes the connection and never says a word.
  const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(server, 4), 0);
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string port = std::to_string(ntohs(a.sin_port));
  std::string error;
  auto ptt = OpenPtt("rigctld:127.0.0.1:" + port, error);
  ASSERT_TRUE(ptt) << error;
  Loop loop{*ptt};
  ptt->Set(true);
  ASSERT_TRUE(loop.Until(20, [&] { return !loop.notices.empty(); }));
  EXPECT_EQ(loop.notices[0], "PTT: RIGCTLD AT 127.0.0.1:" + port + " DOES NOT ANSWER");
  EXPECT_TRUE(ptt->On());
  // Asked again and again, quietly and at its own pace.
  loop.wakes = 0;
  loop.For(2.5);
  EXPECT_EQ(loop.notices.size(), 1u);
  EXPECT_LT(loop.wakes, 500) << "a spin";
  ptt->Set(false);
  close(server);
  ptt.reset();  // a goodbye that finds nobody ends all the same
}

#ifndef RTTY_HAMLIB_MISSING
// Through the hamlib module, which the factory loads from beside this test
// program; the module calls back into the test program's own watchdog.
using HamlibPttTest = RigctldPttTest;

TEST_F(HamlibPttTest, KeysAndReleasesThroughHamlibsNetworkRig) {
  // Model 2 is hamlib's client of rigctld: the C API end to end.
  ASSERT_NO_FATAL_FAILURE(Open("rig:2:127.0.0.1:"));
  ptt->Set(true);
  ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 1; }));
  ptt->Set(false);
  ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 0 && !ptt->On(); }));
  ptt->Set(true);
  ASSERT_TRUE(loop->Until(20, [&] { return rig.Ptt() == 1; }));
  EXPECT_TRUE(loop->notices.empty()) << loop->notices.front();
  const pid_t watchdog = static_cast<HamlibPtt&>(*ptt).WatchdogPid();
  ASSERT_EQ(kill(watchdog, SIGKILL), 0);
  ASSERT_TRUE(EndsWithin(watchdog, 20));
  ptt.reset();  // keyed as it goes; the release is its own
  EXPECT_EQ(rig.Ptt(), 0) << "released by the time the PTT is gone";
}

TEST(HamlibPtt, UnknownModelIsRefusedAndAMissingRigIsANotice) {
  std::string error;
  EXPECT_EQ(OpenPtt("rig:999999:/dev/ttyUSB0", error), nullptr);
  EXPECT_NE(error.find("hamlib has no rig model 999999"), std::string::npos) << error;

  error.clear();
  auto ptt = OpenPtt("rig:2:127.0.0.1:" + Rigctld::FreePort(), error);
  ASSERT_TRUE(ptt) << error;
  Loop loop{*ptt};
  ptt->Set(true);
  ASSERT_TRUE(loop.Until(30, [&] { return !loop.notices.empty(); }));
  EXPECT_EQ(loop.notices[0].rfind("PTT: RIG 2 ON 127.0.0.1:", 0), 0u) << loop.notices[0];
  EXPECT_NE(loop.notices[0].find("DOES NOT OPEN"), std::string::npos) << loop.notices[0];
  ptt->Set(false);

  // The reason is hamlib's words for the error, not its debugging trace.
  ptt = OpenPtt("rig:1:-", error);
  ASSERT_TRUE(ptt) << error;
  Loop dummy{*ptt};
  ptt->Set(true);
  ASSERT_TRUE(dummy.Until(30, [&] { return !dummy.notices.empty(); }));
  const std::string& notice = dummy.notices[0];
  EXPECT_EQ(notice.rfind("PTT: RIG 1 ON - DOES NOT OPEN: ", 0), 0u) << notice;
  EXPECT_EQ(notice.find(".C("), std::string::npos) << notice;
  EXPECT_GT(notice.size(), std::string("PTT: RIG 1 ON - DOES NOT OPEN: ").size()) << notice;
  ptt->Set(false);
}
#else
TEST(HamlibPtt, ABuildWithoutHamlibSaysSo) {
  std::string error;
  EXPECT_EQ(OpenPtt("rig:2:127.0.0.1:4532", error), nullptr);
  EXPECT_NE(error.find("this build has no rig control: it was made without " RTTY_HAMLIB_MISSING), std::string::npos)
      << error;
}
#endif

// --- A serial device's line --------------------------------------------------

TEST(SerialPtt, DevicesThatCannotBeOpenedAreRefusedWithTheReason) {
  std::string error;
  EXPECT_EQ(OpenPtt("/nonexistent/ttyUSB9:rts", error), nullptr);
  EXPECT_EQ(error, "--ptt /nonexistent/ttyUSB9:rts: /nonexistent/ttyUSB9: No such file or directory");

  char name[] = "/tmp/ptt_test_file_XXXXXX";
  const int file = mkstemp(name);
  ASSERT_GE(file, 0);
  error.clear();
  EXPECT_EQ(OpenPtt(std::string(name) + ":dtr", error), nullptr);
  EXPECT_NE(error.find(std::string(name) + ": not a serial device"), std::string::npos) << error;
  close(file);
  unlink(name);

  // A device another program holds.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  const int other = open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  error.clear();
  EXPECT_EQ(OpenPtt(slave + ":rts", error), nullptr);
  EXPECT_NE(error.find(slave + ": in use by another program"), std::string::npos) << error;
  close(other);
  close(master);
}

TEST(SerialPtt, LinesRefusedAndADeviceGoneAreNoticesNeverASpin) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  std::string error;
  auto ptt = OpenPtt(slave + ":rts", error);
  ASSERT_TRUE(ptt) << error;
  Loop loop{*ptt};
  loop.Until(1, [&] { return !loop.notices.empty(); });
  // A pseudo-terminal has no modem lines: said at once, once.
  ASSERT_EQ(loop.notices.size(), 1u);
  EXPECT_EQ(loop.notices[0], "PTT: " + slave + " HAS NO MODEM LINES");

  ptt->Set(true);
  EXPECT_TRUE(ptt->On());
  EXPECT_GE(ptt->NextDeadlineUs(MonotonicUs()), 0) << "not tried again";
  loop.wakes = 0;
  loop.For(2.5);
  EXPECT_EQ(loop.notices.size(), 1u) << "the retries are quiet";
  EXPECT_LT(loop.wakes, 500) << "a spin";

  // The device goes away under the PTT: the wait sees it.
  close(master);
  ASSERT_TRUE(loop.Until(10, [&] { return loop.notices.size() >= 2; }));
  EXPECT_EQ(loop.notices[1], "PTT: " + slave + " LOST");
  EXPECT_GE(ptt->NextDeadlineUs(MonotonicUs()), 0) << "not opened again";
  loop.wakes = 0;
  loop.For(2.5);
  EXPECT_EQ(loop.notices.size(), 2u);
  EXPECT_LT(loop.wakes, 500) << "a spin";
  // Released while the device is gone: nothing is keyed, nothing to retry.
  ptt->Set(false);
  EXPECT_FALSE(ptt->On());
  EXPECT_EQ(ptt->NextDeadlineUs(MonotonicUs()), -1);
}

}  // namespace
}  // namespace platform::host
