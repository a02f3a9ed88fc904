// The text screen as a value: 25 rows of 80 or 40 cells, each a code-page-437
// character code and a PC attribute byte (bits 0-3 foreground, 4-6
// background, 7 blink), plus the cursor and the drawing colour.
//
// Rows and columns count from 1. Writing advances the cursor and wraps at
// the right edge; a line end or a wrap below row 24 scrolls rows 1-24, as
// the PC's text output does with its key line off. The host renders the
// grid; the virtual platform just keeps it for the tests to read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Attribute byte of a drawing colour: foreground 0-31 (16-31 blink),
// background 0-15 of which bit 3 is ignored. Values outside are reduced.
std::uint8_t AttributeOf(int foreground, int background);

// A whole-width scroll of rows top..bottom by count lines, as logged for
// the renderer.
struct ScrollOp {
  int top = 1, bottom = 1, count = 0;
};

class CellGrid {
 public:
  explicit CellGrid(int width = 80);

  int width() const { return width_; }

  // Cursor and colour.
  void Locate(int row, int col);
  int row() const { return row_; }
  int col() const { return col_; }
  void ShowCursor(bool on) { cursorVisible_ = on; }
  bool cursorVisible() const { return cursorVisible_; }
  void SetColour(int foreground, int background);
  std::uint8_t colour() const { return attr_; }

  // Blank every cell in the current colour; cursor to (1, 1).
  void Clear();
  // Draw text at the cursor: every byte is a glyph, except 7, which rings
  // the bell and draws nothing. The cursor advances and wraps.
  void Write(std::string_view text);
  void WriteChar(std::uint8_t ch);
  // Line end: cursor to column 1 of the next row (scrolling at row 24).
  void NewLine();
  // Scroll rows top..bottom, columns 1..width up by one line; the new
  // bottom line is blanks in attr. Cursor and other rows untouched.
  void ScrollUp(int top, int bottom, int width, std::uint8_t attr);

  // Reading back.
  std::uint8_t CharAt(int row, int col) const;
  std::uint8_t AttrAt(int row, int col) const;
  const Cell& At(int row, int col) const;
  std::string RowText(int row) const;  // the row's character codes
  void SetCell(int row, int col, Cell cell);

  // The speaker: rings are counted, the host sounds them.
  void RingBell() { ++bells_; }
  long bells() const { return bells_; }

  // The whole-width scrolls since the log was last cleared, oldest first,
  // so that a renderer can scroll the real screen instead of redrawing
  // every row; null when the log overflowed (redraw what differs).
  const std::vector<ScrollOp>* scrollLog() const { return scrollOverflow_ ? nullptr : &scrolls_; }
  void ClearScrollLog() {
    scrolls_.clear();
    scrollOverflow_ = false;
  }

  // The rows (bit row - 1) written since the last ClearTouched: a
  // renderer need compare only those with what the screen shows.
  std::uint32_t touchedRows() const { return touched_; }
  void ClearTouched() { touched_ = 0; }

  bool operator==(const CellGrid& other) const {
    return width_ == other.width_ && cells_ == other.cells_;
  }

 private:
  void Advance();
  void LogScroll(int top, int bottom, int width);
  void LineDown();
  void Touch(int row) { touched_ |= 1u << (row - 1); }
  bool Inside(int row, int col) const {
    return row >= 1 && row <= kScreenRows && col >= 1 && col <= width_;
  }

  int width_;
  std::vector<Cell> cells_;
  int row_ = 1, col_ = 1;
  std::uint8_t attr_ = 0x07;
  bool cursorVisible_ = true;
  long bells_ = 0;
  std::vector<ScrollOp> scrolls_;
  bool scrollOverflow_ = false;
  std::uint32_t touched_ = (1u << kScreenRows) - 1;
};

}  // namespace platform
