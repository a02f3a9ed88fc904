// A channel on a real host serial device (or anything that answers like
// one: a pseudo-terminal, a USB adapter).
//
// The device is opened without becoming the controlling terminal, claimed
// with an exclusive lock, and with a lock file in /var/lock for the serial
// programs that look there, so no second program talks over it; put in raw
// mode, and from then on follows the 8250 register file: line control and
// divisor become termios2 settings as soon as the divisor latch closes,
// modem control becomes DTR and RTS. Bytes go out one at a time, each only
// when the one before has left the holding register, by the UART's timing
// and by the device's own output queue, so text not yet sent stays in the
// terminal where pause, clear and backspace can still reach it. Every wait
// is a poll() with a time-out that drains input meanwhile.
//
// A device that refuses the modem-line calls (a pseudo-terminal) still
// works, and says so once. A device that goes away is closed, writes are
// dropped, and Service() tries to open it again about once a second; when
// it is back the registers are applied again.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/host/input_queue.h"
#include "platform/host/serial_port.h"

namespace platform::host {

class DevicePort final : public SerialPort {
 public:
  // Takes an open, claimed, raw device descriptor, and the lock file it
  // holds (or empty).
  DevicePort(std::string path, int fd, std::uint16_t base, std::string lockFile = {});
  // Drops DTR and RTS and lets the device go.
  ~DevicePort() override;

  Uart8250& uart() override { return uart_; }
  std::uint8_t PortIn(std::uint16_t port) override;
  void PortOut(std::uint16_t port, std::uint8_t value) override;
  int Open(std::string_view options) override;
  void Close() override;
  int Waiting() override;
  int Read(std::uint8_t& byte) override;
  int Write(std::uint8_t byte) override;
  int PollFd() const override { return fd_; }
  std::int64_t NextDeadlineUs() const override { return fd_ < 0 ? nextRetryUs_ : -1; }
  void Service() override;
  std::string TakeNotice() override;

  // Open, claim and prepare a device; the descriptor, or -1 with a reason.
  static int OpenAndClaim(const std::string& path, std::string& error);
  // The lock file that names a device under /dev ("/var/lock/LCK..ttyUSB0",
  // "LCK..pts_3"), or empty for anything else.
  static std::string LockFileName(const std::string& path);
  // Take the lock file for this process: 0 when taken, the pid of a live
  // holder, or -1 when lock files cannot be used here (no lock folder, no
  // right to write there). A lock left by a program that is gone is taken.
  static int TakeLockFile(const std::string& lockFile);

 private:
  void ApplyLine();
  void ApplyModem();
  // Read whatever the device has into the input queue.
  void Drain();
  // Count overruns the driver saw; report new ones as a line error.
  void CheckOverruns(bool report);
  // The device failed for good: close it and start retrying.
  void Lost();
  void TryReopen();
  // A modem-line call failed with e: lost device, or a device without them.
  void ModemCallFailed(int e);
  // Sleep in poll() for at most timeoutUs, waking early for input.
  void WaitForInput(std::int64_t timeoutUs);
  int WaitHandshake();
  void WaitHoldingEmpty();
  // Bytes in the device's output queue (0 when it will not say).
  int OutputQueued();
  bool DeviceHoldingEmpty() { return OutputQueued() == 0; }
  bool DeviceShiftEmpty(std::int64_t nowUs);
  void Notice(const std::string& text) { notices_.push_back(text); }

  std::string path_;
  std::string lockFile_;
  std::string name_;  // COM1 or COM2, for the notices
  int fd_;
  Uart8250 uart_;
  InputQueue queue_;
  std::deque<std::string> notices_;
  bool open_ = false;
  bool waitCts_ = false;
  bool waitDsr_ = false;
  bool modemLines_ = true;
  bool modemNoticeGiven_ = false;
  int lsrCall_ = -1;      // TIOCSERGETLSR: -1 not tried, 0 refused, 1 works
  bool countersWork_ = true;
  std::uint64_t overruns_ = 0;
  MarkedInput marks_;
  bool breakOn_ = false;
  std::int64_t drainSeenUs_ = -1;  // first time the output queue was seen empty
  std::int64_t nextRetryUs_ = -1;
};

}  // namespace platform::host
