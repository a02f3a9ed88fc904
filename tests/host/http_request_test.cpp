// The XML-RPC server's HTTP reader, fed bytes: what it makes of whole,
// split, pipelined, oversized and malformed requests.
#include "platform/host/xmlrpc/server/http_request.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::host {
namespace {

using State = HttpRequestReader::State;

// The length header is counted from the body, so the two always agree: "first" gives
// Content-Length: 5. Whatever is passed as extra goes in among the headers as it stands, so it
// must bring its own line end.
std::string Post(const std::string& body, const std::string& extra = "") {
  return "POST /RPC2 HTTP/1.1\r\nHost: x\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

TEST(HttpRequest, AWholeRequestInAnyPiecesGivesItsBody) {
  const std::string request = Post("<methodCall/>");
  // The request is 65 bytes, so these sizes take 65, 33, 10 and 1 calls. Single bytes cut every
  // line end in half; the largest size delivers all at once.
  for (std::size_t piece : {1u, 2u, 7u, 1000u}) {
    HttpRequestReader r;
    State s = State::kPartial;
    for (std::size_t at = 0; at < request.size(); at += piece) {
      // Checked before each piece goes in, so a reader that finishes before the last piece fails
      // here.
      EXPECT_EQ(s, State::kPartial) << piece;
      s = r.Feed(request.substr(at, piece));
    }
    ASSERT_EQ(s, State::kComplete) << piece;
    EXPECT_EQ(r.body(), "<methodCall/>");
    EXPECT_TRUE(r.keepAlive());
  }
}

TEST(HttpRequest, RequestsOnOneConnectionComeOneAfterAnother) {
  HttpRequestReader r;
  // One read carries two whole requests and the start of a third. Feed stops at the first; the
  // rest waits for Next.
  ASSERT_EQ(r.Feed(Post("first") + Post("second", "Connection: close\r\n") + "POST"), State::kComplete);
  EXPECT_EQ(r.body(), "first");
  ASSERT_EQ(r.Next(), State::kComplete);
  EXPECT_EQ(r.body(), "second");
  EXPECT_FALSE(r.keepAlive());
  EXPECT_EQ(r.Next(), State::kPartial);
  EXPECT_FALSE(r.Idle());  // "POST" of a third one is held
  // Completes only if the held bytes are joined to these, making "POST / HTTP/1.0". With a length
  // of zero, the blank line ends the request.
  EXPECT_EQ(r.Feed(" / HTTP/1.0\r\nContent-Length: 0\r\n\r\n"), State::kComplete);
  EXPECT_FALSE(r.keepAlive());  // HTTP/1.0 closes unless asked not to
}

TEST(HttpRequest, WhatIsRefusedAndWithWhichStatus) {
  struct Case {
    std::string bytes;
    int status;
  };
  // The long header has no line end and runs 20 bytes past the head limit, so its 431 must come
  // from size alone.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
      {"POST / HTTP/1.1\r\nHost: x\r\n\r\n", 411},
      {"POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n", 413},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
      {"POST / HTTP/2.0\r\nContent-Length: 0\r\n\r\n", 505},
      {"\x01\x02 garbage\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nno colon here\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nX: " + std::string(HttpRequestReader::kHeadLimit, 'a'), 431},
      {"POST / HTTP/1.1\r\nExpect: magic\r\nContent-Length: 1\r\n\r\n", 417},
  };
  for (const Case& c : cases) {
    HttpRequestReader r;
    EXPECT_EQ(r.Feed(c.bytes), State::kError) << c.bytes.substr(0, 60);
    EXPECT_EQ(r.status(), c.status) << c.bytes.substr(0, 60);
    EXPECT_FALSE(r.keepAlive());
    // Nothing more is taken in once refused.
    EXPECT_EQ(r.Feed(Post("x")), State::kError);
  }
}

TEST(HttpRequest, HoldsNoMoreThanItsBoundsWhateverIsSent) {
  // A head that never ends is refused once past its bound, not kept.
  HttpRequestReader r;
  State s = State::kPartial;
  // Stops at the first chunk refused. A reader still asking for more after 100,000 bytes fails the
  // check below.
  for (int i = 0; i < 100 && s == State::kPartial; ++i) s = r.Feed(std::string(1000, 'h'));
  EXPECT_EQ(s, State::kError);
  // The extra 1000 leaves room for the chunk that crossed the limit.
  EXPECT_LE(r.Held(), HttpRequestReader::kHeadLimit + 1000);
  // A body of exactly the limit is taken.
  HttpRequestReader full;
  EXPECT_EQ(full.Feed(Post(std::string(HttpRequestReader::kBodyLimit, 'b'))), State::kComplete);
}

TEST(HttpRequest, AskedForContinueOnceBeforeTheBody) {
  HttpRequestReader r;
  EXPECT_EQ(r.Feed("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n"), State::kPartial);
  EXPECT_TRUE(r.TakeContinue());
  // Taking the request for a continue clears it, so a caller that polls answers once.
  EXPECT_FALSE(r.TakeContinue());
  EXPECT_EQ(r.Feed("body"), State::kComplete);
  EXPECT_EQ(r.body(), "body");
}

}  // namespace
}  // namespace platform::host
