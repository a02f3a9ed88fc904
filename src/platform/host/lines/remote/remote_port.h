// A channel whose serial port is at the far end of a TCP connection:
// "rfc2217://HOST:PORT", a terminal server speaking Telnet with the
// COM-PORT option, or "tcp:HOST:PORT", a raw byte stream whose line
// settings are the far end's business.
//
// Principles: the host name is looked up once, at start-up, where an
// unknown host or a refused connection is an error naming the host and
// the reason; from then on nothing waits. The socket is non-blocking and
// takes part in the host's one poll(). Bytes go out one at a time, paced
// by the UART model as on a local device, so unsent text stays in the
// terminal. The protocol has no "transmitter empty": the line counts as
// drained once the server's TCP has taken every byte and each byte has
// had its character time on the far line, counted from when it was sent
// and at the latest from when the last one was seen taken. The register
// settings go to the server as COM-PORT commands (speed, data size,
// parity, stop bits, break, DTR and RTS); its answers are checked against
// what was asked, and its modem-state notices are CTS and DSR.
//
// The socket is read once a wake-up, no more than the input queue has
// room for; with the queue full it is not read at all, and TCP holds the
// server back until the terminal has caught up. The server's time to
// answer counts from when it was asked; an answer it sent in time may
// still wait unread behind other bytes, so when an answer falls due the
// port notes how much is waiting, and judges as of that moment once it has
// read that much: a server that floods the line is judged as soon as the
// bytes it sent by then are read, however long it goes on.
//
// A connection that drops (closed, reset, or a server that takes nothing
// for kStallUs) is said once ("COM1: CONNECTION LOST"); sending is held
// (what is typed stays in the terminal), and the port connects again by
// itself and says so when it is back ("COM1: CONNECTION BACK"). The wait
// before the next try starts at kFirstRetryUs after a connection that
// carried data, and doubles (up to kMaxRetryUs) after each that did not
// (a server that takes the connection and closes it). On a new
// connection the line, the keying lines as the terminal has them
// included, goes to the server before any data; sending then goes on
// where it stopped.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/lines/line_check.h"
#include "platform/host/lines/remote/rfc2217.h"
#include "platform/host/lines/uart_port.h"

namespace platform::host {

struct RemoteAddress {
  bool telnet = false;  // rfc2217:// (else tcp:)
  std::string host;
  std::string port;
};

// "rfc2217://HOST:PORT" or "tcp:HOST:PORT" (HOST may be "[v6 address]");
// false when the text is neither, with a reason in error. A text with
// neither prefix is not a remote port: false with error empty.
bool ParseRemoteAddress(const std::string& text, RemoteAddress& out, std::string& error);

class RemotePort final : public UartPort {
 public:
  static constexpr std::int64_t kStartConnectUs = 3000000;  // start-up's wait for a slow server
  static constexpr std::int64_t kConnectUs = 10000000;      // a connection attempt gives up
  static constexpr std::int64_t kFirstRetryUs = 500000;
  static constexpr std::int64_t kMaxRetryUs = 8000000;
  static constexpr std::int64_t kStallUs = 10000000;        // a server that takes nothing
  static constexpr std::size_t kReadChunk = 4096;            // the most one wake-up reads

  // Looks up the host, connects (waiting up to kStartConnectUs, then
  // going on in the background); null with a reason in error. The port's
  // times are read from clock.
  static std::unique_ptr<RemotePort> Connect(const std::string& text, std::uint16_t base, std::string& error,
                                             Clock clock = MonotonicUs);
  ~RemotePort() override;

  bool Connected() const { return state_ == kConnected; }

 protected:
  void ApplyLine() override;
  void ApplyModem() override;
  void PutOnLine(std::uint8_t byte, std::int64_t nowUs) override;
  bool LineDrained(std::int64_t nowUs) override;
  bool LineUp() override;
  std::uint8_t ModemStatus() override;
  void AddLineFds(std::vector<pollfd>& fds) override;
  void ServiceLine(const pollfd* fds, std::size_t count, std::int64_t nowUs) override;
  std::int64_t LineDeadlineUs(std::int64_t nowUs) override;

 private:
  enum State { kIdle, kConnecting, kConnected };

  RemotePort(RemoteAddress address, const sockaddr_storage& peer, socklen_t peerLength, std::uint16_t base,
             Clock clock);
  // Start a connection attempt; false with errno set when it failed at once.
  bool StartConnect(std::int64_t nowUs);
  // A connect in progress: done, failed or still going.
  void CheckConnect(std::int64_t nowUs);
  void OnConnected(std::int64_t nowUs);
  // The connection is gone (or never came): close and wait to retry.
  void Lost(std::int64_t nowUs);
  void ReadSocket(std::int64_t nowUs);
  // The Telnet time-outs due by nowUs, each judged once what had come
  // before it fell due has been read.
  void JudgeAnswers(std::int64_t nowUs);
  // Bytes the socket holds unread.
  std::size_t Unread() const;
  // How much the next read may take.
  std::size_t ReadRoom() const;
  void Flush(std::int64_t nowUs);
  void SendLine(std::int64_t nowUs);
  void CheckTaken();
  rfc2217::LineRequest Wanted() const;
  std::string Where() const;

  RemoteAddress address_;
  sockaddr_storage peer_{};
  socklen_t peerLength_ = 0;
  int fd_ = -1;
  State state_ = kIdle;
  bool everConnected_ = false;
  bool lostSaid_ = false;
  std::int64_t connectUntilUs_ = -1;
  std::int64_t retryAtUs_ = -1;
  std::int64_t retryDelayUs_ = kFirstRetryUs;
  bool carried_ = false;  // this connection has carried data either way

  rfc2217::Client telnet_;
  std::string out_;                  // bytes for the socket not yet taken by it
  std::int64_t stalledSinceUs_ = -1;
  std::int64_t lineFreeAtUs_ = 0;    // the last byte sent has left the far line
  bool unackedSeen_ = false;         // the server's TCP had not yet taken everything
  std::int64_t judgeAtUs_ = -1;      // an answer fell due then, and is judged as of then
  std::size_t unreadAtDue_ = 0;      // bytes that had come by then still to read

  LineChecker checker_;
  std::uint32_t checkedGeneration_ = 0;
};

}  // namespace platform::host
