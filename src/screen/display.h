// The small display routines every part of the terminal draws with: window
// scrolling and blanking, the key-label strip, the one saved cursor, the
// status row as prompt line, and timed messages on the message row.
#pragma once

#include <string>
#include <string_view>

#include "clock/clock_reading.h"
#include "screen/layout.h"

namespace rtty {

struct Terminal;

struct ScreenState {
  int savedRow = 1, savedColumn = 1;  // SavedCursor: one slot, no stack
  bool messageShown = false;          // MessageState
  int messageEraseSecond = 0;
  std::string DateShown;
  std::string tuningShown;  // the tuning aid as drawn on the message row
  // Set by ClearStatusRow, cleared by RestoreStatusRow: an answer typed
  // meanwhile stays inside the blanked prompt cells.
  bool statusPromptOpen = false;
};

// How many cells ClearStatusRow blanks from (statusRow, 1); at 40 columns
// they run on into the second status row.
inline constexpr int kStatusPromptCells = 79;

// Drawing colour and text at a position.
void SetColour(Terminal& t, ColourPair pair);
void Locate(Terminal& t, int row, int col);
void Print(Terminal& t, std::string_view text);

void ScrollWindowUp(Terminal& t, int topRow, int bottomRow, int width, int fillAttribute);
void BlankWindow(Terminal& t, int topRow, int bottomRow, int fillAttribute);
// The key-label strip of the active layer, every label worked out afresh
// from the state first. At 40 columns a shown message keeps the strip
// undrawn until it is erased.
void DrawKeyLabels(Terminal& t);
void SaveCursor(Terminal& t);
void RestoreCursor(Terminal& t);
void ClearStatusRow(Terminal& t);
void RestoreStatusRow(Terminal& t);
void ShowMessage(Terminal& t, std::string_view text);
void EraseMessage(Terminal& t);

}  // namespace rtty
