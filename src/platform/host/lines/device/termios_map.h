// The line the UART is programmed to as host serial settings, and the one
// place that talks termios2 to a device.
//
// The frame becomes a word length (CS5..CS8), stop bits (CSTOPB; the
// device makes 1.5 of it for 5-bit words), parity (PARENB, PARODD, and
// CMSPAR for mark and space parity: mark is CMSPAR with PARODD) and an
// exact speed of clock / divisor through BOTHER, so 46 baud is
// 115200 / 2504 and not a standard rate rounded. The kernel's termios2
// lives only in termios_map.cpp: its struct clashes with the C library's
// termios, so nothing else may see it.
#pragma once

#include <cstdint>

#include "platform/line_frame.h"

namespace platform::host {

// c_cflag bits as the kernel numbers them (the same on every Linux port
// this terminal is built for; termios_map.cpp checks them against the
// kernel header at compile time).
inline constexpr std::uint32_t kCs5 = 0000000;
inline constexpr std::uint32_t kCs6 = 0000020;
inline constexpr std::uint32_t kCs7 = 0000040;
inline constexpr std::uint32_t kCs8 = 0000060;
inline constexpr std::uint32_t kCsize = 0000060;
inline constexpr std::uint32_t kCstopb = 0000100;
inline constexpr std::uint32_t kParenb = 0000400;
inline constexpr std::uint32_t kParodd = 0001000;
inline constexpr std::uint32_t kCmspar = 010000000000;

// What a line asks of the device.
struct LineSettings {
  Framing framing;          // as asked of the UART (DeviceFraming changes it)
  bool breakOn = false;
  std::uint32_t speed = 0;  // baud, rounded; 0 = leave the speed alone (no divisor)

  bool operator==(const LineSettings&) const = default;
};

// Settings for the line the UART is programmed to. Pure; never fails.
LineSettings LineSettingsOf(const LineFrame& line);
// The framing bits of c_cflag (CSIZE, CSTOPB, PARENB, PARODD, CMSPAR) for
// a frame.
std::uint32_t FramingBits(const Framing& framing);

// What the device is set to for a line asked of the UART. Parity on
// receive is not checked by the kernel, since a station sending another
// parity (or 8 bits) would lose every byte whose parity bit differs while
// the character is the same: a word of 5 to 7 bits with parity becomes a
// word one bit longer without it (the same frame on the line), the parity
// bit comes in as the top data bit (the terminal masks it off) and goes
// out as set by WithParityBit. Framing errors, breaks and overruns are
// still marked. An 8-bit word with parity keeps the device's parity.
LineSettings DeviceFraming(const LineSettings& asked);
// The byte as the device must send it for the asked line: the parity bit
// of the asked word put above its data bits when DeviceFraming moved
// parity out of the device; the byte unchanged otherwise.
std::uint8_t WithParityBit(std::uint8_t byte, const LineSettings& asked);

// What a device holds, read back through termios2.
struct DeviceReadBack {
  std::uint32_t cflag = 0;  // the whole c_cflag
  std::uint32_t inputSpeed = 0;
  std::uint32_t outputSpeed = 0;
};

// Put an open device into raw mode for a serial line: no echo, no
// signals, no translation, receiver on, modem status ignored (CLOCAL),
// hang-up on last close, line errors marked in the input (INPCK with
// PARMRK: 0xFF 0 x for a bad byte, 0xFF 0xFF for a 0xFF). Returns 0 or
// the errno of the failing call.
int MakeRaw(int fd);
// Apply word length, stop bits, parity and speed (speed 0 keeps the
// device's). Returns 0 or errno; a device that keeps only part of it
// (a pseudo-terminal) is not an error.
int ApplyLineSettings(int fd, const LineSettings& settings);
// Read back what the device holds. Returns 0 or errno.
int ReadLineSettings(int fd, DeviceReadBack& out);

}  // namespace platform::host
