// The line the UART is programmed to, decoded once: the character frame
// and the speed. Uart8250::Frame() makes it from the line control register
// and the divisor latch; every kind of line, the modem, the device
// settings, the adapter check and the RFC 2217 request work from it, and
// none of them reads an 8250 register.
//
// A frame is a start bit (space), the data bits least significant first,
// an optional parity bit and the stop bits (mark). Lengths are counted in
// half bits so that the one and a half stop bits of 5-bit words stay
// exact. Nothing here but the standard library: the modem shares these
// types.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/rounding.h"

namespace platform {

// The UART's clock as the divisor divides it: the PC's 1.8432 MHz crystal
// over 16. The one home of this number: the speed every line runs at, and
// the terminal's own idea of its clock unless the parameter file says
// otherwise.
inline constexpr double kHardwareUartClock = 115200.0;

// Mark parity is a parity bit always 1, space parity one always 0.
enum class Parity : std::uint8_t { None, Odd, Even, Mark, Space };

// The character frame.
struct Framing {
  int dataBits = 5;      // 5..8
  Parity parity = Parity::None;
  int stopHalfBits = 3;  // 2 (one), 3 (one and a half) or 4 (two)

  // Bit cells of a frame: start, data, parity, and the first stop bit.
  int Cells() const { return 2 + dataBits + (parity == Parity::None ? 0 : 1); }
  // Length of a frame in half bits.
  int HalfBits() const { return 2 * (Cells() - 1) + stopHalfBits; }
  // Length of a frame in bits.
  double Bits() const { return HalfBits() / 2.0; }
  bool operator==(const Framing&) const = default;
};

// The value of the parity bit that goes with the data bits of byte.
constexpr bool ParityBit(std::uint8_t byte, const Framing& framing) {
  const bool oddOnes = (std::popcount(static_cast<unsigned>(byte & ((1u << framing.dataBits) - 1))) & 1) != 0;
  switch (framing.parity) {
    case Parity::Odd:
      return !oddOnes;
    case Parity::Even:
      return oddOnes;
    case Parity::Mark:
      return true;
    case Parity::Space:
    case Parity::None:
      break;
  }
  return false;
}

// The whole line: the frame, the break, and the speed.
struct LineFrame {
  Framing framing;
  bool breakOn = false;
  std::uint16_t divisor = 0;  // 0: no speed set
  double baud = 0;            // the UART's clock / divisor; 0 without a divisor

  // The speed in whole baud, as a device or a server is asked for it.
  std::uint32_t WholeBaud() const { return baud > 0 ? static_cast<std::uint32_t>(RoundHalfAway(baud)) : 0; }
  bool operator==(const LineFrame&) const = default;
};

}  // namespace platform
