// The receive path's line side: the receive state, the receive window and
// the recent text that the trigger codes are looked for in. The decoder
// (receive_decoder.h) turns bytes into characters; the receive step that
// feeds it and copies each character to file, printer and window lives on
// the command side (commands/receive_copies.h).
//
// A row of the receive window holds width - 1 characters; a new row below
// the window scrolls it up one line. While SELCAL or the away mode is on,
// the last ten characters are kept in RecentText.
#pragma once

#include <string>

#include "line/receive_decoder.h"

namespace rtty {

struct Terminal;

struct ReceiveState {
  ReceiveDecoder decoder;  // holds the ShiftState
  int PreviousCharacter = 0;
  std::string RecentText;  // at most ten characters
  int cursorRow = 1;       // ReceiveCursor
  int cursorColumn = 1;
  // The trigger checks have acted on RecentText as it stands; a byte that
  // appends nothing must not run a start, stop or away reply a second time.
  bool recentChecked = false;
};

// Draw or apply one character at the receive cursor and move it.
void ReceiveWindowPut(Terminal& t, int ch);
// Keep ch as the newest of the last ten characters.
void AppendRecentText(ReceiveState& r, int ch);
// RecentText ends with code (false when it is shorter).
bool RecentTextEndsWith(const Terminal& t, const std::string& code);
// F10: back to letters case.
void ForceLetters(Terminal& t);

}  // namespace rtty
