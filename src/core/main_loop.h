// The main loop: a status refresh and ten passes, forever. Each pass acts
// on a restart request, a pending new line, up to two received bytes, a
// pending unkey, one character to send, the code-5 switch, one character
// from a source, and one keystroke.
#pragma once

#include "core/startup.h"
#include "platform/platform.h"

namespace rtty {

struct Terminal;

// Runs until a restart is asked for; returns its kind.
RestartKind MainLoop(Terminal& t);
// One pass; returns true when a restart was requested (the cycle ends).
bool RunPass(Terminal& t);
// An extended key of the Alt-key table.
void ExtendedKey(Terminal& t, int scanCode);

}  // namespace rtty
