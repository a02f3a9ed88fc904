// The XML-RPC server's HTTP reader fed what a peer might send, cut
// anywhere, request after request.
//
// Checks, on any input: it never holds more than its bounds (the head's,
// the body's, and what one piece brought beyond them); a complete request's
// body is never over the limit; once refused it stays refused.
//
// Input: the first byte of each pair says how long the next piece is; the
// rest is what the peer sends.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/host/xmlrpc/server/http_request.h"

#define FUZZ_CHECK(cond)           \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::host::HttpRequestReader;
  HttpRequestReader r;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t piece = 1 + data[at++] % 64;
    const std::size_t n = piece < size - at ? piece : size - at;
    const bool refused = r.state() == HttpRequestReader::State::kError;
    HttpRequestReader::State s = r.Feed(std::string_view(reinterpret_cast<const char*>(data + at), n));
    at += n;
    FUZZ_CHECK(!refused || s == HttpRequestReader::State::kError);
    while (s == HttpRequestReader::State::kComplete) {
      FUZZ_CHECK(r.body().size() <= HttpRequestReader::kBodyLimit);
      s = r.Next();
    }
    if (s != HttpRequestReader::State::kError)
      FUZZ_CHECK(r.Held() <= HttpRequestReader::kHeadLimit + HttpRequestReader::kBodyLimit + 64);
  }
  return 0;
}
