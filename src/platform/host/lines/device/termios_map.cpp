#include "platform/host/lines/device/termios_map.h"

// The kernel's own termios2; the C library's <termios.h> must stay out of
// this file.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <errno.h>
#include <sys/ioctl.h>

#include <cmath>

#include "platform/rounding.h"

namespace platform::host {

static_assert(kCs5 == CS5 && kCs6 == CS6 && kCs7 == CS7 && kCs8 == CS8 && kCsize == CSIZE);
static_assert(kCstopb == CSTOPB && kParenb == PARENB && kParodd == PARODD && kCmspar == CMSPAR);

namespace {

// Word length field of the line control register, bits 0-1.
constexpr std::uint32_t kSizeBits[4] = {
    // 00    01    10    11
    kCs5, kCs6, kCs7, kCs8,
};

int Get(int fd, termios2& tio) { return ioctl(fd, TCGETS2, &tio) == 0 ? 0 : errno; }
int Set(int fd, const termios2& tio) { return ioctl(fd, TCSETS2, &tio) == 0 ? 0 : errno; }

}  // namespace

LineSettings LineSettingsOf(std::uint8_t lcr, std::uint16_t divisor, double uartClock) {
  LineSettings s;
  s.dataBits = 5 + (lcr & 0x03);
  s.twoStopBits = (lcr & 0x04) != 0;
  s.parity = (lcr & 0x08) != 0;
  // Parity select and stick only mean something with parity on.
  s.oddParity = s.parity && (lcr & 0x10) == 0;
  s.stickParity = s.parity && (lcr & 0x20) != 0;
  s.breakOn = (lcr & 0x40) != 0;
  if (divisor != 0) s.speed = static_cast<std::uint32_t>(RoundHalfAway(uartClock / divisor));

  s.cflag = kSizeBits[lcr & 0x03];
  if (s.twoStopBits) s.cflag |= kCstopb;
  if (s.parity) s.cflag |= kParenb;
  if (s.oddParity) s.cflag |= kParodd;
  if (s.stickParity) s.cflag |= kCmspar;
  return s;
}

namespace {
std::uint32_t FramingBits(const LineSettings& s) {
  std::uint32_t cflag = kSizeBits[(s.dataBits - 5) & 0x03];
  if (s.twoStopBits) cflag |= kCstopb;
  if (s.parity) cflag |= kParenb;
  if (s.oddParity) cflag |= kParodd;
  if (s.stickParity) cflag |= kCmspar;
  return cflag;
}
}  // namespace

LineSettings DeviceFraming(const LineSettings& asked) {
  if (!asked.parity || asked.dataBits >= 8) return asked;
  LineSettings d = asked;
  d.dataBits = asked.dataBits + 1;
  d.parity = d.oddParity = d.stickParity = false;
  d.cflag = FramingBits(d);
  return d;
}

std::uint8_t WithParityBit(std::uint8_t byte, const LineSettings& asked) {
  if (!asked.parity || asked.dataBits >= 8) return byte;
  const unsigned mask = (1u << asked.dataBits) - 1;
  const unsigned data = byte & mask;
  bool bit = false;
  if (asked.stickParity) {
    bit = asked.oddParity;  // mark, or space
  } else {
    const bool oddOnes = (__builtin_popcount(data) & 1) != 0;
    bit = asked.oddParity ? !oddOnes : oddOnes;
  }
  return static_cast<std::uint8_t>(data | (bit ? (1u << asked.dataBits) : 0u));
}

int MakeRaw(int fd) {
  termios2 tio{};
  if (int e = Get(fd, tio)) return e;
  tio.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IUCLC |
                   IMAXBEL);
  // Bad bytes come marked, so the channel can report them as line errors.
  tio.c_iflag |= INPCK | PARMRK;
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN | ECHOE | ECHOK);
  // CLOCAL: a terminal unit rarely gives carrier. HUPCL: should the program
  // die, the kernel drops DTR and RTS on the last close, so a keyed
  // transmitter is never left on the air.
  tio.c_cflag &= ~CRTSCTS;
  tio.c_cflag |= CREAD | CLOCAL | HUPCL;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  return Set(fd, tio);
}

int ApplyLineSettings(int fd, const LineSettings& s) {
  termios2 tio{};
  if (int e = Get(fd, tio)) return e;
  tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  tio.c_cflag |= s.cflag;
  if (s.speed != 0) {
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = s.speed;
    tio.c_ospeed = s.speed;
  }
  return Set(fd, tio);
}

int ReadLineSettings(int fd, DeviceReadBack& out) {
  termios2 tio{};
  if (int e = Get(fd, tio)) return e;
  out.cflag = tio.c_cflag;
  out.inputSpeed = tio.c_ispeed;
  out.outputSpeed = tio.c_ospeed;
  return 0;
}

}  // namespace platform::host
