/*
 * Keeps a register model and a real device in step: port writes land in the Uart8250 first, and
 * its lineChanged and modemChanged flags then drive the calls that bring the device after it.
 * Input goes through Drain into queue_, which Waiting and Read serve. Output goes through Write,
 * which holds each byte back until the model's timing and the driver's queue both allow it. An fd_
 * of -1 marks a lost device; Lost sets it, Service retries from there, and OpenAndClaim serves the
 * first opening and the return alike.
 */
#include "platform/host/serial_device.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/host/termios_map.h"

namespace platform::host {

namespace {

constexpr std::int64_t kRetryUs = 1000000;       // reopen a lost device
constexpr std::int64_t kHandshakeUs = 1000000;   // CTS and DSR time-out
constexpr std::int64_t kStallUs = 5000000;       // a device that takes nothing
constexpr std::int64_t kRecheckUs = 1000;        // output queue re-check
constexpr const char* kLockFolder = "/var/lock";

// Errors after which the device is gone, not merely unwilling.
bool DeviceGone(int e) { return e == EIO || e == ENXIO || e == ENODEV || e == EBADF; }

}  // namespace

// Deadlines are built on this clock because setting the wall clock does not move it. Seconds are
// widened before the multiplication: 2 s and 500000000 ns give 2500000.
std::int64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int DevicePort::OpenAndClaim(const std::string& path, std::string& error) {
  // O_NONBLOCK keeps the open from waiting for carrier, and later makes read and write answer
  // EAGAIN, which Drain and Write count on. O_CLOEXEC matters for the lock below too: a child that
  // inherited the descriptor would keep it held.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK ? path + ": in use by another program" : path + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  if (const int e = MakeRaw(fd)) {
    error = e == ENOTTY || e == EINVAL ? path + ": not a serial device" : path + ": " + std::strerror(e);
    close(fd);
    return -1;
  }
  // The kernel raised DTR and RTS on open; nothing is keyed until the
  // channel says so. A device without modem lines refuses, which is fine.
  const int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIC, &lines);
  tcflush(fd, TCIFLUSH);
  return fd;
}

std::string DevicePort::LockFileName(const std::string& path) {
  char real[PATH_MAX];
  // Links are resolved first, so two names of one device lead to the same lock file. A path that
  // does not exist yields the empty name.
  if (!realpath(path.c_str(), real)) return {};
  std::string name = real;
  if (name.rfind("/dev/", 0) != 0) return {};
  name.erase(0, 5);
  // A slash left in would name a subfolder of the lock folder: /dev/pts/3 becomes pts_3.
  std::replace(name.begin(), name.end(), '/', '_');
  return std::string(kLockFolder) + "/LCK.." + name;
}

int DevicePort::TakeLockFile(const std::string& lockFile) {
  // Two rounds are enough: the first may find a dead program's lock and remove it, the second then
  // creates our own.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_EXCL makes creating the file the test itself, so of two programs starting together just
    // one gets it.
    const int fd = open(lockFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      char text[16];
      const int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
      const bool written = write(fd, text, static_cast<std::size_t>(n)) == n;
      close(fd);
      if (written) return 0;
      unlink(lockFile.c_str());
      return -1;
    }
    if (errno != EEXIST) return -1;
    // Someone's lock: the holder's pid as text, as everyone writes it now.
    char text[32] = {};
    const int in = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (in >= 0) {
      if (read(in, text, sizeof text - 1) < 0) text[0] = 0;
      close(in);
    }
    const long pid = std::strtol(text, nullptr, 10);
    // Signal 0 delivers nothing and only asks whether the process exists; EPERM means it does,
    // under another user. The pid must be above 0, since kill() takes 0 and negative numbers as
    // process groups.
    if (pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) return static_cast<int>(pid);
    unlink(lockFile.c_str());  // its program is gone
  }
  return -1;
}

std::unique_ptr<SerialPort> OpenDevicePort(const std::string& path, std::uint16_t base, std::string& error) {
  const int fd = DevicePort::OpenAndClaim(path, error);
  if (fd < 0) return nullptr;
  std::string lockFile = DevicePort::LockFileName(path);
  if (!lockFile.empty()) {
    const int holder = DevicePort::TakeLockFile(lockFile);
    if (holder > 0) {
      error = path + ": in use by another program (process " + std::to_string(holder) + ")";
      // Closing also gives up the exclusive lock that OpenAndClaim took.
      close(fd);
      return nullptr;
    }
    // An empty name also keeps the destructor from removing a lock file that is not ours.
    if (holder < 0) lockFile.clear();  // the exclusive lock alone has to do
  }
  return std::make_unique<DevicePort>(path, fd, base, std::move(lockFile));
}

