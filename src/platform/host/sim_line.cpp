/*
 * Acts out a serial line in memory: each byte written comes back as an echo once its last stop bit
 * would have passed, and the bytes of a file arrive as from a far station. Both are timed by uart_
 * and reach queue_ when Service finds them due. No thread runs, so Waiting and Write call Service
 * themselves, and NextDeadlineUs tells the host when the next byte is due.
 */
#include "platform/host/sim_line.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace platform::host {

namespace {
// How long the far station waits after our last character before it goes
// on: more than the second between idle characters while we are keyed.
constexpr std::int64_t kFarStationHoldsUs = 1500000;
}  // namespace

std::unique_ptr<SerialPort> OpenSimPort(std::uint16_t base, const std::string& playFile, std::string& error) {
  std::vector<std::uint8_t> play;
  if (!playFile.empty()) {
    std::ifstream in(playFile, std::ios::binary);
    if (!in) {
      error = playFile + ": cannot be read";
      return nullptr;
    }
    play.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return std::make_unique<SimPort>(base, std::move(play));
}

SimPort::SimPort(std::uint16_t base, std::vector<std::uint8_t> play) : uart_(base), play_(std::move(play)) {
  uart_.lineChanged = uart_.modemChanged = false;
}

// Five data bits give 0x1F, eight give 0xFF; the shift is done in unsigned int, so 256 - 1 does
// not overflow.
std::uint8_t SimPort::WordMask() const { return static_cast<std::uint8_t>((1u << FramingOf(uart_.lcr).dataBits) - 1); }

std::uint8_t SimPort::PortIn(std::uint16_t port) {
  if (port - uart_.base() == kRegLsr) uart_.dataReady = Waiting() > 0;
  return uart_.In(port, MonotonicUs());
}

void SimPort::PortOut(std::uint16_t port, std::uint8_t value) {
  if (port - uart_.base() == kRegData && !(uart_.lcr & 0x80)) {
    Write(value);
    return;
  }
  uart_.Out(port, value, MonotonicUs());
  // The line reads the registers as it goes; nothing to apply.
  uart_.lineChanged = uart_.modemChanged = false;
}

int SimPort::Open(std::string_view options) {
  if (open_) return kErrFileAlreadyOpen;
  const std::int64_t now = MonotonicUs();
  queue_.Clear();
  ApplyOpen(uart_, ParseCommOptions(options), now);
  uart_.lineChanged = uart_.modemChanged = false;
  // The far station started sending when we first listened; after a
  // restart it simply went on.
  if (nextPlayUs_ < 0) nextPlayUs_ = now + std::llround(uart_.CharTimeUs());
  open_ = true;
  return kOk;
}

void SimPort::Close() {
  if (!open_) return;
  uart_.Out(uart_.base() + kRegMcr, static_cast<std::uint8_t>(uart_.mcr & ~0x03), MonotonicUs());
  uart_.modemChanged = false;
  open_ = false;
  queue_.Clear();
}

int SimPort::Waiting() {
  if (!open_) return 0;
  Service();
  return queue_.Waiting();
}

int SimPort::Read(std::uint8_t& byte) {
  if (!open_) return kErrBadFileNumber;
  return queue_.Read(byte);
}

int SimPort::Write(std::uint8_t byte) {
  if (!open_) return kErrBadFileNumber;
  for (;;) {
    Service();
    const std::int64_t now = MonotonicUs();
    std::int64_t wait = uart_.HoldingEmptyAt() - now;
    if (wait <= 0) break;
    const std::int64_t next = NextDeadlineUs();
    // Sleeps until the holding register empties or the next byte is due, whichever is first. An
    // overdue byte gives 0, and wait is above 0 here, as clamp needs.
    if (next >= 0) wait = std::clamp<std::int64_t>(next - now, 0, wait);
    const timespec ts{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000) * 1000};
    ppoll(nullptr, 0, &ts, nullptr);
  }
  uart_.Transmit(MonotonicUs());
  sentAny_ = true;
  // Stamped after Transmit, which has moved the model's stop bit on to this byte.
  echo_.push_back({uart_.ShiftEmptyAt(), static_cast<std::uint8_t>(byte & WordMask())});
  return kOk;
}

std::int64_t SimPort::PlayDueUs() const {
  if (nextPlayUs_ < 0 || playPos_ >= play_.size()) return -1;
  // Each byte we send pushes the far station back: a last stop bit at 2000000 allows nothing
  // before 3500000.
  return sentAny_ ? std::max(nextPlayUs_, uart_.ShiftEmptyAt() + kFarStationHoldsUs) : nextPlayUs_;
}

std::int64_t SimPort::NextDeadlineUs() const {
  std::int64_t next = echo_.empty() ? -1 : echo_.front().arrivesUs;
  const std::int64_t play = PlayDueUs();
  if (play >= 0 && (next < 0 || play < next)) next = play;
  return next;
}

void SimPort::Service() {
  const std::int64_t now = MonotonicUs();
  while (!echo_.empty() && echo_.front().arrivesUs <= now) {
    if (open_) queue_.Put(echo_.front().byte);
    echo_.pop_front();
  }
  for (std::int64_t due = PlayDueUs(); due >= 0 && due <= now; due = PlayDueUs()) {
    const std::uint8_t b = static_cast<std::uint8_t>(play_[playPos_++] & WordMask());
    if (open_) queue_.Put(b);
    // Counted from the due time, not from now, so a late call catches up at line speed: due at
    // 10000 with 1042 a character, a call at 12500 delivers three bytes and sets 13126 next.
    nextPlayUs_ = due + std::max<std::int64_t>(std::llround(uart_.CharTimeUs()), 1);
  }
}

}  // namespace platform::host
