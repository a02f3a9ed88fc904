// The simulated line: a terminal unit inside the program, for trying the
// terminal without a radio and for whole-program tests.
//
// It runs on the programmed framing and speed in real time: a character
// takes its frame time (Uart8250::CharTimeUs) on the line, the line status
// follows from that, and the terminal's modem control lines are simply kept
// in the register file. Like a terminal unit monitoring its own signal, it
// hears every transmitted character: the character comes back to the
// receive side once its last stop bit has gone, cut to the word length. A
// play file (traffic recorded off the air, one line byte per file byte) is
// played into the receive side at line speed, one byte per frame time, from
// the moment the channel opens. The far station it stands for does not talk
// over us: while we transmit (and for a moment after our last character,
// longer than the gap between idle characters) its traffic waits, so both
// sides stay readable. No threads: Service() delivers what is due and
// NextDeadlineUs() says when the next thing is.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/host/lines/uart_port.h"

namespace platform::host {

class SimPort final : public UartPort {
 public:
  SimPort(std::uint16_t base, std::vector<std::uint8_t> play);

  // Play file bytes not yet on the line.
  std::size_t PlayLeft() const { return play_.size() - playPos_; }

 protected:
  void ApplyLine() override {}  // the line reads the registers as it goes
  void ApplyModem() override {}
  void PutOnLine(std::uint8_t byte, std::int64_t nowUs) override;
  void ServiceLine(const pollfd* fds, std::size_t count, std::int64_t nowUs) override;
  std::int64_t LineDeadlineUs(std::int64_t nowUs) override;
  void Opened() override;

 private:
  std::uint8_t WordMask() const;
  // When the next play byte may arrive: its own time, or after our signal.
  std::int64_t PlayDueUs() const;

  struct InFlight {
    std::int64_t arrivesUs;
    std::uint8_t byte;
  };
  std::deque<InFlight> echo_;
  std::vector<std::uint8_t> play_;
  std::size_t playPos_ = 0;
  std::int64_t nextPlayUs_ = -1;  // -1 until the channel first opens
  bool sentAny_ = false;
};

}  // namespace platform::host
