// Feeds arbitrary bytes to the receive decoder, switching line mode and
// UOS from the input, with code tables whose entries the input may change.
// The decoder needs no terminal and no platform.
#include <cstddef>
#include <cstdint>

#include "line/receive_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  rtty::CodeTables tables;
  // The first byte may change one table entry, as the parameter file can.
  rtty::SetTableEntry(tables, static_cast<rtty::CodeTable>(data[0] % 3), data[0] >> 2, data[1]);
  rtty::ReceiveDecoder d;
  rtty::LineMode mode = rtty::LineMode::BAUDOT;
  bool uos = false;
  for (std::size_t i = 2; i < size; ++i) {
    // Values 0xF8..0xFF switch the mode and UOS instead of being received.
    if (data[i] >= 0xF8) {
      mode = data[i] & 1 ? rtty::LineMode::ASCII : rtty::LineMode::BAUDOT;
      uos = data[i] & 2;
      continue;
    }
    const rtty::Decoded r = d.Feed(data[i], mode, uos, tables);
    if (r.kind == rtty::Decoded::Kind::None && r.ch != 0) __builtin_trap();
    if (mode == rtty::LineMode::ASCII && r.kind == rtty::Decoded::Kind::RecentOnly) __builtin_trap();
  }
  return 0;
}
