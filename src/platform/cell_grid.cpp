/*
 * Keeps the screen as one row-by-row array of cells and turns text output into cell changes,
 * cursor moves and scrolls. Text goes byte by byte through WriteChar, which stores a cell and then
 * advances; a wrap at the right edge and a line end both finish in LineDown, which moves the
 * cursor or scrolls. Changed rows are marked in a bit mask and whole-width scrolls are also
 * logged, so that a renderer can follow both.
 */
#include "platform/cell_grid.h"

#include <algorithm>

namespace platform {

namespace {
// The remainder of a negative value is negative in C++, hence the second addition: -1 with modulus
// 32 gives 31.
int Reduce(int value, int modulus) { return ((value % modulus) + modulus) % modulus; }
}  // namespace

std::uint8_t AttributeOf(int foreground, int background) {
  const int fg = Reduce(foreground, 32);
  const int bg = Reduce(background, 8);
  // Foregrounds from 16 up set bit 7: foreground 20 on background 1 gives 4 + 16 + 128 = 148.
  return static_cast<std::uint8_t>((fg % 16) + 16 * bg + (fg >= 16 ? 128 : 0));
}

CellGrid::CellGrid(int width)
    : width_(width == 40 ? 40 : 80), cells_(static_cast<size_t>(kScreenRows * width_)) {}

void CellGrid::Locate(int row, int col) {
  row_ = std::clamp(row, 1, kScreenRows);
  col_ = std::clamp(col, 1, width_);
}

void CellGrid::SetColour(int foreground, int background) {
  attr_ = AttributeOf(foreground, background);
}

void CellGrid::Clear() {
  std::fill(cells_.begin(), cells_.end(), Cell{' ', attr_});
  touched_ = (1u << kScreenRows) - 1;
  row_ = col_ = 1;
}

void CellGrid::Write(std::string_view text) {
  for (char c : text) WriteChar(static_cast<std::uint8_t>(c));
}

void CellGrid::WriteChar(std::uint8_t ch) {
  if (ch == 7) {
    RingBell();
    return;
  }
  cells_[static_cast<size_t>((row_ - 1) * width_ + (col_ - 1))] = Cell{ch, attr_};
  Touch(row_);
  Advance();
}

void CellGrid::Advance() {
  if (col_ < width_) {
    ++col_;
    return;
  }
  col_ = 1;
  LineDown();
}

void CellGrid::NewLine() {
  col_ = 1;
  LineDown();
}

void CellGrid::LineDown() {
  // Row 24 scrolls without touching row 25; a cursor placed on row 25 scrolls the whole screen. In
  // both cases the cursor keeps its row, and the new line takes only the background bits of the
  // colour.
  if (row_ < kScreenRows - 1) {
    ++row_;
  } else if (row_ == kScreenRows - 1) {
    ScrollUp(1, kScreenRows - 1, width_, attr_ & 0x70);
  } else {
    ScrollUp(1, kScreenRows, width_, attr_ & 0x70);
  }
}

void CellGrid::LogScroll(int top, int bottom, int width) {
  constexpr std::size_t kLogLimit = 16;
  if (scrollOverflow_) return;
  // Part of the width, or a single row: the renderer's redraw of what
  // differs takes care of it.
  if (width != width_ || top == bottom) return;
  // Repeated scrolls of the same rows merge, up to one less than their number: rows 1-24 count to
  // 23, and the next scroll starts a new entry.
  if (!scrolls_.empty() && scrolls_.back().top == top && scrolls_.back().bottom == bottom &&
      scrolls_.back().count < bottom - top) {
    ++scrolls_.back().count;
    return;
  }
  if (scrolls_.size() >= kLogLimit) {
    scrolls_.clear();
    // Once over the limit, nothing is logged until ClearScrollLog.
    scrollOverflow_ = true;
    return;
  }
  scrolls_.push_back({top, bottom, 1});
}

void CellGrid::ScrollUp(int top, int bottom, int width, std::uint8_t attr) {
  // Only the low byte of each argument counts, so a width of 256 becomes 0 and nothing scrolls.
  top &= 0xFF;
  bottom &= 0xFF;
  width &= 0xFF;
  top = std::max(top, 1);
  bottom = std::min(bottom, kScreenRows);
  width = std::min(width, width_);
  if (top > bottom || width < 1) return;
  LogScroll(top, bottom, width);
  for (int r = top; r <= bottom; ++r) Touch(r);
  // Going from the top down, each row is read before it is overwritten.
  for (int r = top; r < bottom; ++r)
    for (int c = 1; c <= width; ++c)
      cells_[static_cast<size_t>((r - 1) * width_ + c - 1)] =
          cells_[static_cast<size_t>(r * width_ + c - 1)];
  for (int c = 1; c <= width; ++c)
    cells_[static_cast<size_t>((bottom - 1) * width_ + c - 1)] = Cell{' ', attr};
}

const Cell& CellGrid::At(int row, int col) const {
  // Static, because At returns a reference that must outlive the call.
  static const Cell kOutside{' ', 0};
  if (!Inside(row, col)) return kOutside;
  return cells_[static_cast<size_t>((row - 1) * width_ + (col - 1))];
}

std::uint8_t CellGrid::CharAt(int row, int col) const { return At(row, col).ch; }
std::uint8_t CellGrid::AttrAt(int row, int col) const { return At(row, col).attr; }

void CellGrid::SetCell(int row, int col, Cell cell) {
  if (!Inside(row, col)) return;
  cells_[static_cast<size_t>((row - 1) * width_ + (col - 1))] = cell;
  Touch(row);
}

std::string CellGrid::RowText(int row) const {
  std::string text;
  for (int c = 1; c <= width_; ++c) text.push_back(static_cast<char>(CharAt(row, c)));
  return text;
}

}  // namespace platform
