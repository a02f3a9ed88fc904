// An 8250 register file with a timing model of its transmitter.
//
// Both platforms keep one per serial port. Writes to the line control,
// divisor latch and modem control registers are stored (the host turns
// them into device settings); the line status register reports the holding
// and shift registers empty from the times at which the bytes handed to the
// transmitter start and finish, one frame time each at the divisor's speed.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/line_frame.h"

namespace platform {

// The line a line control value and a divisor select at a clock: word
// length from bits 0-1; bit 2 one stop bit, else 1.5 for 5-bit words and 2
// for longer ones; parity from bits 3-5 (stick parity with even select is
// a parity bit always 0, space; with odd always 1, mark); break from bit
// 6. The divisor latch bit is ignored.
LineFrame FrameOf(std::uint8_t lineControl, std::uint16_t divisor, double clock = kHardwareUartClock);

class Uart8250 {
 public:
  explicit Uart8250(std::uint16_t base) : base_(base) {}

  std::uint16_t base() const { return base_; }
  bool Owns(std::uint16_t port) const { return port >= base_ && port <= base_ + 7; }

  // Port access at time nowUs (microseconds of some monotonic clock).
  std::uint8_t In(std::uint16_t port, std::int64_t nowUs);
  void Out(std::uint16_t port, std::uint8_t value, std::int64_t nowUs);

  // Hand a byte to the transmitter at nowUs; returns its start time on the
  // line. The caller has waited until HoldingEmptyAt().
  std::int64_t Transmit(std::int64_t nowUs);
  std::int64_t HoldingEmptyAt() const { return lastStart_; }
  // The line is gone: nothing is on its way any more.
  void ResetTransmitter(std::int64_t nowUs) { lastStart_ = lastFinish_ = nowUs; }
  std::int64_t ShiftEmptyAt() const { return lastFinish_; }
  // Microseconds one character takes at the current framing and divisor.
  double CharTimeUs() const;
  // The line as programmed now: frame, break and speed.
  LineFrame Frame() const { return FrameOf(lcr, divisor); }
  // The divisor latch is open (the data and interrupt registers are its
  // two bytes): the speed is half written.
  bool DivisorLatchOpen() const { return (lcr & 0x80) != 0; }
  // The keying lines of the modem control register.
  bool Dtr() const { return (mcr & 0x01) != 0; }
  bool Rts() const { return (mcr & 0x02) != 0; }

  std::uint8_t lcr = 0;
  std::uint8_t mcr = 0;
  std::uint8_t ier = 0;
  std::uint8_t msr = 0x30;  // CTS and DSR up unless a device says otherwise
  std::uint16_t divisor = 12;  // 9600 baud until programmed
  bool dataReady = false;      // bit 0 of the line status
  // Set on every change; the host clears them once it has applied them.
  bool lineChanged = true;
  bool modemChanged = true;

 private:
  std::uint16_t base_;
  std::int64_t lastStart_ = 0;
  std::int64_t lastFinish_ = 0;
};

}  // namespace platform

namespace platform {

// The option text of a channel open, ":110,N,7,2,RS,CS0,DS0".
struct CommOptions {
  int speed = 300;
  char parity = 'E';
  int dataBits = 7;
  int stopBits = 1;
  bool noRts = false;        // RS
  bool waitCts = true;       // no CS0
  bool waitDsr = true;       // no DS0
};
CommOptions ParseCommOptions(std::string_view options);
// What the channel does to the UART when it opens: framing and speed from
// the options, DTR and OUT2 (and RTS unless RS), receive, line-status and
// modem-status interrupts on.
void ApplyOpen(Uart8250& uart, const CommOptions& options, std::int64_t nowUs);

}  // namespace platform
