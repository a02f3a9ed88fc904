// The PTT must come off when the terminal dies without its destructors
// (SIGKILL, a crash, the machine's out-of-memory killer). A small process
// forked when the PTT is opened watches for that: it holds one end of a
// socket pair whose other end only the terminal has, so the terminal's
// death is end of file there. The terminal says "keyed" before it keys
// and "released" once a release is confirmed; at end of file the watchdog
// releases the PTT its own way unless the last word was "released", and
// ends. A normal exit confirms the release first, so the watchdog then
// just ends.
//
// The watchdog is forked twice over (the system, not the terminal, reaps
// it), runs in a session of its own with no controlling terminal, ignores
// hang-ups and keyboard signals, has its standard streams on /dev/null
// and closes every descriptor but its end of the pair and those it is
// told to keep: it holds nothing of the terminal's. Fork it before any
// thread starts and before the screen is taken.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace platform::host {

class PttWatchdog {
 public:
  PttWatchdog() = default;
  PttWatchdog(const PttWatchdog&) = delete;
  PttWatchdog& operator=(const PttWatchdog&) = delete;
  // Says goodbye: the watchdog ends, releasing first unless the last word
  // was "released".
  ~PttWatchdog();

  // Starts the watchdog; release runs in it once the terminal is gone,
  // with the descriptors in keep still open. False with a reason in error.
  bool Start(std::function<void()> release, const std::vector<int>& keep, std::string& error);
  // Before the PTT is keyed.
  void Keyed() { Say('1'); }
  // Once a release has been confirmed.
  void Released() { Say('0'); }

  // The watchdog's process id, or -1.
  pid_t pid() const { return pid_; }

 private:
  void Say(char word);

  int fd_ = -1;
  pid_t pid_ = -1;
  char said_ = '0';
};

}  // namespace platform::host
