#include "platform/host/lines/device/serial_device.h"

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

#include "platform/host/host_io.h"
#include "platform/host/lines/device/termios_map.h"
#include "platform/host/lines/keying_guard.h"

namespace platform::host {

namespace {

constexpr std::int64_t kRetryUs = 1000000;  // reopen a lost device
constexpr const char* kLockFolder = "/var/lock";

// Errors after which the device is gone, not merely unwilling.
bool DeviceGone(int e) { return e == EIO || e == ENXIO || e == ENODEV || e == EBADF; }

}  // namespace

int DevicePort::OpenAndClaim(const std::string& path, std::string& error) {
  const int fd = OpenClaimedDevice(path, error);
  if (fd < 0) return -1;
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
  if (!realpath(path.c_str(), real)) return {};
  std::string name = real;
  if (name.rfind("/dev/", 0) != 0) return {};
  name.erase(0, 5);
  std::replace(name.begin(), name.end(), '/', '_');
  return std::string(kLockFolder) + "/LCK.." + name;
}

int DevicePort::TakeLockFile(const std::string& lockFile) {
  for (int attempt = 0; attempt < 2; ++attempt) {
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
      close(fd);
      return nullptr;
    }
    if (holder < 0) lockFile.clear();  // the exclusive lock alone has to do
  }
  return std::make_unique<DevicePort>(path, fd, base, std::move(lockFile));
}

DevicePort::DevicePort(std::string path, int fd, std::uint16_t base, std::string lockFile)
    : UartPort(base), path_(std::move(path)), lockFile_(std::move(lockFile)), fd_(fd) {
  GuardKeying(Channel(), fd_);
  CheckOverruns(false);
  ApplyLine();
  ApplyModem();
  uart_.lineChanged = uart_.modemChanged = false;
}

DevicePort::~DevicePort() {
  GuardKeying(Channel(), -1);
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
  if (fd_ < 0) return;
  const LineFrame line = uart_.Frame();
  const LineSettings s = LineSettingsOf(line);
  asked_ = s;
  const int e = ApplyLineSettings(fd_, DeviceFraming(s));
  if (DeviceGone(e)) return Lost();
  // Never a silent wrong line: say what the device did not take of what
  // the terminal programmed (the channel's opening framing is not its own).
  if (IsOpen())
    if (const std::string n = lineCheck_.CheckDevice(name(), fd_, line); !n.empty()) Notice(n);
  if (s.breakOn != breakOn_) {
    breakOn_ = s.breakOn;
    ioctl(fd_, breakOn_ ? TIOCSBRK : TIOCCBRK);
  }
}

void DevicePort::ApplyModem() {
  if (fd_ < 0 || !modemLines_) return;
  const int up = (uart_.Dtr() ? TIOCM_DTR : 0) | (uart_.Rts() ? TIOCM_RTS : 0);
  const int down = (TIOCM_DTR | TIOCM_RTS) & ~up;
  if (up && ioctl(fd_, TIOCMBIS, &up) != 0) return ModemCallFailed(errno);
  if (down && ioctl(fd_, TIOCMBIC, &down) != 0) return ModemCallFailed(errno);
}

void DevicePort::ModemCallFailed(int e) {
  if (DeviceGone(e)) return Lost();
  modemLines_ = false;
  if (!modemNoticeGiven_) {
    modemNoticeGiven_ = true;
    Notice(name() + ": NO MODEM LINES");
  }
}

std::uint8_t DevicePort::ModemStatus() {
  // Without modem lines there is nothing to wait for: CTS and DSR count as up.
  if (fd_ < 0 || !modemLines_) return 0x30;
  int lines = 0;
  if (ioctl(fd_, TIOCMGET, &lines) != 0) {
    ModemCallFailed(errno);
    return 0x30;
  }
  return static_cast<std::uint8_t>((lines & TIOCM_CTS ? 0x10 : 0) | (lines & TIOCM_DSR ? 0x20 : 0) |
                                   (lines & TIOCM_RI ? 0x40 : 0) | (lines & TIOCM_CD ? 0x80 : 0));
}

void DevicePort::Opened() {
  marks_.Reset();
  drainSeenUs_ = -1;
}

// --- Sending ---------------------------------------------------------------

bool DevicePort::LineReady(std::int64_t) {
  // A byte at a time, once the device's own queue is empty.
  return OutputQueued() == 0;
}

