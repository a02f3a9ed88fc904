#include "platform/host/lines/device/termios_map.h"

// The kernel's own termios2; the C library's <termios.h> must stay out of
// this file.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <errno.h>
#include <sys/ioctl.h>

namespace platform::host {

static_assert(kCs5 == CS5 && kCs6 == CS6 && kCs7 == CS7 && kCs8 == CS8 && kCsize == CSIZE);
static_assert(kCstopb == CSTOPB && kParenb == PARENB && kParodd == PARODD && kCmspar == CMSPAR);

namespace {

// CSIZE for 5 to 8 data bits.
constexpr std::uint32_t kSizeBits[4] = {kCs5, kCs6, kCs7, kCs8};

int Get(int fd, termios2& tio) { return ioctl(fd, TCGETS2, &tio) == 0 ? 0 : errno; }
int Set(int fd, const termios2& tio) { return ioctl(fd, TCSETS2, &tio) == 0 ? 0 : errno; }

}  // namespace

std::uint32_t FramingBits(const Framing& f) {
  std::uint32_t cflag = kSizeBits[(f.dataBits - 5) & 0x03];
  if (f.stopHalfBits > 2) cflag |= kCstopb;
  if (f.parity != Parity::None) cflag |= kParenb;
  if (f.parity == Parity::Odd || f.parity == Parity::Mark) cflag |= kParodd;
  if (f.parity == Parity::Mark || f.parity == Parity::Space) cflag |= kCmspar;
  return cflag;
}

LineSettings LineSettingsOf(const LineFrame& line) {
  LineSettings s;
  s.framing = line.framing;
  s.breakOn = line.breakOn;
  s.speed = line.WholeBaud();
  return s;
}

LineSettings DeviceFraming(const LineSettings& asked) {
  if (asked.framing.parity == Parity::None || asked.framing.dataBits >= 8) return asked;
  LineSettings d = asked;
  d.framing.dataBits = asked.framing.dataBits + 1;
  d.framing.parity = Parity::None;
  return d;
}

std::uint8_t WithParityBit(std::uint8_t byte, const LineSettings& asked) {
  const Framing& f = asked.framing;
  if (f.parity == Parity::None || f.dataBits >= 8) return byte;
  const unsigned data = byte & ((1u << f.dataBits) - 1);
  return static_cast<std::uint8_t>(data | (ParityBit(byte, f) ? (1u << f.dataBits) : 0u));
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
  tio.c_cflag |= FramingBits(s.framing);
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