DevicePort::DevicePort(std::string path, int fd, std::uint16_t base, std::string lockFile)
    : path_(std::move(path)),
      lockFile_(std::move(lockFile)),
      name_(base == 0x2F8 ? "COM2" : "COM1"),
      fd_(fd),
      uart_(base) {
  // Takes the driver's present totals as the starting point, so overruns from before this object
  // are not reported. It uses fd_ untested and so comes before the two calls that may lose the
  // device.
  CheckOverruns(false);
  ApplyLine();
  ApplyModem();
}

DevicePort::~DevicePort() {
  if (fd_ >= 0) {
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd_, TIOCMBIC, &lines);
    close(fd_);
  }
  // Held while the device was away too: the name stays ours until we go.
  if (!lockFile_.empty()) unlink(lockFile_.c_str());
}

// --- Registers ------------------------------------------------------------

void DevicePort::ApplyLine() {
  // Cleared even with no device: the registers keep the settings, and TryReopen applies them
  // whatever the flag says.
  uart_.lineChanged = false;
  if (fd_ < 0) return;
  const LineSettings s = LineSettingsOf(uart_.lcr, uart_.divisor, kHardwareUartClock);
  const int e = ApplyLineSettings(fd_, s);
  if (DeviceGone(e)) return Lost();
  // Break is sent only when it changes. Lost() resets breakOn_, so a break still set in the line
  // control register is sent again to a device that comes back.
  if (s.breakOn != breakOn_) {
    breakOn_ = s.breakOn;
    ioctl(fd_, breakOn_ ? TIOCSBRK : TIOCCBRK);
  }
}

void DevicePort::ApplyModem() {
  uart_.modemChanged = false;
  if (fd_ < 0 || !modemLines_) return;
  // Each line goes into exactly one of the two sets: mcr 0x01 raises DTR and drops RTS. A set that
  // is empty costs no call.
  const int up = (uart_.mcr & 0x01 ? TIOCM_DTR : 0) | (uart_.mcr & 0x02 ? TIOCM_RTS : 0);
  const int down = (TIOCM_DTR | TIOCM_RTS) & ~up;
  if (up && ioctl(fd_, TIOCMBIS, &up) != 0) return ModemCallFailed(errno);
  if (down && ioctl(fd_, TIOCMBIC, &down) != 0) return ModemCallFailed(errno);
}

// Clearing modemLines_ stops further modem calls until TryReopen sets it again. The notice flag is
// not reset there, so the message comes once per object.
void DevicePort::ModemCallFailed(int e) {
  if (DeviceGone(e)) return Lost();
  modemLines_ = false;
  if (!modemNoticeGiven_) {
    modemNoticeGiven_ = true;
    Notice(name_ + ": NO MODEM LINES");
  }
}

std::uint8_t DevicePort::PortIn(std::uint16_t port) {
  const std::int64_t now = MonotonicUs();
  const int offset = port - uart_.base();
  if (offset == kRegLsr) {
    // Set before the register is read, so that the model's answer reflects host input. Waiting()
    // may find the device lost, hence the test of fd_ after it.
    uart_.dataReady = Waiting() > 0;
    std::uint8_t lsr = uart_.In(port, now);
    if (fd_ >= 0) {
      // The device can only take the two transmitter-empty bits away, never add them: both the
      // model and the device must be done before the program sees them set.
      if (!DeviceHoldingEmpty()) lsr &= ~0x20;
      if (!DeviceShiftEmpty(now)) lsr &= ~0x40;
    }
    return lsr;
  }
  if (offset == kRegMsr && fd_ >= 0 && modemLines_) {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) == 0) {
      // The host's lines fill the upper four bits, so CTS and DSR alone give 0x30. If the call
      // fails, msr keeps its last value.
      uart_.msr = static_cast<std::uint8_t>((lines & TIOCM_CTS ? 0x10 : 0) | (lines & TIOCM_DSR ? 0x20 : 0) |
                                            (lines & TIOCM_RI ? 0x40 : 0) | (lines & TIOCM_CD ? 0x80 : 0));
    } else {
      ModemCallFailed(errno);
    }
  }
  return uart_.In(port, now);
}

