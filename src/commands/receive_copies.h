// The receive step: one byte from the channel's input queue through the
// decoder to everything that copies received text: the trigger codes of
// SELCAL and the away mode, the receive file, the printer and the receive
// window.
//
// The trigger checks look at RecentText before each byte is read, so a
// code that arrives is acted on when the next byte arrives. A CR gives a
// whole new line and swallows the LF after it, unless ART asks for literal
// line ends; a run of CRs counts as one. The file sees each character
// before the screen and the printer, with the PreviousCharacter of before.
#pragma once

namespace rtty {

struct Terminal;

// One receive step: trigger checks, one byte read, decoded and processed.
// A byte lost to a line error ends the step quietly.
void ReceiveOneCharacter(Terminal& t);
// A decoded (or locally echoed) character to file, printer and window.
void ProcessDecodedCharacter(Terminal& t, int ch);

}  // namespace rtty
