#include "platform/host/lines/remote/remote_port.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/host/host_io.h"
#include "platform/host/host_port.h"
#include "platform/host/lines/device/termios_map.h"
#include "platform/host/lines/line_names.h"

namespace platform::host {

namespace {

// More than this waiting for the socket means the server takes nothing.
constexpr std::size_t kOutLimit = 16384;

void SetInt(int fd, int level, int name, int value) { setsockopt(fd, level, name, &value, sizeof value); }

}  // namespace

bool ParseRemoteAddress(const std::string& text, RemoteAddress& out, std::string& error) {
  error.clear();
  std::string rest;
  if (text.starts_with(kTelnetPrefix)) {
    out.telnet = true;
    rest = text.substr(kTelnetPrefix.size());
  } else if (text.starts_with(kTcpPrefix)) {
    out.telnet = false;
    rest = text.substr(kTcpPrefix.size());
  } else {
    return false;
  }
  if (!SplitHostPort(rest, out.host, out.port)) {
    error = text + ": give the address as [ADDRESS]:PORT";
    return false;
  }
  if (out.host.empty() || out.port.empty()) {
    error = text + ": give the server as HOST:PORT";
    return false;
  }
  if (!PortOrServiceValid(out.port)) {
    error = text + ": the port must be from 1 to 65535, not " + out.port;
    return false;
  }
  return true;
}

std::unique_ptr<RemotePort> RemotePort::Connect(const std::string& text, std::uint16_t base,
                                                std::string& error, Clock clock) {
  RemoteAddress address;
  if (!ParseRemoteAddress(text, address, error)) {
    if (error.empty()) error = text + ": not a remote port";
    return nullptr;
  }
  // The one name lookup: it may block, so it happens here, before the
  // screen is up; reconnecting reuses the address.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int e = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found); e != 0 || !found) {
    if (e == EAI_SERVICE) error = text + ": no such port '" + address.port + "'";
    else error = text + ": unknown host " + address.host + " (" + gai_strerror(e) + ")";
    return nullptr;
  }
  sockaddr_storage peer{};
  const socklen_t length = found->ai_addrlen;
  std::memcpy(&peer, found->ai_addr, found->ai_addrlen);
  freeaddrinfo(found);

  std::unique_ptr<RemotePort> port(new RemotePort(address, peer, length, base, std::move(clock)));
  if (!port->StartConnect(port->NowUs())) {
    error = text + ": cannot connect to " + port->Where() + ": " + std::strerror(errno);
    return nullptr;
  }
  // A server nearby answers at once; a slow one is waited for a little,
  // then the connection goes on in the background.
  const std::int64_t start = MonotonicUs();
  while (port->state_ == kConnecting && MonotonicUs() - start < kStartConnectUs) {
    pollfd p{port->fd_, POLLOUT, 0};
    poll(&p, 1, 50);
    port->CheckConnect(port->NowUs());
    if (port->state_ == kIdle) {
      error = text + ": cannot connect to " + port->Where() + ": " + std::strerror(errno);
      return nullptr;
    }
  }
  return port;
}

RemotePort::RemotePort(RemoteAddress address, const sockaddr_storage& peer, socklen_t peerLength,
                       std::uint16_t base, Clock clock)
    : UartPort(base, std::move(clock)), address_(std::move(address)), peer_(peer), peerLength_(peerLength) {}

