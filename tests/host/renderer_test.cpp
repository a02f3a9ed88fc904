#include "platform/host/term/renderer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/host/term/cp437.h"
#include "platform/host/term/terminfo.h"

namespace platform::host {
namespace {

struct Recorder : CellSink {
  struct Put {
    int row, col;
    Cell cell;
  };
  std::vector<Put> puts;
  int cursorCalls = 0, flushes = 0;
  int cursorRow = 0, cursorCol = 0;
  bool cursorVisible = false;

  void Put(int row, int col, Cell cell) override { puts.push_back({row, col, cell}); }
  void Cursor(int row, int col, bool visible) override {
    ++cursorCalls;
    cursorRow = row;
    cursorCol = col;
    cursorVisible = visible;
  }
  void Flush() override { ++flushes; }
  void Reset() { *this = Recorder{}; }
};

TEST(Renderer, DrawsOnlyTheCellsThatChanged) {
  CellGrid grid(80);
  Renderer r;
  Recorder sink;
  EXPECT_EQ(r.Render(grid, sink), 25 * 80);
  EXPECT_EQ(sink.flushes, 1);

  sink.Reset();
  EXPECT_EQ(r.Render(grid, sink), 0);
  EXPECT_EQ(sink.flushes, 0) << "an unchanged screen costs no output";

  grid.SetColour(14, 1);
  grid.Locate(12, 80);
  grid.Write("AB");  // wraps: (12, 80) and (13, 1)
  grid.Locate(25, 3);
  grid.SetColour(7, 0);
  grid.Write(" ");  // same as before: not a change
  sink.Reset();
  EXPECT_EQ(r.Render(grid, sink), 2);
  ASSERT_EQ(sink.puts.size(), 2u);
  EXPECT_EQ(sink.puts[0].row, 12);
  EXPECT_EQ(sink.puts[0].col, 80);
  EXPECT_EQ(sink.puts[0].cell, (Cell{'A', 0x1E}));
  EXPECT_EQ(sink.puts[1].row, 13);
  EXPECT_EQ(sink.puts[1].col, 1);
  EXPECT_EQ(sink.flushes, 1);

  // Scrolling a window redraws the cells of its rows that changed: B moves
  // up, A and the old B go blank.
  sink.Reset();
  grid.ScrollUp(12, 13, 80, 0x07);
  EXPECT_EQ(r.Render(grid, sink), 3);
  for (const auto& p : sink.puts) EXPECT_TRUE(p.row == 12 || p.row == 13);
}

// A sink that scrolls its screen as asked, as curses does.
struct ScrollingRecorder : Recorder {
  struct Op {
    int top, bottom, count;
  };
  std::vector<Op> scrolls;
  bool Scroll(int top, int bottom, int count) override {
    scrolls.push_back({top, bottom, count});
    return true;
  }
};

TEST(Renderer, AScrollingWindowIsScrolledOnTheScreenNotRedrawn) {
  CellGrid grid(80);
  Renderer r;
  ScrollingRecorder sink;
  for (int row = 1; row <= 11; ++row) {
    grid.Locate(row, 1);
    grid.Write("LINE " + std::to_string(row) + " OF THE RECEIVE WINDOW, LONG ENOUGH TO COUNT FOR SOMETHING");
  }
  r.Render(grid, sink);
  // Three new lines: the window scrolls three times, one row each.
  for (int i = 0; i < 3; ++i) {
    grid.ScrollUp(1, 11, 80, 0x07);
    grid.Locate(11, 1);
    grid.Write("NEW " + std::to_string(i));
  }
  grid.ScrollUp(20, 22, 40, 0x07);  // part of the width: drawn, not scrolled
  sink.Reset();
  sink.scrolls.clear();
  const int drawn = r.Render(grid, sink);
  ASSERT_EQ(sink.scrolls.size(), 1u);
  EXPECT_EQ(sink.scrolls[0].top, 1);
  EXPECT_EQ(sink.scrolls[0].bottom, 11);
  EXPECT_EQ(sink.scrolls[0].count, 3);
  // Only the three rows that came in are drawn, not the eleven.
  EXPECT_EQ(drawn, 3 * 80);
  for (const auto& p : sink.puts) EXPECT_GE(p.row, 9);
  EXPECT_EQ(grid.scrollLog()->size(), 0u);  // taken by the frame

  // Without a sink that scrolls, the same change is drawn cell by cell.
  Renderer plain;
  Recorder other;
  CellGrid g2(80);
  g2.Locate(11, 1);
  g2.Write("X");
  plain.Render(g2, other);
  g2.ScrollUp(1, 11, 80, 0x07);
  other.Reset();
  EXPECT_EQ(plain.Render(g2, other), 2);
}

// A screen that does what the renderer asks of it, scrolling too if
// asked to.
struct ModelScreen : CellSink {
  CellGrid screen{80};
  bool scrolls = false;
  void Put(int row, int col, Cell cell) override { screen.SetCell(row, col, cell); }
  void Cursor(int, int, bool) override {}
  void Flush() override {}
  bool Scroll(int top, int bottom, int count) override {
    if (!scrolls) return false;
    for (int i = 0; i < count; ++i) screen.ScrollUp(top, bottom, 80, 0x5A);  // a look no cell has
    return true;
  }
};

TEST(Renderer, EveryWayOfChangingTheGridReachesTheScreen) {
  struct Case {
    const char* what;
    void (*change)(CellGrid&);
  };
  const Case cases[] = {
      {"text in a row", [](CellGrid& g) { g.Locate(5, 10), g.Write("CQ"); }},
      {"text that wraps", [](CellGrid& g) { g.Locate(7, 79), g.Write("DE LA1"); }},
      {"a line end at row 24 scrolls 1-24", [](CellGrid& g) { g.Locate(24, 5), g.NewLine(), g.Write("K"); }},
      {"a line end at row 25 scrolls all", [](CellGrid& g) { g.Locate(25, 5), g.NewLine(); }},
      {"a window scrolled", [](CellGrid& g) { g.ScrollUp(3, 9, 80, 0x17); }},
      {"part of the width scrolled", [](CellGrid& g) { g.ScrollUp(12, 20, 40, 0x07); }},
      {"a single cell", [](CellGrid& g) { g.SetCell(18, 33, Cell{'*', 0x4F}); }},
      {"cleared", [](CellGrid& g) { g.SetColour(15, 1), g.Clear(); }},
  };
  for (bool scrolls : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (scrolls ? ", on a screen that scrolls" : ""));
      CellGrid grid(80);
      for (int row = 1; row <= 25; ++row) {
        grid.Locate(row, 1);
        grid.SetColour(row % 16, row % 8);
        grid.Write("ROW " + std::to_string(row) + std::string(static_cast<std::size_t>(row), '#'));
      }
      Renderer r;
      ModelScreen sink;
      sink.scrolls = scrolls;
      r.Render(grid, sink);
      ASSERT_TRUE(sink.screen == grid);
      c.change(grid);
      r.Render(grid, sink);
      for (int row = 1; row <= 25; ++row) EXPECT_EQ(sink.screen.RowText(row), grid.RowText(row)) << "row " << row;
      EXPECT_TRUE(sink.screen == grid) << "the looks too";
      // And the next frame has nothing left to draw.
      EXPECT_EQ(r.Render(grid, sink), 0);
    }
  }
}