void DevicePort::PutOnLine(std::uint8_t value, std::int64_t) {
  drainSeenUs_ = -1;
  if (fd_ < 0) return;
  const std::uint8_t byte = WithParityBit(value, asked_);
  for (;;) {
    const ssize_t n = write(fd_, &byte, 1);
    if (n == 1) return;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && DeviceGone(errno)) return Lost();
    // The device said its queue was empty and still took nothing: the
    // byte is lost, as on a line that failed.
    return;
  }
}

int DevicePort::OutputQueued() {
  int n = 0;
  if (fd_ < 0 || ioctl(fd_, TIOCOUTQ, &n) != 0) return 0;
  return n;
}

bool DevicePort::LineDrained(std::int64_t now) {
  if (now < uart_.ShiftEmptyAt()) return false;
  if (fd_ < 0) return true;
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
  if (drainSeenUs_ < 0) drainSeenUs_ = std::min(now, uart_.ShiftEmptyAt());
  return now >= drainSeenUs_ + static_cast<std::int64_t>(uart_.CharTimeUs());
}

// --- Input and the device's life ------------------------------------------

void DevicePort::AddLineFds(std::vector<pollfd>& fds) {
  // A full input queue reads nothing: the device is watched only for a
  // hang-up until the terminal has made room.
  if (fd_ >= 0) fds.push_back({fd_, static_cast<short>(!IsOpen() || queue_.Room() > 0 ? POLLIN : 0), 0});
}

void DevicePort::ServiceLine(const pollfd* fds, std::size_t count, std::int64_t now) {
  if (fd_ < 0) {
    if (now >= nextRetryUs_) TryReopen();
    return;
  }
  if (count == 0 || fds[0].fd != fd_) return;
  if (fds[0].revents & POLLIN) Drain();
  if (fd_ >= 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) Lost();
}

void DevicePort::Drain() {
  bool got = false;
  std::uint8_t buffer[4096];
  for (;;) {
    // While the channel is open, no more than the queue can take: the rest
    // stays in the kernel's buffer until the terminal has caught up.
    const std::size_t want = IsOpen() ? std::min(sizeof buffer, queue_.Room()) : sizeof buffer;
    if (want == 0) break;
    const ssize_t n = read(fd_, buffer, want);
    if (n > 0) {
      got = true;
      // Bytes are drained even while the channel is shut, and dropped.
      if (IsOpen())
        for (ssize_t i = 0; i < n; ++i) marks_.Feed(buffer[i], queue_);
      if (n < static_cast<ssize_t>(want)) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // End of file on a terminal device is a hang-up.
    if (n == 0 || (n < 0 && DeviceGone(errno))) return Lost();
    break;  // EAGAIN
  }
  if (got) CheckOverruns(IsOpen());
}

void DevicePort::CheckOverruns(bool report) {
  if (!countersWork_ || fd_ < 0) return;
  serial_icounter_struct c{};
  if (ioctl(fd_, TIOCGICOUNT, &c) != 0) {
    countersWork_ = false;
    return;
  }
  const std::uint64_t total = static_cast<std::uint64_t>(c.overrun) + static_cast<std::uint64_t>(c.buf_overrun);
  if (total > overruns_ && report) queue_.Put(0, kErrDeviceIo);
  overruns_ = total;
}

void DevicePort::Lost() {
  if (fd_ < 0) return;
  GuardKeying(Channel(), -1);
  close(fd_);
  fd_ = -1;
  marks_.Reset();
  breakOn_ = false;
  nextRetryUs_ = MonotonicUs() + kRetryUs;
  Dropped();
  Notice(name() + " DEVICE LOST");
}

void DevicePort::TryReopen() {
  std::string error;
  const int fd = OpenAndClaim(path_, error);
  if (fd < 0) {
    nextRetryUs_ = MonotonicUs() + kRetryUs;
    return;
  }
  fd_ = fd;
  GuardKeying(Channel(), fd_);
  modemLines_ = true;
  lsrCall_ = -1;
  countersWork_ = true;
  drainSeenUs_ = -1;
  CheckOverruns(false);
  ApplyLine();
  ApplyModem();
  if (fd_ >= 0) Notice(name() + " DEVICE BACK");
}

}  // namespace platform::host
