/*
 * Sends bytes to one printer port at a time, each with its own unbuffered write. Open chooses the
 * path and Write sends to it. A port counts as open while path_ is not empty, even if fd_ is still
 * -1 because a default file waits for its first byte.
 */
#include "platform/host/printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/file_table.h"

namespace platform::host {

namespace {

// 0-2 for "LPT1:".."LPT3:" in any case, with or without the colon; else -1.
int PortIndex(std::string_view device) {
  std::string name(device);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!name.empty() && name.back() == ':') name.pop_back();
  if (name.size() != 4 || name.compare(0, 3, "LPT") != 0 || name[3] < '1' || name[3] > '3') return -1;
  return name[3] - '1';
}

}  // namespace

std::string PrinterPorts::PathOf(std::string_view device) const {
  const int n = PortIndex(device);
  if (n < 0) return {};
  const std::string& given = paths_[static_cast<size_t>(n)];
  // With no path given and folder ".", "LPT2:" has n = 1 and maps to "./LPT2.PRN".
  return given.empty() ? folder_ + "/LPT" + std::to_string(n + 1) + ".PRN" : given;
}

int PrinterPorts::OpenPath() {
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return ErrnoToError(errno);
  fd_ = fd;
  return kOk;
}

int PrinterPorts::Open(std::string_view device) {
  const int n = PortIndex(device);
  if (n < 0) return kErrBadFileName;
  // An unknown name has returned by now and leaves the earlier port open; a valid one closes it,
  // even if the new path then fails.
  Close();
  path_ = PathOf(device);
  // A device or file named on the command line must be there now.
  if (!paths_[static_cast<size_t>(n)].empty()) {
    if (const int error = OpenPath(); error != kOk) {
      // With the path cleared, later writes return kErrBadFileNumber instead of trying it again.
      path_.clear();
      return error;
    }
  }
  return kOk;
}

int PrinterPorts::Write(std::uint8_t byte) {
  if (path_.empty()) return kErrBadFileNumber;
  if (fd_ < 0) {
    // A failure leaves fd_ at -1, so the next byte tries to open the file again.
    if (const int error = OpenPath(); error != kOk) return error;
  }
  for (;;) {
    const ssize_t r = ::write(fd_, &byte, 1);
    if (r == 1) return kOk;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kErrDeviceTimeout;
    return r < 0 ? ErrnoToError(errno) : kErrDeviceIo;
  }
}

void PrinterPorts::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace platform::host
