// Character framing of an asynchronous line, as the UART programs it.
//
// A frame is a start bit (space), the data bits least significant first, an
// optional parity bit and the stop bits (mark). Lengths are counted in half
// bits so that the one and a half stop bits of 5-bit words stay exact.
// Sending turns a byte into its run of levels; receiving turns one decision
// per bit (a soft value: above zero is mark) back into the byte, with the
// framing and parity errors a UART would report. Nothing here knows tones or
// samples.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace modem {

enum class Parity { None, Odd, Even, Mark, Space };

struct Framing {
  int dataBits = 5;      // 5..8
  Parity parity = Parity::None;
  int stopHalfBits = 3;  // 2 (one), 3 (one and a half) or 4 (two)

  // Bit cells of a frame: start, data, parity, and the first stop bit.
  int Cells() const { return 2 + dataBits + (parity == Parity::None ? 0 : 1); }
  // Length of a frame in half bits.
  int HalfBits() const { return 2 * (Cells() - 1) + stopHalfBits; }
  bool operator==(const Framing&) const = default;
};

// The framing an 8250 line control value selects: word length from bits
// 0-1, bit 2 one stop bit or else 1.5 (5-bit words) or 2, parity from bits
// 3-5 (stick parity with even is a parity bit always 0, with odd always 1).
// Break and DLAB are ignored.
Framing FramingFromLineControl(std::uint8_t lineControl);

// One level held for a number of half bits.
struct Level {
  bool mark = true;
  int halfBits = 2;
};

// The levels of one frame: at most 1 + 8 + 1 + 1 entries.
struct Frame {
  std::array<Level, 11> levels{};
  int count = 0;
};

// The frame of one byte; data bits above the word length are dropped.
Frame FrameByte(std::uint8_t byte, const Framing& framing);

struct ReceivedByte {
  std::uint8_t byte = 0;
  bool framingError = false;  // start bit not space or stop bit not mark
  bool parityError = false;
  std::int64_t sample = 0;  // where the start bit began, in input samples
};

// The byte carried by one soft value per cell (start, data, parity, first
// stop; framing.Cells() values, above zero is mark). Cannot fail: a broken
// frame comes back with its error flags set.
ReceivedByte Unframe(std::span<const float> cells, const Framing& framing);

// The value of the parity bit that goes with the data bits of byte.
bool ParityBit(std::uint8_t byte, const Framing& framing);

}  // namespace modem
