// Loop-back: what the operator types goes out on the line, and the same
// bytes played back into the receive side show the same text. The encoder
// and the decoder are checked against each other through the whole
// terminal, shifts, line ends and all.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

struct LoopCase {
  const char* name;
  LineMode mode;
  std::string typed;
  std::string row1, row2;  // the receive window after the playback
};

TEST(LoopBack, TypedTextComesBackAsTheSameText) {
  const LoopCase cases[] = {
      {"Baudot letters and figures", LineMode::BAUDOT, "RYRY DE N0CALL 599 73\rK\r", "RYRY DE N0CALL 599 73", "K"},
      {"Baudot punctuation", LineMode::BAUDOT, "QTH? 12.5 (AB-C)\r", "QTH? 12.5 (AB-C)", ""},
      {"ASCII", LineMode::ASCII, "cq de n0call, 599.\r73\r", "cq de n0call, 599.", "73"},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalFixture f;
    f.Start([&](Settings& s) { s.mode = c.mode; });
    f.Passes(1);
    f.io.ClearWrites();
    f.io.TypeKeys(c.typed);
    f.Passes(static_cast<int>(c.typed.size()) + 1);
    EXPECT_EQ(f.RowTrimmed(2), "");  // nothing received yet: no echo
    // F2: transmit until the buffer has gone out, then back to receive.
    f.io.PressFunctionKey(2);
    for (int i = 0; i < 20000 && (!f.t.buffer.Empty() || f.t.serial.direction == Direction::Receive); ++i)
      f.Passes(1);
    ASSERT_TRUE(f.t.buffer.Empty());
    f.io.PressFunctionKey(2);
    for (int i = 0; i < 20000 && (f.t.serial.direction == Direction::Transmit || f.t.serial.keyed); ++i) f.Passes(1);
    ASSERT_FALSE(f.t.serial.keyed);
    f.Passes(1);  // the new line of the switch to receive
    std::string sent;
    for (const auto& w : f.io.writes()) sent.push_back(static_cast<char>(w.byte));
    ASSERT_FALSE(sent.empty());
    // The far end hears what was sent; the receive window starts afresh.
    BlankWindow(f.t, f.t.layout.receiveTop, f.t.layout.receiveBottom, f.t.layout.receive.fill);
    f.t.receive.cursorRow = 1;
    f.t.receive.cursorColumn = 1;
    f.io.FeedLine(sent);
    f.Passes(static_cast<int>(sent.size()));
    EXPECT_EQ(f.RowTrimmed(1), c.row1);
    EXPECT_EQ(f.RowTrimmed(2), c.row2);
  }
}

}  // namespace
}  // namespace rtty