RemotePort::~RemotePort() {
  if (fd_ < 0) return;
  // Unkeyed on the way out: the server drops its lines when we go too,
  // but say it first.
  if (state_ == kConnected && address_.telnet) {
    rfc2217::LineRequest line = Wanted();
    line.dtr = line.rts = false;
    line.breakOn = false;
    telnet_.Request(line, NowUs());
    out_ += telnet_.TakeOutput();
    send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  close(fd_);
}

std::string RemotePort::Where() const {
  const bool v6 = address_.host.find(':') != std::string::npos;
  return (v6 ? "[" + address_.host + "]" : address_.host) + ":" + address_.port;
}

// --- Connection ------------------------------------------------------------

bool RemotePort::StartConnect(std::int64_t nowUs) {
  fd_ = socket(peer_.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  // One character at a time, at once; and a dead peer is noticed within
  // seconds even while nothing is sent.
  SetInt(fd_, IPPROTO_TCP, TCP_NODELAY, 1);
  SetInt(fd_, SOL_SOCKET, SO_KEEPALIVE, 1);
  SetInt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, 5);
  SetInt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, 2);
  SetInt(fd_, IPPROTO_TCP, TCP_KEEPCNT, 3);
  SetInt(fd_, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(kStallUs / 1000));
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&peer_), peerLength_) == 0) {
    OnConnected(nowUs);
    return true;
  }
  if (errno != EINPROGRESS) {
    const int e = errno;
    close(fd_);
    fd_ = -1;
    errno = e;
    return false;
  }
  state_ = kConnecting;
  connectUntilUs_ = nowUs + kConnectUs;
  return true;
}

void RemotePort::CheckConnect(std::int64_t nowUs) {
  const int e = ConnectState(fd_);
  if (e == 0) return OnConnected(nowUs);
  if (e == EINPROGRESS && nowUs < connectUntilUs_) return;  // still on its way
  Lost(nowUs);
  errno = e == EINPROGRESS ? ETIMEDOUT : e;
}

void RemotePort::OnConnected(std::int64_t nowUs) {
  state_ = kConnected;
  carried_ = false;
  out_.clear();
  stalledSinceUs_ = -1;
  unackedSeen_ = false;
  lineFreeAtUs_ = nowUs;
  judgeAtUs_ = -1;
  unreadAtDue_ = 0;
  if (address_.telnet) {
    telnet_.Start(nowUs);
    telnet_.Request(Wanted(), nowUs);
    out_ += telnet_.TakeOutput();
    checkedGeneration_ = telnet_.takenGeneration();
  }
  if (lostSaid_) Notice(name() + (everConnected_ ? ": CONNECTION BACK" : ": CONNECTED"));
  everConnected_ = true;
  lostSaid_ = false;
  Flush(nowUs);
}

void RemotePort::Lost(std::int64_t nowUs) {
  const bool wasConnected = state_ == kConnected;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  state_ = kIdle;
  out_.clear();
  // A connection that carried data was a good one: the next try comes
  // soon. One that ended without (a server that takes the connection and
  // closes it) waits longer each time.
  if (wasConnected && carried_) retryDelayUs_ = kFirstRetryUs;
  retryAtUs_ = nowUs + retryDelayUs_;
  retryDelayUs_ = std::min(retryDelayUs_ * 2, kMaxRetryUs);
  if (wasConnected) Dropped();
  if (!lostSaid_) Notice(name() + (everConnected_ ? ": CONNECTION LOST" : ": NO CONNECTION YET"));
  lostSaid_ = true;
}

// --- The host's wait -------------------------------------------------------

std::size_t RemotePort::ReadRoom() const {
  // Bytes of a channel that is shut are read and dropped.
  return IsOpen() ? std::min(kReadChunk, queue_.Room()) : kReadChunk;
}

void RemotePort::AddLineFds(std::vector<pollfd>& fds) {
  if (fd_ < 0) return;
  // With the input queue full the socket is not read: what the server
  // sends waits in the kernel, and TCP holds the server back.
  const short events =
      state_ == kConnecting
          ? POLLOUT
          : static_cast<short>((ReadRoom() > 0 ? POLLIN : 0) | (out_.empty() ? 0 : POLLOUT));
  if (events != 0) fds.push_back({fd_, events, 0});
}

