// The serial line: the channel (input queue, byte writes) and the direct
// programming of the port's 8250 (line control, divisor, modem control,
// line status), the speed lists, and keying the transmitter.
//
// The channel is opened once at 110 baud, 7 bits, 2 stops; everything the
// line really runs at is then written straight into the UART: the line
// control byte of the line mode and the divisor of the chosen speed. DTR and
// RTS key the transmitter: receivePattern while receiving, transmitPattern
// while transmitting, bit 0 DTR, bit 1 RTS. Going back to receive waits
// until the UART has drained (UnkeyPending), so the last characters still
// go out on the air.
//
// Line errors and input overflow go to the error trap, which retries them
// silently; a write whose handshake never comes is a fatal stop there.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/line_frame.h"

namespace rtty {

struct Terminal;

enum class Direction { Receive, Transmit };

struct SerialLink {
  std::uint16_t com1Base = 0x3F8;
  std::uint16_t com2Base = 0x2F8;
  float machineClock = static_cast<float>(platform::kHardwareUartClock);
  std::string channelName = "COM1";
  std::uint16_t modemControl = 0x3FC;
  std::uint16_t lineControl = 0x3FB;
  std::uint16_t interruptEnable = 0x3F9;  // also the divisor high byte
  std::uint16_t lineStatus = 0x3FD;
  std::uint16_t data = 0x3F8;             // also the divisor low byte
  int receivePattern = 0;
  int transmitPattern = 3;
  int speedIndex = 0;
  Direction direction = Direction::Receive;
  bool UnkeyPending = false;
  // Transmitting as the operator sees it (the F2 label): from KeyUp until
  // Unkey has dropped the lines after the drain.
  bool keyed = false;
  // Why the channel holds back what is sent (the line gone, the PTT not
  // confirmed), as last seen by WatchSendHold.
  platform::SendHold hold = platform::SendHold::kNone;
  bool open = false;
};

// The port table and the machine clock, from the BIOS data area and the
// model byte. Cannot fail.
void DiscoverPorts(Terminal& t);
// Register addresses, channel name and keying patterns from the settings.
void DeriveLinePatterns(Terminal& t);
// Clear stale line status and open the channel; an open error goes to the
// trap (open stays false).
void OpenChannel(Terminal& t);
// A received byte is waiting in the channel's queue.
bool InputWaiting(Terminal& t);
// Take one received byte; false when none is waiting, or when a line error
// ate it and nothing else is waiting (the trap retried silently).
bool ReadByte(Terminal& t, std::uint8_t& byte);
// Write bytes in order, each waiting for the UART; a handshake time-out is
// fatal through the trap.
void WriteBytes(Terminal& t, const std::string& text);
void WriteByte(Terminal& t, std::uint8_t byte);
// Line control byte of the current mode, label 8, first speed of the list.
void ApplyLineMode(Terminal& t);
// F8: the other line mode.
void NextLineMode(Terminal& t);
// The divisor for a speed: clock / speed rounded halves up; 0 when no
// divisor exists (speed 0 or below, a divisor above 32767 or below 1).
int SpeedDivisor(float uartClock, int baud);
// Program the divisor of the current list entry and show its label; a
// speed without a divisor is a fatal stop, an empty list changes nothing
// but the label.
void ApplySpeed(Terminal& t);
// ApplySpeed from the first entry when speedIndex is past the list.
void ApplySpeedChecked(Terminal& t);
// F7: the next speed of the list, round.
void NextSpeed(Terminal& t);
// DTR and RTS to pattern; the other modem control bits stay.
void SetModemLines(Terminal& t, int pattern);
// Direction reads transmit (from the switch on, while an unkey may still
// wait for the drain; `keyed` is what the operator sees).
bool Transmitting(const Terminal& t);
// F2: toggle Direction and key or unkey.
void SwitchDirection(Terminal& t);
void ApplyDirection(Terminal& t);
// Back to receive once the UART is idle; until then UnkeyPending is set.
void Unkey(Terminal& t);
// Key the transmitter and hold until the clock's second turns.
void KeyUp(Terminal& t);
// Holding and shift registers both empty.
bool TransmitterIdle(Terminal& t);
// The UART's holding register is empty: the next character may be sent.
bool LineCanTake(Terminal& t);
// Once a pass: the channel's hold (a line gone, a PTT not confirmed). While
// keyed and held, nothing leaves the buffer; the F2 label and the message
// row say why, and sending goes on by itself once the hold ends.
void WatchSendHold(Terminal& t);
// The message-row text for a hold, empty for none.
std::string SendHoldText(platform::SendHold hold);

}  // namespace rtty
