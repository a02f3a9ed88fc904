// Showing the cell grid on the host terminal.
//
// The renderer keeps the frame it last drew and hands only the cells that
// changed since then to a CellSink, with the cursor, and flushes once. The
// program's sink writes the terminal's own control strings (from its
// terminfo entry) into one buffer and hands a frame to the terminal in a
// single write, cursor jumps, colours and the cursor's showing included.
// Code-page-437 codes become their Unicode glyphs
// (ASCII stand-ins when the locale cannot show them), the sixteen PC
// colours become ANSI colours (bright foregrounds as bold where the
// terminal has only eight; reverse video for a light background where it
// has none), and bit 7 of the attribute blinks.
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

// How a PC attribute looks on an ANSI terminal: colour numbers in ANSI
// order (red 1, blue 4), and the bold and blink flags.
struct AnsiLook {
  short foreground = 7;
  short background = 0;
  bool bold = false;
  bool blink = false;
};
// colours: how many the terminal has (8 gives bold for bright colours).
AnsiLook LookOf(std::uint8_t attr, int colours);

// How a PC attribute looks on a terminal without colours: reverse video
// where the background is lighter than the foreground (a status row, a
// key label, the transmit cursor in any colour scheme), bold for a bright
// foreground, and blink.
struct MonoLook {
  bool reverse = false;
  bool bold = false;
  bool blink = false;
};
MonoLook MonoLookOf(std::uint8_t attr);

// The host terminal, once its terminfo entry is loaded (LoadTerminfo):
// frames written to fd, each in one go, ending in the PC's plain white on
// black; and the few strings of a session around them: taking the full
// screen (Enter), clearing it, a line of text on a cleared screen, the
// bell, and giving the screen back (Leave). Every frame first places the
// cursor, which a message may have moved.
class TerminalSink : public CellSink {
 public:
  // unicode: the terminal shows the Unicode glyphs (UTF-8).
  TerminalSink(bool unicode, int fd, int rows = kScreenRows, int cols = 80);
  void Put(int row, int col, Cell cell) override;
  // False when the terminal has no scroll region.
  bool Scroll(int top, int bottom, int count) override;
  void Cursor(int row, int col, bool visible) override;
  void Flush() override;

  // The terminal's window is rows x cols now.
  void SetSize(int rows, int cols);
  // The full-screen mode, its scroll region the whole window, white on
  // black; flushed with the next frame.
  void Enter();
  // The screen cleared to white on black.
  void Clear();
  // text at the start of a row (after Clear), cut to the window's width.
  void Text(int row, const std::string& text);
  // The bell, at once.
  void Bell();
  // The terminal's own colours, the cursor shown on the last row, the
  // full-screen mode left; written at once.
  void Leave();

 private:
  void MoveTo(int row, int col);
  const std::string& Look(std::uint8_t attr);
  // What is buffered to the terminal, in one write.
  void WriteOut();

  int fd_;
  bool unicode_;
  int rows_, cols_;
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
