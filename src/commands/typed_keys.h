// Typed characters on their way into the transmit path: the entry rules
// run first, and the control keys they let through run their commands
// here (Ctrl-R inserts the stored message, Ctrl-S asks for a new one).
#pragma once

namespace rtty {

struct Terminal;

// One character from the keyboard or a text source into the transmit path,
// running Ctrl-R and Ctrl-S as commands. Never fails.
void EnterTypedCharacter(Terminal& t, int c);

}  // namespace rtty
