/*
 * Feeds bytes to a terminal's receive path and compares the screen, cursor, recent text, printer
 * output, receive file and bell count with the expected result. A Receiver starts the terminal in
 * a line mode with the cursor at the top left. Its Receive then pulls waiting bytes through one at
 * a time, so results can be read at once without running the main loop. Settings are chosen at
 * start, while state such as selcal.on or notAtKeys is changed on the running terminal. Shift,
 * cursor and recent text carry over between calls, so tables that vary bytes or settings build a
 * new Receiver for every case.
 */
#include "line/receive_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/receive_copies.h"
#include "commands/receive_file.h"
#include "fixture.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

// Five-bit codes as they come from the line. In the recent text a shift appears as a decoded value
// instead, \x19 for LTRS and \x18 for FIGS.
constexpr char kFigs = 27, kLtrs = 31, kSpace = 4, kBlank = 0;

// A terminal in the given line mode with the receive cursor at the top of
// its window.
struct Receiver {
  // The extra settings run after the mode is set, so they can override it, and before the terminal
  // starts.
  explicit Receiver(LineMode mode, const std::function<void(Settings&)>& more = {}, int width = 80) : f(width) {
    f.Start([&](Settings& s) {
      s.mode = mode;
      if (more) more(s);
    });
    // Placed by hand so that expected rows count from 1; a plain start-up puts the first text on
    // row 2.
    f.t.receive.cursorRow = 1;
    f.t.receive.cursorColumn = 1;
  }
  // Bytes arrive and the receive path takes every one of them.
  void Receive(const std::string& bytes) {
    // Anything a test fed to the line earlier is still queued ahead of these bytes and is drained
    // by the same loop.
    f.io.FeedLine(bytes);
    while (InputWaiting(f.t)) ReceiveOneCharacter(f.t);
  }
  // Row and column count from 1 and give the cell the next character will take: after "AB" on row
  // 1 this is {1, 3}.
  std::pair<int, int> Cursor() const { return {f.t.receive.cursorRow, f.t.receive.cursorColumn}; }
  std::string Row(int r) { return f.RowTrimmed(r); }

  TerminalFixture f;
};

// Built by push_back because a string made from a literal would end at the first blank, whose code
// is 0.
std::string Codes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

