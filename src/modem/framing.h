// Character framing of an asynchronous line, as the UART programs it.
//
// A frame is a start bit (space), the data bits least significant first, an
// optional parity bit and the stop bits (mark), as platform/line_frame.h
// describes it. Sending turns a byte into its run of levels; receiving
// turns one decision per bit (a soft value: above zero is mark) back into
// the byte, with the framing and parity errors a UART would report.
// Nothing here knows tones or samples, or a UART's registers.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/line_frame.h"

namespace modem {

// The frame of the line, as the UART is programmed to it (data bits,
// parity, stop half bits), and the parity bit of a byte.
using Framing = platform::Framing;
using Parity = platform::Parity;
using platform::ParityBit;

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

}  // namespace modem