TEST(Renderer, CursorAndInvalidate) {
  CellGrid grid(40);
  Renderer r;
  Recorder sink;
  r.Render(grid, sink);

  // Moving a visible cursor is output even with no cell changed.
  grid.ShowCursor(true);
  grid.Locate(5, 7);
  sink.Reset();
  EXPECT_EQ(r.Render(grid, sink), 0);
  EXPECT_EQ(sink.cursorCalls, 1);
  EXPECT_TRUE(sink.cursorVisible);
  EXPECT_EQ(sink.cursorRow, 5);
  EXPECT_EQ(sink.cursorCol, 7);
  EXPECT_EQ(sink.flushes, 1);

  // A hidden cursor that moves is no output.
  grid.ShowCursor(false);
  r.Render(grid, sink);
  sink.Reset();
  grid.Locate(9, 9);
  r.Render(grid, sink);
  EXPECT_EQ(sink.flushes, 0);

  // After the host screen was lost, everything is drawn again.
  r.Invalidate();
  sink.Reset();
  EXPECT_EQ(r.Render(grid, sink), 25 * 40);
  std::set<std::pair<int, int>> cells;
  for (const auto& p : sink.puts) cells.insert({p.row, p.col});
  EXPECT_EQ(cells.size(), 25u * 40u);
  EXPECT_EQ(cells.rbegin()->second, 40);
}

