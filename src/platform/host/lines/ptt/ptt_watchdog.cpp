#include "platform/host/lines/ptt/ptt_watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// Words on a watchdog's listening socket.
constexpr char kRetire = 'R';     // a new run of the same PTT: end, if your terminal is gone
constexpr char kLive = 'L';       // the terminal still runs: the PTT is taken
constexpr char kStandDown = 'S';  // the terminal is gone: ending, the release left undone

// The abstract local address of the watchdog of the PTT called name, for
// this user; its length in length.
sockaddr_un WatchdogAddress(const std::string& name, socklen_t& length) {
  std::string path = "veltanorisk-ptt/" + std::to_string(getuid()) + "/" + name;
  if (path.size() > 100) {
    // A long name (a device path) by its FNV-1a hash.
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    path = "veltanorisk-ptt/" + std::to_string(getuid()) + "/#" + hex;
  }
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path + 1, path.data(), path.size());  // sun_path[0] 0: abstract
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
  return a;
}

// The peer of a local connection is this user; its pid in pid.
bool SameUser(int fd, pid_t* pid = nullptr) {
  ucred c{};
  socklen_t length = sizeof c;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &length) != 0 || c.uid != getuid()) return false;
  if (pid) *pid = c.pid;
  return true;
}

// Takes a connection waiting on the listening socket; a later run of
// this user asking this watchdog to end gets answer, and the terminal's
// pid. True when one asked.
bool Asked(int listenFd, char answer, pid_t terminal) {
  const int c = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return false;
  pollfd p{c, POLLIN, 0};
  char word = 0;
  const bool retire =
      SameUser(c) && poll(&p, 1, 200) == 1 && recv(c, &word, 1, 0) == 1 && word == kRetire;
  if (retire) {
    char reply[1 + sizeof terminal];
    reply[0] = answer;
    std::memcpy(reply + 1, &terminal, sizeof terminal);
    send(c, reply, sizeof reply, MSG_NOSIGNAL);
  }
  close(c);
  return retire;
}

// Waits until fd (none when negative) can be read or the time is up,
// through interruptions: true when it can be read.
bool ReadableBefore(int fd, std::chrono::steady_clock::time_point end) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, fd >= 0 ? 1 : 0, static_cast<int>(std::max<std::int64_t>(left, 0)));
    if (r == 1) return true;
    if (left <= 0 || r == 0 || errno != EINTR) return false;
  }
}

// Between release tries: waits ms, true when a later run asked this
// watchdog to end (it has answered that it does).
bool RetiredWithin(int listenFd, int ms, pid_t terminal) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (ReadableBefore(listenFd, end)) {
    if (Asked(listenFd, kStandDown, terminal)) return true;
  }
  return false;
}

// The terminal's words waiting on the pair, read; false at its end of
// file (the terminal is gone, or said goodbye).
bool TerminalThere(int fd, char& last) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) != 1) return true;  // nothing waiting
    char words[64];
    const ssize_t n = read(fd, words, sizeof words);
    if (n > 0) {
      last = words[n - 1];
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

[[noreturn]] void RunWatchdog(int fd, const std::function<bool()>& release, std::vector<int> keep,
                              const std::string& name, pid_t terminal) {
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
  // Its name, so that a later run can find it; taken already (another
  // run starting at the same moment), it goes without.
  int listenFd = -1;
  if (!name.empty()) {
    // Non-blocking: a caller that went before it was taken leaves nothing
    // for accept to wait for.
    listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    socklen_t length = 0;
    const sockaddr_un a = WatchdogAddress(name, length);
    const bool named = listenFd >= 0 && bind(listenFd, reinterpret_cast<const sockaddr*>(&a), length) == 0 &&
                       listen(listenFd, 4) == 0;
    if (listenFd >= 0 && !named) {
      close(listenFd);
      listenFd = -1;
    }
  }
  keep.push_back(fd);
  if (listenFd >= 0) keep.push_back(listenFd);
  CloseAllBut(3, keep);
  if (chdir("/") != 0) {
    // The folder it started in stays busy; nothing worse.
  }
  prctl(PR_SET_NAME, "ptt watchdog", 0, 0, 0);

  const pid_t me = getpid();
  if (send(fd, &me, sizeof me, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof me)) _exit(1);
  char last = '0';
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {listenFd, POLLIN, 0}};
    if (poll(p, listenFd >= 0 ? 2 : 1, -1) < 0) continue;  // EINTR
    // The terminal's words (or its end) first: a later run asking just
    // after the terminal died must not hear that it lives.
    if (!TerminalThere(fd, last)) break;
    if (p[1].revents & POLLIN) Asked(listenFd, kLive, terminal);
  }
  // Owing no release, it just ends (a run asking meanwhile hears nothing).
  if (last == '1') {
    for (int attempt = 1; attempt <= PttWatchdog::kReleaseTries; ++attempt) {
      // A later run of the same PTT may take over, before a try or between
      // tries: from then on the PTT is its business, and a release now
      // would unkey it.
      if (RetiredWithin(listenFd, 0, terminal) || release()) break;
      if (attempt == PttWatchdog::kReleaseTries) break;
      if (RetiredWithin(listenFd, PttWatchdog::kReleaseGapMs, terminal)) break;
    }
  }
  _exit(0);
}

