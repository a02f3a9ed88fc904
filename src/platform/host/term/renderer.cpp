#include "platform/host/term/renderer.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/host/term/cp437.h"
#include "platform/host/term/terminfo.h"

namespace platform::host {

namespace {

// Unchanged cells between two changes of a row that are drawn again
// rather than jumped over (a jump is some eight bytes).
constexpr int kBridge = 6;

}  // namespace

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
    shown_.ClearScrollLog();
  }
  grid.ClearScrollLog();
  const bool cursorMoved = grid.cursorVisible() != cursorVisible_ ||
                           (grid.cursorVisible() && (grid.row() != cursorRow_ || grid.col() != cursorCol_));
  // Only rows written since the last frame are looked at, and those as a
  // whole first: a frame of a terminal at rest changes a few cells of one
  // row, and every row read is memory brought in after a long sleep.
  const std::uint32_t touched = grid.touchedRows();
  grid.ClearTouched();
  const int width = grid.width();
  int drawn = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (!all && !(touched & (1u << (row - 1)))) continue;
    const Cell* now = &grid.At(row, 1);
    assert(&grid.At(row, width) == now + (width - 1));  // a row's cells lie side by side
    if (!all) {
      const Cell* was = &shown_.At(row, 1);
      if (std::memcmp(now, was, static_cast<std::size_t>(width) * sizeof(Cell)) == 0) continue;
      int last = -kBridge - 1;  // the row's last cell drawn
      for (int col = 1; col <= width; ++col) {
        if (now[col - 1] == was[col - 1]) continue;
        // A few unchanged cells since the last one drawn are drawn again:
        // shorter than a jump, and the text of a row stays in one piece.
        if (col - last - 1 <= kBridge)
          for (int c = last + 1; c < col; ++c) sink.Put(row, c, now[c - 1]);
        sink.Put(row, col, now[col - 1]);
        shown_.SetCell(row, col, now[col - 1]);
        last = col;
        ++drawn;
      }
      continue;
    }
    for (int col = 1; col <= width; ++col) sink.Put(row, col, now[col - 1]);
    drawn += width;
  }
  // The common case when idle: nothing at all to do.
  if (!all && !cursorMoved && !scrolled && drawn == 0) return 0;
  if (all) shown_ = grid;
  valid_ = true;
  cursorVisible_ = grid.cursorVisible();
  cursorRow_ = grid.row();
  cursorCol_ = grid.col();
  sink.Cursor(cursorRow_, cursorCol_, cursorVisible_);
  sink.Flush();
  return drawn;
}

namespace {

// PC colour number (blue = 1, red = 4) to the ANSI one (red = 1, blue = 4):
// black, blue, green, cyan, red, magenta, brown (yellow), white.
constexpr short kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

AnsiLook LookOf(std::uint8_t attr, int colours) {
  AnsiLook look;
  const int fg = attr & 0x0F;
  look.background = kAnsiColour[(attr >> 4) & 0x07];
  look.blink = (attr & 0x80) != 0;
  look.foreground = kAnsiColour[fg & 0x07];
  if (fg >= 8) {
    if (colours >= 16) {
      look.foreground = static_cast<short>(look.foreground + 8);
    } else {
      look.bold = true;
    }
  }
  return look;
}

namespace {

// How light a PC colour looks, for comparing two: red, green and blue as
// the eye weighs them, each off, on, or on and bright (bright black is
// grey).
int Lightness(int colour) {
  const bool bright = (colour & 0x08) != 0;
  const auto level = [&](int bit) { return (colour & bit) ? (bright ? 3 : 2) : (bright ? 1 : 0); };
  return 3 * level(0x04) + 6 * level(0x02) + level(0x01);
}

}  // namespace

MonoLook MonoLookOf(std::uint8_t attr) {
  MonoLook look;
  look.reverse = Lightness((attr >> 4) & 0x07) > Lightness(attr & 0x0F);
  look.bold = (attr & 0x08) != 0;
  look.blink = (attr & 0x80) != 0;
  return look;
}

namespace {

static_assert(sizeof(Cell) == 2, "rows are compared as memory");

// A capability's text as the terminal takes it: the padding marks
// ("$<5>") that terminfo keeps for slow lines are left out.
void Append(std::string& out, const char* text) {
  if (text == nullptr) return;
  for (const char* s = text; *s != '\0'; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      if (const char* end = std::strchr(s, '>')) {
        s = end;
        continue;
      }
    }
    out.push_back(*s);
  }
}

void Append(std::string& out, const std::string& text) { Append(out, text.c_str()); }

// The PC's plain white on black: what every frame ends in, and what a
// cleared screen and a message show.
constexpr std::uint8_t kPlain = 0x07;

}  // namespace

