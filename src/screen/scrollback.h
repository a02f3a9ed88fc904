// The receive window's memory: the last kScrollbackLines lines that
// scrolled off its top, and looking back through them.
//
// ReceiveWindowPut calls ScrollbackBeforePut before each character; when
// that character is about to scroll the window, the top row is copied
// here first (cells with their colours, as drawn). PgUp and PgDn (Shift
// or not) page through the kept lines inside the receive window, Home
// goes to the oldest; PgDn past the newest, End, or any other key is the
// live view again.
//
// While the operator looks back the view stays where it was put: the live
// window goes on in a grid of its own (ReceiveWindowGrid), where received
// text is drawn and scrolled as ever, and the lines it scrolls off are
// kept below the view. The status row says so where the date stands,
// with the number of window rows that have had new text meanwhile
// ("BACK 12 NEW"). Going back to the live view draws the live rows. If
// something else drew over the window meanwhile (a restart blanking it),
// the screen stands: the look back ends and the rows put aside are
// dropped rather than drawn over it.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "platform/cell_grid.h"
#include "platform/platform.h"

namespace rtty {

struct Terminal;

inline constexpr std::size_t kScrollbackLines = 2000;

struct Scrollback {
  using Line = std::vector<platform::Cell>;
  std::deque<Line> lines;    // oldest first
  int back = 0;              // lines the view stands above the live view; 0: live
  platform::CellGrid live;   // while looking back: the screen the live window goes on in
  std::vector<Line> shown;   // what the look back drew in the window
  int newLines = 0;          // rows that have had new text while looking back
  bool rowCounted = false;   // the live cursor's row is among them
};

// Before ReceiveWindowPut puts character ch: the top row kept if ch will
// scroll the window, and the new text counted while looking back.
void ScrollbackBeforePut(Terminal& t, int ch);
// Where the receive window is drawn: the screen, or while looking back the
// live window put aside.
platform::CellGrid& ReceiveWindowGrid(Terminal& t);
// A key read by the main loop: PgUp, PgDn, Home and End move the view and
// give a none key; any other key returns to the live view and is given
// back.
platform::Key ScrollbackKey(Terminal& t, platform::Key key);
// Back to the live rows (nothing when already there).
void ScrollbackLive(Terminal& t);
// The look-back field of the status row, drawn again after the row was
// restored (nothing in the live view).
void ScrollbackRedrawStatus(Terminal& t);

}  // namespace rtty
