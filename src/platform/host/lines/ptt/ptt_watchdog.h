// The PTT must come off when the terminal dies without its destructors
// (SIGKILL, a crash, the machine's out-of-memory killer). A small process
// forked when the PTT is opened watches for that: it holds one end of a
// socket pair whose other end only the terminal has, so the terminal's
// death is end of file there. The terminal says "keyed" before it keys
// and "released" once a release is confirmed; at end of file the watchdog
// releases the PTT its own way unless the last word was "released", and
// ends. A release that does not get through (rigctld away) is tried again
// kReleaseGapMs later, up to kReleaseTries times in all. A normal exit
// confirms the release first, so the watchdog then just ends.
//
// A watchdog never acts for a later run. It listens on an abstract local
// socket named after its PTT (the same rig reached the same way gives the
// same name) and the user. A run that opens the PTT asks whoever listens
// there first: a watchdog whose terminal is still running says so, and
// the new run refuses the PTT (two terminals would key each other's rig);
// one whose terminal is gone stops trying, ends, and leaves the release it
// owed to the new run (tookOver), which sets the PTT as it wants it before
// it can key. One busy in a release attempt that does not answer within
// kRetireMs is killed: its run is over either way.
//
// The watchdog is forked twice over (the system, not the terminal, reaps
// it), runs in a session of its own with no controlling terminal, ignores
// hang-ups and keyboard signals, has its standard streams on /dev/null
// and closes every descriptor but its end of the pair, its listening
// socket and those it is told to keep: it holds nothing of the
// terminal's. Fork it before any thread starts and before the screen is
// taken.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace platform::host {

class PttWatchdog {
 public:
  static constexpr int kReleaseTries = 10;
  static constexpr int kReleaseGapMs = 1000;
  static constexpr int kRetireMs = 1000;

  PttWatchdog() = default;
  PttWatchdog(const PttWatchdog&) = delete;
  PttWatchdog& operator=(const PttWatchdog&) = delete;
  // Says goodbye: the watchdog ends, releasing first unless the last word
  // was "released".
  ~PttWatchdog();

  // Ends a watchdog an earlier run left for the PTT called name (empty:
  // a PTT without a name, nothing to look for), then starts this one.
  // release tries once to release the PTT, true when it is done; it runs
  // in the watchdog with the descriptors in keep still open. False with a
  // reason in error (also when a running terminal watches the same PTT).
  bool Start(std::function<bool()> release, const std::vector<int>& keep, std::string& error,
             const std::string& name = {});
  // Before the PTT is keyed.
  void Keyed() { Say('1'); }
  // Once a release has been confirmed.
  void Released() { Say('0'); }

  // The watchdog's process id, or -1.
  pid_t pid() const { return pid_; }
  // Start ended a watchdog whose release had not got through: the PTT's
  // state is in doubt, and setting it is this run's business now.
  bool tookOver() const { return tookOver_; }

 private:
  void Say(char word);

  int fd_ = -1;
  pid_t pid_ = -1;
  char said_ = '0';
  bool tookOver_ = false;
};

}  // namespace platform::host