void DevicePort::PortOut(std::uint16_t port, std::uint8_t value) {
  // With bit 7 of the line control register set, this same port is the low half of the divisor and
  // belongs to the model.
  if (port - uart_.base() == kRegData && !(uart_.lcr & 0x80)) {
    Write(value);  // the transmit holding register, written directly
    return;
  }
  uart_.Out(port, value, MonotonicUs());
  // A half-written divisor is no speed; apply once the latch closes.
  if (uart_.lineChanged && !(uart_.lcr & 0x80)) ApplyLine();
  if (uart_.modemChanged) ApplyModem();
}

// --- Channel --------------------------------------------------------------

int DevicePort::Open(std::string_view options) {
  if (open_) return kErrFileAlreadyOpen;
  const CommOptions o = ParseCommOptions(options);
  waitCts_ = o.waitCts;
  waitDsr_ = o.waitDsr;
  // Whatever came before the channel opened is not ours.
  Service();
  // Service ran while open_ was still false, so Drain dropped what the device held. The reset
  // keeps a sequence begun before the opening from swallowing the first new bytes.
  queue_.Clear();
  marks_.Reset();
  ApplyOpen(uart_, o, MonotonicUs());
  ApplyLine();
  ApplyModem();
  open_ = true;
  return kOk;
}

void DevicePort::Close() {
  if (!open_) return;
  uart_.Out(uart_.base() + kRegMcr, static_cast<std::uint8_t>(uart_.mcr & ~0x03), MonotonicUs());
  ApplyModem();
  open_ = false;
  queue_.Clear();
}

int DevicePort::Waiting() {
  if (!open_) return 0;
  if (queue_.Waiting() == 0) Service();
  return queue_.Waiting();
}

int DevicePort::Read(std::uint8_t& byte) {
  if (!open_) return kErrBadFileNumber;
  // Looks only at the queue; fresh bytes get there through Waiting or Service.
  return queue_.Read(byte);
}

int DevicePort::Write(std::uint8_t byte) {
  if (!open_) return kErrBadFileNumber;
  if (const int e = WaitHandshake()) return e;
  WaitHoldingEmpty();
  // The model's clock starts with this byte, and the time the output queue was last seen empty no
  // longer counts.
  uart_.Transmit(MonotonicUs());
  drainSeenUs_ = -1;
  const std::int64_t since = MonotonicUs();
  while (fd_ >= 0) {  // a lost device drops the byte
    const ssize_t n = write(fd_, &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      if (!DeviceGone(errno)) return kErrDeviceIo;
      Lost();
      return kOk;
    }
    // Full: only something like a pseudo-terminal nobody reads does that.
    if (MonotonicUs() - since > kStallUs) return kErrDeviceTimeout;
    pollfd p{fd_, POLLOUT, 0};
    poll(&p, 1, 10);
    // May lose the device; the loop condition then ends the wait and the byte counts as written.
    Service();
  }
  return kOk;
}

int DevicePort::WaitHandshake() {
  if (!waitCts_ && !waitDsr_) return kOk;
  const int want = (waitCts_ ? TIOCM_CTS : 0) | (waitDsr_ ? TIOCM_DSR : 0);
  const std::int64_t until = MonotonicUs() + kHandshakeUs;
  for (;;) {
    // Without modem lines there is nothing to wait for.
    if (fd_ < 0 || !modemLines_) return kOk;
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) {
      ModemCallFailed(errno);
      // The failed call has cleared fd_ or modemLines_, so the test at the top of the loop returns
      // next.
      continue;
    }
    if ((lines & want) == want) return kOk;
    const std::int64_t now = MonotonicUs();
    if (now >= until) return kErrDeviceTimeout;
    // poll() does not report modem lines, so they are read again after 10 ms at the latest.
    WaitForInput(std::min<std::int64_t>(until - now, 10000));
  }
}

void DevicePort::WaitHoldingEmpty() {
  const std::int64_t since = MonotonicUs();
  for (;;) {
    Service();
    const std::int64_t now = MonotonicUs();
    // The model's time is waited out first, and only then is the device asked, every millisecond.
    // With 800 us left and a byte still queued, that is one wait of 800 us, then waits of 1000 us
    // until the queue is empty.
    const std::int64_t modelLeft = uart_.HoldingEmptyAt() - now;
    if (modelLeft <= 0) {
      // The device is slower than the UART would be, or will not say.
      if (fd_ < 0 || DeviceHoldingEmpty() || now - since > kStallUs) return;
      WaitForInput(kRecheckUs);
    } else {
      WaitForInput(modelLeft);
    }
  }
}

int DevicePort::OutputQueued() {
  int n = 0;
  // A device that will not say counts as empty, which leaves the pacing to the model alone.
  if (fd_ < 0 || ioctl(fd_, TIOCOUTQ, &n) != 0) return 0;
  return n;
}

