#include "platform/host/lines/line_check.h"

#include <cstdlib>

namespace platform::host {

namespace {

const char* ParityName(LineParity p) {
  switch (p) {
    case LineParity::kNone: return "NO";
    case LineParity::kOdd: return "ODD";
    case LineParity::kEven: return "EVEN";
    case LineParity::kMark: return "MARK";
    case LineParity::kSpace: return "SPACE";
    case LineParity::kUnknown: break;
  }
  return "?";
}

const char* StopName(LineStop s) {
  switch (s) {
    case LineStop::kOne: return "1 STOP BIT";
    case LineStop::kOneAndHalf: return "1.5 STOP BITS";
    case LineStop::kTwo: return "2 STOP BITS";
    case LineStop::kUnknown: break;
  }
  return "?";
}

const char* StopCount(LineStop s) {
  switch (s) {
    case LineStop::kOne: return "1";
    case LineStop::kOneAndHalf: return "1.5";
    case LineStop::kTwo: return "2";
    case LineStop::kUnknown: break;
  }
  return "?";
}

// The stop bits of CSTOPB: 1.5 for 5-bit words.
LineStop StopOf(bool twoStopBits, int dataBits) {
  if (!twoStopBits) return LineStop::kOne;
  return dataBits == 5 ? LineStop::kOneAndHalf : LineStop::kTwo;
}

LineParity ParityOf(std::uint32_t cflag) {
  if (!(cflag & kParenb)) return LineParity::kNone;
  const bool odd = (cflag & kParodd) != 0;
  if (cflag & kCmspar) return odd ? LineParity::kMark : LineParity::kSpace;
  return odd ? LineParity::kOdd : LineParity::kEven;
}

bool SameSpeed(std::uint32_t a, std::uint32_t b) {
  return std::llabs(static_cast<long long>(a) - static_cast<long long>(b)) * 100 <= static_cast<long long>(b);
}

}  // namespace

LineFrame FrameOf(const LineSettings& asked) {
  LineFrame f;
  f.speed = asked.speed;
  f.dataBits = asked.dataBits;
  f.stop = StopOf(asked.twoStopBits, asked.dataBits);
  f.parity = ParityOf(asked.cflag);
  return f;
}

LineFrame FrameOf(const DeviceReadBack& taken) {
  LineFrame f;
  f.speed = taken.outputSpeed;
  f.dataBits = 5 + static_cast<int>((taken.cflag & kCsize) >> 4);
  f.stop = StopOf((taken.cflag & kCstopb) != 0, f.dataBits);
  f.parity = ParityOf(taken.cflag);
  return f;
}

LineFrame FrameOf(const rfc2217::LineTaken& taken) {
  LineFrame f;
  f.speed = taken.baud;
  if (taken.dataSize >= 5 && taken.dataSize <= 8) f.dataBits = taken.dataSize;
  switch (taken.parity) {
    case rfc2217::kParityNone: f.parity = LineParity::kNone; break;
    case rfc2217::kParityOdd: f.parity = LineParity::kOdd; break;
    case rfc2217::kParityEven: f.parity = LineParity::kEven; break;
    case rfc2217::kParityMark: f.parity = LineParity::kMark; break;
    case rfc2217::kParitySpace: f.parity = LineParity::kSpace; break;
    default: break;
  }
  switch (taken.stopSize) {
    case rfc2217::kStopOne: f.stop = LineStop::kOne; break;
    case rfc2217::kStopTwo: f.stop = LineStop::kTwo; break;
    case rfc2217::kStopOneAndHalf: f.stop = LineStop::kOneAndHalf; break;
    default: break;
  }
  return f;
}

std::string LineCheckNotice(std::string_view channel, const LineFrame& asked, const LineFrame& takenFrame) {
  const std::string name = std::string(channel) + ": ";
  LineFrame taken = takenFrame;
  // Seven bits and a parity bit always 0 are eight bits with the top one 0.
  if (asked.dataBits == 7 && asked.parity == LineParity::kSpace && taken.dataBits == 8 &&
      taken.parity == LineParity::kNone) {
    taken.dataBits = 7;
    taken.parity = LineParity::kSpace;
  }
  // Only what both sides know can differ.
  if (taken.dataBits != 0 && taken.dataBits != asked.dataBits) {
    if (asked.dataBits == 5) return name + "NO 5-BIT CODES ON THIS ADAPTER";
    return name + "RUNS " + std::to_string(taken.dataBits) + " DATA BITS, NOT " + std::to_string(asked.dataBits);
  }
  if (taken.speed != 0 && asked.speed != 0 && !SameSpeed(taken.speed, asked.speed))
    return name + "RUNS AT " + std::to_string(taken.speed) + " BAUD, NOT " + std::to_string(asked.speed);
  if (taken.parity != LineParity::kUnknown && taken.parity != asked.parity) {
    if (asked.parity == LineParity::kNone) return name + "RUNS " + ParityName(taken.parity) + " PARITY, NOT NONE";
    return name + "NO " + ParityName(asked.parity) + " PARITY ON THIS ADAPTER";
  }
  if (taken.stop != LineStop::kUnknown && taken.stop != asked.stop)
    return name + "RUNS " + StopName(taken.stop) + ", NOT " + StopCount(asked.stop);
  return {};
}

std::string LineChecker::CheckDevice(std::string_view channel, int fd, const LineSettings& asked) {
  DeviceReadBack taken;
  if (ReadLineSettings(fd, taken) != 0) return {};
  return Check(channel, FrameOf(asked), FrameOf(taken));
}

}  // namespace platform::host