// In the wide case only the low five bits count: 0x21 and 0xE1 both give 1 (E), 0x7F gives 31
// (LTRS, nothing shown) and 0x30 gives 16 (T), hence "EET".
TEST(ReceivePath, BaudotDecodingAndShifts) {
  const struct {
    const char* name;
    bool uos;
    std::string codes;
    std::string shown;
  } cases[] = {
      {"figures digits", false, Codes({kFigs, 1, kSpace, 1}), "3 3"},
      {"unshift on space", true, Codes({kFigs, 1, kSpace, 1}), "3 E"},
      {"letters", false, Codes({1, 16, 3}), "ETA"},
      {"LTRS in LTRS shows nothing", false, Codes({kLtrs, kLtrs, 1}), "E"},
      {"FIGS in FIGS shows nothing", false, Codes({kFigs, kFigs, 23, kLtrs, 23}), "1Q"},
      {"blank shows nothing", false, Codes({1, kBlank, kBlank, 1}), "EE"},
      {"wide values keep five bits", false, Codes({0x21, 0xE1, 0x7F, 0x30}), "EET"},
      {"space in figures without UOS", false, Codes({kFigs, kSpace, 23}), " 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver r(LineMode::BAUDOT, [&](Settings& s) { s.unshiftOnSpace = c.uos; });
    r.Receive(c.codes);
    EXPECT_EQ(r.Row(1), c.shown);
  }
}

// Shifts are recognised by line code, not by the character the table yields. If the FigsChar entry
// at 16 were obeyed, code 3 would be looked up in figures and would not show A.
TEST(ReceivePath, ATableEntryWithAShiftValueIsShownNotObeyed) {
  Receiver r(LineMode::BAUDOT);
  SetTableEntry(r.f.t.codeTables, CodeTable::Letters, 1, LtrsChar);
  SetTableEntry(r.f.t.codeTables, CodeTable::Letters, 16, FigsChar);
  r.Receive(Codes({1, 16, 3}));
  // The literal is split before the A because A is a hex digit and would otherwise be read as part
  // of the \x18 escape.
  EXPECT_EQ(r.Row(1), std::string("\x19\x18" "A"));
  EXPECT_EQ(r.f.t.receive.decoder.ShiftState, Case::Letters);
}

TEST(ReceivePath, ForceLettersOnlyChangesTheShift) {
  Receiver r(LineMode::BAUDOT);
  r.Receive(Codes({kFigs, 1}));
  // Code 1 showed 3 in figures and shows E after this call. The final column of 3 proves the call
  // itself put nothing on screen.
  ForceLetters(r.f.t);
  r.Receive(Codes({1}));
  EXPECT_EQ(r.Row(1), "3E");
  EXPECT_EQ(r.Cursor(), std::make_pair(1, 3));
}

TEST(ReceivePath, AsciiFilter) {
  Receiver r(LineMode::ASCII);
  r.f.t.selcal.on = true;
  // The explicit length keeps the leading NUL. NUL, tab, ESC, 0x01 and 0x1A are dropped, 0x7F is
  // shown, and 0xC1 loses its top bit to become 0x41, a second A.
  r.Receive(std::string("\0\t\x1b" "A\x01\x7f\xC1\x1a", 8));
  EXPECT_EQ(r.Row(1), "A\x7f" "A");
  EXPECT_EQ(r.f.t.receive.RecentText, "A\x7f" "A");
  EXPECT_EQ(r.Cursor(), std::make_pair(1, 4));
}

// Line ends on screen: what is shown and where the cursor ends.
TEST(ReceivePath, LineEnds) {
  // Without art a CR makes the new line, and a CR or LF straight after it is folded away. An LF
  // that comes first only moves down, so in LF CR the CR still makes its own new line and C lands
  // on row 3. With art a lone CR goes back to column 1, where C overwrites A.
  const struct {
    const char* name;
    bool art;
    std::string bytes;
    std::vector<std::string> rows;
    std::pair<int, int> cursor;
  } cases[] = {
      {"CR LF", false, "AB\r\nC", {"AB", "C", ""}, {2, 2}},
      {"CR CR LF", false, "AB\r\r\nC", {"AB", "C", ""}, {2, 2}},
      {"CR alone", false, "AB\rC", {"AB", "C", ""}, {2, 2}},
      {"bare LF keeps the column", false, "AB\nC", {"AB", "  C", ""}, {2, 4}},
      {"LF CR", false, "AB\n\rC", {"AB", "", "C"}, {3, 2}},
      {"LF LF", false, "A\n\nB", {"A", "", " B"}, {3, 3}},
      {"ART: CR returns only", true, "AB\rC", {"CB", "", ""}, {1, 2}},
      {"ART: CR LF is one new line", true, "AB\r\nC", {"AB", "C", ""}, {2, 2}},
      {"ART: LF moves down only", true, "AB\nC", {"AB", "  C", ""}, {2, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver r(LineMode::ASCII, [&](Settings& s) { s.literalCrLf = c.art; });
    r.Receive(c.bytes);
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(r.Row(static_cast<int>(i) + 1), c.rows[i]) << i;
    EXPECT_EQ(r.Cursor(), c.cursor);
  }
}

TEST(ReceivePath, BaudotLineEndsFoldLikeAscii) {
  Receiver r(LineMode::BAUDOT);
  r.Receive(Codes({1, 8, 8, 2, 16}));  // E CR CR LF T
  EXPECT_EQ(r.Row(1), "E");
  EXPECT_EQ(r.Row(2), "T");
  EXPECT_EQ(r.f.t.receive.PreviousCharacter, 'T');
}

TEST(ReceivePath, PreviousCharacterAfterLineEnds) {
  Receiver r(LineMode::ASCII);
  r.Receive("A\r");
  EXPECT_EQ(r.f.t.receive.PreviousCharacter, 13);
  r.Receive("\r");
  EXPECT_EQ(r.f.t.receive.PreviousCharacter, 13);
  // An LF that the screen folds into the preceding CR is still recorded as the previous character.
  r.Receive("\n");
  EXPECT_EQ(r.f.t.receive.PreviousCharacter, 10);
}

// A row holds width - 1 characters; the last column is never written.
TEST(ReceivePath, RowsWrapBeforeTheLastColumn) {
  for (int width : {80, 40}) {
    SCOPED_TRACE(width);
    Receiver r(LineMode::ASCII, {}, width);
    std::string text;
    for (int i = 0; i < width; ++i) text.push_back(static_cast<char>('A' + i % 26));
    r.Receive(text);
    // Read untrimmed, since trimming would remove the blank last column this test looks at.
    const std::string row1 = r.f.Row(1);
    EXPECT_EQ(row1.substr(0, static_cast<size_t>(width - 1)), text.substr(0, static_cast<size_t>(width - 1)));
    EXPECT_EQ(row1[static_cast<size_t>(width - 1)], ' ');
    EXPECT_EQ(r.Row(2), text.substr(static_cast<size_t>(width - 1)));
    EXPECT_EQ(r.Cursor(), std::make_pair(2, 2));
  }
}

TEST(ReceivePath, ANewRowBelowTheWindowScrollsIt) {
  Receiver r(LineMode::ASCII);
  const int bottom = r.f.t.layout.receiveBottom;
  // Taken before the scroll, to show that only the window's rows move and the row beneath stays
  // put.
  const std::string statusRow = r.f.Row(bottom + 1);
  std::string text;
  // This makes bottom + 1 full lines, and Z starts one more, so bottom + 2 lines pass through a
  // window of bottom rows. Two scroll off, A and B, which leaves C on row 1.
  for (int i = 0; i <= bottom; ++i) text += std::string(1, static_cast<char>('A' + i)) + "\r\n";
  text += "Z";
  r.Receive(text);  // bottom + 1 lines and the start of one more
  EXPECT_EQ(r.Row(1), "C");
  EXPECT_EQ(r.Row(bottom - 1), std::string(1, static_cast<char>('A' + bottom)));
  EXPECT_EQ(r.Row(bottom), "Z");
  EXPECT_EQ(r.Cursor(), std::make_pair(bottom, 2));
  EXPECT_EQ(r.f.Row(bottom + 1), statusRow);
  // The new bottom line is in the window's own attribute.
  EXPECT_EQ(r.f.io.grid().AttrAt(bottom, 40), r.f.t.layout.receive.fill);
}

TEST(ReceivePath, LineFeedAtTheBottomScrollsAndKeepsTheColumn) {
  Receiver r(LineMode::ASCII);
  const int bottom = r.f.t.layout.receiveBottom;
  r.f.t.receive.cursorRow = bottom;
  r.Receive("AB\nC");
  EXPECT_EQ(r.Row(bottom - 1), "AB");
  EXPECT_EQ(r.Row(bottom), "  C");
  EXPECT_EQ(r.Cursor(), std::make_pair(bottom, 4));
}

// A bell normally rings and also moves the cursor one cell, so B lands in column 3. Only with both
// settings on is it dropped entirely, and B follows A directly.
TEST(ReceivePath, BellsWithNobpAndArt) {
  const struct {
    bool nobp, art;
    long rings;
    std::pair<int, int> cursor;
  } cases[] = {
      {false, false, 1, {1, 4}}, {true, false, 1, {1, 4}}, {false, true, 1, {1, 4}}, {true, true, 0, {1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.nobp) + std::to_string(c.art));
    Receiver r(LineMode::ASCII, [&](Settings& s) {
      s.noBell = c.nobp;
      s.literalCrLf = c.art;
    });
    // Counted as a difference, so rings from start-up do not matter.
    const long before = r.f.io.grid().bells();
    r.Receive("A\aB");
    EXPECT_EQ(r.f.io.grid().bells() - before, c.rings);
    EXPECT_EQ(r.Cursor(), c.cursor);
    EXPECT_EQ(r.Row(1), c.rings ? "A B" : "AB");  // the skipped cell stays blank
  }
}

TEST(ReceivePath, MarsBellStillSoundsOnReceive) {
  Receiver r(LineMode::BAUDOT, [](Settings& s) { s.marsMode = true; });
  const long before = r.f.io.grid().bells();
  r.Receive(Codes({kFigs, 5}));
  EXPECT_EQ(r.f.io.grid().bells() - before, 1);
}

// The printer gets a complete CR LF even when the line sent a CR alone, so the LF is supplied
// rather than copied.
TEST(ReceiveCopies, CrLfAndCrCrLfGiveThePrinterOneLineEnd) {
  for (const char* bytes : {"AB\r\nC", "AB\r\r\nC", "AB\rC"}) {
    SCOPED_TRACE(bytes);
    Receiver r(LineMode::ASCII);
    TogglePrinterCopy(r.f.t);
    r.Receive(bytes);
    EXPECT_EQ(r.f.io.printerOutput(), "AB\r\nC");
  }
}

// The receive file named at the prompt, without compression.
void OpenFile(Receiver& r) {
  // The answers must be queued before the toggle, which asks for the name and then about
  // compression while it runs.
  r.f.io.TypeKeys("RX.TXT\rN\r");
  ToggleReceiveFile(r.f.t);
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_TRUE(r.f.t.receiveFile.open);
}

TEST(ReceiveCopies, MarsFilesABaudotBellAsAt) {
  const struct {
    LineMode mode;
    std::string bytes;
    std::string filed;
  } cases[] = {
      {LineMode::BAUDOT, Codes({kFigs, 5, kLtrs, 1}), "@E"},
      {LineMode::ASCII, "\aE", "\aE"},
  };
  for (const auto& c : cases) {
    Receiver r(c.mode, [](Settings& s) { s.marsMode = true; });
    OpenFile(r);
    TogglePrinterCopy(r.f.t);
    const long before = r.f.io.grid().bells();
    r.Receive(c.bytes);
    // The second toggle ends the filing before the file is read back. Only the first two bytes are
    // compared, which also shows that the shift codes are not filed.
    ToggleReceiveFile(r.f.t);
    EXPECT_EQ(r.f.io.ReadFile("RX.TXT").substr(0, 2), c.filed);
    EXPECT_EQ(r.f.io.printerOutput(), "E");  // the printer had the bell itself and drops it
    EXPECT_EQ(r.f.io.grid().bells() - before, 1);
  }
}

TEST(ReceivePath, PacketBackspaceMovesWithoutErasing) {
  Receiver r(LineMode::ASCII, [](Settings& s) { s.packetMode = true; });
  r.Receive("ABC\b\bX");
  EXPECT_EQ(r.Row(1), "AXC");
  EXPECT_EQ(r.Cursor(), std::make_pair(1, 3));

  // From column 1 a backspace goes to column 79 of the row above, the last one ever written at
  // width 80. At the top left it stays where it is.
  const struct {
    std::pair<int, int> from, to;
  } moves[] = {{{3, 5}, {3, 4}}, {{3, 1}, {2, 79}}, {{1, 1}, {1, 1}}, {{2, 1}, {1, 79}}};
  for (const auto& m : moves) {
    r.f.t.receive.cursorRow = m.from.first;
    r.f.t.receive.cursorColumn = m.from.second;
    ReceiveWindowPut(r.f.t, 8);
    EXPECT_EQ(r.Cursor(), m.to);
  }
}

TEST(ReceivePath, BackspaceWithoutPackIsAGlyph) {
  Receiver r(LineMode::ASCII);
  r.Receive("AB\b");
  EXPECT_EQ(r.Row(1), "AB\b");
  EXPECT_EQ(r.Cursor(), std::make_pair(1, 4));
}

TEST(ReceivePath, DrawsInTheReceiveColoursWithTheCursorHidden) {
  Receiver r(LineMode::ASCII, [](Settings& s) {
    s.rxForeground = 14;
    s.rxBackground = 1;
  });
  // Turned on first, so that finding it hidden afterwards is the receive path's doing.
  r.f.io.grid().ShowCursor(true);
  r.Receive("A");
  // Background 1 in the high four bits and foreground 14 in the low four give 0x1E.
  EXPECT_EQ(r.f.io.grid().AttrAt(1, 1), 0x1E);
  EXPECT_FALSE(r.f.io.grid().cursorVisible());
}

TEST(ReceivePath, RecentTextCollectsShiftsAndBlanksOnlyWhileCalling) {
  Receiver r(LineMode::BAUDOT);
  r.Receive(Codes({kLtrs, 1}));
  EXPECT_EQ(r.f.t.receive.RecentText, "");  // nothing kept while SELCAL and away are off
  r.f.t.selcal.on = true;
  // LTRS in LTRS, FIGS (a change), FIGS in FIGS, blank, LTRS (a change), E.
  r.Receive(Codes({kLtrs, kFigs, kFigs, kBlank, kLtrs, 1}));
  // Six codes leave four entries: a repeated shift and a blank are kept, while a shift that
  // changes the case adds nothing. The length is given because the text holds a NUL.
  EXPECT_EQ(r.f.t.receive.RecentText, std::string("\x19\x18\0E", 4));
  // Off again: kept as it is.
  r.f.t.selcal.on = false;
  r.Receive(Codes({16}));
  EXPECT_EQ(r.f.t.receive.RecentText, std::string("\x19\x18\0E", 4));
  // Away mode alone is enough to start collecting again. The T received while both were off is
  // lost, so just one T is added.
  r.f.t.notAtKeys = true;
  r.Receive(Codes({16}));
  EXPECT_EQ(r.f.t.receive.RecentText, std::string("\x19\x18\0ET", 5));
}

TEST(ReceivePath, RecentTextKeepsTheLastTenIncludingLineEnds) {
  Receiver r(LineMode::ASCII);
  r.f.t.notAtKeys = true;
  r.Receive("ABCDEFGHIJK\r\nLM\a");
  // Sixteen characters arrived and the first six, A to F, have dropped off. CR and LF each take a
  // place, though the screen shows them as one new line.
  EXPECT_EQ(r.f.t.receive.RecentText, "GHIJK\r\nLM\a");
  r.Receive("N");
  EXPECT_EQ(r.f.t.receive.RecentText, "HIJK\r\nLM\aN");
  r.Receive("OP");
  EXPECT_EQ(r.f.t.receive.RecentText.size(), 10u);
  EXPECT_TRUE(RecentTextEndsWith(r.f.t, "\aNOP"));
  EXPECT_TRUE(RecentTextEndsWith(r.f.t, "P"));
  EXPECT_FALSE(RecentTextEndsWith(r.f.t, "NO"));
  EXPECT_FALSE(RecentTextEndsWith(r.f.t, "XXIJK\r\nLM\aNOP"));  // longer than what is kept
}

TEST(ReceivePath, EchoedCharactersTakeTheSameRoad) {
  Receiver r(LineMode::BAUDOT);
  r.f.t.selcal.on = true;
  // Characters enter here already decoded, so lower case survives even in Baudot mode, and line
  // ends still fold on screen while both stay in the recent text.
  for (int c : {'h', 'i', '\r', '\n', '%'}) ProcessDecodedCharacter(r.f.t, c);
  EXPECT_EQ(r.Row(1), "hi");
  EXPECT_EQ(r.Row(2), "%");
  EXPECT_EQ(r.f.t.receive.RecentText, "hi\r\n%");
}

TEST(ReceivePath, ALineErrorLosesOnlyItsByte) {
  Receiver r(LineMode::ASCII);
  r.f.io.FeedLine("A");
  // The error falls on the next byte to arrive, so B is lost while A before it and C after it get
  // through.
  r.f.io.FeedLineError();
  r.Receive("BC");
  EXPECT_EQ(r.Row(1), "AC");
  EXPECT_FALSE(r.f.t.screen.messageShown);
}

TEST(ReceivePath, MainLoopTakesTwoBytesAPassAfterTheNewLine) {
  // Uses the bare fixture because Receiver would drain the line itself and hide how many bytes one
  // pass takes.
  TerminalFixture f;
  f.Start([](Settings& s) { s.mode = LineMode::ASCII; });
  f.io.FeedLine("ABCDE");
  f.Passes(1);
  // Start-up asked for a new line: the text starts on row 2.
  EXPECT_EQ(f.RowTrimmed(2), "AB");
  f.Passes(2);
  EXPECT_EQ(f.RowTrimmed(2), "ABCDE");
}


// The away text, then bytes that add nothing to the recent text: the reply
// goes out once, not once per byte.
TEST(ReceiveTriggers, ACodeIsActedOnOnce) {
  Receiver r(LineMode::ASCII);
  r.f.io.WriteFile("AWAY.MSG", "NOT HERE\r");
  r.f.t.notAtKeys = true;
  r.Receive("* CONNECTE");
  const long before = r.f.io.grid().bells();
  // These three are dropped by the ASCII filter, so they do not break up the code: once D arrives
  // the recent text reads " CONNECTED", its full ten characters.
  r.Receive(std::string("\x1b\0\x01", 3));
  r.Receive("D");
  EXPECT_EQ(r.f.io.grid().bells() - before, 2);  // one reply rings twice
  EXPECT_TRUE(r.f.t.receiveFile.open);
}

TEST(ReceiveTriggers, AnEmptyCodeNeverMatches) {
  Receiver r(LineMode::ASCII, [](Settings& s) {
    s.awayTrigger = "";
    s.selcalEnd = "";
    s.groupSelcalEnd = "";
  });
  // Needed for the test to mean anything, since no recent text is collected while both away and
  // SELCAL are off.
  r.f.t.notAtKeys = true;
  const long before = r.f.io.grid().bells();
  r.Receive("ABC");
  EXPECT_EQ(r.f.io.grid().bells(), before);
  EXPECT_FALSE(r.f.t.receiveFile.open);
}

}  // namespace
}  // namespace rtty
