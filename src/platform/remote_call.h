// A call from a program that drives the terminal from outside (a contest
// logger over the network): a method name and its arguments, and the
// answer the terminal gives. The platform receives calls and queues them;
// the terminal takes them one by one at its step boundaries, runs them on
// its own state and hands back the answer, which the platform sends to
// whoever asked. The values are the few kinds such a caller uses, with no
// trace of the wire format.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// Raw bytes, as opposed to text (sent base64-encoded on the wire).
struct RemoteBytes {
  std::string bytes;
  bool operator==(const RemoteBytes&) const = default;
};
// No value at all: the answer of a call that only does something.
struct RemoteNil {
  bool operator==(const RemoteNil&) const = default;
};
using RemoteStrings = std::vector<std::string>;
using RemoteValue = std::variant<RemoteNil, bool, int, double, std::string, RemoteBytes, RemoteStrings>;

struct RemoteCall {
  std::uint64_t id = 0;  // the platform's, to match the answer
  std::string method;
  std::vector<RemoteValue> params;
};

struct RemoteAnswer {
  RemoteValue value;
  bool fault = false;  // the call failed: faultText says why
  std::string faultText;
  bool operator==(const RemoteAnswer&) const = default;

  static RemoteAnswer Fault(std::string text) { return {RemoteNil{}, true, std::move(text)}; }
};

}  // namespace platform