TEST(Renderer, PcColoursAsAnsiColours) {
  enum : short { kBlack, kRed, kGreen, kYellow, kBlue, kMagenta, kCyan, kWhite };
  // Yellow (14) on blue (1): ANSI counts blue as 4 and yellow as bright 3.
  const AnsiLook sixteen = LookOf(0x1E, 256);
  EXPECT_EQ(sixteen.foreground, kYellow + 8);
  EXPECT_EQ(sixteen.background, kBlue);
  EXPECT_FALSE(sixteen.bold);
  const AnsiLook eight = LookOf(0x1E, 8);
  EXPECT_EQ(eight.foreground, kYellow);
  EXPECT_TRUE(eight.bold);
  // Red (4) on cyan (3), blinking; background bit 3 is never a colour.
  const AnsiLook blink = LookOf(0x80 | 0x30 | 0x04, 16);
  EXPECT_EQ(blink.foreground, kRed);
  EXPECT_EQ(blink.background, kCyan);
  EXPECT_TRUE(blink.blink);
  // Brown (6) is ANSI yellow without bold; white (7) on black; the rest.
  EXPECT_EQ(LookOf(0x06, 8).foreground, kYellow);
  EXPECT_FALSE(LookOf(0x06, 8).bold);
  EXPECT_EQ(LookOf(0x07, 8).foreground, kWhite);
  EXPECT_EQ(LookOf(0x70, 8).background, kWhite);
  EXPECT_EQ(LookOf(0x00, 8).foreground, kBlack);
  EXPECT_EQ(LookOf(0x02, 8).foreground, kGreen);
  EXPECT_EQ(LookOf(0x05, 8).foreground, kMagenta);
}

// The terminal sink for a named terminal's terminfo entry, and the frames
// on a packet socket: one packet is one write.
class TerminalSinkTest : public ::testing::Test {
 protected:
  void Open(const char* term) {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, frames_), 0);
    std::string error;
    ASSERT_TRUE(LoadTerminfo(term, frames_[0], error)) << term << ": " << error;
  }
  void TearDown() override {
    for (int fd : frames_)
      if (fd >= 0) close(fd);
  }
  // Every write the sink made since the last call, one string each.
  std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    char buf[65536];
    for (;;) {
      const ssize_t n = recv(frames_[1], buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      writes.emplace_back(buf, static_cast<std::size_t>(n));
    }
    return writes;
  }
  int fd() const { return frames_[0]; }

 private:
  int frames_[2] = {-1, -1};
};

TEST_F(TerminalSinkTest, AFrameIsOneWriteWithEveryJumpAndColourInIt) {
  Open("xterm-256color");
  TerminalSink sink(true, fd());
  CellGrid grid(80);
  Renderer r;
  r.Render(grid, sink);
  ASSERT_EQ(Writes().size(), 1u);

  // A clock's second and the timer's second on one row, apart: two jumps,
  // the status colours, the cursor hidden, and back to white on black.
  grid.SetColour(0, 7);
  grid.Locate(12, 8);
  grid.Write("7");
  grid.Locate(12, 37);
  grid.Write("9");
  grid.ShowCursor(false);
  EXPECT_EQ(r.Render(grid, sink), 2);
  const std::string plain = "\033(B\033[m\033[37m\033[40m";
  EXPECT_EQ(Writes(),
            std::vector<std::string>{"\033[12;8H\033(B\033[m\033[30m\033[47m7\033[12;37H9\033[?25l" + plain});

  // Side by side cells need no jump; bright colours, blink, CP437 glyphs
  // in UTF-8; a cursor shown again is placed last.
  grid.Locate(1, 1);
  grid.SetColour(14 + 16, 1);  // blinking yellow on blue
  grid.Write(std::string{'\xC9', '\x01'});
  grid.ShowCursor(true);
  grid.Locate(13, 1);
  r.Render(grid, sink);
  EXPECT_EQ(Writes(), std::vector<std::string>{"\033[1;1H\033(B\033[m\033[5m\033[93m\033[44m\u2554\u263A"
                                               "\033[?12l\033[?25h\033[13;1H" +
                                               plain});

  // Nothing changed: nothing written.
  EXPECT_EQ(r.Render(grid, sink), 0);
  EXPECT_TRUE(Writes().empty());
}

