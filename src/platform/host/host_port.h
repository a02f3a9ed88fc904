// Addresses given as HOST:PORT, one way for every option that takes one:
// the host and the port split apart, and a port number checked. Written
// in the header alone, so that the program and its modules both have it
// without linking anything.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::host {

// Splits "HOST:PORT" at its last colon, or "[ADDRESS]:PORT" (an IPv6
// address; the brackets are taken off) at the colon after the bracket. A
// text without a colon is a port alone: host empty. False when a bracket
// is not closed, or not followed by a colon.
inline bool SplitHostPort(std::string_view text, std::string& host, std::string& port) {
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    return true;
  }
  const std::size_t colon = text.rfind(':');
  host = colon == std::string_view::npos ? std::string_view() : text.substr(0, colon);
  port = colon == std::string_view::npos ? text : text.substr(colon + 1);
  return true;
}

// A port number: decimal digits alone (leading zeros allowed) whose value
// is from 1 to 65535.
inline bool PortNumberValid(std::string_view digits) {
  if (digits.empty()) return false;
  unsigned value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535) return false;
  }
  return value >= 1;
}

// A port as a lookup takes it: a service name, or a number from 1 to
// 65535 (the lookup would wrap a larger one).
inline bool PortOrServiceValid(std::string_view port) {
  return port.find_first_not_of("0123456789") != std::string_view::npos || PortNumberValid(port);
}

}  // namespace platform::host
