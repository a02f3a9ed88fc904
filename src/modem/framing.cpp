#include "modem/framing.h"

#include <bit>
#include <cassert>

namespace modem {

Framing FramingFromLineControl(std::uint8_t lineControl) {
  Framing f;
  f.dataBits = 5 + (lineControl & 0x03);
  if ((lineControl & 0x04) == 0) {
    f.stopHalfBits = 2;
  } else {
    f.stopHalfBits = f.dataBits == 5 ? 3 : 4;
  }
  if ((lineControl & 0x08) == 0) {
    f.parity = Parity::None;
  } else {
    bool even = (lineControl & 0x10) != 0;
    bool stick = (lineControl & 0x20) != 0;
    if (stick) {
      f.parity = even ? Parity::Space : Parity::Mark;
    } else {
      f.parity = even ? Parity::Even : Parity::Odd;
    }
  }
  return f;
}

bool ParityBit(std::uint8_t byte, const Framing& framing) {
  unsigned data = byte & ((1u << framing.dataBits) - 1);
  bool odd = (std::popcount(data) & 1) != 0;
  switch (framing.parity) {
    case Parity::Odd:
      return !odd;
    case Parity::Even:
      return odd;
    case Parity::Mark:
      return true;
    case Parity::Space:
    case Parity::None:
      break;
  }
  return false;
}

Frame FrameByte(std::uint8_t byte, const Framing& framing) {
  assert(framing.dataBits >= 5 && framing.dataBits <= 8);
  Frame frame;
  auto put = [&frame](bool mark, int halfBits) { frame.levels[frame.count++] = Level{mark, halfBits}; };
  put(false, 2);
  for (int i = 0; i < framing.dataBits; ++i) put(((byte >> i) & 1) != 0, 2);
  if (framing.parity != Parity::None) put(ParityBit(byte, framing), 2);
  put(true, framing.stopHalfBits);
  return frame;
}

ReceivedByte Unframe(std::span<const float> cells, const Framing& framing) {
  assert(static_cast<int>(cells.size()) >= framing.Cells());
  ReceivedByte r;
  for (int i = 0; i < framing.dataBits; ++i) {
    if (cells[static_cast<std::size_t>(1 + i)] > 0) r.byte = static_cast<std::uint8_t>(r.byte | (1u << i));
  }
  std::size_t stop = static_cast<std::size_t>(framing.Cells() - 1);
  r.framingError = cells[0] > 0 || cells[stop] <= 0;
  if (framing.parity != Parity::None) {
    bool received = cells[stop - 1] > 0;
    r.parityError = received != ParityBit(r.byte, framing);
  }
  return r;
}

}  // namespace modem
