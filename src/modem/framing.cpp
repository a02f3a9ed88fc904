/*
 * Turns a byte into its run of line levels, and soft cell values back into a byte with its error
 * flags.
 */
#include "modem/framing.h"

#include <cassert>

namespace modem {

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
  // A value of exactly 0 reads as space, so it passes as a start bit but fails as a stop bit.
  r.framingError = cells[0] > 0 || cells[stop] <= 0;
  if (framing.parity != Parity::None) {
    // Parity is checked against the data bits as received, so they must be gathered first.
    bool received = cells[stop - 1] > 0;
    r.parityError = received != ParityBit(r.byte, framing);
  }
  return r;
}

}  // namespace modem
