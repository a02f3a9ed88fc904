#include "line/receive_path.h"

#include "core/terminal.h"

namespace rtty {

void ReceiveOneCharacter(Terminal& t) {
  std::uint8_t byte = 0;
  ReadByte(t, byte);
}
void ProcessDecodedCharacter(Terminal&, int) {}
void ReceiveWindowPut(Terminal&, int) {}
bool RecentTextEndsWith(const Terminal&, const std::string&) { return false; }
void ForceLetters(Terminal& t) { t.receive.ShiftState = Case::Letters; }

}  // namespace rtty
