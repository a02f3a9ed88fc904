// The HTTP/1.1 side of the terminal's XML-RPC server: a reader of requests
// fed bytes, no socket, no clock.
//
// Principles: a peer decides what it sends, never how much we hold. The
// head (request line and header lines) may take kHeadLimit bytes, the
// body kBodyLimit; a request past either, a body without a length
// (chunked), or a head that is no HTTP is answered with an error status
// and the connection closes. Bytes after a complete request stay for the
// next one (a peer that keeps its connection). Only POST carries a call;
// any other method is answered 405.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::host {

class HttpRequestReader {
 public:
  static constexpr std::size_t kHeadLimit = 8 * 1024;
  static constexpr std::size_t kBodyLimit = 64 * 1024;

  enum class State {
    kPartial,   // more bytes are needed
    kComplete,  // body() holds a whole POST body
    kError,     // status()/reason() say what to answer; the connection then ends
  };

  // Feed received bytes; the state after them. Bytes fed past a complete
  // request or an error are kept unread until Next.
  State Feed(std::string_view bytes);
  State state() const { return state_; }
  // After kComplete: the body, and whether the peer keeps the connection.
  const std::string& body() const { return body_; }
  bool keepAlive() const { return keepAlive_; }
  // The peer waits for "100 Continue" before it sends the body; taken once.
  bool TakeContinue();
  // After kError: the status to answer (400, 405, 411, 413, 431, 501, 505).
  int status() const { return status_; }
  const char* reason() const { return reason_; }
  // Bytes held, the head and body read so far included.
  std::size_t Held() const { return buffer_.size() + body_.size(); }
  // Nothing of a request has come yet.
  bool Idle() const { return state_ == State::kPartial && buffer_.empty() && !inBody_; }
  // On to the next request of the connection, with the bytes left over.
  State Next();

 private:
  State Fail(int status, const char* reason);
  State ParseHead(std::string_view head);
  State Advance();

  std::string buffer_;  // bytes not yet taken into a request
  std::string body_;
  std::size_t bodyLength_ = 0;
  bool inBody_ = false;
  bool keepAlive_ = true;
  bool continue_ = false;
  State state_ = State::kPartial;
  int status_ = 0;
  const char* reason_ = "";
};

}  // namespace platform::host