bool DevicePort::DeviceShiftEmpty(std::int64_t now) {
  // Both -1 and 1 try the call; one refusal settles it until the device is reopened.
  if (lsrCall_ != 0) {
    unsigned int lsr = 0;
    if (ioctl(fd_, TIOCSERGETLSR, &lsr) == 0) {
      lsrCall_ = 1;
      return (lsr & TIOCSER_TEMT) != 0;
    }
    lsrCall_ = 0;
  }
  // No line status from the driver: the last byte left the output queue
  // for the device's own transmitter, which needs a character time more.
  // First seen empty after the last stop bit was due, count from that stop
  // bit: the lines then drop at most a character time after it.
  if (OutputQueued() > 0) {
    drainSeenUs_ = -1;
    return false;
  }
  // With the stop bit due at 10000 and a character time of 1041, a queue first seen empty at 10400
  // counts from 10000 and is done at 11041; seen empty at 9000, it is done at 10041.
  if (drainSeenUs_ < 0) drainSeenUs_ = std::min(now, uart_.ShiftEmptyAt());
  return now >= drainSeenUs_ + static_cast<std::int64_t>(uart_.CharTimeUs());
}

// --- Input and the device's life ------------------------------------------

void DevicePort::WaitForInput(std::int64_t timeoutUs) {
  timeoutUs = std::max<std::int64_t>(timeoutUs, 0);
  const timespec ts{static_cast<time_t>(timeoutUs / 1000000), static_cast<long>(timeoutUs % 1000000) * 1000};
  pollfd p{fd_, POLLIN, 0};
  // With no device the count is 0 and this is a plain sleep. The result is not needed, as callers
  // test their own condition again.
  ppoll(&p, fd_ >= 0 ? 1 : 0, &ts, nullptr);
}

// Either branch can change fd_, so callers must test it again afterwards.
void DevicePort::Service() {
  if (fd_ < 0) {
    if (MonotonicUs() >= nextRetryUs_) TryReopen();
    return;
  }
  Drain();
}

void DevicePort::Drain() {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  bool got = false;
  // Input is read before the hang-up flags are looked at, because both can be set at once and the
  // last bytes would be lost.
  if (p.revents & POLLIN) {
    std::uint8_t buffer[512];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        got = true;
        // Bytes are drained even while the channel is shut, and dropped.
        if (open_)
          for (ssize_t i = 0; i < n; ++i) marks_.Feed(buffer[i], queue_);
        // A short read means the device is empty; only a full buffer is worth another call.
        if (n < static_cast<ssize_t>(sizeof buffer)) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && DeviceGone(errno)) return Lost();
      break;  // EAGAIN, or nothing
    }
  }
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return Lost();
  if (got) CheckOverruns(open_);
}

void DevicePort::CheckOverruns(bool report) {
  if (!countersWork_) return;
  serial_icounter_struct c{};
  if (ioctl(fd_, TIOCGICOUNT, &c) != 0) {
    countersWork_ = false;
    return;
  }
  const std::uint64_t total = static_cast<std::uint64_t>(c.overrun) + static_cast<std::uint64_t>(c.buf_overrun);
  // One error is queued however many overruns are new, behind the bytes just read: going from 3 to
  // 5 gives a single entry.
  if (total > overruns_ && report) queue_.Put(0, kErrDeviceIo);
  overruns_ = total;
}

void DevicePort::Lost() {
  // A second call does nothing, so each loss gives one notice and one retry time. Bytes already in
  // queue_ stay readable.
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  marks_.Reset();
  breakOn_ = false;
  nextRetryUs_ = MonotonicUs() + kRetryUs;
  Notice(name_ + " DEVICE LOST");
}

void DevicePort::TryReopen() {
  std::string error;
  const int fd = OpenAndClaim(path_, error);
  if (fd < 0) {
    nextRetryUs_ = MonotonicUs() + kRetryUs;
    return;
  }
  fd_ = fd;
  // What the old device refused is forgotten, since another one may now answer to the path.
  modemLines_ = true;
  lsrCall_ = -1;
  countersWork_ = true;
  drainSeenUs_ = -1;
  CheckOverruns(false);
  ApplyLine();
  ApplyModem();
  // Applying the registers may have lost the device again; then it is not announced.
  if (fd_ >= 0) Notice(name_ + " DEVICE BACK");
}

std::string DevicePort::TakeNotice() {
  if (notices_.empty()) return {};
  std::string n = std::move(notices_.front());
  notices_.pop_front();
  return n;
}

}  // namespace platform::host
