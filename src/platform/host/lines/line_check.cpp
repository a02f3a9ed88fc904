/*
 * Brings two kinds of read-back, termios flags from a local device and RFC 2217 answers from a
 * terminal server, into one HeldLine and compares it with the frame that was asked for. What the
 * far side did not report stays zero or empty and drops out of the comparison. LineCheckNotice
 * looks at data bits, then speed, parity and stop bits, and returns at the first difference.
 * CheckDevice joins both halves for an open descriptor and passes the result to Check, which holds
 * back a repeated notice.
 */
#include "platform/host/lines/line_check.h"

#include <cstdlib>

namespace platform::host {

namespace {

const char* ParityName(Parity p) {
  switch (p) {
    case Parity::None: return "NO";
    case Parity::Odd: return "ODD";
    case Parity::Even: return "EVEN";
    case Parity::Mark: return "MARK";
    case Parity::Space: return "SPACE";
  }
  return "?";
}

const char* StopName(int halfBits) {
  switch (halfBits) {
    case 2: return "1 STOP BIT";
    case 3: return "1.5 STOP BITS";
    case 4: return "2 STOP BITS";
  }
  return "?";
}

const char* StopCount(int halfBits) {
  switch (halfBits) {
    case 2: return "1";
    case 3: return "1.5";
    case 4: return "2";
  }
  return "?";
}

Parity ParityOf(std::uint32_t cflag) {
  if (!(cflag & kParenb)) return Parity::None;
  const bool odd = (cflag & kParodd) != 0;
  // With CMSPAR set, PARODD selects mark instead of odd, so this test has to come before the plain
  // odd or even one.
  if (cflag & kCmspar) return odd ? Parity::Mark : Parity::Space;
  return odd ? Parity::Odd : Parity::Even;
}

bool SameSpeed(std::uint32_t a, std::uint32_t b) {
  // Widened to signed 64 bits so that neither the difference nor the product can wrap. The
  // tolerance is taken from b, the asked speed: at 300 a gap of 3 passes and 4 does not, while at
  // 46 a gap of 1 already fails.
  return std::llabs(static_cast<long long>(a) - static_cast<long long>(b)) * 100 <= static_cast<long long>(b);
}

}  // namespace

HeldLine HeldBy(const DeviceReadBack& taken) {
  HeldLine h;
  h.speed = taken.outputSpeed;
  h.dataBits = 5 + static_cast<int>((taken.cflag & kCsize) >> 4);
  // CSTOPB is 1.5 stop bits for 5-bit words.
  h.stopHalfBits = !(taken.cflag & kCstopb) ? 2 : h.dataBits == 5 ? 3 : 4;
  h.parity = ParityOf(taken.cflag);
  return h;
}

HeldLine HeldBy(const rfc2217::LineTaken& taken) {
  HeldLine h;
  h.speed = taken.baud;
  // A size outside 5 to 8 leaves dataBits at 0, which the comparison reads as not known.
  if (taken.dataSize >= 5 && taken.dataSize <= 8) h.dataBits = taken.dataSize;
  switch (taken.parity) {
    case rfc2217::kParityNone: h.parity = Parity::None; break;
    case rfc2217::kParityOdd: h.parity = Parity::Odd; break;
    case rfc2217::kParityEven: h.parity = Parity::Even; break;
    case rfc2217::kParityMark: h.parity = Parity::Mark; break;
    case rfc2217::kParitySpace: h.parity = Parity::Space; break;
    default: break;
  }
  switch (taken.stopSize) {
    case rfc2217::kStopOne: h.stopHalfBits = 2; break;
    case rfc2217::kStopOneAndHalf: h.stopHalfBits = 3; break;
    case rfc2217::kStopTwo: h.stopHalfBits = 4; break;
    default: break;
  }
  return h;
}

std::string LineCheckNotice(std::string_view channel, const LineFrame& asked, const HeldLine& held) {
  const std::string name = std::string(channel) + ": ";
  const Framing& want = asked.framing;
  const std::uint32_t speed = asked.WholeBaud();
  HeldLine taken = held;
  // Seven bits and a parity bit always 0 are eight bits with the top one 0.
  if (want.dataBits == 7 && want.parity == Parity::Space && taken.dataBits == 8 && taken.parity == Parity::None) {
    taken.dataBits = 7;
    taken.parity = Parity::Space;
  }
  // Only what both sides know can differ.
  if (taken.dataBits != 0 && taken.dataBits != want.dataBits) {
    if (want.dataBits == 5) return name + "NO 5-BIT CODES ON THIS ADAPTER";
    return name + "RUNS " + std::to_string(taken.dataBits) + " DATA BITS, NOT " + std::to_string(want.dataBits);
  }
  if (taken.speed != 0 && speed != 0 && !SameSpeed(taken.speed, speed))
    return name + "RUNS AT " + std::to_string(taken.speed) + " BAUD, NOT " + std::to_string(speed);
  if (taken.parity && *taken.parity != want.parity) {
    if (want.parity == Parity::None) return name + "RUNS " + ParityName(*taken.parity) + " PARITY, NOT NONE";
    return name + "NO " + ParityName(want.parity) + " PARITY ON THIS ADAPTER";
  }
  if (taken.stopHalfBits != 0 && taken.stopHalfBits != want.stopHalfBits)
    return name + "RUNS " + StopName(taken.stopHalfBits) + ", NOT " + StopCount(want.stopHalfBits);
  return {};
}

std::string LineChecker::CheckDevice(std::string_view channel, int fd, const LineFrame& asked) {
  DeviceReadBack taken;
  // A failed read does not reach Check, so the notice remembered there stays: the same difference
  // on the next good read is not said again.
  if (ReadLineSettings(fd, taken) != 0) return {};
  return Check(channel, asked, HeldBy(taken));
}

}  // namespace platform::host
