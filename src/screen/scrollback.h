// The receive window's memory: the last kScrollbackLines lines that
// scrolled off its top, and paging back through them.
//
// ReceiveWindowPut calls ScrollbackBeforePut before each character; when
// that character is about to scroll the window, the top row is copied
// here first (cells with their colours, as drawn). PgUp and PgDn (Shift
// or not) page through the kept lines inside the receive window: the live
// rows are put aside, and a marker stands on the status row. Any other
// key, and any character for the window, brings the live rows back first.
// If something else drew over the window meanwhile (a restart blanking
// it), the rows put aside are dropped rather than drawn over it.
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
  std::deque<Line> lines;   // oldest first
  int back = 0;             // lines looked back; 0: the live view
  std::vector<Line> live;   // the window's rows while looking back
  std::vector<Line> shown;  // what the look back drew there
};

// Before ReceiveWindowPut puts character ch: back to the live view, and
// the top row kept if ch will scroll the window.
void ScrollbackBeforePut(Terminal& t, int ch);
// A key read by the main loop: PgUp and PgDn page and give a none key;
// any other key returns to the live view and is given back.
platform::Key ScrollbackKey(Terminal& t, platform::Key key);
// Back to the live rows (nothing when already there).
void ScrollbackLive(Terminal& t);

}  // namespace rtty