TerminalSink::TerminalSink(bool unicode, int fd, int rows, int cols)
    : fd_(fd),
      unicode_(unicode),
      rows_(rows),
      cols_(cols),
      cup_(TermString("cup")),
      csr_(TermString("csr")),
      ind_(TermString("ind")),
      ansiCup_(cup_ != nullptr && std::strcmp(cup_, "\033[%i%p1%d;%p2%dH") == 0),
      cornerSafe_(!TermFlag("am") || TermFlag("xenl")) {
  assert(cup_ != nullptr);  // the platform takes no terminal without it
  const int colours = TermNumber("colors");
  if (colours >= 8) {
    colour_ = TermString("setaf") != nullptr && TermString("setab") != nullptr;
    colours_ = colours >= 16 ? 16 : 8;
  }
}

const std::string& TerminalSink::Look(std::uint8_t attr) {
  std::string& text = looks_[attr];
  if (!lookMade_[attr]) {
    lookMade_[attr] = true;
    Append(text, TermString("sgr0"));
    if (colour_) {
      const AnsiLook look = LookOf(attr, colours_);
      if (look.bold) Append(text, TermString("bold"));
      if (look.blink) Append(text, TermString("blink"));
      Append(text, TermParam(TermString("setaf"), look.foreground));
      Append(text, TermParam(TermString("setab"), look.background));
    } else {
      const MonoLook look = MonoLookOf(attr);
      if (look.reverse) Append(text, TermString("rev"));
      if (look.bold) Append(text, TermString("bold"));
      if (look.blink) Append(text, TermString("blink"));
    }
  }
  return text;
}

void TerminalSink::MoveTo(int row, int col) {
  if (ansiCup_) {
    char text[16];
    out_ += "\033[";
    out_.append(text, std::to_chars(text, text + sizeof text, row).ptr);
    out_.push_back(';');
    out_.append(text, std::to_chars(text, text + sizeof text, col).ptr);
    out_.push_back('H');
  } else {
    Append(out_, TermParam(cup_, row - 1, col - 1));
  }
  row_ = row;
  col_ = col;
}

void TerminalSink::Put(int row, int col, Cell cell) {
  // A terminal that scrolls once its last cell is written keeps that cell
  // as it is.
  if (!cornerSafe_ && row == rows_ && col == cols_) return;
  if (row != row_ || col != col_) MoveTo(row, col);
  if (cell.attr != attr_) {
    out_ += Look(cell.attr);
    attr_ = cell.attr;
  }
  if (unicode_)
    AppendUtf8(out_, Cp437Glyph(cell.ch));
  else
    out_.push_back(Cp437Ascii(cell.ch));
  // At the right margin where the cursor goes is the terminal's own matter.
  if (col < cols_) {
    ++col_;
  } else {
    row_ = col_ = 0;
  }
}

void TerminalSink::Cursor(int row, int col, bool visible) {
  const int state = visible ? 1 : 0;
  if (state != cursorState_) {
    Append(out_, TermString(visible ? "cnorm" : "civis"));
    cursorState_ = state;
  }
  if (visible && (row != row_ || col != col_)) MoveTo(row, col);
}

bool TerminalSink::Scroll(int top, int bottom, int count) {
  if (csr_ == nullptr || ind_ == nullptr) return false;
  Append(out_, TermParam(csr_, top - 1, bottom - 1));
  // (Setting the region moves the cursor on most terminals.)
  MoveTo(bottom, 1);
  for (int i = 0; i < count; ++i) Append(out_, ind_);
  Append(out_, TermParam(csr_, 0, rows_ - 1));
  row_ = col_ = 0;
  return true;
}

void TerminalSink::Flush() {
  if (attr_ >= 0 && attr_ != kPlain) {
    out_ += Look(kPlain);
    attr_ = kPlain;
  }
  WriteOut();
  // A message may be written before the next frame and move the cursor;
  // the colours stay as they are now.
  row_ = col_ = 0;
}

void TerminalSink::WriteOut() {
  std::size_t done = 0;
  while (done < out_.size()) {
    const ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // a terminal gone: the keyboard says so
    }
  }
  out_.clear();
}

void TerminalSink::SetSize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
}

void TerminalSink::Enter() {
  Append(out_, TermString("smcup"));
  Append(out_, TermParam(csr_, 0, rows_ - 1));
  out_ += Look(kPlain);
  attr_ = kPlain;
  cursorState_ = -1;
}

void TerminalSink::Clear() {
  out_ += Look(kPlain);
  attr_ = kPlain;
  Append(out_, TermString("clear"));
  row_ = col_ = 0;
}

void TerminalSink::Text(int row, const std::string& text) {
  MoveTo(row, 1);
  out_ += text.substr(0, static_cast<std::size_t>(std::max(cols_, 0)));
  row_ = col_ = 0;
}

void TerminalSink::Bell() {
  Append(out_, TermString("bel") ? TermString("bel") : TermString("flash"));
  Flush();
}

void TerminalSink::Leave() {
  Append(out_, TermString("sgr0"));
  Append(out_, TermString("op"));
  MoveTo(rows_, 1);
  Append(out_, TermString("el"));
  Append(out_, TermString("cnorm"));
  Append(out_, TermString("rmcup"));
  out_.push_back('\r');
  attr_ = -1;
  cursorState_ = -1;
  WriteOut();
  row_ = col_ = 0;
}

}  // namespace platform::host
