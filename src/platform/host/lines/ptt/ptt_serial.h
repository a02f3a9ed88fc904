// PTT on a modem-control line of a serial device ("DEV:rts", "DEV:dtr"),
// as most sound-card interfaces wire it: the line drives a transistor
// that keys the radio.
//
// The device is opened non-blocking and never as a controlling terminal,
// claimed against other programs (flock), set CLOCAL (a carrier drop must
// not hang it up) and HUPCL (its last close lowers both lines), and both
// lines are lowered at once, as the kernel raised them on open. Only the
// chosen line moves after that.
//
// Nothing waits: a line the device refuses is said once and tried again
// about once a second until it takes; a device that goes away (a hang-up
// seen by the wait, or an I/O error) is said once, closed, and opened
// again about once a second while the PTT is wanted on. A device that is
// gone keys nothing, so releasing it needs no device. While open the
// device is registered with the crash guard (keying_guard.h); the
// watchdog keeps its own copy of the first descriptor and lowers both
// lines on it should the terminal die. (A device opened again later needs
// no watchdog: the terminal's death is then its last close, and HUPCL
// lowers the lines.)
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/host/lines/ptt/ptt.h"
#include "platform/host/lines/ptt/ptt_watchdog.h"

namespace platform::host {

class SerialPtt final : public Ptt {
 public:
  static constexpr std::int64_t kRetryUs = 1000000;

  // Opens and claims the device, both lines low; null with a reason in
  // error when it cannot be opened, is held by another program or is no
  // serial device. A device without modem lines opens, with a notice.
  static std::unique_ptr<SerialPtt> Open(const std::string& path, bool rts, std::string& error);
  // Both lines low, the device closed.
  ~SerialPtt() override;

  void Set(bool on) override;
  bool On() const override { return want_ || state_ != 0; }
  bool Pending() const override { return want_ && state_ != 1; }
  std::string TakeNotice() override;
  void AddPollFds(std::vector<pollfd>& fds) override;
  void Service(const pollfd* fds, std::size_t count, std::int64_t nowUs) override;
  std::int64_t NextDeadlineUs(std::int64_t nowUs) override;

  // The watchdog's process id (for tests).
  pid_t WatchdogPid() const { return watchdog_.pid(); }

 private:
  SerialPtt(std::string path, int fd, int line);
  // Move the line to what is wanted, opening the device again if it is due.
  void Apply(std::int64_t nowUs);
  void Lost(std::int64_t nowUs);
  void Refused(int error, std::int64_t nowUs);
  std::string LineName() const;

  std::string path_;
  int fd_ = -1;
  int line_;  // TIOCM_RTS or TIOCM_DTR
  bool want_ = false;
  int state_ = 0;  // the line as last set: 0, 1, or -1 when a change failed
  std::int64_t retryAtUs_ = -1;
  bool refusedSaid_ = false;
  bool lostSaid_ = false;
  std::deque<std::string> notices_;
  PttWatchdog watchdog_;
};

}  // namespace platform::host
