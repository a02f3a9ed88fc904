/*
 * Cuts a stream of bytes into HTTP requests, one at a time. Feed appends to buffer_, and Advance
 * works in two phases told apart by inBody_: it first waits for the blank line that ends the head
 * and hands the head to ParseHead, then moves bytes into body_ until bodyLength_ is reached. A
 * complete request stays in place until Next clears it and parses what is left in buffer_; an
 * error is final.
 */
#include "platform/host/xmlrpc/server/http_request.h"

#include <algorithm>
#include <cctype>

namespace platform::host {

namespace {

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Whether a comma-separated header value lists token.
bool Lists(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    if (SameText(Trim(value.substr(0, comma)), token)) return true;
    value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
  }
  return false;
}

}  // namespace

HttpRequestReader::State HttpRequestReader::Fail(int status, const char* reason) {
  status_ = status;
  reason_ = reason;
  keepAlive_ = false;
  return state_ = State::kError;
}

HttpRequestReader::State HttpRequestReader::ParseHead(std::string_view head) {
  const std::size_t lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  const std::size_t first = requestLine.find(' ');
  const std::size_t last = requestLine.rfind(' ');
  // In "POST /RPC2 HTTP/1.1" the first space is at 4 and the last at 10, so the version starts at
  // 11. A line with a single space has both at one place and is refused.
  if (first == std::string_view::npos || last == first) return Fail(400, "Bad Request");
  const std::string_view method = requestLine.substr(0, first);
  const std::string_view version = requestLine.substr(last + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    if (version.substr(0, 5) == "HTTP/") return Fail(505, "HTTP Version Not Supported");
    return Fail(400, "Bad Request");
  }
  keepAlive_ = version == "HTTP/1.1";
  bool haveLength = false;
  std::size_t length = 0;
  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return Fail(400, "Bad Request");
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    if (SameText(name, "Content-Length")) {
      // Nine digits make at most 999999999, which any unsigned long holds, so stoul below cannot
      // throw. Signs and inner spaces are refused too.
      if (value.empty() || value.size() > 9 ||
          !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Fail(400, "Bad Request");
      const std::size_t n = std::stoul(std::string(value));
      // A repeated length is accepted if it says the same; two different ones would leave the end
      // of the body open.
      if (haveLength && n != length) return Fail(400, "Bad Request");
      haveLength = true;
      length = n;
    } else if (SameText(name, "Transfer-Encoding")) {
      return Fail(501, "Not Implemented");
    } else if (SameText(name, "Connection")) {
      if (Lists(value, "close")) keepAlive_ = false;
      if (Lists(value, "keep-alive")) keepAlive_ = true;
    } else if (SameText(name, "Expect")) {
      if (!SameText(value, "100-continue")) return Fail(417, "Expectation Failed");
      continue_ = true;
    }
  }
  // The method is judged after the header lines, so a malformed header gives 400 even on a GET.
  if (method != "POST") return Fail(405, "Method Not Allowed");
  if (!haveLength) return Fail(411, "Length Required");
  if (length > kBodyLimit) return Fail(413, "Content Too Large");
  bodyLength_ = length;
  inBody_ = true;
  return state_ = State::kPartial;
}

HttpRequestReader::State HttpRequestReader::Advance() {
  if (!inBody_) {
    // Blank lines before a request are allowed and skipped.
    // Counted first and erased at once: a peer's run of them costs one move.
    std::size_t blank = 0;
    while (buffer_.compare(blank, 2, "\r\n") == 0) blank += 2;
    buffer_.erase(0, blank);
    const std::size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (buffer_.size() > kHeadLimit) return Fail(431, "Request Header Fields Too Large");
      return state_ = State::kPartial;
    }
    // A long head may arrive complete in one piece and so miss the check above. The four bytes of
    // its end count: end 8188 makes 8192 and passes, 8189 does not.
    if (end + 4 > kHeadLimit) return Fail(431, "Request Header Fields Too Large");
    const std::string head = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);
    if (ParseHead(head) == State::kError) return state_;
  }
  // With bodyLength_ 100, 60 bytes in body_ and 90 in buffer_, 40 are taken and 50 stay for the
  // next request.
  const std::size_t take = std::min(bodyLength_ - body_.size(), buffer_.size());
  body_.append(buffer_, 0, take);
  buffer_.erase(0, take);
  if (body_.size() < bodyLength_) return state_ = State::kPartial;
  inBody_ = false;
  continue_ = false;
  return state_ = State::kComplete;
}

HttpRequestReader::State HttpRequestReader::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  if (state_ != State::kPartial) return state_;
  return Advance();
}

bool HttpRequestReader::TakeContinue() {
  // Once a byte of the body is here the peer is no longer waiting, so no interim answer is due.
  const bool c = continue_ && inBody_ && body_.empty() && buffer_.empty();
  if (c) continue_ = false;
  return c;
}

HttpRequestReader::State HttpRequestReader::Next() {
  // After a failed request it is unknown where the next one would start, so the bytes left over
  // are not parsed.
  if (state_ == State::kError) return state_;
  body_.clear();
  bodyLength_ = 0;
  inBody_ = false;
  keepAlive_ = true;
  continue_ = false;
  state_ = State::kPartial;
  return Advance();
}

}  // namespace platform::host
