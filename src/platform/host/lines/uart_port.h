// The part every kind of line shares: the 8250 register file, the input
// queue, the transmit queue and its pacing, the handshake, the notices,
// and dropping the keying lines when the channel closes.
//
// A kind of line (a device, the simulated line, a network port, a sound
// card) derives from UartPort and supplies the hooks below. The base
// decides when a byte goes: a queued byte is handed to the line once the
// UART model's holding register is free (one character time after the
// byte before it started, so at most two bytes are ahead of the line, as
// on a real 8250), the line says it can take it (LineReady), and, when the
// channel was opened with handshake, CTS and DSR are up. A byte that
// cannot go for kBlockedUs (no handshake, a line that takes nothing) ends
// the wait: the queue is dropped and the next Write reports
// kErrDeviceTimeout. The line status register reports the holding
// register empty only when nothing is queued, and the transmitter empty
// only when the line has drained too (LineDrained), so the terminal's
// unkey waits for the last stop bit.
//
// A line that is down (LineUp false) or whose PTT has not confirmed the
// keying (PttPending) holds: nothing queued goes, the holding register
// reads full, and no time-out runs, however long it lasts (Hold says why).
// A line that goes away (Dropped) forgets nothing queued and keeps the
// modem control register as the terminal wrote it, so that it is keyed
// again the moment it is back.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/host/lines/serial_port.h"
#include "platform/input_queue.h"

namespace platform::host {

class UartPort : public SerialPort {
 public:
  // How long queued bytes may wait for the handshake or the line.
  static constexpr std::int64_t kBlockedUs = 1000000;
  // How often a line that cannot say when it will be ready is asked again.
  static constexpr std::int64_t kRecheckUs = 2000;

  // Where the port reads the time, in microseconds: the host's monotonic
  // clock, or a test's own.
  using Clock = std::function<std::int64_t()>;

  explicit UartPort(std::uint16_t base, Clock clock = MonotonicUs);

  Uart8250& uart() override { return uart_; }
  std::uint8_t PortIn(std::uint16_t port) override;
  void PortOut(std::uint16_t port, std::uint8_t value) override;
  int Open(std::string_view options) override;
  void Close() override;
  int Waiting() override { return open_ ? queue_.Waiting() : 0; }
  int Read(std::uint8_t& byte) override;
  int Write(std::uint8_t byte) override;
  void AddPollFds(std::vector<pollfd>& fds) override { AddLineFds(fds); }
  void Service(const pollfd* fds, std::size_t count) override;
  std::int64_t NextDeadlineUs() override;
  std::string TakeNotice() override;
  SendHold Hold() override;
  using SerialPort::Service;

  // Bytes queued and not yet handed to the line.
  std::size_t Queued() const { return txQueue_.size(); }

 protected:
  // --- Hooks of a kind of line --------------------------------------------
  // Line control and divisor changed (the latch is closed): set the line.
  virtual void ApplyLine() = 0;
  // DTR and RTS (bits 0 and 1 of uart().mcr) to the line.
  virtual void ApplyModem() = 0;
  // The line can take the next byte now.
  virtual bool LineReady(std::int64_t /*nowUs*/) { return true; }
  // The line is there to carry bytes (a connection up and set, a device
  // present, a sound card open).
  virtual bool LineUp() { return true; }
  // A PTT has been asked to key and has not confirmed it.
  virtual bool PttPending() { return false; }
  // Hand one byte to the line (the UART model has started it at nowUs).
  virtual void PutOnLine(std::uint8_t byte, std::int64_t nowUs) = 0;
  // Every byte handed over has left the line, stop bits included.
  virtual bool LineDrained(std::int64_t nowUs) { return nowUs >= uart_.ShiftEmptyAt(); }
  // CTS (0x10), DSR (0x20), RI (0x40) and DCD (0x80) as the line has them.
  virtual std::uint8_t ModemStatus() { return 0x30; }
  // Descriptors, their service, and deadlines of the line itself.
  virtual void AddLineFds(std::vector<pollfd>& /*fds*/) {}
  virtual void ServiceLine(const pollfd* /*fds*/, std::size_t /*count*/, std::int64_t /*nowUs*/) {}
  virtual std::int64_t LineDeadlineUs(std::int64_t /*nowUs*/) { return -1; }
  // The channel has just been opened, after the registers were applied.
  virtual void Opened() {}

  // --- For the kinds of line ----------------------------------------------
  // A received byte (or a line error in its place) into the input queue;
  // dropped while the channel is shut.
  void Deliver(std::uint8_t byte, int error = kOk);
  void Notice(const std::string& text) { notices_.push_back(text); }
  std::int64_t NowUs() const { return clock_(); }
  // The line is gone (it now says LineUp false): what is queued waits for
  // it, and the UART's transmitter starts afresh when it is back.
  void Dropped();
  bool IsOpen() const { return open_; }
  // "COM1" or "COM2", for notices.
  const std::string& name() const { return name_; }
  Uart8250 uart_;
  InputQueue queue_;

 private:
  void Pump(std::int64_t nowUs);
  bool HandshakeUp();
  bool HoldingEmpty(std::int64_t nowUs);

  Clock clock_;
  std::string name_;
  std::deque<std::uint8_t> txQueue_;
  std::deque<std::string> notices_;
  std::int64_t blockedSinceUs_ = -1;
  int pendingError_ = kOk;
  bool waitCts_ = false;
  bool waitDsr_ = false;
  bool open_ = false;
};

}  // namespace platform::host
