// The receive path: one received byte at a time, from the channel's input
// queue through the Baudot decoder or the ASCII filter, the CR/LF folding,
// to the receive file, the printer copy and the receive window.
//
// Baudot keeps its own shift state: FIGS and LTRS change it and are never
// shown, a space may unshift (UOS), code 0 is the blank. A CR gives a whole
// new line and swallows the LF after it, unless ART asks for literal line
// ends. While SELCAL or the away mode is on, the last ten characters are
// kept in RecentText and tested for the start, end and away codes before
// each byte is read. A row holds width - 1 characters; a new row below the
// window scrolls it up one line.
#pragma once

#include <string>

#include "line/code_tables.h"

namespace rtty {

struct Terminal;

struct ReceiveState {
  Case ShiftState = Case::Letters;
  int PreviousCharacter = 0;
  std::string RecentText;  // at most ten characters
  int cursorRow = 1;       // ReceiveCursor
  int cursorColumn = 1;
  // The trigger checks have acted on RecentText as it stands; a byte that
  // appends nothing must not run a start, stop or away reply a second time.
  bool recentChecked = false;
};

// One receive step: trigger checks, one byte read, decoded and processed.
// A byte lost to a line error ends the step quietly.
void ReceiveOneCharacter(Terminal& t);
// A decoded (or locally echoed) character to file, printer and window.
void ProcessDecodedCharacter(Terminal& t, int ch);
// Draw or apply one character at the receive cursor and move it.
void ReceiveWindowPut(Terminal& t, int ch);
// RecentText ends with code (false when it is shorter).
bool RecentTextEndsWith(const Terminal& t, const std::string& code);
// F10: back to letters case.
void ForceLetters(Terminal& t);

}  // namespace rtty
