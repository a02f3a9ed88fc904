// The Telnet COM-PORT client fed what a server might send, split anywhere,
// with time passing and the UART asking for lines in between.
//
// Checks, on any input: what it keeps is bounded (a subnegotiation never
// past kMaxSubnegotiation, no more data out than bytes in, its own output
// a bounded amount for each byte in, each event said at most once), and its
// deadlines never lie in the past after a tick.
//
// And on a well-formed stream made from the same input (data bytes with
// IAC doubled, option commands, NOPs, short subnegotiations, the server in
// binary mode throughout), every data byte comes out once and in order,
// however the stream is cut.
//
// Input: a byte of each pair is what the server sends; the other says how
// the stream is cut, how much time passes and when the UART asks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/lines/remote/rfc2217.h"

#define FUZZ_CHECK(cond)           \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

namespace {

using namespace platform::host::rfc2217;

LineRequest RequestOf(std::uint8_t b) {
  LineRequest r;
  r.baud = b & 1 ? 45 : 110 + b;
  r.dataSize = 5 + (b >> 1) % 4;
  r.parity = static_cast<Parity>(1 + (b >> 3) % 5);
  r.stopSize = static_cast<StopSize>(1 + (b >> 5) % 3);
  r.dtr = b & 0x40;
  r.rts = b & 0x80;
  return r;
}

// Feeds in pieces as the cuts say; checks the bounds after each piece.
// The data that came out.
std::string Run(Client& c, const std::string& in, const std::uint8_t* cuts, std::size_t ncuts) {
  std::string data;
  std::int64_t now = 0;
  std::size_t at = 0, fed = 0, events = 0;
  for (std::size_t i = 0; at < in.size(); ++i) {
    const std::uint8_t cut = ncuts ? cuts[i % ncuts] : 0;
    const std::size_t n = std::min<std::size_t>(in.size() - at, 1 + (cut & 0x1F));
    const std::size_t before = data.size();
    c.Feed(std::string_view(in).substr(at, n), now, data);
    at += n;
    fed += n;
    FUZZ_CHECK(data.size() - before <= n);
    FUZZ_CHECK(c.SubnegotiationHeld() <= Client::kMaxSubnegotiation);
    if (cut & 0x20) c.Request(RequestOf(cut), now);
    if (cut & 0x40) now += Client::kAnswerUs / 3;
    c.Tick(now);
    const std::int64_t next = c.NextDeadlineUs();
    FUZZ_CHECK(next == -1 || next > now);
    // Answers to options and line commands: a bounded amount for each byte
    // in. The most is a server that says DO COM-PORT (3 bytes) again and
    // again with DONT between: each DO is answered with WILL and the whole
    // line set again (about 60 bytes).
    FUZZ_CHECK(c.TakeOutput().size() <= 24 * n + 128);
    for (Event e; c.TakeEvent(e);) ++events;
    FUZZ_CHECK(events <= 4);
  }
  (void)fed;
  return data;
}

// A well-formed stream of the server's from the fuzz bytes, and the data
// it carries.
std::string WellFormed(const std::uint8_t* data, std::size_t size, std::string& payload) {
  std::string s = {static_cast<char>(kIac), static_cast<char>(kWill), static_cast<char>(kOptBinary)};
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    switch (b % 8) {
      case 0: {  // an option command, never taking binary back
        const std::uint8_t verbs[] = {kWill, kWont, kDo, kDont};
        std::uint8_t opt = static_cast<std::uint8_t>(b >> 3);
        const std::uint8_t verb = verbs[(b >> 1) % 4];
        if (opt == kOptBinary && (verb == kWont || verb == kDont)) opt = kOptSga;
        s += static_cast<char>(kIac);
        s += static_cast<char>(verb);
        s += static_cast<char>(opt);
        break;
      }
      case 1:  // NOP
        s += static_cast<char>(kIac);
        s += static_cast<char>(241);
        break;
      case 2: {  // a short subnegotiation, IAC doubled inside
        s += static_cast<char>(kIac);
        s += static_cast<char>(kSb);
        s += static_cast<char>(kOptComPort);
        s += static_cast<char>(kServerOffset + b % 12);
        for (int k = 0; k < b % 7; ++k) {
          s += static_cast<char>(k == 3 ? kIac : b);
          if (k == 3) s += static_cast<char>(kIac);
        }
        s += static_cast<char>(kIac);
        s += static_cast<char>(kSe);
        break;
      }
      default: {  // data, 255 doubled
        const char d = static_cast<char>(b * 37);
        payload += d;
        s += d;
        if (static_cast<std::uint8_t>(d) == kIac) s += d;
        break;
      }
    }
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Even bytes the stream, odd bytes the cuts.
  std::string raw, cuts;
  for (std::size_t i = 0; i < size; ++i) (i % 2 ? cuts : raw) += static_cast<char>(data[i]);
  const auto* c = reinterpret_cast<const std::uint8_t*>(cuts.data());
  {
    Client client;
    client.Start(0);
    Run(client, raw, c, cuts.size());
  }
  {
    Client client;
    client.Start(0);
    std::string payload;
    const std::string stream =
        WellFormed(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(), payload);
    FUZZ_CHECK(Run(client, stream, c, cuts.size()) == payload);
  }
  return 0;
}
