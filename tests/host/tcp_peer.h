// A far end of the test's own making on 127.0.0.1: a listening socket on a
// free port, and the connections it takes. What a real server would never
// do (flood, send endlessly, accept and hang up at once) is written by the
// test itself. Everything is closed on destruction.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace rtty::testing {

class TcpPeer {
 public:
  TcpPeer() {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listen_, 16) == 0 &&
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~TcpPeer() {
    for (const int fd : connections_) close(fd);
    if (listen_ >= 0) close(listen_);
  }
  TcpPeer(const TcpPeer&) = delete;
  TcpPeer& operator=(const TcpPeer&) = delete;

  int port() const { return port_; }
  std::string Address(const char* scheme = "tcp:") const {
    return std::string(scheme) + "127.0.0.1:" + std::to_string(port_);
  }

  // The next connection within ms, non-blocking; -1 when none came.
  int Accept(int ms) {
    pollfd p{listen_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return -1;
    const int fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) connections_.push_back(fd);
    return fd;
  }
  // Closes a connection taken earlier.
  void Hangup(int fd) {
    std::erase(connections_, fd);
    close(fd);
  }

  // As much of bytes as the socket takes now; how much that was.
  static std::size_t Offer(int fd, std::string_view bytes) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  // Whatever has arrived on the connection, without waiting.
  static std::string Take(int fd) {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }

 private:
  int listen_ = -1;
  int port_ = -1;
  std::vector<int> connections_;
};

// Bytes that tell where they belong: a counter in every eight, so a byte
// lost, doubled or moved shows.
inline std::string Numbered(std::size_t size) {
  std::string s;
  s.reserve(size + 8);
  for (unsigned n = 0; s.size() < size; ++n) {
    char block[9];
    std::snprintf(block, sizeof block, "%07u\n", n % 10000000);
    s += block;
  }
  s.resize(size);
  return s;
}

}  // namespace rtty::testing
