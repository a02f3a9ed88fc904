// A channel on a real host serial device (or anything that answers like
// one: a pseudo-terminal, a USB adapter).
//
// The device is opened without becoming the controlling terminal, claimed
// with an exclusive lock, and with a lock file in /var/lock for the serial
// programs that look there, so no second program talks over it; put in raw
// mode, and from then on follows the 8250 register file: line control and
// divisor become termios2 settings as soon as the divisor latch closes,
// modem control becomes DTR and RTS. Bytes go out one at a time, each only
// when the device's own output queue is empty, so text not yet sent stays
// in the terminal where pause, clear and backspace can still reach it.
//
// A device that refuses the modem-line calls (a pseudo-terminal) still
// works, and says so once. A device that goes away is closed, sending is
// held (nothing typed is lost), and the port tries to open it again about
// once a second; when it is back the registers are applied again (the
// keying lines as the terminal has set them) and sending goes on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/lines/device/marked_input.h"
#include "platform/host/lines/device/termios_map.h"
#include "platform/host/lines/line_check.h"
#include "platform/host/lines/uart_port.h"

namespace platform::host {

class DevicePort final : public UartPort {
 public:
  // Takes an open, claimed, raw device descriptor, and the lock file it
  // holds (or empty).
  DevicePort(std::string path, int fd, std::uint16_t base, std::string lockFile = {});
  // Drops DTR and RTS and lets the device go.
  ~DevicePort() override;

  // Open, claim and prepare a device; the descriptor, or -1 with a reason.
  static int OpenAndClaim(const std::string& path, std::string& error);
  // The lock file that names a device under /dev ("/var/lock/LCK..ttyUSB0",
  // "LCK..pts_3"), or empty for anything else.
  static std::string LockFileName(const std::string& path);
  // Take the lock file for this process: 0 when taken, the pid of a live
  // holder, or -1 when lock files cannot be used here (no lock folder, no
  // right to write there). A lock left by a program that is gone is taken.
  static int TakeLockFile(const std::string& lockFile);

 protected:
  void ApplyLine() override;
  void ApplyModem() override;
  bool LineReady(std::int64_t nowUs) override;
  bool LineUp() override { return fd_ >= 0; }
  void PutOnLine(std::uint8_t byte, std::int64_t nowUs) override;
  bool LineDrained(std::int64_t nowUs) override;
  std::uint8_t ModemStatus() override;
  void AddLineFds(std::vector<pollfd>& fds) override;
  void ServiceLine(const pollfd* fds, std::size_t count, std::int64_t nowUs) override;
  std::int64_t LineDeadlineUs(std::int64_t) override { return fd_ < 0 ? nextRetryUs_ : -1; }
  void Opened() override;

 private:
  int Channel() const { return uart_.base() == 0x2F8 ? 1 : 0; }
  // Read whatever the device has into the input queue.
  void Drain();
  // Count overruns the driver saw; report new ones as a line error.
  void CheckOverruns(bool report);
  // The device failed for good: close it and start retrying.
  void Lost();
  void TryReopen();
  // A modem-line call failed with e: lost device, or a device without them.
  void ModemCallFailed(int e);
  // Bytes in the device's output queue (0 when it will not say).
  int OutputQueued();

  std::string path_;
  std::string lockFile_;
  LineSettings asked_;  // what the UART is programmed to
  int fd_;
  bool modemLines_ = true;
  bool modemNoticeGiven_ = false;
  int lsrCall_ = -1;      // TIOCSERGETLSR: -1 not tried, 0 refused, 1 works
  bool countersWork_ = true;
  std::uint64_t overruns_ = 0;
  MarkedInput marks_;
  bool breakOn_ = false;
  LineChecker lineCheck_;
  std::int64_t drainSeenUs_ = -1;  // first time the output queue was seen empty
  std::int64_t nextRetryUs_ = -1;
};

}  // namespace platform::host
