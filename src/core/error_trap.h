// Run-time errors, quitting and restarting.
//
// Every failed platform operation hands its error number to ErrorTrap:
// serial line errors are retried, the file-open errors and a full disk are
// shown on the message row and the caller goes on, anything else stops the
// program in order. Until start-up switches the trap on (after the
// parameter file, station id and key labels), an error only sets
// FileOpenFailed.
#pragma once

namespace rtty {

struct Terminal;

enum class TrapAction { Retry, GoOn };

// Decide on an error; a fatal stop throws ProgramEnd.
TrapAction ErrorTrap(Terminal& t, int error);
// Throw the ProgramEnd of a fatal stop for an error number.
[[noreturn]] void FatalStop(Terminal& t, int error);

// How often a retried device error is tried again before it is fatal.
inline constexpr int kMaxRetries = 100;

// Run op (returning an error number) under the trap; true when it
// succeeded, false when the trap said to go on after it. A device error
// that is still there after kMaxRetries tries stops the program.
template <class Op>
bool Trapped(Terminal& t, Op&& op) {
  for (int tries = 0;; ++tries) {
    const int error = op();
    if (error == 0) return true;
    if (ErrorTrap(t, error) == TrapAction::GoOn) return false;
    if (tries >= kMaxRetries) FatalStop(t, error);
  }
}

void AskQuit(Terminal& t);
void RequestRestart(Terminal& t);
// Close every file and device, the receive file as for quitting, and drop
// the keying lines. Safe to call more than once.
void CloseEverything(Terminal& t);
}  // namespace rtty
