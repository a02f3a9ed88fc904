#include "platform/host/lines/sim/sim_line.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/host/host_io.h"
#include "platform/rounding.h"

namespace platform::host {

namespace {
// How long the far station waits after our last character before it goes
// on: more than the second between idle characters while we are keyed.
constexpr std::int64_t kFarStationHoldsUs = 1500000;
// A file to play is held whole: 16 MiB is weeks of traffic at any speed
// a station receives for long.
constexpr std::size_t kPlayFileLimit = 16u << 20;
}  // namespace

std::unique_ptr<SerialPort> OpenSimPort(std::uint16_t base, const std::string& playFile, std::string& error) {
  std::string text;
  if (!playFile.empty() && !ReadWholeFile(playFile, kPlayFileLimit, text, error)) return nullptr;
  return std::make_unique<SimPort>(base, std::vector<std::uint8_t>(text.begin(), text.end()));
}

SimPort::SimPort(std::uint16_t base, std::vector<std::uint8_t> play) : UartPort(base), play_(std::move(play)) {
  uart_.lineChanged = uart_.modemChanged = false;
}

std::uint8_t SimPort::WordMask() const {
  return static_cast<std::uint8_t>((1u << uart_.Frame().framing.dataBits) - 1);
}

void SimPort::Opened() {
  // The far station started sending when we first listened; after a
  // restart it simply went on.
  if (nextPlayUs_ < 0) nextPlayUs_ = MonotonicUs() + RoundHalfAway(uart_.CharTimeUs());
}

void SimPort::PutOnLine(std::uint8_t byte, std::int64_t) {
  sentAny_ = true;
  echo_.push_back({uart_.ShiftEmptyAt(), static_cast<std::uint8_t>(byte & WordMask())});
}

std::int64_t SimPort::PlayDueUs() const {
  if (nextPlayUs_ < 0 || playPos_ >= play_.size()) return -1;
  return sentAny_ ? std::max(nextPlayUs_, uart_.ShiftEmptyAt() + kFarStationHoldsUs) : nextPlayUs_;
}

std::int64_t SimPort::LineDeadlineUs(std::int64_t) {
  std::int64_t next = echo_.empty() ? -1 : echo_.front().arrivesUs;
  const std::int64_t play = PlayDueUs();
  if (play >= 0 && (next < 0 || play < next)) next = play;
  return next;
}

void SimPort::ServiceLine(const pollfd*, std::size_t, std::int64_t now) {
  while (!echo_.empty() && echo_.front().arrivesUs <= now) {
    Deliver(echo_.front().byte);
    echo_.pop_front();
  }
  for (std::int64_t due = PlayDueUs(); due >= 0 && due <= now; due = PlayDueUs()) {
    const std::uint8_t b = static_cast<std::uint8_t>(play_[playPos_++] & WordMask());
    Deliver(b);
    nextPlayUs_ = due + std::max<std::int64_t>(RoundHalfAway(uart_.CharTimeUs()), 1);
  }
}

}  // namespace platform::host
