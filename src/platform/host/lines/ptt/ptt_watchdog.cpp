#include "platform/host/lines/ptt/ptt_watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace platform::host {

namespace {

constexpr int kReadyMs = 5000;  // a fork that takes longer is a machine in trouble

// Every descriptor from `from` up but those in keep (sorted) closed.
void CloseAllBut(int from, std::vector<int> keep) {
  std::sort(keep.begin(), keep.end());
  for (const int k : keep) {
    if (k < from) continue;
    if (k > from && close_range(static_cast<unsigned>(from), static_cast<unsigned>(k - 1), 0) != 0)
      for (int fd = from; fd < k; ++fd) close(fd);
    from = k + 1;
  }
  if (close_range(static_cast<unsigned>(from), ~0u, 0) != 0) {
    const long max = sysconf(_SC_OPEN_MAX);
    for (int fd = from; fd < (max > 0 ? max : 1024); ++fd) close(fd);
  }
}

[[noreturn]] void RunWatchdog(int fd, const std::function<void()>& release, std::vector<int> keep) {
  // Nothing from the keyboard or a closed terminal window ends it; a plain
  // SIGTERM from an operator still does.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
  for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) signal(s, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  const int null = open("/dev/null", O_RDWR);
  for (int s = 0; s < 3; ++s)
    if (null >= 0 && null != s) dup2(null, s);
  keep.push_back(fd);
  CloseAllBut(3, keep);
  if (chdir("/") != 0) {
    // The folder it started in stays busy; nothing worse.
  }
  prctl(PR_SET_NAME, "ptt watchdog", 0, 0, 0);

  const pid_t me = getpid();
  if (send(fd, &me, sizeof me, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof me)) _exit(1);
  char last = '0';
  for (;;) {
    char words[64];
    const ssize_t n = read(fd, words, sizeof words);
    if (n > 0) {
      last = words[n - 1];
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // the terminal is gone, or said goodbye
  }
  if (last == '1') release();
  _exit(0);
}

}  // namespace

bool PttWatchdog::Start(std::function<void()> release, const std::vector<int>& keep, std::string& error) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error = std::string("cannot start the PTT watchdog: ") + std::strerror(errno);
    return false;
  }
  const pid_t middle = fork();
  if (middle < 0) {
    error = std::string("cannot start the PTT watchdog: ") + std::strerror(errno);
    close(pair[0]);
    close(pair[1]);
    return false;
  }
  if (middle == 0) {
    // The go-between: a session of its own, then the watchdog as its
    // child, which can never take a controlling terminal and is no child
    // of the terminal's.
    close(pair[0]);
    setsid();
    const pid_t watchdog = fork();
    if (watchdog != 0) _exit(watchdog < 0 ? 1 : 0);
    RunWatchdog(pair[1], release, keep);
  }
  close(pair[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t watchdog = -1;
  pollfd p{pair[0], POLLIN, 0};
  const bool ready =
      WIFEXITED(status) && WEXITSTATUS(status) == 0 && poll(&p, 1, kReadyMs) == 1 &&
      recv(pair[0], &watchdog, sizeof watchdog, MSG_WAITALL) == static_cast<ssize_t>(sizeof watchdog);
  if (!ready) {
    error = "cannot start the PTT watchdog";
    close(pair[0]);
    return false;
  }
  fd_ = pair[0];
  pid_ = watchdog;
  said_ = '0';
  return true;
}

void PttWatchdog::Say(char word) {
  if (fd_ < 0 || word == said_) return;
  // Never blocks: the watchdog reads at once, and a watchdog that is gone
  // leaves nothing to tell.
  if (send(fd_, &word, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) said_ = word;
}

PttWatchdog::~PttWatchdog() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace platform::host
