// The small display routines every part of the terminal draws with: window
// scrolling and blanking, the key-label strip, the one saved cursor, the
// status row as prompt line, and timed messages on the message row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "clock/clock_reading.h"
#include "platform/cell_grid.h"
#include "screen/layout.h"

namespace rtty {

struct Terminal;

struct ScreenState {
  int savedRow = 1, savedColumn = 1;  // SavedCursor: one slot, no stack
  bool messageShown = false;          // MessageState
  int messageEraseSecond = 0;
  // The rest of a message too long for the message row, a row's worth a
  // part, shown in turn as each part's time runs out.
  std::vector<std::string> messageParts;
  std::string DateShown;
  std::string tuningShown;  // the tuning aid as drawn on the message row
  // Set by ClearStatusRow, cleared by RestoreStatusRow: an answer typed
  // meanwhile stays inside the blanked prompt cells.
  bool statusPromptOpen = false;
  // The transmitter state word last drawn on the status row (a
  // TransmitterState), -1 when the row has been blanked since.
  int transmitterStateShown = -1;
};

// What works out every key label from the state before the strip is
// drawn: the function-key table (the Terminal points it there).
using KeyLabelRefresh = void (*)(Terminal& t);

// How many cells ClearStatusRow blanks from (statusRow, 1); at 40 columns
// they run on into the second status row.
inline constexpr int kStatusPromptCells = 79;

// Drawing colour and text at a position.
void SetColour(Terminal& t, ColourPair pair);
void Locate(Terminal& t, int row, int col);
void Print(Terminal& t, std::string_view text);

void ScrollWindowUp(Terminal& t, int topRow, int bottomRow, int width, int fillAttribute);
// The same on a grid of its own (the receive window while looking back).
void ScrollWindowUp(platform::CellGrid& g, int topRow, int bottomRow, int width, int fillAttribute);
void BlankWindow(Terminal& t, int topRow, int bottomRow, int fillAttribute);
// The key-label strip of the active layer, every label worked out afresh
// from the state first. At 40 columns a shown message keeps the strip
// undrawn until it is erased.
void DrawKeyLabels(Terminal& t);
void SaveCursor(Terminal& t);
void RestoreCursor(Terminal& t);
void ClearStatusRow(Terminal& t);
// Blank status row with the date at column 15 (while looking back through
// the receive window, the look-back field in the date's place).
void RestoreStatusRow(Terminal& t);
// A message on the message row, erased about five seconds later. One too
// long for the row (79 cells, or 39 at 40 columns where the row is the
// first key-label row) is shown in parts, each for the same time; it never
// runs on into the labels below.
void ShowMessage(Terminal& t, std::string_view text);
// Ends the part on show: the next part takes the row, or the row goes
// back to blank and the key labels are drawn again.
void EraseMessage(Terminal& t);
// A text in parts of at most `cells` characters, broken at blanks (the
// blanks at a break are dropped); only a word longer than a whole part is
// broken inside. An empty text is one empty part.
std::vector<std::string> MessageParts(std::string_view text, int cells);

}  // namespace rtty
