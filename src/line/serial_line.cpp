#include "line/serial_line.h"

#include "core/terminal.h"

namespace rtty {

void DiscoverPorts(Terminal& t) {
  t.serial.com1Base = t.io->PeekWord(0x40, 0);
  t.serial.com2Base = t.io->PeekWord(0x40, 2);
  t.serial.machineClock = t.io->PeekByte(0xFFFF, 0x0E) == 0xFD ? 111860.625f : 115200.0f;
}
void DeriveLinePatterns(Terminal&) {}
void OpenChannel(Terminal& t) { t.serial.open = t.io->OpenComm(t.settings.comChannel, ":110,N,7,2,RS,CS0,DS0") == 0; }
bool InputWaiting(Terminal& t) { return t.io->CommWaiting() > 0; }
bool ReadByte(Terminal& t, std::uint8_t& byte) { return t.io->CommRead(byte) == 0; }
void WriteBytes(Terminal& t, const std::string& text) {
  for (char c : text) WriteByte(t, static_cast<std::uint8_t>(c));
}
void WriteByte(Terminal& t, std::uint8_t byte) { t.io->CommWrite(byte); }
void ApplyLineMode(Terminal&) {}
void NextLineMode(Terminal&) {}
int SpeedDivisor(float, int) { return 0; }
void ApplySpeed(Terminal&) {}
void ApplySpeedChecked(Terminal&) {}
void NextSpeed(Terminal&) {}
void SetModemLines(Terminal&, int) {}
void SwitchDirection(Terminal& t) {
  t.serial.direction = t.serial.direction == Direction::Receive ? Direction::Transmit : Direction::Receive;
}
void ApplyDirection(Terminal&) {}
void Unkey(Terminal& t) { t.serial.UnkeyPending = false; }
void KeyUp(Terminal&) {}
bool TransmitterIdle(Terminal&) { return true; }

}  // namespace rtty
