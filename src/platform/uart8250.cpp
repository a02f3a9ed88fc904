/*
 * Keeps the registers of an 8250 and works out when its transmitter is busy from the times the
 * caller passes in. ParseCommOptions reads the option text, and ApplyOpen programs the result
 * through Out, the same path as any port write. Out stores the values and raises lineChanged or
 * modemChanged; FrameOf decodes the stored line control and divisor, and CharTimeUs turns that
 * frame into the time Transmit books.
 */
#include "platform/uart8250.h"

#include <algorithm>
#include <cmath>

#include "platform/rounding.h"

namespace platform {

LineFrame FrameOf(std::uint8_t lineControl, std::uint16_t divisor, double clock) {
  LineFrame line;
  Framing& f = line.framing;
  f.dataBits = 5 + (lineControl & 0x03);
  f.stopHalfBits = (lineControl & 0x04) == 0 ? 2 : f.dataBits == 5 ? 3 : 4;
  if ((lineControl & 0x08) == 0) {
    f.parity = Parity::None;
  } else {
    const bool even = (lineControl & 0x10) != 0;
    const bool stick = (lineControl & 0x20) != 0;
    f.parity = stick ? (even ? Parity::Space : Parity::Mark) : (even ? Parity::Even : Parity::Odd);
  }
  line.breakOn = (lineControl & 0x40) != 0;
  line.divisor = divisor;
  line.baud = divisor != 0 ? clock / divisor : 0;
  return line;
}

double Uart8250::CharTimeUs() const {
  // A divisor of 0 counts as 1 here, so the division holds. At 7 data bits, even parity, one stop
  // bit and divisor 12, a frame is 10 bits at 9600 baud, about 1041.7 us.
  const double baud = kHardwareUartClock / std::max<int>(divisor, 1);
  return Frame().framing.Bits() * 1e6 / baud;
}

std::uint8_t Uart8250::In(std::uint16_t port, std::int64_t nowUs) {
  const bool dlab = (lcr & 0x80) != 0;
  switch (port - base_) {
    case 0:
      return dlab ? static_cast<std::uint8_t>(divisor & 0xFF) : 0;
    case 1:
      return dlab ? static_cast<std::uint8_t>(divisor >> 8) : ier;
    case 2:
      return 0x01;  // no interrupt pending
    case 3:
      return lcr;
    case 4:
      return mcr;
    case 5: {
      std::uint8_t lsr = dataReady ? 0x01 : 0x00;
      // The holding register is empty once the last byte has started, the shift register once it
      // has finished.
      if (nowUs >= lastStart_) lsr |= 0x20;
      if (nowUs >= lastFinish_) lsr |= 0x40;
      return lsr;
    }
    case 6:
      return msr;
    default:
      return 0xFF;
  }
}

void Uart8250::Out(std::uint16_t port, std::uint8_t value, std::int64_t nowUs) {
  const bool dlab = (lcr & 0x80) != 0;
  switch (port - base_) {
    case 0:
      if (dlab) {
        divisor = static_cast<std::uint16_t>((divisor & 0xFF00) | value);
        lineChanged = true;
      } else {
        Transmit(nowUs);
      }
      break;
    case 1:
      if (dlab) {
        divisor = static_cast<std::uint16_t>((divisor & 0x00FF) | (value << 8));
        lineChanged = true;
      } else {
        ier = value;
      }
      break;
    case 3:
      // Compared before storing, so rewriting the same value raises no flag; the divisor bytes
      // above raise it on every write.
      if (value != lcr) lineChanged = true;
      lcr = value;
      break;
    case 4:
      if (value != mcr) modemChanged = true;
      mcr = value;
      break;
    default:
      break;
  }
}

std::int64_t Uart8250::Transmit(std::int64_t nowUs) {
  // A byte handed over while another is going out starts when that one ends. With 1042 us frames,
  // two bytes at time 0 start at 0 and 1042, and the line is idle at 2084.
  const std::int64_t start = std::max(nowUs, lastFinish_);
  lastStart_ = start;
  lastFinish_ = start + RoundHalfAway(CharTimeUs());
  return start;
}

}  // namespace platform

namespace platform {

CommOptions ParseCommOptions(std::string_view options) {
  CommOptions o;
  if (!options.empty() && options.front() == ':') options.remove_prefix(1);
  int field = 0;
  while (true) {
    const size_t comma = options.find(',');
    std::string_view f = options.substr(0, comma);
    while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
    while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
    // Reads leading digits only: "7X" gives 7, while a field with no leading digit keeps the
    // default.
    auto number = [&](int fallback) {
      int v = 0;
      bool any = false;
      for (char c : f) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        any = true;
      }
      return any ? v : fallback;
    };
    // The first four fields go by position, the later ones by keyword in any order; unknown
    // keywords are ignored. Clearing bit 0x20 makes a lower-case parity letter a capital.
    if (field == 0) o.speed = number(o.speed);
    else if (field == 1 && !f.empty()) o.parity = static_cast<char>(f.front() & ~0x20);
    else if (field == 2) o.dataBits = number(o.dataBits);
    else if (field == 3) o.stopBits = number(o.stopBits);
    else if (f == "RS") o.noRts = true;
    else if (f == "CS0") o.waitCts = false;
    else if (f == "DS0") o.waitDsr = false;
    ++field;
    if (comma == std::string_view::npos) break;
    options.remove_prefix(comma + 1);
  }
  return o;
}

void ApplyOpen(Uart8250& uart, const CommOptions& o, std::int64_t nowUs) {
  std::uint8_t lcr = static_cast<std::uint8_t>(std::clamp(o.dataBits, 5, 8) - 5);
  if (o.stopBits >= 2) lcr |= 0x04;
  switch (o.parity) {
    case 'E': lcr |= 0x18; break;
    case 'O': lcr |= 0x08; break;
    case 'S': lcr |= 0x38; break;
    case 'M': lcr |= 0x28; break;
    default: break;
  }
  const int speed = std::max(o.speed, 1);
  // The latch must be open before the divisor bytes go out, as the same two ports otherwise reach
  // the transmitter and the interrupt register. For 110 baud the divisor is 1047, sent as 0x17 and
  // then 0x04.
  uart.Out(uart.base() + 3, 0x80, nowUs);
  const int divisor = static_cast<int>(kHardwareUartClock / speed + 0.5);
  uart.Out(uart.base() + 0, static_cast<std::uint8_t>(divisor & 0xFF), nowUs);
  uart.Out(uart.base() + 1, static_cast<std::uint8_t>((divisor >> 8) & 0xFF), nowUs);
  // lcr has bit 0x80 clear, so this also shuts the latch; only then does the last write below
  // reach ier.
  uart.Out(uart.base() + 3, lcr, nowUs);
  uart.Out(uart.base() + 4, o.noRts ? 0x09 : 0x0B, nowUs);
  uart.Out(uart.base() + 1, 0x0D, nowUs);
}

}  // namespace platform
