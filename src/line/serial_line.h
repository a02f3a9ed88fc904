// The serial line: the channel (input queue, byte writes) and the direct
// programming of the port's 8250 (line control, divisor, modem control,
// line status), the speed lists, and keying the transmitter.
#pragma once

#include <cstdint>
#include <string>

namespace rtty {

struct Terminal;

enum class Direction { Receive, Transmit };

struct SerialLink {
  std::uint16_t com1Base = 0x3F8;
  std::uint16_t com2Base = 0x2F8;
  float machineClock = 115200.0f;
  std::string channelName = "COM1";
  std::uint16_t modemControl = 0x3FC;
  std::uint16_t lineControl = 0x3FB;
  std::uint16_t interruptEnable = 0x3F9;
  std::uint16_t lineStatus = 0x3FD;
  std::uint16_t data = 0x3F8;
  int receivePattern = 0;
  int transmitPattern = 3;
  int speedIndex = 0;
  Direction direction = Direction::Receive;
  bool UnkeyPending = false;
  bool open = false;
};

void DiscoverPorts(Terminal& t);
void DeriveLinePatterns(Terminal& t);
void OpenChannel(Terminal& t);
bool InputWaiting(Terminal& t);
// Take one received byte; false when a line error ate it and nothing else
// is waiting (the error trap counted it).
bool ReadByte(Terminal& t, std::uint8_t& byte);
void WriteBytes(Terminal& t, const std::string& text);
void WriteByte(Terminal& t, std::uint8_t byte);
void ApplyLineMode(Terminal& t);
void NextLineMode(Terminal& t);
// The divisor for a speed: clock / speed rounded halves up; 0 when no
// divisor exists (speed 0 or below, or a divisor above 32767).
int SpeedDivisor(float uartClock, int baud);
void ApplySpeed(Terminal& t);
void ApplySpeedChecked(Terminal& t);
void NextSpeed(Terminal& t);
void SetModemLines(Terminal& t, int pattern);
void SwitchDirection(Terminal& t);
void ApplyDirection(Terminal& t);
void Unkey(Terminal& t);
void KeyUp(Terminal& t);
bool TransmitterIdle(Terminal& t);

}  // namespace rtty
