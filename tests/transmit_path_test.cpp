/*
 * Exercises text on its way from entry to the line: a character goes into a ring buffer and onto
 * the transmit window together, waits there while receiving, and leaves encoded once the terminal
 * is keyed. Input comes as simulated keys, which need passes to be taken, or by direct entry,
 * which acts at once. The checks then compare views of the same text: the unsent ring entries, the
 * screen cells with their attributes, and the bytes recorded on the line. Recorded writes pile up,
 * so they are cleared before the step being measured. No Station is shared between tests or table
 * cases, so ring, cursor and shift state start afresh.
 */
#include "line/transmit_path.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/canned_messages.h"
#include "core/station_id.h"
#include "fixture.h"
#include "line/code_tables.h"
#include "line/line_encoder.h"
#include "line/transmit_window.h"

namespace rtty {
namespace {

using testing::Held;
using testing::TerminalFixture;

// The five-bit shift codes. They appear in the expected bytes wherever the encoder has to change
// case.
constexpr int kLtrs = 31;
constexpr int kFigs = 27;

// The unsent entries, oldest first.
std::vector<int> Unsent(const TransmitBuffer& b) {
  std::vector<int> out;
  // Equal indexes mean an empty ring, so the walk stops at writeIndex without reading it, and the
  // modulo carries it past the last slot.
  for (int i = b.readIndex; i != b.writeIndex; i = (i + 1) % kBufferSlots) out.push_back(b.codes[i]);
  return out;
}

// Chars convert straight to int, so a byte above 127 would come out negative where char is signed.
// What is compared through here stays below 128.
std::vector<int> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Parentheses choose the count-and-value constructor: Repeat(31, 12) is twelve 31s.
std::vector<int> Repeat(int byte, int n) { return std::vector<int>(static_cast<size_t>(n), byte); }

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A started terminal with the helpers the transmit tests share.
struct Station : TerminalFixture {
  explicit Station(const std::function<void(Settings&)>& configure = {}, int width = 80)
      : TerminalFixture(width) {
    Start(configure);
  }

  // Type keys, one per pass, while receiving.
  void Type(const std::string& keys) {
    io.TypeKeys(keys);
    Passes(static_cast<int>(keys.size()) + 1);
  }
  // Enter characters directly, as a source would.
  void Enter(const std::string& chars) {
    // Without the cast a byte above 127 could arrive as a negative code. It also means a mark,
    // which lies above the byte range, cannot be entered this way; those go to EnterCharacter
    // directly.
    for (char c : chars) EnterCharacter(t, static_cast<unsigned char>(c));
  }
  void Transmit() {
    // SwitchDirection toggles, so calling it while already transmitting would drop back to
    // receive.
    if (t.serial.direction == Direction::Receive) SwitchDirection(t);
  }
  // Switch to transmit and run passes until the buffer has drained.
  std::vector<int> SendAll() {
    // Cleared before keying, so the result starts with whatever shift the keying brings out.
    io.ClearWrites();
    Transmit();
    DrainBuffer();
    return Bytes(io.LineOutput());
  }

