// Remote ports against ser2net on 127.0.0.1 with a pseudo-terminal behind
// it: the channel as the terminal drives it, through the UART registers.
#include "platform/host/lines/remote/remote_port.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <vector>

#include "platform/input_queue.h"
#include "platform/platform.h"
#include "ser2net_harness.h"
#include "tcp_peer.h"

namespace rtty::testing {
namespace {

using namespace platform::host;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr const char* kNoHandshake = ":110,N,7,2,RS,CS0,DS0";

TEST(RemoteAddress, Forms) {
  struct Case {
    const char* text;
    bool ok;
    bool telnet;
    const char* host;
    const char* port;
  };
  const Case cases[] = {
      {"rfc2217://radio.example:2217", true, true, "radio.example", "2217"},
      {"tcp:10.0.0.7:4001", true, false, "10.0.0.7", "4001"},
      {"rfc2217://[::1]:7000", true, true, "::1", "7000"},
      {"tcp:localhost:telnet", true, false, "localhost", "telnet"},
      {"tcp:10.0.0.7:65535", true, false, "10.0.0.7", "65535"},
      {"tcp:10.0.0.7:99999", false, false, "", ""},  // would wrap to 34463
      {"rfc2217://10.0.0.7:0", false, true, "", ""},
      {"tcp:10.0.0.7:123456789012", false, false, "", ""},
      {"rfc2217://radio.example", false, true, "", ""},
      {"tcp::4001", false, false, "", ""},
      {"rfc2217://[::1]7000", false, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RemoteAddress a;
    std::string error;
    EXPECT_EQ(ParseRemoteAddress(c.text, a, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(a.telnet, c.telnet);
      EXPECT_EQ(a.host, c.host);
      EXPECT_EQ(a.port, c.port);
    } else {
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
  }
  RemoteAddress a;
  std::string error;
  EXPECT_FALSE(ParseRemoteAddress("/dev/ttyUSB0", a, error));
  EXPECT_EQ(error, "") << "a device path is not a remote port at all";
}

TEST(RemotePort, NothingListeningOrNoSuchHostIsAStartUpError) {
  std::string error;
  const std::string refused = "rfc2217://127.0.0.1:" + std::to_string(Ser2Net::FreePort());
  EXPECT_EQ(RemotePort::Connect(refused, kCom1, error), nullptr);
  EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
  EXPECT_EQ(RemotePort::Connect("tcp:no-such-host.invalid:4001", kCom1, error), nullptr);
  EXPECT_NE(error.find("unknown host no-such-host.invalid"), std::string::npos) << error;
}

// The terminal's side: a port, its registers, and the host's wait.
struct Terminal {
  std::unique_ptr<RemotePort> port;
  std::vector<std::string> notices;

  explicit Terminal(const std::string& address) {
    std::string error;
    port = RemotePort::Connect(address, kCom1, error);
    EXPECT_NE(port, nullptr) << error;
    if (port) {
      EXPECT_EQ(port->Open(kNoHandshake), platform::kOk);
    }
  }
  // The line control value and divisor, as the terminal programs them.
  void Program(std::uint8_t lcr, std::uint16_t divisor) {
    port->PortOut(kCom1 + 3, static_cast<std::uint8_t>(lcr | 0x80));
    port->PortOut(kCom1 + 0, static_cast<std::uint8_t>(divisor & 0xFF));
    port->PortOut(kCom1 + 1, static_cast<std::uint8_t>(divisor >> 8));
    port->PortOut(kCom1 + 3, lcr);
  }
  void Keying(std::uint8_t pattern) { port->PortOut(kCom1 + 4, static_cast<std::uint8_t>(0x08 | pattern)); }
  // One wake-up of the host: poll on what the port wants, then service.
  void Wake(int maxMs = 20) {
    std::vector<pollfd> fds;
    port->AddPollFds(fds);
    int timeout = maxMs;
    if (const std::int64_t due = port->NextDeadlineUs(); due >= 0)
      timeout = static_cast<int>(std::clamp<std::int64_t>((due - MonotonicUs() + 999) / 1000, 0, maxMs));
    poll(fds.data(), fds.size(), timeout);
    port->Service(fds.data(), fds.size());
    for (std::string n; !(n = port->TakeNotice()).empty();) notices.push_back(n);
  }
  template <typename Done>
  bool WakeUntil(Done done) {
    const auto until = Clock::now() + Ser2Net::kPatience;
    while (!done() && Clock::now() < until) Wake();
    return done();
  }
  bool Noticed(const std::string& text) const {
    return std::find(notices.begin(), notices.end(), text) != notices.end();
  }
  bool TransmitterIdle() { return (port->PortIn(kCom1 + 5) & 0x60) == 0x60; }
  void Send(const std::string& text) {
    for (const char c : text) {
      ASSERT_TRUE(WakeUntil([&] { return (port->PortIn(kCom1 + 5) & 0x20) != 0; }));
      ASSERT_EQ(port->Write(static_cast<std::uint8_t>(c)), platform::kOk);
    }
  }
  std::string Received() {
    std::string got;
    std::uint8_t b;
    while (port->Waiting() > 0 && port->Read(b) == platform::kOk) got += static_cast<char>(b);
    return got;
  }
  // Up to max received bytes, as a terminal busy drawing takes them; an
  // overflow or a line error fails the test.
  std::string Take(std::size_t max) {
    std::string got;
    std::uint8_t b;
    while (got.size() < max && port->Waiting() > 0) {
      EXPECT_EQ(port->Read(b), platform::kOk) << "after " << got.size() << " bytes";
      got += static_cast<char>(b);
    }
    return got;
  }
};

struct RemotePortRfc2217 : Rfc2217ServerTest {};

TEST_F(RemotePortRfc2217, ProgrammedLineReachesTheDevice) {
  Terminal t(server.Address());
  ASSERT_NE(t.port, nullptr);
  t.Program(0x04, 2504);  // Baudot: 5 bits, 1.5 stop bits, 46 baud
  // ser2net has no 1.5 stop bits: 2 are asked instead, and that is said.
  ASSERT_TRUE(t.WakeUntil([&] { return t.Noticed("COM1: RUNS 2 STOP BITS, NOT 1.5"); }));
  ASSERT_TRUE(t.WakeUntil([&] { return server.Settings().outputSpeed == 46; }));
  EXPECT_TRUE(t.WakeUntil([&] { return (server.Settings().cflag & kCstopb) != 0; }));
  t.Program(0x03, 96);  // 8 bits, 1 stop bit, 1200 baud
  ASSERT_TRUE(t.WakeUntil([&] { return server.Settings().outputSpeed == 1200; }));
  EXPECT_EQ(server.Settings().cflag & kCstopb, 0u);
  EXPECT_EQ(std::count(t.notices.begin(), t.notices.end(), "COM1: RUNS 2 STOP BITS, NOT 1.5"), 1);
}

TEST_F(RemotePortRfc2217, BytesBothWaysPacedByTheUart) {
  Terminal t(server.Address());
  ASSERT_NE(t.port, nullptr);
  t.Program(0x03, 12);  // 9600 baud, 8 bits
  std::string text = "RYRY \xFF\x7F\r\n";
  text += '\xFF';
  t.Send(text);
  EXPECT_EQ(server.Receive(text.size(), [&] { t.Wake(1); }), text);
  const std::string incoming = "CQ \xFF\xFF DE";
  server.Send(incoming);
  std::string got;
  EXPECT_TRUE(t.WakeUntil([&] { return (got += t.Received()).size() >= incoming.size(); }));
  EXPECT_EQ(got, incoming);
}

TEST_F(RemotePortRfc2217, UnsentTextStaysQueuedAndUnkeyWaitsForTheLine) {
  Terminal t(server.Address());
  ASSERT_NE(t.port, nullptr);
  t.Program(0x04, 2504);  // about 0.16 s a character
  t.Keying(0x03);
  for (const char c : std::string("RYRYRY")) ASSERT_EQ(t.port->Write(static_cast<std::uint8_t>(c)), platform::kOk);
  // Handed to the line one at a time: most of it is still ours.
  EXPECT_GT(t.port->Queued(), 3u);
  EXPECT_FALSE(t.TransmitterIdle());
  // Sent in full only as the line runs; then idle once the last one's
  // character time has passed.
  ASSERT_TRUE(t.WakeUntil([&] { return t.port->Queued() == 0; }));
  EXPECT_FALSE(t.TransmitterIdle()) << "the last character has its line time still to run";
  const std::string got = server.Receive(6, [&] { t.Wake(1); });
  EXPECT_EQ(got.size(), 6u);
  ASSERT_TRUE(t.WakeUntil([&] { return t.TransmitterIdle(); }));
}

TEST_F(RemotePortRfc2217, ADroppedConnectionHoldsSendingAndGoesOnWhereItStopped) {
  Terminal t(server.Address());
  ASSERT_NE(t.port, nullptr);
  t.Program(0x03, 12);
  t.Keying(0x03);
  t.Send("A");
  EXPECT_EQ(server.Receive(1, [&] { t.Wake(1); }), "A");

  server.Stop();
  ASSERT_TRUE(t.WakeUntil([&] { return t.Noticed("COM1: CONNECTION LOST"); }));
  EXPECT_EQ(t.port->Hold(), platform::SendHold::kLineDown);
  EXPECT_EQ(t.port->PortIn(kCom1 + 5) & 0x20, 0) << "the holding register reads full";
  EXPECT_EQ(t.port->PortIn(kCom1 + 4) & 0x03, 0x03) << "the keying stays as the terminal wants it";
  // Bytes written meanwhile (a raw control key does not look) wait, and
  // no time-out ends the wait, however long.
  ASSERT_EQ(t.port->Write('B'), platform::kOk);
  ASSERT_EQ(t.port->Write('C'), platform::kOk);
  const auto later = Clock::now() + std::chrono::microseconds(UartPort::kBlockedUs + 300000);
  while (Clock::now() < later) t.Wake();
  ASSERT_EQ(t.port->Write('D'), platform::kOk);
  EXPECT_EQ(t.port->Queued(), 3u);

  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(t.WakeUntil([&] { return t.Noticed("COM1: CONNECTION BACK"); }));
  EXPECT_EQ(std::count(t.notices.begin(), t.notices.end(), "COM1: CONNECTION LOST"), 1);
  EXPECT_EQ(server.Receive(3, [&] { t.Wake(1); }), "BCD");
  t.Send("E\xFF");
  EXPECT_EQ(server.Receive(2, [&] { t.Wake(1); }), "E\xFF");
  ASSERT_TRUE(t.WakeUntil([&] { return server.Settings().outputSpeed == 9600; }));
}

// The pseudo-terminal behind the server has no CTS or DSR, and the server
// says so: with handshake on, nothing goes, and the wait ends in the
// channel's time-out as on a local port.
TEST_F(RemotePortRfc2217, HandshakeWaitsForTheServersCtsAndDsr) {
  std::string error;
  auto port = RemotePort::Connect(server.Address(), kCom1, error);
  ASSERT_NE(port, nullptr) << error;
  ASSERT_EQ(port->Open(":110,N,7,2"), platform::kOk);
  const auto until = Clock::now() + Ser2Net::kPatience;
  while ((port->PortIn(kCom1 + 6) & 0x30) != 0 && Clock::now() < until) port->Service();
  ASSERT_EQ(port->PortIn(kCom1 + 6) & 0x30, 0) << "no modem state from the server";
  ASSERT_EQ(port->Write('X'), platform::kOk);
  int result = platform::kOk;
  while (result == platform::kOk && Clock::now() < until) {
    port->Service();
    usleep(10000);
    result = port->Write('Y');
  }
  EXPECT_EQ(result, platform::kErrDeviceTimeout);
  char c;
  EXPECT_LE(read(server.master(), &c, 1), 0) << "nothing reached the line";
}

TEST(RemotePortTcp, RawBytesBothWays) {
  Ser2Net server(Ser2Net::kRaw);
  if (!server.Start()) GTEST_SKIP() << "ser2net cannot be run here:\n" << server.Log();
  Terminal t(server.Address());
  ASSERT_NE(t.port, nullptr);
  t.Program(0x03, 12);
  const std::string text = "\xFF\xFF\xFA\r\0x";
  t.Send(std::string(text.data(), 6));
  EXPECT_EQ(server.Receive(6, [&] { t.Wake(1); }), std::string(text.data(), 6));
  server.Send("\xFF\xF0ok");
  std::string got;
  EXPECT_TRUE(t.WakeUntil([&] { return (got += t.Received()).size() >= 4; }));
  EXPECT_EQ(got, "\xFF\xF0ok");
}

// --- Far ends that misbehave ----------------------------------------------

std::string TelnetDoubled(const std::string& data) {
  std::string out;
  for (const char c : data) {
    out += c;
    if (c == '\xFF') out += c;
  }
  return out;
}

// A peer that keeps the socket full: each wake-up reads no more than the
// input queue has room for, so the loop is never held and the queue never
// overflows, and every byte arrives once, in order, however slowly the
// terminal takes them.
TEST(RemotePortFlood, APeerThatKeepsTheSocketFullIsReadAtTheTerminalsPaceAndLosesNothing) {
  for (const bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "rfc2217" : "tcp");
    TcpPeer peer;
    Terminal t(peer.Address(telnet ? "rfc2217://" : "tcp:"));
    ASSERT_NE(t.port, nullptr);
    const int fd = peer.Accept(5000);
    ASSERT_GE(fd, 0);
    std::string flood = Numbered(1 << 20);
    flood[1000] = '\xFF';  // a doubled IAC over Telnet
    const std::string wire = telnet ? TelnetDoubled(flood) : flood;
    std::size_t offered = 0;
    std::string got;
    // Nobody takes anything yet: the queue fills, and then the socket is
    // not watched for input, so the wait sleeps rather than spin.
    ASSERT_TRUE(t.WakeUntil([&] {
      offered += TcpPeer::Offer(fd, std::string_view(wire).substr(offered));
      return t.port->Waiting() == static_cast<int>(platform::InputQueue::kCapacity);
    }));
    int woken = 0;
    for (int i = 0; i < 20; ++i) {
      std::vector<pollfd> fds;
      t.port->AddPollFds(fds);
      if (poll(fds.data(), fds.size(), 10) > 0) ++woken;
      t.port->Service(fds.data(), fds.size());
    }
    EXPECT_LE(woken, 2) << "a full queue still wakes the wait";  // (the client's own output may go once)
    const auto until = Clock::now() + Ser2Net::kPatience;
    while (got.size() < flood.size() && Clock::now() < until) {
      offered += TcpPeer::Offer(fd, std::string_view(wire).substr(offered));
      TcpPeer::Take(fd);  // the client's negotiation, not looked at
      t.Wake(1);
      ASSERT_LE(t.port->Waiting(), static_cast<int>(platform::InputQueue::kCapacity));
      got += t.Take(1500);
    }
    EXPECT_EQ(got.size(), flood.size());
    EXPECT_TRUE(got == flood) << "changed or out of order";
  }
}

TEST(RemotePortFlood, AnEndlessSubnegotiationIsDroppedAndWhatFollowsArrives) {
  TcpPeer peer;
  Terminal t(peer.Address("rfc2217://"));
  ASSERT_NE(t.port, nullptr);
  const int fd = peer.Accept(5000);
  ASSERT_GE(fd, 0);
  std::string wire = "\xFF\xFA\x2C\x6B";  // IAC SB COM-PORT NOTIFY-MODEMSTATE ...
  const std::string junk(64 * 1024, 'z');
  // A megabyte of it, no IAC SE ever, then a greeting.
  std::size_t junkSent = 0, offered = 0, dataBytes = 0;
  std::string tail;
  const auto until = Clock::now() + Ser2Net::kPatience;
  while (Clock::now() < until) {
    if (offered == wire.size()) {
      if (junkSent < 16) {
        wire = junk, offered = 0, ++junkSent;
      } else if (junkSent == 16) {
        wire = "HELLO", offered = 0, ++junkSent;
      }
    }
    offered += TcpPeer::Offer(fd, std::string_view(wire).substr(offered));
    TcpPeer::Take(fd);
    t.Wake(1);
    const std::string got = t.Take(4096);
    dataBytes += got.size();
    tail = (tail + got).substr(std::max<std::size_t>((tail + got).size(), 5) - 5);
    if (tail == "HELLO") break;
  }
  EXPECT_EQ(tail, "HELLO") << "what followed was swallowed";
  EXPECT_GT(dataBytes, 16u * junk.size() - 4096) << "swallowed past the cut";
  EXPECT_EQ(std::count(t.notices.begin(), t.notices.end(), "COM1: THE SERVER SENT AN OVERLONG OPTION, DROPPED"), 1);
}

// --- The server's time to answer, on the test's own clock -----------------

// A port whose clock is the test's, and the server's end of its connection.
struct ClockedPort {
  static constexpr std::int64_t kStart = 1000000000;
  std::int64_t now = kStart;
  std::int64_t servicedAt = kStart;  // the port's last service (or its connection)
  TcpPeer peer;
  std::unique_ptr<RemotePort> port;
  int fd = -1;
  std::vector<std::string> notices;
  std::size_t delivered = 0;

  ClockedPort() {
    std::string error;
    port = RemotePort::Connect(peer.Address("rfc2217://"), kCom1, error, [this] { return now; });
    EXPECT_NE(port, nullptr) << error;
    if (!port) return;
    EXPECT_EQ(port->Open(kNoHandshake), platform::kOk);
    fd = peer.Accept(5000);
    EXPECT_GE(fd, 0);
  }
  // One wake-up at the test's time; the terminal takes what came when it
  // is told to.
  void Wake(bool take) {
    std::vector<pollfd> fds;
    port->AddPollFds(fds);
    poll(fds.data(), fds.size(), 1);
    port->Service(fds.data(), fds.size());
    servicedAt = now;
    for (std::string n; !(n = port->TakeNotice()).empty();) notices.push_back(n);
    std::uint8_t b;
    while (take && port->Waiting() > 0 && port->Read(b) == platform::kOk) ++delivered;
  }
  bool Noticed(const std::string& text) const {
    return std::find(notices.begin(), notices.end(), text) != notices.end();
  }
};

// A server that floods the line with data and never answers the question
// it was asked: however much it sends, the question is given up on as
// soon as what it had sent by the time of the answer is read, and not a
// byte later. Before that, the connection to a server that has not agreed
// to COM-PORT holds the sending.
TEST(RemotePortAnswers, AFloodNeverPutsOffTheTimeToAnswer) {
  struct Case {
    const char* what;
    std::string opening;   // the server's first words
    std::string question;  // what the port asks and the server leaves unanswered
    const char* notice;
  };
  const Case cases[] = {
      {"never agrees to COM-PORT", "", "\xFF\xFB\x2C", "COM1: THE SERVER TAKES NO LINE SETTINGS"},
      {"agrees, then answers nothing", "\xFF\xFD\x2C", "\xFF\xFA\x2C\x05", "COM1: NO MODEM LINES"},
  };
  const std::string flood(64 * 1024, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClockedPort t;
    ASSERT_NE(t.port, nullptr);
    ASSERT_GE(t.fd, 0);
    ASSERT_EQ(TcpPeer::Offer(t.fd, c.opening), c.opening.size());
    std::string heard;
    std::int64_t askedAt = -1;
    std::size_t offered = 0, offeredByTheAnswer = 0;  // (what the server's socket took)
    bool heldBefore = true, dueSeen = false;
    for (int wake = 0; wake < 20000 && !t.Noticed(c.notice); ++wake) {
      offered += TcpPeer::Offer(t.fd, flood);
      heard += TcpPeer::Take(t.fd);
      if (askedAt < 0 && heard.find(c.question) != std::string::npos) askedAt = t.servicedAt;
      // Everything offered up to the wake-up at which the answer falls due.
      if (!dueSeen) {
        offeredByTheAnswer = offered;
        dueSeen = askedAt >= 0 && t.now >= askedAt + rfc2217::Client::kAnswerUs;
        heldBefore = heldBefore && (dueSeen || t.port->Hold() == platform::SendHold::kLineDown);
      }
      t.Wake(true);
      t.now += 10000;
    }
    ASSERT_TRUE(t.Noticed(c.notice)) << "put off while the flood lasts; asked at " << askedAt;
    EXPECT_GE(t.servicedAt, askedAt + rfc2217::Client::kAnswerUs) << "given up on early";
    EXPECT_LE(t.delivered, offeredByTheAnswer) << "judged only after bytes sent later were read";
    int unsent = 0;
    EXPECT_TRUE(ioctl(t.fd, SIOCOUTQ, &unsent) == 0 && unsent > 0) << "the flood had stopped";
    EXPECT_EQ(std::count(t.notices.begin(), t.notices.end(), c.notice), 1);
    if (c.opening.empty()) {
      EXPECT_TRUE(heldBefore) << "sent before the server's answer was due";
      EXPECT_EQ(t.port->Hold(), platform::SendHold::kNone) << "sending still held";
    }
  }
}

// The server agrees in time, but its word waits unread behind data while
// the terminal takes nothing: it is not late for that.
TEST(RemotePortAnswers, AnAnswerWaitingUnreadBehindDataIsInTime) {
  ClockedPort t;
  ASSERT_NE(t.port, nullptr);
  ASSERT_GE(t.fd, 0);
  const std::string wire = std::string(20000, 'a') + "\xFF\xFD\x2C" + std::string(16000, 'b');
  std::size_t offered = 0;
  for (int wake = 0; wake < 1000 && offered < wire.size(); ++wake) {
    offered += TcpPeer::Offer(t.fd, std::string_view(wire).substr(offered));
    t.Wake(false);
  }
  ASSERT_EQ(offered, wire.size());
  ASSERT_EQ(t.port->Waiting(), static_cast<int>(platform::InputQueue::kCapacity));
  // Well past the time to agree, with nothing read meanwhile.
  while (t.now < ClockedPort::kStart + 2 * rfc2217::Client::kAnswerUs) {
    t.Wake(false);
    t.now += 100000;
  }
  for (int wake = 0; wake < 1000 && t.delivered < wire.size() - 3; ++wake) {
    t.Wake(true);
    t.now += 1000;
  }
  EXPECT_EQ(t.delivered, wire.size() - 3);
  EXPECT_FALSE(t.Noticed("COM1: THE SERVER TAKES NO LINE SETTINGS"));
  EXPECT_EQ(t.port->Hold(), platform::SendHold::kNone);
  EXPECT_NE(TcpPeer::Take(t.fd).find("\xFF\xFA\x2C\x01"), std::string::npos) << "no speed asked";
}

// The wait before connecting again, as the port has it just after a
// connection ended.
std::int64_t RetryWaitAfterLoss(Terminal& t) {
  if (!t.WakeUntil([&] { return !t.port->Connected(); })) return -1;
  return t.port->NextDeadlineUs() - MonotonicUs();
}

TEST(RemotePortReconnect, TheWaitGrowsWhileConnectionsCarryNothingAndIsShortAfterOneThatDid) {
  TcpPeer peer;
  Terminal t(peer.Address());
  ASSERT_NE(t.port, nullptr);
  // A server that takes each connection and hangs up at once.
  std::vector<std::int64_t> waits;
  for (int i = 0; i < 4; ++i) {
    const int fd = peer.Accept(20000);
    ASSERT_GE(fd, 0) << "no connection " << i;
    peer.Hangup(fd);
    waits.push_back(RetryWaitAfterLoss(t));
    ASSERT_GT(waits.back(), 0);
    t.WakeUntil([&] { return t.port->Connected(); });
  }
  for (std::size_t i = 1; i < waits.size(); ++i)
    EXPECT_GT(waits[i], waits[i - 1] * 3 / 2) << "the wait did not grow: " << i;
  EXPECT_LE(waits.back(), RemotePort::kMaxRetryUs);
  // One that carried data: the next try comes soon.
  const int fd = peer.Accept(20000);
  ASSERT_GE(fd, 0);
  TcpPeer::Offer(fd, "DATA");
  std::string got;
  ASSERT_TRUE(t.WakeUntil([&] { return (got += t.Take(4)).size() == 4; }));
  peer.Hangup(fd);
  EXPECT_LE(RetryWaitAfterLoss(t), RemotePort::kFirstRetryUs);
}

}  // namespace
}  // namespace rtty::testing