void RemotePort::ServiceLine(const pollfd* fds, std::size_t count, std::int64_t nowUs) {
  if (fd_ < 0) {
    if (retryAtUs_ >= 0 && nowUs >= retryAtUs_) {
      retryAtUs_ = -1;
      if (!StartConnect(nowUs)) Lost(nowUs);
    }
    return;
  }
  const short revents = count > 0 && fds[0].fd == fd_ ? fds[0].revents : 0;
  if (state_ == kConnecting) {
    if (revents != 0 || nowUs >= connectUntilUs_) CheckConnect(nowUs);
    return;
  }
  if (revents & (POLLIN | POLLHUP | POLLERR)) ReadSocket(nowUs);
  if (fd_ < 0) return;
  if (address_.telnet) {
    JudgeAnswers(nowUs);
    for (rfc2217::Event e; telnet_.TakeEvent(e);) {
      if (e == rfc2217::Event::kStopFallback) Notice(name() + ": RUNS 2 STOP BITS, NOT 1.5");
      if (e == rfc2217::Event::kNoModemLines) Notice(name() + ": NO MODEM LINES");
      if (e == rfc2217::Event::kComPortRefused) Notice(name() + ": THE SERVER TAKES NO LINE SETTINGS");
      if (e == rfc2217::Event::kOverlongOption) Notice(name() + ": THE SERVER SENT AN OVERLONG OPTION, DROPPED");
    }
    CheckTaken();
    out_ += telnet_.TakeOutput();
  }
  Flush(nowUs);
}

std::int64_t RemotePort::LineDeadlineUs(std::int64_t nowUs) {
  std::int64_t next = -1;
  auto until = [&](std::int64_t t) {
    if (t >= 0 && (next < 0 || t < next)) next = t;
  };
  if (fd_ < 0) until(retryAtUs_);
  if (state_ == kConnecting) until(connectUntilUs_);
  if (state_ == kConnected) {
    // (While bytes that came before a deadline wait unread, reading them
    // is what the judgement waits for, not a time.)
    if (address_.telnet && judgeAtUs_ < 0) until(telnet_.NextDeadlineUs());
    if (stalledSinceUs_ >= 0) until(stalledSinceUs_ + kStallUs);
    if (nowUs < lineFreeAtUs_) until(lineFreeAtUs_);
  }
  return next;
}