  int Cell(int row, int col) { return io.grid().CharAt(row, col); }
  int Attr(int row, int col) { return io.grid().AttrAt(row, col); }
  int TextAttr() { return AttributeOf(t.layout.transmit.text); }
  int CursorAttr() { return AttributeOf(t.layout.transmit.reverse); }
  // Checks the stored position and the drawn cell separately, as a cursor could move in the buffer
  // and leave its old cell highlighted.
  void ExpectCursorAt(int row, int col) {
    EXPECT_EQ(t.buffer.cursorRow, row);
    EXPECT_EQ(t.buffer.cursorColumn, col);
    EXPECT_EQ(Attr(row, col), CursorAttr()) << "cursor cell " << row << "," << col;
  }
};

TEST(TransmitPath, TypingWhileReceivingDrawsAndStoresButSendsNothing) {
  Station f;
  f.Type("AB\r");
  // Enter shows as one glyph, 0x17, in column 3, although it puts two entries in the ring.
  EXPECT_EQ(f.RowTrimmed(13), "AB\x17");
  // Nothing has gone out: the text waits in the unsent colour.
  EXPECT_EQ(f.Attr(13, 1), AttributeOf(f.t.layout.transmitUnsent));
  EXPECT_EQ(f.Attr(13, 3), AttributeOf(f.t.layout.transmitUnsent));
  f.ExpectCursorAt(14, 1);
  EXPECT_EQ(f.Cell(14, 1), ' ');
  EXPECT_EQ(Unsent(f.t.buffer), (std::vector<int>{65, 66, 13, 10}));
  // A new ring starts at slot 0, so slots 0 to 3 are A, B, CR and LF. Each slot remembers the
  // column its glyph went to; the line feed of an Enter has no glyph and gets a mark instead.
  EXPECT_EQ(f.t.buffer.columns[0], 1);
  EXPECT_EQ(f.t.buffer.columns[2], 3);
  EXPECT_EQ(f.t.buffer.columns[3], kMarkLineFeed);
  EXPECT_TRUE(f.io.writes().empty());
}

// One row of the encoding table: configure runs as the terminal starts, tables afterwards on its
// code tables, and an empty function leaves the defaults. The expected values are the raw line
// codes, shifts included.
struct SendCase {
  const char* name;
  std::function<void(Settings&)> configure;
  std::function<void(CodeTables&)> tables;
  std::string typed;
  std::vector<int> expected;
};

TEST(TransmitPath, TypedTextGoesOutEncoded) {
  auto mars = [](Settings& s) { s.marsMode = true; };
  auto ascii = [](Settings& s) { s.mode = LineMode::ASCII; };
  // Codes 8, 2 and 4 are CR, LF and space. In "12 34" the default set sends the space in letters
  // case, so it is LTRS 4 FIGS, while MARS sends it without leaving figures. Four Ns in MARS bring
  // a run of twelve of the end character, falling back to LTRS when the setting is out of range,
  // and no run at all when that character maps to a bare shift.
  const std::vector<SendCase> cases = {
      {"RYRY line", {}, {}, "RYRY\r", {kLtrs, 10, 21, 10, 21, 8, 8, 2, kLtrs}},
      {"figures and space", {}, {}, "12 34", {kFigs, 23, 19, kLtrs, 4, kFigs, 1, 10}},
      {"figures and space in MARS", mars, ApplyMars, "12 34", {kFigs, 23, 19, 4, 1, 10}},
      {"MARS end run", mars, ApplyMars, "NNNN", Join({{kLtrs, 12, 12, 12, 12}, Repeat(kLtrs, 12)})},
      {"MARS line end: CR doubled, no LTRS after LF", mars, ApplyMars, "RY\r", {kLtrs, 10, 21, 8, 8, 2}},
      {"MARS end run, NCHR out of range", [](Settings& s) { s.marsMode = true; s.marsEndChar = 300; },
       ApplyMars, "NNNN", Join({{kLtrs, 12, 12, 12, 12}, Repeat(kLtrs, 12)})},
      {"MARS end run of a character that sends nothing",
       [](Settings& s) { s.marsMode = true; s.marsEndChar = '%'; },
       [](CodeTables& c) { ApplyMars(c); c.charToCode['%'] = NeedLetters; }, "NNNNA",
       {kLtrs, 12, 12, 12, 12, 3}},
      {"plus is twelve LTRS", {}, {}, "+", Repeat(kLtrs, 12)},
      {"plus after letters", {}, {}, "A+", Join({{kLtrs, 3}, Repeat(kLtrs, 12)})},
      {"plus in the European set", [](Settings& s) { s.european = true; }, ApplyEuro, "+", {kFigs, 17}},
      {"SPLF", [](Settings& s) { s.suppressLineFeed = true; }, {}, "A\r", {kLtrs, 3, 8, 8}},
      {"character above 127 is the blank", {}, {}, "A\x82" "B", {kLtrs, 3, 0, 25}},
      {"ASCII", ascii, {}, "Ab\r", {'A', 'b', 13, 13, 10}},
      {"PACK: single CR", [](Settings& s) { s.mode = LineMode::ASCII; s.packetMode = true; }, {}, "Ab\r",
       {'A', 'b', 13, 10}},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new terminal has no known shift, which is why expected sequences open with one. A lone
    // plus still gives exactly twelve LTRS, with no thirteenth in front.
    Station f(c.configure);
    // Calling an empty std::function would throw, hence the test.
    if (c.tables) c.tables(f.t.codeTables);
    f.Type(c.typed);
    EXPECT_TRUE(f.io.writes().empty());
    EXPECT_EQ(f.SendAll(), c.expected);
    EXPECT_TRUE(f.t.buffer.Empty());
  }
}

// The state after the whole entered string: both trimmed rows, the cursor with the character under
// it, and the ring.
struct BackspaceCase {
  const char* name;
  std::string entered;
  std::string row13, row14;
  int cursorRow, cursorColumn, cursorChar;
  std::vector<int> unsent;
};

TEST(TransmitPath, BackspaceTakesBackUnsentTextAndRestoresTheWindow) {
  // 79 characters fill columns 1 to 79 and wrap the cursor to row 14. One backspace leaves 78 of
  // them and puts the cursor back in column 79.
  const std::string fullLine(79, 'A');
  // Enter comes off in two steps. After "AB" and Enter, the first backspace removes only the LF,
  // leaving the cursor where the CR had put it, on the A in column 1; the second removes the CR
  // and its glyph and returns to column 3. Where X was typed over A after a Ctrl-W, taking back X
  // brings the A into view again.
  const std::vector<BackspaceCase> cases = {
      {"a character", "AB\b", "A", "", 13, 2, ' ', {'A'}},
      {"a character in column W-1", fullLine + "\b", fullLine.substr(1), "", 13, 79, ' ', Bytes(fullLine.substr(1))},
      {"the line feed of an Enter", "AB\r\b", "AB\x17", "", 13, 1, 'A', {'A', 'B', 13}},
      {"line feed, then the carriage return", "AB\r\b\b", "AB", "", 13, 3, ' ', {'A', 'B'}},
      {"a CR after a removed line feed is ignored", "AB\r\b\r", "AB\x17", "", 13, 1, 'A', {'A', 'B', 13}},
      {"a bare LF after a removed line feed is taken", "AB\r\b\x14", "AB\x17", "", 14, 1, ' ',
       {'A', 'B', 13, 10}},
      {"overtyping after Ctrl-W, then back over the CR", "ABC\x17X\b\b", "ABC", "", 13, 4, ' ',
       {'A', 'B', 'C'}},
      {"Ctrl-W then Enter: Enter ignored, text overtyped", "AB\x17\rX", "XB\x17", "", 13, 2, 'B',
       {'A', 'B', 13, 'X'}},
  };
  for (const BackspaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Station f;
    f.Enter(c.entered);
    std::string row13 = c.row13;
    EXPECT_EQ(f.RowTrimmed(13), row13);
    EXPECT_EQ(f.RowTrimmed(14), c.row14);
    f.ExpectCursorAt(c.cursorRow, c.cursorColumn);
    EXPECT_EQ(f.Cell(c.cursorRow, c.cursorColumn), c.cursorChar);
    EXPECT_EQ(Unsent(f.t.buffer), c.unsent);
    // Only the cursor cell is in the reverse pair.
    int reverseCells = 0;
    // Covers the 79 text columns of both rows, so a cursor cell left behind by a backspace would
    // raise the count to 2.
    for (int row = 13; row <= 14; ++row)
      for (int col = 1; col < 80; ++col) reverseCells += f.Attr(row, col) == f.CursorAttr();
    EXPECT_EQ(reverseCells, 1);
  }
}

// Once A and B have gone, the ring has nothing to take back. In packet mode the backspace itself
// goes to the line and rubs out the B on screen; otherwise it changes nothing.
TEST(TransmitPath, BackspaceWithNothingUnsent) {
  for (bool packet : {false, true}) {
    SCOPED_TRACE(packet ? "PACK" : "not PACK");
    Station f([&](Settings& s) {
      s.packetMode = packet;
      s.mode = LineMode::ASCII;
    });
    f.Type("AB");
    f.SendAll();
    f.io.ClearWrites();
    // No pass runs after this, so the byte expected in packet mode is written by the entry itself
    // and not by way of the ring.
    f.Enter("\b");
    if (packet) {
      EXPECT_EQ(Bytes(f.io.LineOutput()), (std::vector<int>{8}));
      EXPECT_EQ(f.RowTrimmed(13), "A");
      f.ExpectCursorAt(13, 2);
    } else {
      EXPECT_TRUE(f.io.writes().empty());
      EXPECT_EQ(f.RowTrimmed(13), "AB");
      f.ExpectCursorAt(13, 3);
    }
    EXPECT_TRUE(f.t.buffer.Empty());
  }
}

TEST(TransmitPath, EntryRules) {
  {
    SCOPED_TRACE("a CR LF file line end is stored once");
    Station f;
    // The LF right after a CR is dropped, because the CR has already stored 13 and 10. The LF
    // after B has no CR before it and is stored alone, with its own glyph 0x14.
    f.Enter("A\r\nB\n");
    EXPECT_EQ(Unsent(f.t.buffer), (std::vector<int>{'A', 13, 10, 'B', 10}));
    EXPECT_EQ(f.RowTrimmed(14), "B\x14");
  }
  // The unary plus turns each lambda into a plain function pointer; two lambdas have different
  // types and could not share one list.
  for (auto blank : {+[](Settings& s) { s.blankLineLf = true; }, +[](Settings& s) { s.marsMode = true; }}) {
    SCOPED_TRACE("BLLF / MARS: Enter on an empty line is one line feed");
    Station f(blank);
    // The first CR stands at column 1 and becomes a lone 10. The one after A is an ordinary line
    // end, and the LF behind it is dropped.
    f.Enter("\rA\r\n");
    EXPECT_EQ(Unsent(f.t.buffer), (std::vector<int>{10, 'A', 13, 10}));
    EXPECT_EQ(f.RowTrimmed(13), "\x14");
    EXPECT_EQ(f.RowTrimmed(14), "A\x17");
    f.ExpectCursorAt(15, 1);
  }
  {
    SCOPED_TRACE("QB: a BEL after the apostrophe, a typed BEL after it dropped");
    Station f([](Settings& s) { s.apostropheBell = true; });
    const long bells = f.io.grid().bells();
    // The apostrophe brings its own BEL, which takes a blank column, so the A lands in column 3.
    // Only one bell rings, as the typed BEL is discarded.
    f.Enter("'\a" "A");
    EXPECT_EQ(Unsent(f.t.buffer), (std::vector<int>{'\'', 7, 'A'}));
    EXPECT_EQ(f.io.grid().bells() - bells, 1);
    EXPECT_EQ(f.RowTrimmed(13), "' A");
    f.ExpectCursorAt(13, 4);
  }
  {
    SCOPED_TRACE("ATCR: 64 characters, then CR LF; margin bell at column 57");
    Station f([](Settings& s) { s.autoCr = true; });
    const long bells = f.io.grid().bells();
    // 55 characters leave the cursor in column 56, one short of the bell; the next one moves it to
    // 57.
    f.Enter(std::string(55, 'A'));
    EXPECT_EQ(f.io.grid().bells() - bells, 0);
    f.Enter("A");
    EXPECT_EQ(f.io.grid().bells() - bells, 1);
    // 56 + 8 makes 64 characters, which triggers the return: the CR glyph goes in column 65 and
    // the cursor to the next row.
    f.Enter(std::string(8, 'A'));
    std::vector<int> expected(64, 'A');
    expected.push_back(13);
    expected.push_back(10);
    EXPECT_EQ(Unsent(f.t.buffer), expected);
    EXPECT_EQ(f.Cell(13, 65), 23);
    f.ExpectCursorAt(14, 1);
  }
  {
    SCOPED_TRACE("ATCR with LLEN 0 (column 1) never returns by itself");
    Station f([](Settings& s) {
      s.autoCr = true;
      s.autoCrColumn = 1;
    });
    // The window still wraps after column 79, so the 80th character is on row 14, but wrapping is
    // a matter of drawing and adds no CR or LF to the ring.
    f.Enter(std::string(80, 'A'));
    EXPECT_EQ(Unsent(f.t.buffer), std::vector<int>(80, 'A'));
    f.ExpectCursorAt(14, 2);
  }
  {
    SCOPED_TRACE("Ctrl-R and the repeat escape are never stored or drawn");
    Station f;
    f.Enter("\x12");
    // Repeats are entered one per pass and no pass runs here, so the Rs are absent as well as the
    // escape and its count.
    f.Enter(std::string("\xff\x02") + "R");
    EXPECT_TRUE(f.t.buffer.Empty());
    EXPECT_EQ(f.RowTrimmed(13), "");
    f.ExpectCursorAt(13, 1);
  }
  {
    SCOPED_TRACE("tab, form feed and codes 28, 29 are one glyph each");
    Station f;
    f.Enter("\t\f\x1c\x1d");
    EXPECT_EQ(f.RowTrimmed(13), "\t\f\x1c\x1d");
    f.ExpectCursorAt(13, 5);
  }
}

TEST(TransmitPath, FortyColumnsWrapAtColumn39) {
  Station f({}, 40);
  const int top = f.t.layout.transmitTop;
  f.Enter(std::string(39, 'A'));
  EXPECT_EQ(f.Cell(top, 40), ' ');
  f.ExpectCursorAt(top + 1, 1);
  f.Enter("\b");
  f.ExpectCursorAt(top, 39);
  EXPECT_EQ(f.RowTrimmed(top), std::string(38, 'A'));
  // A wrap has no entry of its own, so one backspace takes a character: 39 entries become 38.
  EXPECT_EQ(f.t.buffer.Fill(), 38);
}

TEST(TransmitPath, TheWindowScrollsAtItsBottom) {
  Station f;
  // The rows just above and below the window, kept to show that scrolling stays inside rows 13 to
  // 23.
  const std::string status = f.Row(12), message = f.Row(24);
  for (char c = 'A'; c <= 'L'; ++c) f.Enter(std::string(1, c) + "\r");
  // Twelve lines in an eleven-row window: A and B went up and out.
  EXPECT_EQ(f.RowTrimmed(13), "C\x17");
  EXPECT_EQ(f.RowTrimmed(22), "L\x17");
  EXPECT_EQ(f.RowTrimmed(23), "");
  f.ExpectCursorAt(23, 1);
  EXPECT_EQ(f.Row(12), status);
  EXPECT_EQ(f.Row(24), message);

  // L's line feed, then its carriage return.
  f.Enter("\b\b");
  f.ExpectCursorAt(22, 2);
  EXPECT_EQ(f.RowTrimmed(22), "L");
  // Back over every line down to C, then over B's line end at the top of
  // the window: B's line comes back on the top row.
  f.Enter(std::string(1 + 9 * 3, '\b'));
  EXPECT_EQ(f.RowTrimmed(13), "");
  f.ExpectCursorAt(13, 1);
  // Takes B's line feed. The CR still stands, so the cursor stays in column 1 until the next
  // backspace removes it and moves to the end of B's text.
  f.Enter("\b");
  f.ExpectCursorAt(13, 1);
  f.Enter("\b");
  EXPECT_EQ(f.RowTrimmed(13), "B");
  f.ExpectCursorAt(13, 2);
  EXPECT_EQ(Unsent(f.t.buffer), (std::vector<int>{'A', 13, 10, 'B'}));
}

TEST(TransmitPath, RepeatEscapeEntersOnePerPass) {
  Station f;
  f.io.TypeKeys("\xff(RX");  // 255, a count of 40, R; then X is held
  // These passes take the 255, the count and the R, and store nothing yet.
  f.Passes(3);
  EXPECT_TRUE(f.t.buffer.Empty());
  f.Passes(10);
  EXPECT_EQ(f.t.buffer.Fill(), 10);
  EXPECT_EQ(Held(f.t), "X");
  f.Passes(29);
  EXPECT_EQ(Unsent(f.t.buffer), std::vector<int>(39, 'R'));
  // The last R ends the run, and the held X follows in the same pass.
  f.Passes(1);
  std::vector<int> expected(40, 'R');
  expected.push_back('X');
  EXPECT_EQ(Unsent(f.t.buffer), expected);
  EXPECT_EQ(f.RowTrimmed(13), std::string(40, 'R') + "X");

  // A count of 0 repeats nothing and still takes its character.
  f.Enter(std::string("\xff") + '\0' + "QZ");
  expected.push_back('Z');
  EXPECT_EQ(Unsent(f.t.buffer), expected);
}

TEST(TransmitPath, FullAt3998AndClearedBySending) {
  Station f;
  TransmitBuffer& b = f.t.buffer;
  b.readIndex = b.writeIndex = 3000;  // the ring wraps on the way
  f.Enter(std::string(3997, 'A'));
  EXPECT_FALSE(b.full);
  f.Enter("B");
  EXPECT_TRUE(b.full);
  EXPECT_EQ(b.Fill(), 3998);
  // While the ring is full a key is held back and not lost; the fill stays at 3998.
  f.io.TypeKeys("Z");
  f.Passes(1);
  EXPECT_EQ(Held(f.t), "Z");
  EXPECT_EQ(b.Fill(), 3998);
  f.Transmit();
  // A single entry sent is enough to clear the full flag.
  SendNextFromBuffer(f.t);
  EXPECT_FALSE(b.full);
  EXPECT_EQ(b.Fill(), 3997);

  // Sending from an empty ring takes nothing.
  b.readIndex = b.writeIndex;
  f.io.ClearWrites();
  SendNextFromBuffer(f.t);
  EXPECT_TRUE(b.Empty());
  EXPECT_TRUE(f.io.writes().empty());
}

// The ring is preset to fill entries with the cursor at column; added lists what the entered text
// must store, in order.
struct RingEndCase {
  const char* name;
  bool apostropheBell;
  int fill, column;
  std::string entered;
  std::vector<int> added;
};

// Full is raised at 3998, yet one key can store up to four entries, so the ring may pass that
// mark. From 3996, apostrophe, BEL, CR and LF reach 4000. From 3997 the apostrophe and BEL make
// 3999, and CR LF would need 4001, so both are left out together.
TEST(TransmitPath, EntriesNearTheEndOfTheRingNeverOverwriteUnsentText) {
  const std::vector<RingEndCase> cases = {
      {"apostrophe, BEL, and the CR LF that does not fit", true, 3997, 63, "'", {'\'', 7}},
      {"apostrophe, BEL, CR, LF fill the ring exactly", true, 3996, 63, "'", {'\'', 7, 13, 10}},
      {"character, CR, LF from 3997", false, 3997, 64, "A", {'A', 13, 10}},
  };
  for (const RingEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    Station f([&](Settings& s) {
      s.autoCr = true;
      s.apostropheBell = c.apostropheBell;
    });
    TransmitBuffer& b = f.t.buffer;
    b.readIndex = 100;
    b.writeIndex = (100 + c.fill) % kBufferSlots;
    // An entry running past the end of the free space would wrap round to slot 100 and replace
    // this one.
    b.codes[100] = 'S';  // the oldest unsent entry
    const int start = b.writeIndex;
    b.cursorColumn = c.column;
    // The column was set by hand, so the cursor has to be drawn at its new place before anything
    // is entered.
    DrawTransmitCursor(f.t);
    f.Enter(c.entered);
    EXPECT_EQ(b.readIndex, 100);
    EXPECT_EQ(b.codes[100], 'S');
    EXPECT_EQ(b.Fill(), c.fill + static_cast<int>(c.added.size()));
    EXPECT_TRUE(b.full);
    for (size_t i = 0; i < c.added.size(); ++i) EXPECT_EQ(b.codes[(start + i) % kBufferSlots], c.added[i]);
    // The window shows what was stored: a CR glyph only when the CR went in.
    const bool returned = c.added.back() == 10;
    EXPECT_EQ(f.Cell(13, 65) == 23, returned);
    f.ExpectCursorAt(returned ? 14 : 13, returned ? 1 : 65);
  }
}

TEST(TransmitPath, IdMarkerRestartsTheTimerWhenItsTurnComes) {
  Station f;
  f.Enter("A");
  // Entered directly because Enter would cut the mark down to a byte.
  EnterCharacter(f.t, IdMarker);
  f.Enter("B");
  EXPECT_EQ(f.Cell(13, 2), 254);  // drawn as a block
  EXPECT_EQ(f.UnsentText(), "A[ID]B");
  // A value no time since midnight can have, so a restart is sure to show. The clock is then moved
  // on, which separates the time of sending from the time of entry.
  f.t.ElapsedStart = -1;
  f.io.Advance(7'000'000);
  f.Transmit();
  f.io.ClearWrites();
  ASSERT_TRUE(f.SendNext());
  EXPECT_EQ(f.t.ElapsedStart, -1);
  // The second step takes the marker: it sets the timer and puts nothing on the line. The bytes of
  // A and B around it show that the marker leaves no gap or shift.
  const size_t written = f.io.writes().size();
  ASSERT_TRUE(f.SendNext());
  EXPECT_EQ(f.t.ElapsedStart, ReadClockSeconds(f.t).sinceMidnight);
  EXPECT_EQ(f.io.writes().size(), written);
  ASSERT_TRUE(f.SendNext());
  EXPECT_EQ(Bytes(f.io.LineOutput()), (std::vector<int>{kLtrs, 3, 25}));
}

// Every byte is text, never a mark: the bytes the marks share their low
// eight bits with (0, 1), and 253 and 254 (255 stays the repeat escape of
// the keyboard and of files). Only the real marks and code 5 end the
// sending or restart the timer.
TEST(TransmitPath, BytesOfEverySourceAreTextAndOnlyTheMarksAct) {
  enum class Source { Typed, File, Logger, Identification };
  using enum Source;
  struct Case {
    const char* what;
    Source source;
    std::string input;
    std::string line;    // what went out
    bool unkeyed;        // back to receive
    std::string unsent;  // left in the buffer
    bool timerRestarted;
  };
  using std::string;
  // Inputs holding a NUL give their length, as a string built from the bare literal would stop
  // there. In the file case 377 002 Y comes out as two Ys, so eight bytes in make seven on the
  // line.
  const Case cases[] = {
      // (Octal escapes: 375 is 0xFD, 376 0xFE, 377 0xFF.)
      {"typed", Typed, string("A\375B\376C\0D\001", 8), string("A\375B\376C\0D\001", 8), false, "", false},
      {"typed repeat escape", Typed, "\377\003Z\374", "ZZZ\374", false, "", false},
      {"file", File, string("\0A\375\376\377\002YB", 8), string("\0A\375\376YYB", 7), false, "", false},
      {"file ending in code 5", File, "CQ\375\005K", "CQ\375\005", true, "K", false},
      {"logger", Logger, "CQ^rK", "CQ", true, "K", false},
      {"logger, a byte past ASCII: refused", Logger, "TU\375", "", false, "", false},
      {"identification", Identification, "DE \375\376\374", " DE \375\376\374\r\r\n", false, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station f([](Settings& s) { s.mode = LineMode::ASCII; });
    f.t.ElapsedStart = -1;
    switch (c.source) {
      case Source::Typed:
        f.Type(c.input);
        break;
      case Source::File:
        f.io.WriteFile("MSG.TXT", c.input);
        QueueCannedFile(f.t, "MSG.TXT");
        break;
      case Source::Logger:
        f.io.QueueRemoteCall("text.add_tx", {c.input});
        break;
      case Source::Identification:
        f.io.WriteFile("TTYID.RTY", c.input);
        LoadStationId(f.t);
        SendIdentification(f.t);
        break;
    }
    // For the typed repeat escape this is the sixth pass: three took 255, the count and Z, and
    // three enter the Zs, with the held last byte following the third.
    f.Passes(1);  // a logger's call runs
    f.io.ClearWrites();
    f.Transmit();
    for (int i = 0; i < 200000; ++i) {
      // Text counts as being sent only while transmitting. The K left behind after code 5 stays in
      // the ring in receive, and would otherwise keep the loop going to its bound.
      const bool sending = f.t.serial.direction == Direction::Transmit && !f.t.buffer.Empty();
      const bool feeding = f.t.insertQueue.active || f.t.transmitFile.active;
      if (!sending && !feeding && !f.t.serial.UnkeyPending && TransmitterIdle(f.t)) break;
      f.Passes(1);
    }
    EXPECT_EQ(f.io.LineOutput(), c.line);
    EXPECT_EQ(f.t.serial.direction == Direction::Receive, c.unkeyed);
    EXPECT_EQ(f.t.serial.keyed, !c.unkeyed);
    EXPECT_EQ(f.UnsentText(), c.unsent);
    EXPECT_EQ(f.t.ElapsedStart != -1, c.timerRestarted);
  }
}

TEST(TransmitPath, PauseHoldsTextAndIdleCharacters) {
  Station f([](Settings& s) { s.idleFill = true; });
  f.Type("AB");
  f.Transmit();
  TogglePause(f.t);
  EXPECT_EQ(f.t.keys.KeyLabels[17], "PSE ON");
  f.io.ClearWrites();
  // Long enough for idle characters to appear if the pause did not hold them too.
  f.Passes(600);  // three seconds of idle passes
  f.Type("C");
  EXPECT_TRUE(f.io.writes().empty());
  TogglePause(f.t);
  EXPECT_EQ(f.t.keys.KeyLabels[17], "PSE OF");
  ASSERT_TRUE(f.DrainBuffer());
  const std::vector<int> out = Bytes(f.io.LineOutput());
  ASSERT_GE(out.size(), 4u);
  // Only the first four bytes are compared, since idle fill may add more after the text.
  EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 4), (std::vector<int>{kLtrs, 3, 25, 14}));
}

TEST(TransmitPath, IdleCharactersOncePerSecondOnlyInQuietSeconds) {
  Station f([](Settings& s) { s.idleFill = true; });
  f.Transmit();
  f.io.ClearWrites();
  f.Passes(1000);  // five seconds of idle passes
  std::vector<std::int64_t> seconds;
  for (const auto& w : f.io.writes()) {
    EXPECT_EQ(w.byte, 0);
    seconds.push_back(w.startUs / 1'000'000);
  }
  // Five seconds of passes can begin partway through a second, so four is the least to expect. The
  // gaps of exactly one second below rule out both doubles and skipped seconds.
  ASSERT_GE(seconds.size(), 4u);
  for (size_t i = 1; i < seconds.size(); ++i) EXPECT_EQ(seconds[i], seconds[i - 1] + 1);

  // A character sent in a second keeps the idle character out of it.
  while (f.io.NowUs() % 1'000'000 > 200'000) f.io.Advance(10'000);
  const std::int64_t second = f.io.NowUs() / 1'000'000;
  SendCharacter(f.t, 'E');
  // Drops the E itself, so a write seen from here on can only be an idle character.
  f.io.ClearWrites();
  while (f.io.NowUs() / 1'000'000 == second) f.Passes(1);
  EXPECT_TRUE(f.io.writes().empty());
  f.Passes(1);
  EXPECT_EQ(f.io.writes().size(), 1u);
}

TEST(TransmitPath, ToggleUnshiftOnSpaceShowsInLabel4) {
  Station f;
  f.Passes(1);
  // FIGS, E, space, E: the second E is a digit unless the space unshifts.
  const std::string codes = {27, 1, 4, 1};
  // substr counts from 0, so this reads columns 25 to 31 of the label row.
  ASSERT_EQ(f.Row(25).substr(24, 7), "4UOS OF");
  ToggleUnshiftOnSpace(f.t);
  EXPECT_EQ(f.Row(25).substr(24, 7), "4UOS ON");
  f.io.FeedLine(codes);
  f.Passes(4);
  EXPECT_EQ(f.RowTrimmed(2), "3 E");
  ToggleUnshiftOnSpace(f.t);
  EXPECT_EQ(f.Row(25).substr(24, 7), "4UOS OF");
  // The codes open with FIGS again, so this round does not depend on the case the first one ended
  // in.
  f.io.FeedLine(codes);
  f.Passes(4);
  EXPECT_EQ(f.RowTrimmed(2), "3 E3 3");
}

TEST(TransmitPath, EchoShowsTextAsItIsSentAndEachKeyingResendsTheShift) {
  Station f([](Settings& s) { s.localEcho = true; });
  // The receive window's text, its non-empty rows joined by "|".
  auto received = [&] {
    std::string text;
    for (int row = f.t.layout.receiveTop; row <= f.t.layout.receiveBottom; ++row)
      if (!f.RowTrimmed(row).empty()) text += (text.empty() ? "" : "|") + f.RowTrimmed(row);
    return text;
  };
  f.Type("AB\r");
  EXPECT_EQ(received(), "");
  // The echo appears only now, with the sending; the check before it shows that typing alone
  // leaves the receive window empty.
  EXPECT_EQ(f.SendAll(), (std::vector<int>{kLtrs, 3, 25, 8, 8, 2, kLtrs}));
  EXPECT_EQ(received(), "AB");

  // Back to receive and keyed again: the far end's case is unknown.
  SwitchDirection(f.t);
  f.Passes(5);
  f.Type("C");
  // The last shift sent was already LTRS, so without the new keying the C would go out as a bare
  // 14.
  EXPECT_EQ(f.SendAll(), (std::vector<int>{kLtrs, 14}));
  EXPECT_EQ(received(), "AB|C");
}

}  // namespace
}  // namespace rtty
