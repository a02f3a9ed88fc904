#include "line/transmit_path.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "line/code_tables.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

constexpr int kLtrs = 31;
constexpr int kFigs = 27;

// The unsent entries, oldest first.
std::vector<int> Unsent(const TransmitBuffer& b) {
  std::vector<int> out;
  for (int i = b.readIndex; i != b.writeIndex; i = (i + 1) % kBufferSlots) out.push_back(b.codes[i]);
  return out;
}

std::vector<int> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<int> Repeat(int byte, int n) { return std::vector<int>(static_cast<size_t>(n), byte); }

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A started terminal with the helpers the transmit tests share.
struct Station : TerminalFixture {
  explicit Station(const std::function<void(Settings&)>& configure = {}) { Start(configure); }

  // Type keys, one per pass, while receiving.
  void Type(const std::string& keys) {
    io.TypeKeys(keys);
    Passes(static_cast<int>(keys.size()) + 1);
  }
  // Enter characters directly, as a source would.
  void Enter(const std::string& chars) {
    for (char c : chars) EnterCharacter(t, static_cast<unsigned char>(c));
  }
  void Transmit() {
    if (t.serial.direction == Direction::Receive) SwitchDirection(t);
  }
  // Switch to transmit and run passes until the buffer has drained.
  std::vector<int> SendAll() {
    io.ClearWrites();
    Transmit();
    Passes(t.buffer.Fill() + 2);
    return Bytes(io.LineOutput());
  }

  int Cell(int row, int col) { return io.grid().CharAt(row, col); }
  int Attr(int row, int col) { return io.grid().AttrAt(row, col); }
  int TextAttr() { return AttributeOf(t.layout.transmit.text); }
  int CursorAttr() { return AttributeOf(t.layout.transmit.reverse); }
  void ExpectCursorAt(int row, int col) {
    EXPECT_EQ(t.buffer.cursorRow, row);
    EXPECT_EQ(t.buffer.cursorColumn, col);
    EXPECT_EQ(Attr(row, col), CursorAttr()) << "cursor cell " << row << "," << col;
  }
};

TEST(TransmitPath, TypingWhileReceivingDrawsAndStoresButSendsNothing) {
  Station f;
  f.Type("AB\r");
  EXPECT_EQ(f.RowTrimmed(13), "AB\x17");
  EXPECT_EQ(f.Attr(13, 1), f.TextAttr());
  EXPECT_EQ(f.Attr(13, 3), f.TextAttr());
  f.ExpectCursorAt(14, 1);
  EXPECT_EQ(f.Cell(14, 1), ' ');
  EXPECT_EQ(Unsent(f.t.buffer), (std::vector<int>{65, 66, 13, 10}));
  EXPECT_EQ(f.t.buffer.columns[0], 1);
  EXPECT_EQ(f.t.buffer.columns[2], 3);
  EXPECT_EQ(f.t.buffer.columns[3], kMarkLineFeed);
  EXPECT_TRUE(f.io.writes().empty());
}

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
    Station f(c.configure);
    if (c.tables) c.tables(f.t.codeTables);
    f.Type(c.typed);
    EXPECT_TRUE(f.io.writes().empty());
    EXPECT_EQ(f.SendAll(), c.expected);
    EXPECT_TRUE(f.t.buffer.Empty());
  }
}

}  // namespace
}  // namespace rtty