void RemotePort::ReadSocket(std::int64_t nowUs) {
  // One read a wake-up, of no more than the input queue can take (Telnet
  // gives at most as many data bytes as it reads): a server that keeps the
  // socket full can neither hold the loop nor overflow the queue.
  const std::size_t room = ReadRoom();
  if (room == 0) return;
  char buffer[kReadChunk];
  ssize_t n;
  do n = recv(fd_, buffer, room, MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  if (n > 0) {
    const std::string_view in(buffer, static_cast<std::size_t>(n));
    unreadAtDue_ -= std::min(unreadAtDue_, static_cast<std::size_t>(n));
    if (address_.telnet) {
      std::string data;
      telnet_.Feed(in, nowUs, data);
      for (const char c : data) Deliver(static_cast<std::uint8_t>(c));
      carried_ = carried_ || !data.empty();
    } else {
      for (const char c : in) Deliver(static_cast<std::uint8_t>(c));
      carried_ = true;
    }
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  Lost(nowUs);  // closed by the server, or reset
}

void RemotePort::JudgeAnswers(std::int64_t nowUs) {
  for (;;) {
    if (judgeAtUs_ < 0) {
      const std::int64_t due = telnet_.NextDeadlineUs();
      if (due < 0 || nowUs < due) return;
      judgeAtUs_ = nowUs;
      unreadAtDue_ = Unread();
    }
    if (unreadAtDue_ > 0) return;
    const std::int64_t at = std::exchange(judgeAtUs_, -1);
    telnet_.Tick(at, nowUs);
    if (at == nowUs) return;  // judged as of now: nothing more is due
  }
}

std::size_t RemotePort::Unread() const {
  int n = 0;
  return ioctl(fd_, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
}

void RemotePort::Flush(std::int64_t nowUs) {
  if (state_ != kConnected) return;
  while (!out_.empty()) {
    const ssize_t n = send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      out_.erase(0, static_cast<std::size_t>(n));
      stalledSinceUs_ = -1;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return Lost(nowUs);
  }
  if (out_.empty()) return;
  if (stalledSinceUs_ < 0) stalledSinceUs_ = nowUs;
  if (nowUs - stalledSinceUs_ >= kStallUs || out_.size() > kOutLimit) Lost(nowUs);
}

// --- The line --------------------------------------------------------------

rfc2217::LineRequest RemotePort::Wanted() const {
  const LineFrame line = uart_.Frame();
  rfc2217::LineRequest r;
  r.baud = line.WholeBaud();
  r.dataSize = line.framing.dataBits;
  switch (line.framing.parity) {
    case Parity::None: r.parity = rfc2217::kParityNone; break;
    case Parity::Odd: r.parity = rfc2217::kParityOdd; break;
    case Parity::Even: r.parity = rfc2217::kParityEven; break;
    case Parity::Mark: r.parity = rfc2217::kParityMark; break;
    case Parity::Space: r.parity = rfc2217::kParitySpace; break;
  }
  r.stopSize = line.framing.stopHalfBits == 2   ? rfc2217::kStopOne
               : line.framing.stopHalfBits == 3 ? rfc2217::kStopOneAndHalf
                                                : rfc2217::kStopTwo;
  r.breakOn = line.breakOn;
  r.dtr = uart_.Dtr();
  r.rts = uart_.Rts();
  return r;
}

void RemotePort::SendLine(std::int64_t nowUs) {
  if (!address_.telnet || state_ != kConnected) return;
  telnet_.Request(Wanted(), nowUs);
  out_ += telnet_.TakeOutput();
  Flush(nowUs);
}

void RemotePort::ApplyLine() { SendLine(NowUs()); }
void RemotePort::ApplyModem() { SendLine(NowUs()); }

void RemotePort::CheckTaken() {
  // Answers come one by one: check once all of them are in (or late),
  // and only what the terminal programmed, not the channel's opening.
  if (!IsOpen() || telnet_.LineAnswersPending() || telnet_.takenGeneration() == checkedGeneration_) return;
  checkedGeneration_ = telnet_.takenGeneration();
  LineFrame asked = uart_.Frame();
  // Two stop bits in place of a refused 1.5 have been said already.
  if (telnet_.stopFallback() && asked.framing.stopHalfBits == 3) asked.framing.stopHalfBits = 4;
  const std::string notice = checker_.Check(name(), asked, HeldBy(telnet_.taken()));
  if (!notice.empty()) Notice(notice);
}

void RemotePort::PutOnLine(std::uint8_t byte, std::int64_t nowUs) {
  if (state_ != kConnected) return;  // no line: the byte is lost, as on a pulled cable
  if (address_.telnet) {
    telnet_.Send(byte);
    out_ += telnet_.TakeOutput();
  } else {
    out_ += static_cast<char>(byte);
  }
  carried_ = true;
  lineFreeAtUs_ = std::max(lineFreeAtUs_, nowUs) + static_cast<std::int64_t>(uart_.CharTimeUs());
  Flush(nowUs);
}

bool RemotePort::LineUp() {
  // Over Telnet, data waits until the line it is to run on has been asked.
  return state_ == kConnected && (!address_.telnet || telnet_.LineStated());
}

bool RemotePort::LineDrained(std::int64_t nowUs) {
  if (state_ != kConnected) return true;
  int unacked = 0;
  if (!out_.empty() || (ioctl(fd_, SIOCOUTQ, &unacked) == 0 && unacked > 0)) {
    unackedSeen_ = true;
    return false;
  }
  if (unackedSeen_) {
    // The server has only now taken the last byte: it still needs its
    // character time on the far line.
    unackedSeen_ = false;
    lineFreeAtUs_ = std::max(lineFreeAtUs_, nowUs + static_cast<std::int64_t>(uart_.CharTimeUs()));
  }
  return nowUs >= lineFreeAtUs_;
}

std::uint8_t RemotePort::ModemStatus() {
  // Without a connection (or a raw stream, or a server that never said)
  // nothing holds the sending back; bytes are dropped or go as they come.
  if (state_ != kConnected || !address_.telnet || !telnet_.modemNotified()) return 0x30;
  return static_cast<std::uint8_t>(telnet_.modemState() & 0xF0);
}

}  // namespace platform::host
