/*
 * Shows the screen and idles between polls, ending the program when a stop is requested.
 */
#include "screen/waiting.h"

#include "clock/clock_reading.h"
#include "core/terminal.h"

namespace rtty {

void WaitALittle(Terminal& t) {
  t.io->Present();
  if (t.io->StopRequested()) throw ProgramEnd{-1, ""};
  t.io->Idle();
}

void TimedWait(Terminal& t, int seconds) {
  // From second 50, waiting 15 gives target 5.
  const int target = (ReadClockSeconds(t).field + seconds) % 60;
  for (;;) {
    if (!t.io->ReadKey().none()) return;
    if (ReadClockSeconds(t).field == target) return;
    WaitALittle(t);
  }
}

}  // namespace rtty
