// The adapter check: what a line was asked to run against what it took.
//
// Serial adapters differ: some have no 5-bit codes, some no speed below
// 183 or 300 baud, some round a custom speed to one they can make, a
// pseudo-terminal keeps 8-bit codes whatever it is told. After every
// programming the port reads back what the device (or the terminal
// server) actually runs, and a difference becomes one line for the
// message row, so the operator never sends garbage without knowing.
// Everything here is pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/lines/device/termios_map.h"
#include "platform/host/lines/remote/rfc2217.h"
#include "platform/line_frame.h"

namespace platform::host {

// What a device or a terminal server runs, as far as it says: zero, or
// no parity, where it does not.
struct HeldLine {
  std::uint32_t speed = 0;  // baud
  int dataBits = 0;
  std::optional<Parity> parity;
  int stopHalfBits = 0;     // 2, 3 or 4

  bool operator==(const HeldLine&) const = default;
};

// What a device holds, from its termios2 read-back.
HeldLine HeldBy(const DeviceReadBack& taken);
// What a terminal server answered.
HeldLine HeldBy(const rfc2217::LineTaken& taken);

// The notice for the first way the taken line differs from the asked one
// ("COM1: NO 5-BIT CODES ON THIS ADAPTER", "COM1: RUNS AT 50 BAUD, NOT
// 46"), or empty when it runs what was asked as far as is known. Speeds
// within 1 % of each other are the same speed. Seven data bits with a
// parity bit always 0, taken as eight without parity, is the same line.
std::string LineCheckNotice(std::string_view channel, const LineFrame& asked, const HeldLine& taken);

// The check after every programming of one line: a difference is said
// once, and again only after the line ran as asked or differed otherwise
// in between.
class LineChecker {
 public:
  // The notice to show now, or empty.
  std::string Check(std::string_view channel, const LineFrame& asked, const HeldLine& taken) {
    std::string notice = LineCheckNotice(channel, asked, taken);
    if (notice == last_) return {};
    last_ = notice;
    return notice;
  }
  // The same for a device just programmed with asked: what it holds is
  // read back through termios2 (nothing is said when that fails).
  std::string CheckDevice(std::string_view channel, int fd, const LineFrame& asked);

 private:
  std::string last_;
};

}  // namespace platform::host