TEST_F(TerminalSinkTest, ScrollsWithARegionAndRedrawsTheNewRow) {
  Open("xterm-256color");
  TerminalSink sink(true, fd());
  CellGrid grid(80);
  Renderer r;
  grid.Locate(11, 1);
  grid.Write("X");
  r.Render(grid, sink);
  Writes();
  grid.ScrollUp(1, 11, 80, 0x07);
  grid.Locate(11, 1);
  grid.Write("Y");
  grid.ShowCursor(false);
  r.Render(grid, sink);
  const std::string all = "\033[1;25r";
  // The new bottom row is of unknown look after the scroll: all 80 cells,
  // in the colours the last frame left.
  EXPECT_EQ(Writes(), std::vector<std::string>{"\033[1;11r\033[11;1H\n" + all + "\033[11;1HY" +
                                               std::string(79, ' ') + "\033[?25l"});
}

TEST_F(TerminalSinkTest, TakesTheScreenAndGivesItBackWithTheCursorShown) {
  Open("xterm-256color");
  TerminalSink sink(true, fd(), 30, 100);
  const std::string plain = "\033(B\033[m\033[37m\033[40m";
  // The full screen, its scroll region the whole window, white on black.
  sink.Enter();
  sink.Clear();
  sink.Flush();
  EXPECT_EQ(Writes(), std::vector<std::string>{"\033[?1049h\033[22;0;0t\033[1;30r" + plain + plain + "\033[H\033[2J"});
  // A message on a cleared screen, cut to the window.
  sink.SetSize(20, 10);
  sink.Text(1, "Window too small");
  sink.Text(2, "!");
  sink.Flush();
  EXPECT_EQ(Writes(), std::vector<std::string>{"\033[1;1HWindow too\033[2;1H!"});
  sink.Bell();
  EXPECT_EQ(Writes(), std::vector<std::string>{"\a"});
  // A hidden cursor comes back, on the last row, with the terminal's own
  // colours, as the full screen is left.
  sink.Cursor(1, 1, false);
  sink.Flush();
  Writes();
  sink.Leave();
  EXPECT_EQ(Writes(), std::vector<std::string>{"\033(B\033[m\033[39;49m\033[20;1H\033[K\033[?12l\033[?25h"
                                               "\033[?1049l\033[23;0;0t\r"});
}

TEST(Renderer, PcColoursWithoutColoursAsReverseAndBold) {
  struct Case {
    const char* what;
    std::uint8_t attr;
    bool reverse, bold;
  };
  const Case cases[] = {
      // The plain scheme: white on black, the windows' cursor, the rows.
      {"text", 0x07, false, false},
      {"unsent text", 0x0F, false, true},
      {"cursor, status, labels", 0x70, true, false},
      // The colour scheme: light cyan on blue with its cursor blue on
      // cyan; yellow on green; black on brown and on cyan; light red.
      {"colour transmit text", 0x1B, false, true},
      {"colour unsent text", 0x13, false, false},
      {"colour transmit cursor", 0x31, true, false},
      {"colour receive text", 0x2E, false, true},
      {"colour status row", 0x60, true, false},
      {"colour key labels", 0x30, true, false},
      {"colour message", 0x0C, false, true},
      // White on blue is light on dark; black on blue is not.
      {"white on blue", 0x17, false, false},
      {"black on blue", 0x10, true, false},
      {"dark grey on black", 0x08, false, true},
  };
  for (const Case& c : cases) {
    const MonoLook look = MonoLookOf(c.attr);
    EXPECT_EQ(look.reverse, c.reverse) << c.what;
    EXPECT_EQ(look.bold, c.bold) << c.what;
    EXPECT_FALSE(look.blink) << c.what;
  }
  EXPECT_TRUE(MonoLookOf(0xF0).blink);
}