enum class Earlier { kNone, kRetired, kLive };

// A descriptor that becomes readable when the process pid ends, or -1
// where the kernel has none (before Linux 5.3).
int PidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// SIGKILL through a process descriptor (never to a pid taken again);
// false where that cannot be done.
bool SendKill(int process) {
#ifdef SYS_pidfd_send_signal
  return process >= 0 && syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0) == 0;
#else
  (void)process;
  return false;
#endif
}

// Waits up to kRetireMs for an earlier watchdog to end: for its process
// descriptor, or, without one, until its name at address is free again
// (looked at every 10 ms).
void AwaitEnd(int process, const sockaddr_un& address, socklen_t length) {
  if (process >= 0) {
    ReadableBefore(process, std::chrono::steady_clock::now() + std::chrono::milliseconds(PttWatchdog::kRetireMs));
    return;  // ended, or the time is up
  }
  for (int i = 0; i < PttWatchdog::kRetireMs / 10; ++i) {
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool there = probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    if (probe >= 0) close(probe);
    if (!there) return;
    usleep(10000);
  }
}

// Asks the watchdog an earlier run left for the PTT called name to end;
// the pid of a live one's terminal in terminal.
Earlier RetireEarlier(const std::string& name, pid_t& terminal) {
  socklen_t length = 0;
  const sockaddr_un a = WatchdogAddress(name, length);
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return Earlier::kNone;
  pid_t pid = -1;  // the watchdog's
  if (connect(s, reinterpret_cast<const sockaddr*>(&a), length) != 0 || !SameUser(s, &pid)) {
    close(s);
    return Earlier::kNone;
  }
  // Held from before it is asked, so that the watchdog's end is seen even
  // should its pid be taken again at once.
  const int process = PidFd(pid);
  if (send(s, &kRetire, 1, MSG_NOSIGNAL) != 1) {
    if (process >= 0) close(process);
    close(s);
    return Earlier::kNone;
  }
  pollfd p{s, POLLIN, 0};
  char reply[1 + sizeof terminal] = {};
  const bool heard = poll(&p, 1, PttWatchdog::kRetireMs) == 1;
  const ssize_t n = heard ? recv(s, reply, sizeof reply, MSG_WAITALL) : -1;
  if (n == static_cast<ssize_t>(sizeof reply) && reply[0] == kLive) {
    std::memcpy(&terminal, reply + 1, sizeof terminal);
    if (process >= 0) close(process);
    close(s);
    return Earlier::kLive;
  }
  // Ending without a word: it owed nothing. Standing down: its release is
  // ours. No answer in time: busy in a release try, and its run is over.
  const Earlier result = n == 0 ? Earlier::kNone : Earlier::kRetired;
  if (!heard && !SendKill(process)) kill(pid, SIGKILL);
  AwaitEnd(process, a, length);
  if (process >= 0) close(process);
  close(s);
  return result;
}

}  // namespace

bool PttWatchdog::Start(std::function<bool()> release, const std::vector<int>& keep, std::string& error,
                        const std::string& name) {
  tookOver_ = false;
  if (!name.empty()) {
    pid_t other = -1;
    switch (RetireEarlier(name, other)) {
      case Earlier::kLive:
        error = "a running terminal (process " + std::to_string(other) + ") keys this PTT already";
        return false;
      case Earlier::kRetired:
        tookOver_ = true;
        break;
      case Earlier::kNone:
        break;
    }
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error = std::string("cannot start the PTT watchdog: ") + std::strerror(errno);
    return false;
  }
  const pid_t terminal = getpid();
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
    RunWatchdog(pair[1], release, keep, name, terminal);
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
