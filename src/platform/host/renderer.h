// Showing the cell grid on the host terminal.
//
// The renderer keeps the frame it last drew and hands only the cells that
// changed since then to a CellSink, with the cursor, and flushes once. The
// program's sink is the curses screen: code-page-437 codes become their
// Unicode glyphs (ASCII stand-ins when the locale cannot show them), the
// sixteen PC colours become colour pairs (bright foregrounds as bold where
// the terminal has only eight colours), and bit 7 of the attribute blinks.
#pragma once

#include <bitset>
#include <cstdint>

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
  // Draw what changed since the last frame; returns the number of cells
  // drawn. Nothing is flushed when nothing changed. Whole-width scrolls the
  // grid logged since the last frame are done on the screen first (and
  // the log cleared), so a scrolling window costs a line, not every row.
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

// The curses screen; set up and torn down by the host platform.
class CursesSink : public CellSink {
 public:
  // unicode: the locale can show the Unicode glyphs.
  explicit CursesSink(bool unicode);
  void Put(int row, int col, Cell cell) override;
  bool Scroll(int top, int bottom, int count) override;
  void Cursor(int row, int col, bool visible) override;
  void Flush() override;

 private:
  short PairOf(const CursesLook& look);

  bool unicode_;
  bool colour_;
  int colours_;
  std::bitset<256> pairMade_;
  int cursorState_ = -1;
};

}  // namespace platform::host
