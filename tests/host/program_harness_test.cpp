// The harness of the whole-program tests leaves no program behind: not at
// the end of a test, not after a failed one, not when the test program
// itself dies.
#include "host/program_harness.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

using rtty::testing::Clock;
using rtty::testing::kPatience;
using rtty::testing::Program;

// The process is gone and reaped (no zombie left either), within patience.
bool Gone(pid_t pid) {
  const auto end = Clock::now() + kPatience;
  while (Clock::now() < end) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Sends (or receives) a pid with a descriptor beside it over a local socket.
bool PassPidAndFd(int socket, pid_t& pid, int& fd, bool send) {
  iovec data{&pid, sizeof pid};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr m{};
  m.msg_iov = &data;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  if (send) {
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    return sendmsg(socket, &m, 0) == static_cast<ssize_t>(sizeof pid);
  }
  if (recvmsg(socket, &m, 0) != static_cast<ssize_t>(sizeof pid)) return false;
  if (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr && c->cmsg_type == SCM_RIGHTS)
    std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
  return true;
}

TEST(ProgramHarness, TheProgramGoesWithTheHarnessOrWithTheTestProcess) {
  pid_t started = -1;
  {
    Program p;
    p.Start({"--com1", "sim"});
    ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
    started = p.pid();
  }
  EXPECT_TRUE(Gone(started)) << "left running after the test";

  // A test process that dies without its destructors (a crash, a
  // time-out's SIGKILL) takes its program along, even one that would not
  // end by itself: here this process holds the terminal's master side
  // open, so the program hears no hang-up.
  int channel[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, channel), 0);
  const pid_t test = fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    close(channel[0]);
    Program p;
    p.Start({"--com1", "sim"});
    pid_t pid = p.WaitForText("Press any key to start") ? p.pid() : -1;
    int master = p.master();
    _exit(PassPidAndFd(channel[1], pid, master, true) ? 1 : 2);
  }
  close(channel[1]);
  pid_t pid = -1;
  int master = -1;
  ASSERT_TRUE(PassPidAndFd(channel[0], pid, master, false));
  close(channel[0]);
  waitpid(test, nullptr, 0);
  ASSERT_GT(pid, 0);
  EXPECT_GE(master, 0);
  EXPECT_TRUE(Gone(pid)) << "the program outlived the test process";
  if (kill(pid, 0) == 0) kill(pid, SIGKILL);
  if (master >= 0) close(master);
}

}  // namespace
