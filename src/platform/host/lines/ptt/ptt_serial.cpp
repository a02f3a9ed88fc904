/*
 * Keys a radio by raising one serial modem line, and tries again until the line is as wanted. Set
 * records the wish and runs Apply at once; a failure there goes to Refused, which keeps the
 * descriptor, or to Lost, which closes it, and both set retryAtUs_ when another try is needed.
 * NextDeadlineUs hands that time to the wait, and Service runs Apply again once it has passed.
 */
#include "platform/host/lines/ptt/ptt_serial.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/host_io.h"
#include "platform/host/lines/keying_guard.h"
#include "platform/host/monotonic.h"

namespace platform::host {

namespace {

// Errors after which the device is gone, not merely unwilling.
bool DeviceGone(int e) { return e == EIO || e == ENXIO || e == ENODEV || e == EBADF; }

// Opens, claims and readies the device, both lines low; -1 with a reason
// in error. clearError is the errno of a device that would not lower its
// lines, else 0.
int OpenDevice(const std::string& path, std::string& error, int& clearError) {
  const int fd = OpenClaimedDevice(path, error);
  if (fd < 0) return -1;
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    error = path + ": not a serial device";
    close(fd);
    return -1;
  }
  t.c_cflag |= CLOCAL | HUPCL;
  tcsetattr(fd, TCSANOW, &t);
  const int both = TIOCM_RTS | TIOCM_DTR;
  clearError = ioctl(fd, TIOCMBIC, &both) == 0 ? 0 : errno;
  return fd;
}

}  // namespace

std::unique_ptr<SerialPtt> SerialPtt::Open(const std::string& path, bool rts, std::string& error) {
  int clearError = 0;
  const int fd = OpenDevice(path, error, clearError);
  if (fd < 0) return nullptr;
  // From here the object owns fd, so a watchdog that fails to start closes it through the
  // destructor.
  std::unique_ptr<SerialPtt> ptt(new SerialPtt(path, fd, rts ? TIOCM_RTS : TIOCM_DTR));
  // The watchdog lowers both lines on its copy of the descriptor.
  const auto release = [fd] {
    const int both = TIOCM_RTS | TIOCM_DTR;
    ioctl(fd, TIOCMBIC, &both);
    return true;  // a line that does not go down now never will
  };
  if (!ptt->watchdog_.Start(release, {fd}, error)) return nullptr;
  // With want_ false and state_ 0 this only queues the notice: no retry is set.
  if (clearError != 0) ptt->Refused(clearError, MonotonicUs());
  return ptt;
}

SerialPtt::SerialPtt(std::string path, int fd, int line) : path_(std::move(path)), fd_(fd), line_(line) {
  GuardKeying(kPttKeying, fd_);
}

SerialPtt::~SerialPtt() {
  if (fd_ < 0) return;
  const int both = TIOCM_RTS | TIOCM_DTR;
  // After a failed lowering the watchdog is not told, so it still owes the release when its socket
  // closes.
  if (ioctl(fd_, TIOCMBIC, &both) == 0) watchdog_.Released();
  GuardKeying(kPttKeying, -1);
  close(fd_);
}

std::string SerialPtt::LineName() const { return line_ == TIOCM_RTS ? "RTS" : "DTR"; }

void SerialPtt::Set(bool on) {
  if (on == want_) return;
  want_ = on;
  Apply(MonotonicUs());
}

void SerialPtt::Apply(std::int64_t nowUs) {
  if (fd_ < 0) {
    if (!want_) {
      // A device that is gone keys nothing.
      state_ = 0;
      retryAtUs_ = -1;
      watchdog_.Released();
      return;
    }
    // A key during the rest waits its turn: lost at 5000000 us, the device is not opened before
    // 6000000.
    if (retryAtUs_ >= 0 && nowUs < retryAtUs_) return;
    std::string error;
    int clearError = 0;
    fd_ = OpenDevice(path_, error, clearError);
    if (fd_ < 0) {
      retryAtUs_ = nowUs + kRetryUs;
      return;
    }
    GuardKeying(kPttKeying, fd_);
    state_ = 0;
    if (lostSaid_) notices_.push_back("PTT: " + path_ + " BACK");
    lostSaid_ = false;
  }
  // Told before the line rises, so that a death in between still leaves the watchdog a release to
  // do.
  if (want_) watchdog_.Keyed();
  if (ioctl(fd_, want_ ? TIOCMBIS : TIOCMBIC, &line_) != 0) {
    const int e = errno;
    return DeviceGone(e) ? Lost(nowUs) : Refused(e, nowUs);
  }
  state_ = want_ ? 1 : 0;
  retryAtUs_ = -1;
  if (!want_) watchdog_.Released();
  if (refusedSaid_) notices_.push_back("PTT: " + path_ + " TAKES " + LineName() + " AGAIN");
  refusedSaid_ = false;
}

void SerialPtt::Refused(int error, std::int64_t nowUs) {
  // A line already at the wanted level stays known; a failed change leaves it in doubt (-1), and
  // only doubt is retried.
  if (state_ != (want_ ? 1 : 0)) state_ = -1;
  retryAtUs_ = state_ == -1 ? nowUs + kRetryUs : -1;
  if (refusedSaid_) return;
  refusedSaid_ = true;
  notices_.push_back(error == ENOTTY || error == EINVAL
                         ? "PTT: " + path_ + " HAS NO MODEM LINES"
                         : "PTT: " + path_ + " REFUSES " + LineName() + ": " + NoticeCase(std::strerror(error)));
}

void SerialPtt::Lost(std::int64_t nowUs) {
  if (fd_ < 0) return;
  // Unregistered before the close, as the descriptor's number may be reused afterwards.
  GuardKeying(kPttKeying, -1);
  close(fd_);
  fd_ = -1;
  // While keying is wanted, -1 keeps Pending true until a reopened device takes the line.
  state_ = want_ ? -1 : 0;
  retryAtUs_ = want_ ? nowUs + kRetryUs : -1;
  // A refusal by the reopened device is then news again.
  refusedSaid_ = false;
  if (!lostSaid_) notices_.push_back("PTT: " + path_ + " LOST");
  lostSaid_ = true;
}

std::string SerialPtt::TakeNotice() {
  return TakeFirst(notices_);
}

void SerialPtt::AddPollFds(std::vector<pollfd>& fds) {
  // No events asked: the wait still reports a hang-up or an error.
  if (fd_ >= 0) fds.push_back({fd_, 0, 0});
}

void SerialPtt::Service(const pollfd* fds, std::size_t count, std::int64_t nowUs) {
  // The descriptor is compared because a Set since the poll may have closed or replaced it.
  if (fd_ >= 0 && count > 0 && fds[0].fd == fd_ && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
    Lost(nowUs);
  if (retryAtUs_ >= 0 && nowUs >= retryAtUs_) Apply(nowUs);
}

std::int64_t SerialPtt::NextDeadlineUs(std::int64_t /*nowUs*/) { return retryAtUs_; }

}  // namespace platform::host
