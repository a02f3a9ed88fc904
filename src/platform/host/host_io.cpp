/*
 * Each helper works on its arguments alone and keeps no state between calls. The two that open a
 * path write error only on failure. A claimed device's descriptor passes to the caller, whereas
 * the one used to read a file is closed before returning.
 */
#include "platform/host/host_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace platform::host {

int OpenClaimedDevice(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return -1;
  }
  // The lock lasts as long as the open descriptor, so the caller keeps it open while using the
  // device.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK ? path + ": in use by another program" : path + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

bool ReadWholeFile(const std::string& path, std::size_t limit, std::string& out, std::string& error) {
  out.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      break;
    }
    if (n == 0) {
      close(fd);
      return true;
    }
    // Tested before appending: with limit 4096, a 4097-byte file fails on its last byte.
    if (out.size() + static_cast<std::size_t>(n) > limit) {
      error = path + ": longer than " + std::to_string(limit) + " bytes";
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  // A failure part way leaves no partial content behind.
  out.clear();
  return false;
}

std::string NoticeCase(std::string text) {
  // toupper is undefined for negative values, hence the unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

int ConnectState(int fd) {
  int e = 0;
  socklen_t len = sizeof e;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &len) != 0) return errno;
  // Reading SO_ERROR also clears it, so a later call may not report this failure again.
  if (e != 0) return e;
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  // No error can also mean still connecting; only a connected socket has a peer.
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) return 0;
  return errno == ENOTCONN ? EINPROGRESS : errno;
}

std::string TakeFirst(std::deque<std::string>& notices) {
  if (notices.empty()) return {};
  std::string n = std::move(notices.front());
  notices.pop_front();
  return n;
}

}  // namespace platform::host
