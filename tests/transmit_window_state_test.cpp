// What has gone out: typed-ahead text waits in the transmit window in a
// colour of its own and takes the window's text colour as each character
// leaves, through wrapping, scrolling and overtyping; and the status row
// says what the transmitter is doing.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "fixture.h"
#include "line/line_encoder.h"
#include "screen/transmitter_state.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

constexpr int kCtrlW = 23;  // bare carriage return
constexpr int kCtrlT = 20;  // bare line feed

void Type(TerminalFixture& f, const std::string& text) {
  f.io.TypeKeys(text);
  for (int i = 0; i < 100000 && f.io.keysWaiting() > 0; ++i) f.Passes(1);
  ASSERT_EQ(f.io.keysWaiting(), 0u);
}

struct Looks {
  std::uint8_t sent, unsent, cursor;
};

Looks LooksOf(const ScreenLayout& l) {
  return {AttributeOf(l.transmit.text), AttributeOf(l.transmitUnsent), AttributeOf(l.transmit.reverse)};
}

// The two-row transmit window holding `text` typed from its top-left
// (no line ends; wrapping at W - 1), of which `sent` characters have gone:
// every cell's character and attribute. Lines scrolled away are gone.
void ExpectWindow(TerminalFixture& f, const std::string& text, size_t sent) {
  const ScreenLayout& l = f.t.layout;
  const Looks look = LooksOf(l);
  const int perRow = l.width - 1;
  const int cursorLine = static_cast<int>(text.size()) / perRow;
  for (int row = l.transmitTop; row <= l.transmitBottom; ++row) {
    const int line = cursorLine - (l.transmitBottom - row);
    for (int col = 1; col <= l.width; ++col) {
      SCOPED_TRACE("row " + std::to_string(row) + " col " + std::to_string(col));
      const int p = line * perRow + col - 1;
      const bool cursor = row == f.t.buffer.cursorRow && col == f.t.buffer.cursorColumn;
      const bool inText = line >= 0 && col < l.width && p < static_cast<int>(text.size());
      EXPECT_EQ(f.io.grid().CharAt(row, col), inText ? text[static_cast<size_t>(p)] : ' ');
      const std::uint8_t want = cursor ? look.cursor
                                : inText ? (static_cast<size_t>(p) < sent ? look.sent : look.unsent)
                                         : l.transmit.fill;
      EXPECT_EQ(f.io.grid().AttrAt(row, col), want);
    }
  }
}

std::string Letters(size_t n, char first) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 26));
  return s;
}

void UseColourPreset(Settings& s) {
  s.txForeground = 11, s.txBackground = 1, s.statusForeground = 0, s.statusBackground = 6;
}

struct Screen {
  int width;
  bool preset;
};
constexpr Screen kScreens[] = {{80, false}, {40, false}, {80, true}, {40, true}};

std::string Name(Screen s) { return std::to_string(s.width) + (s.preset ? " colour preset" : " defaults"); }

// Started on an ASCII line (one byte a character); rxLines 0 keeps the
// default window heights.
void StartOn(TerminalFixture& f, Screen s, int rxLines = 0) {
  f.Start([&](Settings& st) {
    st.mode = LineMode::ASCII;
    if (rxLines > 0) st.rxLines = rxLines;
    if (s.preset) UseColourPreset(st);
  });
}

// Typed ahead over three rows of a two-row window (so the first row has
// scrolled away): all unsent; then the characters leave one by one and
// each cell changes as its character goes, the wrapped and scrolled ones
// too; text typed after that is unsent behind the sent text.
TEST(TransmitWindowSent, TypedAheadTextChangesCellByCellAsItGoesOut) {
  for (const Screen s : kScreens) {
    SCOPED_TRACE(Name(s));
    TerminalFixture f(s.width);
    StartOn(f, s, s.width == 80 ? 20 : 19);  // transmit window rows 22-23
    const Looks look = LooksOf(f.t.layout);
    ASSERT_NE(look.sent, look.unsent);
    // Monochrome shows the foreground's intensity as bold or not.
    EXPECT_NE(look.sent & 0x08, look.unsent & 0x08);

    const int perRow = s.width - 1;
    std::string text = Letters(static_cast<size_t>(2 * perRow + 5), 'A');
    Type(f, text);
    ExpectWindow(f, text, 0);

    SwitchDirection(f.t);
    const size_t firstRows = static_cast<size_t>(perRow);
    for (size_t sent = 1; sent <= firstRows + 3; ++sent) ASSERT_TRUE(f.SendNext());
    ExpectWindow(f, text, firstRows + 3);  // the scrolled-away row went too

    const std::string more = Letters(static_cast<size_t>(perRow), 'a');
    Type(f, more);
    text += more;
    // Whatever has gone by now is sent, the rest unsent, including the text
    // typed after the sending began.
    const size_t gone = text.size() - static_cast<size_t>(f.t.buffer.Fill());
    ASSERT_LT(gone, text.size());
    ExpectWindow(f, text, gone);

    ASSERT_TRUE(f.DrainBuffer());
    ExpectWindow(f, text, text.size());
  }
}

