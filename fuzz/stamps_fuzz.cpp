// Formats stamps and packet lines from arbitrary formats, clock texts,
// time types and zulu offsets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "clock/stamps.h"

namespace {

// Takes a length-prefixed piece of the input.
std::string Piece(const std::uint8_t*& data, std::size_t& size) {
  if (size == 0) return {};
  std::size_t n = data[0];
  ++data;
  --size;
  if (n > size) n = size;
  std::string s(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int offset = static_cast<std::int16_t>(data[0] | data[1] << 8);
  const auto mode = static_cast<rtty::ZuluMode>(data[2] % 3);
  data += 3;
  size -= 3;
  const std::string date = Piece(data, size);
  const std::string time = Piece(data, size);
  const std::string timeType = Piece(data, size).substr(0, 3);
  const std::string format(reinterpret_cast<const char*>(data), size);

  rtty::Calendar calendar;
  rtty::FillCalendar(calendar);
  const std::string stamp = rtty::FormatDateTimeStamp(format, date, time, mode, offset, timeType, calendar);
  // MONTH grows the text by at most four characters, TMT never.
  if (stamp.size() > format.size() + 4) __builtin_trap();
  const std::string line = rtty::FormatPacketDateTime(format, date, time);
  if (line.size() != format.size()) __builtin_trap();
  return 0;
}
