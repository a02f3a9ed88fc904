#include "platform/host/lines/uart_port.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/host/host_io.h"

namespace platform::host {

namespace {
constexpr std::uint8_t kHoldingEmpty = 0x20;
constexpr std::uint8_t kShiftEmpty = 0x40;
// A transmit queue is a few characters of the terminal's own sending; a
// queue this long means something writes without looking at the line.
constexpr std::size_t kQueueLimit = 65536;
}  // namespace

void SerialPort::Service() {
  std::vector<pollfd> fds;
  AddPollFds(fds);
  for (pollfd& f : fds) f.revents = static_cast<short>(f.events & (POLLIN | POLLOUT));
  Service(fds.data(), fds.size());
}

UartPort::UartPort(std::uint16_t base, Clock clock)
    : uart_(base), clock_(std::move(clock)), name_(base == 0x2F8 ? "COM2" : "COM1") {}

bool UartPort::HandshakeUp() {
  if (!waitCts_ && !waitDsr_) return true;
  const std::uint8_t want = (waitCts_ ? 0x10 : 0) | (waitDsr_ ? 0x20 : 0);
  return (ModemStatus() & want) == want;
}

bool UartPort::HoldingEmpty(std::int64_t nowUs) {
  return txQueue_.empty() && nowUs >= uart_.HoldingEmptyAt() && LineReady(nowUs) && Hold() == SendHold::kNone;
}

SendHold UartPort::Hold() {
  if (!LineUp()) return SendHold::kLineDown;
  return PttPending() ? SendHold::kPttNotKeyed : SendHold::kNone;
}

std::uint8_t UartPort::PortIn(std::uint16_t port) {
  const std::int64_t now = NowUs();
  const int offset = port - uart_.base();
  if (offset == kRegLsr) {
    uart_.dataReady = Waiting() > 0;
    std::uint8_t lsr = static_cast<std::uint8_t>(uart_.In(port, now) & ~(kHoldingEmpty | kShiftEmpty));
    if (HoldingEmpty(now)) {
      lsr |= kHoldingEmpty;
      if (LineDrained(now)) lsr |= kShiftEmpty;
    }
    return lsr;
  }
  if (offset == kRegMsr) uart_.msr = ModemStatus();
  return uart_.In(port, now);
}

void UartPort::PortOut(std::uint16_t port, std::uint8_t value) {
  if (port - uart_.base() == kRegData && !uart_.DivisorLatchOpen()) {
    Write(value);  // the transmit holding register, written directly
    return;
  }
  uart_.Out(port, value, NowUs());
  // A half-written divisor is no speed; apply once the latch closes.
  if (uart_.lineChanged && !uart_.DivisorLatchOpen()) {
    uart_.lineChanged = false;
    ApplyLine();
  }
  if (uart_.modemChanged) {
    uart_.modemChanged = false;
    ApplyModem();
  }
}

int UartPort::Open(std::string_view options) {
  if (open_) return kErrFileAlreadyOpen;
  const CommOptions o = ParseCommOptions(options);
  waitCts_ = o.waitCts;
  waitDsr_ = o.waitDsr;
  // Whatever came before the channel opened is not ours.
  Service();
  queue_.Clear();
  txQueue_.clear();
  pendingError_ = kOk;
  blockedSinceUs_ = -1;
  ApplyOpen(uart_, o, NowUs());
  uart_.lineChanged = uart_.modemChanged = false;
  ApplyLine();
  ApplyModem();
  open_ = true;
  Opened();
  return kOk;
}

void UartPort::Close() {
  if (!open_) return;
  uart_.Out(uart_.base() + kRegMcr, static_cast<std::uint8_t>(uart_.mcr & ~0x03), NowUs());
  uart_.modemChanged = false;
  ApplyModem();
  open_ = false;
  queue_.Clear();
  txQueue_.clear();
}

int UartPort::Read(std::uint8_t& byte) {
  if (!open_) return kErrBadFileNumber;
  return queue_.Read(byte);
}

int UartPort::Write(std::uint8_t byte) {
  if (!open_) return kErrBadFileNumber;
  if (pendingError_ != kOk) {
    const int e = pendingError_;
    pendingError_ = kOk;
    return e;
  }
  if (txQueue_.size() < kQueueLimit) txQueue_.push_back(byte);
  Pump(NowUs());
  return kOk;
}

void UartPort::Pump(std::int64_t nowUs) {
  while (!txQueue_.empty() && nowUs >= uart_.HoldingEmptyAt()) {
    // Held: the queue waits for the line, however long. Asked before each
    // byte, as a line can go while the one before is handed over.
    if (Hold() != SendHold::kNone) {
      blockedSinceUs_ = -1;
      return;
    }
    if (!HandshakeUp() || !LineReady(nowUs)) {
      if (blockedSinceUs_ < 0) blockedSinceUs_ = nowUs;
      if (nowUs - blockedSinceUs_ >= kBlockedUs) {
        txQueue_.clear();
        pendingError_ = kErrDeviceTimeout;
        blockedSinceUs_ = -1;
      }
      return;
    }
    blockedSinceUs_ = -1;
    const std::uint8_t byte = txQueue_.front();
    txQueue_.pop_front();
    uart_.Transmit(nowUs);
    PutOnLine(byte, nowUs);
    // The line went as the byte was handed over: it waits, first, for the
    // line to be back.
    if (!LineUp()) {
      txQueue_.push_front(byte);
      return;
    }
  }
}

void UartPort::Service(const pollfd* fds, std::size_t count) {
  const std::int64_t now = NowUs();
  ServiceLine(fds, count, now);
  Pump(now);
}

std::int64_t UartPort::NextDeadlineUs() {
  const std::int64_t now = NowUs();
  std::int64_t next = LineDeadlineUs(now);
  auto until = [&](std::int64_t t) {
    if (t >= 0 && (next < 0 || t < next)) next = t;
  };
  if (!txQueue_.empty() && Hold() != SendHold::kNone) {
    // Held: the line's own service says when it is back.
  } else if (!txQueue_.empty()) {
    // Blocked: look again a little later; else when the holding register
    // frees.
    if (now >= uart_.HoldingEmptyAt())
      until(now + kRecheckUs);
    else
      until(uart_.HoldingEmptyAt());
  } else if (now < uart_.ShiftEmptyAt() + kBlockedUs && !LineDrained(now)) {
    // (Asking the line is a system call for a device: only just after
    // something was sent.)
    // Draining: an unkey waits for this moment.
    until(std::max(uart_.ShiftEmptyAt(), now + kRecheckUs));
  }
  return next;
}

std::string UartPort::TakeNotice() {
  return TakeFirst(notices_);
}

void UartPort::Deliver(std::uint8_t byte, int error) {
  if (open_) queue_.Put(byte, error);
}

void UartPort::Dropped() {
  blockedSinceUs_ = -1;
  // Whatever was on its way went with the line.
  uart_.ResetTransmitter(NowUs());
}

}  // namespace platform::host