// A bare carriage return brings the carriage back over text: what is typed
// over it is unsent whatever the cell showed before, a cell stays unsent
// while any unsent character stands in it, and the cursor coming off a
// cell without drawing (a bare line feed) leaves it as sent or unsent as
// its text is.
TEST(TransmitWindowSent, OvertypedCellsFollowTheCharacterTheyShow) {
  for (const int width : {80, 40}) {
    SCOPED_TRACE(width);
    TerminalFixture f(width);
    f.Start([](Settings& st) { st.mode = LineMode::ASCII; });
    const ScreenLayout& l = f.t.layout;
    const Looks look = LooksOf(l);
    const int row = l.transmitTop;
    auto attr = [&](int col) { return f.io.grid().AttrAt(row, col); };

    Type(f, "ABCDEF");
    SwitchDirection(f.t);
    ASSERT_TRUE(f.SendNext());
    ASSERT_TRUE(f.SendNext());  // A and B gone
    EXPECT_EQ(attr(1), look.sent);
    EXPECT_EQ(attr(3), look.unsent);

    TogglePause(f.t);  // nothing goes while typing
    Type(f, std::string(1, static_cast<char>(kCtrlW)) + "XY");  // over A and B
    TogglePause(f.t);
    EXPECT_EQ(f.RowTrimmed(row).substr(0, 6), "XYCDEF");
    EXPECT_EQ(attr(1), look.unsent);
    EXPECT_EQ(attr(2), look.unsent);
    EXPECT_EQ(attr(3), look.cursor);  // the carriage over C

    for (int i = 0; i < 4; ++i) ASSERT_TRUE(f.SendNext());  // C to F
    EXPECT_EQ(attr(3), look.cursor);
    EXPECT_EQ(attr(4), look.sent);
    EXPECT_EQ(attr(6), look.sent);
    EXPECT_EQ(attr(7), look.unsent);  // the bare CR's glyph
    EXPECT_EQ(attr(1), look.unsent);  // X over a sent A

    ASSERT_TRUE(f.DrainBuffer());  // the CR, X and Y
    EXPECT_EQ(attr(1), look.sent);
    EXPECT_EQ(attr(7), look.sent);

    // The carriage leaves the sent C by a bare line feed, and a typed Z
    // goes below it; then a bare CR and a bare line feed over the unsent Z.
    TogglePause(f.t);
    Type(f, std::string(1, static_cast<char>(kCtrlT)) + "Z");
    EXPECT_EQ(f.io.grid().CharAt(row, 3), 'C');
    EXPECT_EQ(attr(3), look.sent);
    EXPECT_EQ(f.io.grid().CharAt(row + 1, 3), 'Z');
    EXPECT_EQ(f.io.grid().AttrAt(row + 1, 3), look.unsent);
    Type(f, std::string(1, static_cast<char>(kCtrlW)) + "  " + std::string(1, static_cast<char>(kCtrlT)));
    EXPECT_EQ(f.io.grid().CharAt(row + 1, 3), 'Z');
    EXPECT_EQ(f.io.grid().AttrAt(row + 1, 3), look.unsent);
    TogglePause(f.t);
    ASSERT_TRUE(f.DrainBuffer());
    EXPECT_EQ(f.io.grid().AttrAt(row + 1, 3), look.sent);
  }
}

// Backspace takes back unsent text and redraws the line's unsent part,
// which stays unsent; the sent part stays sent.
TEST(TransmitWindowSent, BackspaceRedrawsUnsentTextAsUnsent) {
  TerminalFixture f(40);
  f.Start([](Settings& st) { st.mode = LineMode::ASCII; });
  const Looks look = LooksOf(f.t.layout);
  const int row = f.t.layout.transmitTop;
  Type(f, "ABCD");
  SwitchDirection(f.t);
  ASSERT_TRUE(f.SendNext());  // A
  f.t.buffer.paused = true;
  Type(f, "\x08\x08");  // D and C taken back
  EXPECT_EQ(f.RowTrimmed(row), "AB");
  EXPECT_EQ(f.io.grid().AttrAt(row, 1), look.sent);
  EXPECT_EQ(f.io.grid().AttrAt(row, 2), look.unsent);
  EXPECT_EQ(f.io.grid().AttrAt(row, 3), look.cursor);
}