TEST_F(TerminalSinkTest, AnOldTerminalShowsTheColourSchemesCursorApartFromItsText) {
  Open("vt100");
  TerminalSink sink(false, fd());
  sink.Put(13, 1, Cell{'A', 0x1B});  // transmit text, light cyan on blue
  sink.Put(13, 2, Cell{' ', 0x31});  // the transmit cursor, blue on cyan
  sink.Flush();
  const std::vector<std::string> writes = Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], "\033[13;1H\033[m\017\033[1mA\033[m\017\033[7m \033[m\017");
}

TEST_F(TerminalSinkTest, AnOldTerminalGetsNoPaddingMarksAndReverseForColours) {
  Open("vt100");  // no colours, padding in its strings
  TerminalSink sink(false, fd());
  sink.Put(2, 3, Cell{'A', 0x70});
  sink.Put(2, 4, Cell{0xC9, 0x70});
  sink.Flush();
  const std::vector<std::string> writes = Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], "\033[2;3H\033[m\017\033[7mA+\033[m\017");
}

TEST(Cp437, GlyphSpotChecks) {
  const std::vector<std::pair<int, char32_t>> cases = {
      {0x00, U' '}, {0x20, U' '}, {0xFF, U' '},  {0x01, U'\u263A'}, {0x14, U'\u00B6'}, {0x17, U'\u21A8'},
      {0x7F, U'\u2302'}, {0x82, U'\u00E9'}, {0x9C, U'\u00A3'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'},
      {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xCE, U'\u256C'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
      {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {'A', U'A'}, {'~', U'~'},
  };
  for (const auto& [code, glyph] : cases) EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(code)), glyph) << code;
}

TEST(Cp437, EveryCodeHasItsOwnGlyphExceptTheBlanks) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t g = Cp437Glyph(static_cast<std::uint8_t>(code));
    if (g == U' ') continue;
    EXPECT_TRUE(seen.insert(g).second) << "glyph of " << code << " used twice";
    EXPECT_TRUE(g >= 0x21 && g != 0x7F && !(g >= 0x80 && g < 0xA0)) << "control glyph at " << code;
  }
  EXPECT_EQ(seen.size(), 253u);
  // Typed back: the upper half round-trips.
  for (int code = 0x80; code < 0xFF; ++code)
    EXPECT_EQ(Cp437CodeOf(Cp437Glyph(static_cast<std::uint8_t>(code))), code);
  EXPECT_EQ(Cp437CodeOf(U'\u20AC'), -1);
  EXPECT_EQ(Cp437CodeOf(U'\u263A'), -1) << "symbols of control codes are not typed";
}

TEST(Cp437, UnicodeWhenTheLocaleForCharactersIsUtf8) {
  EXPECT_TRUE(LocaleIsUtf8(nullptr, nullptr, "C.UTF-8"));
  EXPECT_TRUE(LocaleIsUtf8(nullptr, nullptr, "de_DE.utf8@euro"));
  EXPECT_TRUE(LocaleIsUtf8("", "en_GB.UTF-8", "C"));
  // LC_ALL wins over LC_CTYPE, which wins over LANG.
  EXPECT_FALSE(LocaleIsUtf8("C", "en_GB.UTF-8", "C.UTF-8"));
  EXPECT_FALSE(LocaleIsUtf8(nullptr, "de_DE.ISO-8859-1", "C.UTF-8"));
  EXPECT_FALSE(LocaleIsUtf8(nullptr, nullptr, "POSIX"));
  EXPECT_FALSE(LocaleIsUtf8(nullptr, nullptr, nullptr));
  EXPECT_FALSE(LocaleIsUtf8(nullptr, nullptr, "xx.UTF-16"));
}

TEST(Cp437, AsciiStandIns) {
  EXPECT_EQ(Cp437Ascii('x'), 'x');
  EXPECT_EQ(Cp437Ascii(0xC4), '-');
  EXPECT_EQ(Cp437Ascii(0xBA), '|');
  EXPECT_EQ(Cp437Ascii(0xC9), '+');
  EXPECT_EQ(Cp437Ascii(0xDB), '#');
  EXPECT_EQ(Cp437Ascii(0x00), ' ');
  EXPECT_EQ(Cp437Ascii(0x82), '?');
}

}  // namespace
}  // namespace platform::host
