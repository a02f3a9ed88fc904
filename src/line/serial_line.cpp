#include "line/serial_line.h"

#include <cmath>

#include "core/error_trap.h"
#include "core/terminal.h"
#include "screen/display.h"
#include "screen/transmitter_state.h"
#include "screen/waiting.h"

namespace rtty {

namespace {

constexpr std::uint8_t kModelPcJr = 0xFD;
constexpr float kPcJrClock = 111860.625f;

constexpr std::uint8_t kLineControlBaudot = 0x04;  // 5 bits, 1.5 stops, no parity
constexpr std::uint8_t kDlab = 0x80;
constexpr std::uint8_t kTransmitterEmpty = 0x60;  // holding and shift registers
constexpr std::uint8_t kHoldingEmpty = 0x20;

std::uint8_t In(Terminal& t, std::uint16_t port) { return t.io->PortIn(port); }
void Out(Terminal& t, std::uint16_t port, int value) { t.io->PortOut(port, static_cast<std::uint8_t>(value & 0xFF)); }

}  // namespace

bool Transmitting(const Terminal& t) { return t.serial.direction == Direction::Transmit; }

void DiscoverPorts(Terminal& t) {
  t.serial.com1Base = t.io->PeekWord(0x40, 0);
  t.serial.com2Base = t.io->PeekWord(0x40, 2);
  t.serial.machineClock = t.io->PeekByte(0xFFFF, 0x0E) == kModelPcJr ? kPcJrClock : static_cast<float>(platform::kHardwareUartClock);
}

void DeriveLinePatterns(Terminal& t) {
  SerialLink& s = t.serial;
  const Settings& set = t.settings;
  const auto base = static_cast<std::uint16_t>(set.portBase);
  s.data = base;
  s.interruptEnable = static_cast<std::uint16_t>(base + 1);
  s.lineControl = static_cast<std::uint16_t>(base + 3);
  s.modemControl = static_cast<std::uint16_t>(base + 4);
  s.lineStatus = static_cast<std::uint16_t>(base + 5);
  s.channelName = set.comChannel == 1 ? "COM1" : "COM2";
  // Tens digit: the line while receiving; units digit: while transmitting.
  s.receivePattern = 0;
  s.transmitPattern = 0;
  if (set.rtsMode > 1) s.receivePattern += 2;
  if (set.rtsMode == 1 || set.rtsMode == 11) s.transmitPattern += 2;
  if (set.dtrMode > 1) s.receivePattern += 1;
  if (set.dtrMode == 1 || set.dtrMode == 11) s.transmitPattern += 1;
}

void OpenChannel(Terminal& t) {
  In(t, t.serial.lineStatus);  // reading it clears a stale error status
  // Without handshake the channel must neither raise RTS (that keys the
  // transmitter) nor wait for CTS and DSR.
  const char* options = t.settings.handshake ? ":110,N,7,2" : ":110,N,7,2,RS,CS0,DS0";
  const int channel = t.serial.channelName == "COM1" ? 1 : 2;
  t.serial.open = Trapped(t, [&] { return t.io->OpenComm(channel, options); });
}

bool InputWaiting(Terminal& t) { return t.io->CommWaiting() > 0; }

bool ReadByte(Terminal& t, std::uint8_t& byte) {
  if (!InputWaiting(t)) return false;  // an empty queue is no error to stop for
  for (;;) {
    const int error = t.io->CommRead(byte);
    if (error == 0) return true;
    if (ErrorTrap(t, error) != TrapAction::Retry) return false;
    // The failed byte is gone; read again only if another one is there, so
    // a receive step never blocks.
    if (!InputWaiting(t)) return false;
  }
}

void WriteBytes(Terminal& t, const std::string& text) {
  for (char c : text) WriteByte(t, static_cast<std::uint8_t>(c));
}

void WriteByte(Terminal& t, std::uint8_t byte) {
  Trapped(t, [&] { return t.io->CommWrite(byte); });
}

void ApplyLineMode(Terminal& t) {
  const bool baudot = t.settings.mode == LineMode::BAUDOT;
  Out(t, t.serial.lineControl, baudot ? kLineControlBaudot : t.settings.asciiLineControl);
  t.serial.speedIndex = 0;
  ApplySpeed(t);
}

void NextLineMode(Terminal& t) {
  t.settings.mode = t.settings.mode == LineMode::BAUDOT ? LineMode::ASCII : LineMode::BAUDOT;
  ApplyLineMode(t);
}

int SpeedDivisor(float uartClock, int baud) {
  if (baud <= 0) return 0;
  const double divisor = std::floor(static_cast<double>(uartClock) / baud + 0.5);
  if (divisor < 1 || divisor > 32767) return 0;
  return static_cast<int>(divisor);
}

void ApplySpeed(Terminal& t) {
  SerialLink& s = t.serial;
  const auto& speeds = t.settings.Speeds(t.settings.mode);
  if (speeds.empty()) {
    // No list to choose from: the line keeps the speed it has.
    s.speedIndex = 0;
    DrawKeyLabels(t);
    return;
  }
  if (s.speedIndex < 0 || s.speedIndex >= static_cast<int>(speeds.size())) s.speedIndex = 0;
  const SpeedEntry& entry = speeds[static_cast<size_t>(s.speedIndex)];
  const int divisor = SpeedDivisor(t.settings.uartClock, entry.baud);
  if (divisor == 0) FatalStop(t, platform::kErrIllegalFunctionCall);
  // No interrupts while the latch is open, or the receive interrupt would
  // take the divisor for data.
  const std::uint8_t savedIer = In(t, s.interruptEnable);
  Out(t, s.interruptEnable, 0);
  Out(t, s.lineControl, In(t, s.lineControl) | kDlab);
  Out(t, s.data, divisor % 256);
  Out(t, s.interruptEnable, divisor / 256);
  Out(t, s.lineControl, In(t, s.lineControl) & ~kDlab);
  Out(t, s.interruptEnable, savedIer);
  DrawKeyLabels(t);
}

void ApplySpeedChecked(Terminal& t) {
  if (t.serial.speedIndex >= static_cast<int>(t.settings.Speeds(t.settings.mode).size())) t.serial.speedIndex = 0;
  ApplySpeed(t);
}

void NextSpeed(Terminal& t) {
  SerialLink& s = t.serial;
  ++s.speedIndex;
  if (s.speedIndex >= static_cast<int>(t.settings.Speeds(t.settings.mode).size())) s.speedIndex = 0;
  ApplySpeed(t);
}

void SetModemLines(Terminal& t, int pattern) {
  const std::uint8_t mcr = In(t, t.serial.modemControl);
  Out(t, t.serial.modemControl, (mcr & 0xFC) | (pattern & 0x03));
}

void SwitchDirection(Terminal& t) {
  t.serial.direction = Transmitting(t) ? Direction::Receive : Direction::Transmit;
  ApplyDirection(t);
}

void ApplyDirection(Terminal& t) {
  if (Transmitting(t)) {
    KeyUp(t);
  } else {
    Unkey(t);
  }
}

void Unkey(Terminal& t) {
  // A held line has nothing on its way to wait for.
  if (!TransmitterIdle(t) && t.io->CommSendHold() == platform::SendHold::kNone) {
    t.serial.UnkeyPending = true;
    return;
  }
  t.serial.UnkeyPending = false;
  t.serial.keyed = false;
  SetModemLines(t, t.serial.receivePattern);
  t.NewLineRequest = true;
  DrawKeyLabels(t);
}

void KeyUp(Terminal& t) {
  // Keying again while a drain wait is on: that wait must not drop the
  // lines under the new transmission.
  t.serial.UnkeyPending = false;
  t.serial.keyed = true;
  SetModemLines(t, t.serial.transmitPattern);
  t.buffer.shift = ShiftSent::None;
  // Keyed shows at once, not after the wait below.
  UpdateTransmitterState(t);
  // Give the transmitter up to a second to come up before anything is sent.
  const int second = ReadClockSeconds(t).field;
  while (ReadClockSeconds(t).field == second) WaitALittle(t);
  t.NewLineRequest = true;
  DrawKeyLabels(t);
}

bool TransmitterIdle(Terminal& t) { return (In(t, t.serial.lineStatus) & kTransmitterEmpty) == kTransmitterEmpty; }

bool LineCanTake(Terminal& t) { return (In(t, t.serial.lineStatus) & kHoldingEmpty) != 0; }

std::string SendHoldText(platform::SendHold hold) {
  switch (hold) {
    case platform::SendHold::kLineDown:
      return "TX HELD: NO LINE";
    case platform::SendHold::kPttNotKeyed:
      return "TX HELD: PTT NOT KEYED";
    case platform::SendHold::kNone:
      break;
  }
  return {};
}

void WatchSendHold(Terminal& t) {
  const platform::SendHold hold = t.io->CommSendHold();
  if (hold != t.serial.hold) {
    // A hold's word on the message row goes with it.
    const std::string said = SendHoldText(t.serial.hold);
    if (!said.empty() && t.screen.messageShown &&
        t.io->Screen().RowText(t.layout.messageRow).rfind(said, 0) == 0)
      EraseMessage(t);
    t.serial.hold = hold;
    DrawKeyLabels(t);
  }
  // Said while keyed, whenever the message row is free: other messages
  // and notices (the line's own word on what went wrong) come first.
  if (hold != platform::SendHold::kNone && t.serial.keyed && !t.screen.messageShown) {
    ShowMessage(t, SendHoldText(hold));
    RestoreCursor(t);
    SetColour(t, t.layout.transmit.text);
  }
}

}  // namespace rtty
