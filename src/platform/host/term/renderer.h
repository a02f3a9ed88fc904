// Showing the cell grid on the host terminal.
//
// The renderer keeps the frame it last drew and hands only the cells that
// changed since then to a CellSink, with the cursor, and flushes once. The
// program's sink writes the terminal's own control strings (from its
// terminfo entry, which curses has loaded) into one buffer and hands a
// frame to the terminal in a single write: curses itself would write once
// for every cursor jump. Code-page-437 codes become their Unicode glyphs
// (ASCII stand-ins when the locale cannot show them), the sixteen PC
// colours become ANSI colours (bright foregrounds as bold where the
// terminal has only eight), and bit 7 of the attribute blinks.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "platform/cell_grid.h"

namespace platform::host {

// Where a frame goes. Rows and columns count from 1.
class CellSink {
 public:
  virtual ~CellSink() = default;
  virtual void Put(int row, int col, Cell cell) = 0;
  // Scroll rows top..bottom up by count lines on the screen itself; false
  // when the sink cannot (the renderer then redraws the rows).
  virtual bool Scroll(int /*top*/, int /*bottom*/, int /*count*/) { return false; }
  virtual void Cursor(int row, int col, bool visible) = 0;
  virtual void Flush() = 0;
};

class Renderer {
 public:
  // Draw what changed since the last frame (and the few unchanged cells
  // between two changes close together on a row); returns the number of
  // cells that changed. Nothing is flushed when nothing changed.
  // Whole-width scrolls the grid logged since the last frame are done on
  // the screen first (and the log cleared), so a scrolling window costs a
  // line, not every row.
  int Render(CellGrid& grid, CellSink& sink);
  // The host screen was lost (resize, a message over it): draw every cell
  // next time.
  void Invalidate() { valid_ = false; }

 private:
  CellGrid shown_;
  bool valid_ = false;
  int cursorRow_ = 0, cursorCol_ = 0;
  bool cursorVisible_ = false;
};

// How a PC attribute looks with curses: colour numbers as curses counts
// them, and the bold and blink flags.
struct CursesLook {
  short foreground = 7;
  short background = 0;
  bool bold = false;
  bool blink = false;
};
// colours: how many the terminal has (8 gives bold for bright colours).
CursesLook LookOf(std::uint8_t attr, int colours);

// The host terminal as curses set it up (the terminfo entry loaded, the
// full-screen mode entered). Frames are written to fd, each in one go, and
// end in the colours curses believes are set (white on black), so that
// curses can draw a message or give the screen back at any time; curses
// leaves them so too. Every frame first places the cursor: curses may
// have moved it in between.
class TerminalSink : public CellSink {
 public:
  // unicode: the locale can show the Unicode glyphs.
  TerminalSink(bool unicode, int fd);
  void Put(int row, int col, Cell cell) override;
  // False when the terminal has no scroll region.
  bool Scroll(int top, int bottom, int count) override;
  void Cursor(int row, int col, bool visible) override;
  void Flush() override;

 private:
  void MoveTo(int row, int col);
  const std::string& Look(std::uint8_t attr);

  int fd_;
  bool unicode_;
  bool colour_ = false;
  int colours_ = 8;
  // Capabilities; null where the terminal has none.
  const char* cup_;
  const char* csr_;
  const char* ind_;
  bool ansiCup_;     // cup is the common "ESC [ row ; col H"
  bool cornerSafe_;  // writing the last cell of the last row scrolls nothing
  std::array<std::string, 256> looks_;  // attribute byte -> its control string
  std::bitset<256> lookMade_;
  std::string out_;
  int row_ = 0, col_ = 0;  // the terminal's cursor, 0 when not known
  int attr_ = -1;          // the look in force, -1 when not known
  int cursorState_ = -1;
};

}  // namespace platform::host
