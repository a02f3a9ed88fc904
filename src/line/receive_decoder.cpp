#include "line/receive_decoder.h"

#include "line/character_codes.h"

namespace rtty {

namespace {

constexpr int kBaudotBlank = 0;
constexpr int kBaudotSpace = 4;

bool AsciiKept(int value) { return value == kBell || value == kBackspace || value == kLf || value == kCr || value > 31; }

}  // namespace

Decoded ReceiveDecoder::Feed(std::uint8_t byte, LineMode mode, bool unshiftOnSpace, const CodeTables& tables) {
  const int value = byte & 0x7F;
  if (mode == LineMode::ASCII) {
    if (!AsciiKept(value)) return {};
    return {Decoded::Kind::Character, value};
  }
  // The line is set for 5-bit words; anything wider keeps its five code bits.
  const int code = value & 0x1F;
  // A shift code changes the case, or, in the case it names, is a shift
  // character for the trigger codes.
  const auto shift = [this](Case to, int shiftChar) -> Decoded {
    if (ShiftState != to) {
      ShiftState = to;
      return {};
    }
    return {Decoded::Kind::RecentOnly, shiftChar};
  };
  switch (code) {
    case kBaudotBlank:
      return {Decoded::Kind::RecentOnly, kBaudotBlank};
    case kCodeFigs:
      return shift(Case::Figures, FigsChar);
    case kCodeLtrs:
      return shift(Case::Letters, LtrsChar);
    case kBaudotSpace:
      if (unshiftOnSpace) ShiftState = Case::Letters;
      break;
    default:
      break;
  }
  return {Decoded::Kind::Character, DecodeCode(tables, code, ShiftState)};
}

}  // namespace rtty
