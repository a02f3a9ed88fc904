#include "platform/host/renderer.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <algorithm>

#include "platform/host/cp437.h"

namespace platform::host {

int Renderer::Render(CellGrid& grid, CellSink& sink) {
  const bool all = !valid_ || grid.width() != shown_.width();
  bool scrolled = false;
  if (!all && grid.scrollLog() != nullptr) {
    for (const ScrollOp& op : *grid.scrollLog()) {
      if (!sink.Scroll(op.top, op.bottom, op.count)) continue;
      scrolled = true;
      // The screen now shows the rows moved up and new rows of unknown
      // look at the bottom: mark those so that they are drawn.
      for (int i = 0; i < op.count; ++i) shown_.ScrollUp(op.top, op.bottom, shown_.width(), 0);
      for (int r = std::max(op.top, op.bottom - op.count + 1); r <= op.bottom; ++r)
        for (int c = 1; c <= shown_.width(); ++c) shown_.SetCell(r, c, Cell{0, 0xFF});
    }
  }
  grid.ClearScrollLog();
  const bool cursorMoved = grid.cursorVisible() != cursorVisible_ ||
                           (grid.cursorVisible() && (grid.row() != cursorRow_ || grid.col() != cursorCol_));
  // The common case when idle: nothing at all to do.
  if (!all && !cursorMoved && !scrolled && grid == shown_) return 0;
  int drawn = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= grid.width(); ++col) {
      const Cell& now = grid.At(row, col);
      if (!all && now == shown_.At(row, col)) continue;
      sink.Put(row, col, now);
      ++drawn;
    }
  }
  shown_ = grid;
  valid_ = true;
  cursorVisible_ = grid.cursorVisible();
  cursorRow_ = grid.row();
  cursorCol_ = grid.col();
  sink.Cursor(cursorRow_, cursorCol_, cursorVisible_);
  sink.Flush();
  return drawn;
}

namespace {

// PC colour number (blue = 1, red = 4) to the curses one (red = 1, blue = 4).
constexpr short kCursesColour[8] = {
    COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN, COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};

}  // namespace

CursesLook LookOf(std::uint8_t attr, int colours) {
  CursesLook look;
  const int fg = attr & 0x0F;
  look.background = kCursesColour[(attr >> 4) & 0x07];
  look.blink = (attr & 0x80) != 0;
  look.foreground = kCursesColour[fg & 0x07];
  if (fg >= 8) {
    if (colours >= 16) {
      look.foreground = static_cast<short>(look.foreground + 8);
    } else {
      look.bold = true;
    }
  }
  return look;
}

CursesSink::CursesSink(bool unicode)
    : unicode_(unicode), colour_(has_colors()), colours_(0) {
  idlok(stdscr, TRUE);  // a scroll on the screen is a scroll, not a redraw
  if (colour_) {
    start_color();
    // Pair 0 is white on black whatever the terminal's own theme.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    colours_ = COLORS;
    // One pair per foreground and background: 16 x 8 with bright colours,
    // else 8 x 8 with bold.
    if (colours_ < 16 || COLOR_PAIRS < 128) colours_ = 8;
    if (COLOR_PAIRS < 64) colour_ = false;
  }
}

short CursesSink::PairOf(const CursesLook& look) {
  // Pair numbers foreground * 8 + background, with white on black and
  // black on black trading places so that the common one is pair 0.
  constexpr int kWhiteOnBlack = COLOR_WHITE * 8 + COLOR_BLACK;
  int pair = look.foreground * 8 + look.background;
  if (pair == kWhiteOnBlack) return 0;
  if (pair == 0) pair = kWhiteOnBlack;
  if (!pairMade_[static_cast<size_t>(pair)]) {
    init_pair(static_cast<short>(pair), look.foreground, look.background);
    pairMade_[static_cast<size_t>(pair)] = true;
  }
  return static_cast<short>(pair);
}

void CursesSink::Put(int row, int col, Cell cell) {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (colour_) {
    const CursesLook look = LookOf(cell.attr, colours_);
    pair = PairOf(look);
    if (look.bold) attrs |= A_BOLD;
    if (look.blink) attrs |= A_BLINK;
  } else {
    // No colours: a light background shows as reverse video.
    if (cell.attr & 0x70) attrs |= A_REVERSE;
    if (cell.attr & 0x08) attrs |= A_BOLD;
    if (cell.attr & 0x80) attrs |= A_BLINK;
  }
  wchar_t text[2] = {0, 0};
  text[0] = unicode_ ? static_cast<wchar_t>(Cp437Glyph(cell.ch)) : static_cast<wchar_t>(Cp437Ascii(cell.ch));
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  // The bottom-right cell of a screen exactly 25 rows high returns ERR
  // from the scroll it would cause; the cell is drawn all the same.
  mvadd_wch(row - 1, col - 1, &cc);
}

void CursesSink::Cursor(int row, int col, bool visible) {
  const int state = visible ? 1 : 0;
  if (state != cursorState_) {
    curs_set(state);
    cursorState_ = state;
  }
  move(row - 1, col - 1);
}

bool CursesSink::Scroll(int top, int bottom, int count) {
  // Scrolling is allowed for this call only: with it on, a cell written in
  // the bottom-right corner would scroll the whole screen.
  scrollok(stdscr, TRUE);
  const bool done = setscrreg(top - 1, bottom - 1) == OK && scrl(count) == OK;
  setscrreg(0, LINES - 1);
  scrollok(stdscr, FALSE);
  return done;
}

void CursesSink::Flush() { refresh(); }

}  // namespace platform::host
