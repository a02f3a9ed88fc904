#include "clock/status_clock.h"

#include "core/terminal.h"

namespace rtty {

std::string ElapsedField(double) { return " 0: 0: 0"; }
void StatusRefresh(Terminal& t) {
  if (t.screen.messageShown && ReadClockSeconds(t).field == t.screen.messageEraseSecond) EraseMessage(t);
}
void RestartElapsedTimer(Terminal& t) { t.ElapsedStart = ReadClockSeconds(t).sinceMidnight; }

}  // namespace rtty
