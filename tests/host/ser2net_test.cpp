// The Telnet COM-PORT client against the real thing: ser2net on
// 127.0.0.1 in front of a pseudo-terminal, driven through a socket of the
// test's own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/host/lines/device/termios_map.h"
#include "platform/host/lines/line_check.h"
#include "platform/host/lines/remote/rfc2217.h"
#include "ser2net_harness.h"

namespace rtty::testing {
namespace {

using namespace platform::host;
using Clock = std::chrono::steady_clock;

// Every time given to the client must come from this one clock, since deadlines are compared with
// it. It is steady, so setting the system time cannot make an answer look late.
std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// A client on a connection to the server: what it sends goes out at once,
// what comes back is fed to it.
struct Session {
  rfc2217::Client client;
  // Stays -1 when the connection fails: the constructor does not fail the test itself. The
  // destructor closes any other value.
  int fd = -1;
  std::string data;

  explicit Session(int port) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      fd = -1;
    }
    // Only prepares the opening requests; they leave with the first Pump.
    client.Start(NowUs());
  }
  ~Session() {
    if (fd >= 0) close(fd);
  }
  // Send what the client has, take what the server sends, for a while.
  void Pump(int ms = 20) {
    // Taking the output empties it in the client, so a short send would lose bytes and is treated
    // as a failure. MSG_NOSIGNAL turns a closed connection into an error instead of a signal that
    // ends the test program.
    const std::string out = client.TakeOutput();
    if (!out.empty()) {
      ASSERT_EQ(send(fd, out.data(), out.size(), MSG_NOSIGNAL), static_cast<ssize_t>(out.size()));
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) > 0) {
      char buffer[1024];
      const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) client.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), NowUs(), data);
    }
    // Comes after the feeding, so an answer that has just arrived counts before the deadline is
    // judged.
    client.Tick(NowUs());
  }
  template <typename Done>
  bool PumpUntil(Done done) {
    const auto until = Clock::now() + Ser2Net::kPatience;
    while (!done() && Clock::now() < until) Pump();
    // Asked once more after the time ran out, so success in the last round still counts. The
    // condition runs many times and should change nothing.
    return done();
  }
};

struct Ser2NetCodec : Rfc2217ServerTest {};

TEST_F(Ser2NetCodec, LineSettingsReachTheDeviceAndAreAnswered) {
  Session s(server.port());
  ASSERT_GE(s.fd, 0);
  ASSERT_TRUE(s.PumpUntil([&] { return s.client.comPort(); })) << "the server never agreed to COM-PORT";
  struct Case {
    rfc2217::LineRequest line;
    std::uint32_t speed;
    bool cstopb;
  };
  const Case cases[] = {
      {{45, 5, rfc2217::kParityNone, rfc2217::kStopTwo, false, false, false}, 45, true},
      {{110, 7, rfc2217::kParitySpace, rfc2217::kStopTwo, false, false, false}, 110, true},
      {{1200, 8, rfc2217::kParityNone, rfc2217::kStopOne, false, false, false}, 1200, false},
      {{46, 5, rfc2217::kParityNone, rfc2217::kStopTwo, false, false, false}, 46, true},
  };
  // One session serves all cases, so each is a change from the line before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    s.client.Request(c.line, NowUs());
    ASSERT_TRUE(s.PumpUntil([&] { return !s.client.LineAnswersPending(); }));
    EXPECT_EQ(s.client.taken(), (rfc2217::LineTaken{c.line.baud, c.line.dataSize, c.line.parity, c.line.stopSize}));
    // Read from the pseudo-terminal itself, independent of the server's answers. It does not keep
    // data bits or parity, so those are checked only through taken().
    const DeviceReadBack rb = server.Settings();
    EXPECT_EQ(rb.outputSpeed, c.speed);
    EXPECT_EQ((rb.cflag & kCstopb) != 0, c.cstopb);
  }
}

TEST_F(Ser2NetCodec, OneAndAHalfStopBitsBecomeTwo) {
  Session s(server.port());
  ASSERT_TRUE(s.PumpUntil([&] { return s.client.comPort(); }));
  s.client.Request({45, 5, rfc2217::kParityNone, rfc2217::kStopOneAndHalf, false, false, false}, NowUs());
  // Both conditions are needed: the fallback is known as soon as 1.5 is given up, while the answer
  // to the 2 is still on its way.
  ASSERT_TRUE(s.PumpUntil([&] { return s.client.stopFallback() && !s.client.LineAnswersPending(); }));
  EXPECT_EQ(s.client.taken().stopSize, rfc2217::kStopTwo);
  const DeviceReadBack rb = server.Settings();
  EXPECT_EQ(rb.outputSpeed, 45u);
  EXPECT_NE(rb.cflag & kCstopb, 0u);
}

TEST_F(Ser2NetCodec, BytesBothWaysWithIac) {
  Session s(server.port());
  ASSERT_TRUE(s.PumpUntil([&] { return s.client.comPort(); }));
  s.client.Request({9600, 8, rfc2217::kParityNone, rfc2217::kStopOne, false, false, false}, NowUs());
  s.PumpUntil([&] { return !s.client.LineAnswersPending(); });
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // 261 bytes in all: after every single value come two 255s in a row, a CR LF and a CR with
  // nothing behind it, the cases where escaping could go wrong.
  all += "\xFF\xFF\r\n\r";
  for (const char c : all) s.client.Send(static_cast<std::uint8_t>(c));
  // The master does not block, so the 1 ms wait in Pump is what paces the reading.
  EXPECT_EQ(server.Receive(all.size(), [&] { s.Pump(1); }), all);
  server.Send(all);
  // Waiting for at least the full size lets surplus bytes that came along show up in the
  // comparison below.
  EXPECT_TRUE(s.PumpUntil([&] { return s.data.size() >= all.size(); }));
  EXPECT_EQ(s.data, all);
}

}  // namespace
}  // namespace rtty::testing