// The unsent colour for a table of window colours: another intensity than
// the text (colour and monochrome tell them apart) and never the
// background (the text stays readable).
TEST(TransmitWindowSent, UnsentColourDiffersFromTextAndBackground) {
  struct Case {
    int f, b;
    int unsentForeground;
  };
  const Case cases[] = {
      {7, 0, 15},   // white on black: bright white
      {11, 1, 3},   // the colour preset: cyan on blue
      {8, 0, 7},    // dark grey on black: black would vanish, white instead
      {9, 1, 6},    // bright blue on blue: brown
      {23, 0, 31},  // blinking white keeps its blink
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.f) + "/" + std::to_string(c.b));
    Settings s;
    s.txForeground = c.f, s.txBackground = c.b;
    const ScreenLayout l = ComputeLayout(80, s);
    EXPECT_EQ(l.transmitUnsent.foreground, c.unsentForeground);
    EXPECT_EQ(l.transmitUnsent.background, l.transmit.text.background);
    const std::uint8_t text = AttributeOf(l.transmit.text), unsent = AttributeOf(l.transmitUnsent);
    EXPECT_NE(text & 0x08, unsent & 0x08);
    EXPECT_NE(unsent & 0x07, (unsent >> 4) & 0x07);
  }
}

// The state word on the status row, columns 38-40, for each transmitter
// state, at both widths and in both colour sets; a prompt is never drawn
// over, and the word is back when the row is.
TEST(TransmitterStateShown, EachStateHasItsWordAndLook) {
  for (const Screen s : kScreens) {
    SCOPED_TRACE(Name(s));
    TerminalFixture f(s.width);
    StartOn(f, s);
    const ScreenLayout& l = f.t.layout;
    const std::uint8_t calm = AttributeOf(l.status.reverse), badge = 0x0C, alarm = 0x8C, paused = 0x0E;
    // Checked after the pass that changed the state; the status refresh
    // then finds nothing to redraw.
    auto expectShown = [&](const char* word, std::uint8_t attr, TransmitterState state) {
      if (f.t.screen.transmitterStateShown < 0) StatusRefresh(f.t);
      EXPECT_EQ(CurrentTransmitterState(f.t), state);
      EXPECT_EQ(f.Row(l.statusRow).substr(37, 3), word);
      for (int col = 38; col <= 40; ++col) EXPECT_EQ(f.io.grid().AttrAt(l.statusRow, col), attr) << word;
      // Monochrome: the keyed states bold, receiving not.
      EXPECT_EQ((attr & 0x08) != 0, state != TransmitterState::Receiving);
      // The elapsed time ends just before the word.
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(f.Row(l.statusRow)[36]))) << f.Row(l.statusRow);
      EXPECT_EQ(f.io.grid().AttrAt(l.statusRow, 37), AttributeOf(l.status.text));
    };
    f.Passes(2);
    expectShown("RX ", calm, TransmitterState::Receiving);

    Type(f, "SOME TEXT TO SEND ");
    SwitchDirection(f.t);
    f.Passes(1);
    expectShown("TX ", badge, TransmitterState::Sending);

    f.io.SetSendHold(platform::SendHold::kLineDown);
    f.Passes(1);
    expectShown("LN?", alarm, TransmitterState::HeldForLine);
    f.io.SetSendHold(platform::SendHold::kPttNotKeyed);
    f.Passes(1);
    expectShown("PT?", alarm, TransmitterState::HeldForPtt);
    f.io.SetSendHold(platform::SendHold::kNone);
    f.Passes(1);
    expectShown("TX ", badge, TransmitterState::Sending);

    TogglePause(f.t);
    f.Passes(1);
    expectShown("PSE", paused, TransmitterState::Paused);
    const std::string unsent = f.UnsentText();
    f.Passes(50);
    EXPECT_EQ(f.UnsentText(), unsent) << "sent while paused";

    // A prompt owns the row; the word comes back with the row.
    SaveCursor(f.t);
    ClearStatusRow(f.t);
    TogglePause(f.t);
    f.Passes(1);
    EXPECT_EQ(f.Row(l.statusRow).substr(37, 3), "   ");
    RestoreStatusRow(f.t);
    RestoreCursor(f.t);
    f.Passes(1);
    EXPECT_EQ(f.Row(l.statusRow).substr(37, 3), "   ") << "before the status refresh";
    expectShown("TX ", badge, TransmitterState::Sending);

    // Back to receive once the last character has gone.
    ASSERT_TRUE(f.DrainBuffer());
    SwitchDirection(f.t);
    f.Passes(3);
    expectShown("RX ", calm, TransmitterState::Receiving);
  }
}

}  // namespace
}  // namespace rtty
