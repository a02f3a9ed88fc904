#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "line/transmit_window.h"
#include "platform/scan_codes.h"

namespace rtty {
namespace {

using testing::Held;
using testing::TerminalFixture;

TEST(AltKeys, ControlBytesGoOutAtOnceAndPacketCommandsQueue) {
  const struct {
    int scan;
    std::string sent;    // on the line at once, while receiving
    std::string queued;  // in the insert queue, fed one a pass
  } cases[] = {
      // Raw control bytes.
      {19, "\x12", ""}, {45, "\x18", ""}, {44, "\x03", ""}, {18, "\x05", ""},
      {35, "\x13", ""}, {34, "\x14", ""}, {17, "\x17", ""}, {21, "\x19", ""},
      // Packet commands: Ctrl-C and a letter.
      {50, "", "\x03X"}, {23, "", "\x03R"}, {37, "", "\x03N"}, {36, "", "\x03S"}, {24, "", "\x03T"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scan);
    TerminalFixture f;
    f.Start();
    f.io.ClearWrites();
    f.io.TypeAlt(static_cast<std::uint8_t>(c.scan));
    f.Passes(1);
    EXPECT_EQ(f.io.LineOutput(), c.sent);
    EXPECT_EQ(f.t.serial.direction, Direction::Receive);
    EXPECT_TRUE(f.t.buffer.Empty());
    EXPECT_EQ(f.t.insertQueue.active, !c.queued.empty());
    if (!c.queued.empty()) {
      EXPECT_EQ(f.t.insertQueue.text, TextOf(c.queued));
    }
  }
}

TEST(AltKeys, TypingWaitsBehindTheInsertQueueInOrder) {
  TerminalFixture f;
  f.Start();
  f.io.TypeAlt(50);
  f.Passes(1);  // the Alt key is read; nothing fed yet
  f.io.TypeKeys("ab");
  f.Passes(1);  // feeds 3; 'a' is held
  EXPECT_EQ(Held(f.t), "a");
  f.Passes(1);  // feeds X; 'b' is held
  EXPECT_EQ(Held(f.t), "ab");
  EXPECT_TRUE(f.t.insertQueue.text.empty());
  f.Passes(1);  // the queue goes inactive; 'a' comes out
  f.Passes(2);
  EXPECT_EQ(Held(f.t), "");
  EXPECT_FALSE(f.t.insertQueue.active);
  EXPECT_EQ(f.UnsentText(), "\x03" "Xab");
}

TEST(AltKeys, APasteLongerThanTheHoldLimitWaitsInTheKeyboardQueue) {
  TerminalFixture f;
  f.Start();
  TransmitBuffer& b = f.t.buffer;
  for (int i = 0; i < kBufferFullFill; ++i) EnterCharacter(f.t, 'A');
  ASSERT_TRUE(b.full);
  // Three times the limit typed while the ring is full, with an Alt key in
  // the middle and a page key at the end.
  std::string pasted;
  for (std::size_t i = 0; i < 3 * kKeyHoldLimit; ++i) pasted.push_back(static_cast<char>('a' + i % 26));
  f.io.TypeKeys(pasted.substr(0, pasted.size() / 2));
  f.io.TypeAlt(platform::scan::AltLetter('B'));
  f.io.TypeKeys(pasted.substr(pasted.size() / 2));
  const bool noBell = f.t.settings.noBell;
  f.Passes(static_cast<int>(kKeyHoldLimit) + 10);
  EXPECT_EQ(f.t.KeyHoldQueue.size(), kKeyHoldLimit);
  EXPECT_TRUE(Held(f.t) == pasted.substr(0, kKeyHoldLimit));
  // The Alt key came past the characters waiting before it.
  EXPECT_NE(f.t.settings.noBell, noBell);
  EXPECT_EQ(f.io.keysWaiting(), pasted.size() - kKeyHoldLimit);

  // Each time the ring has gone out, what was held and then what waited
  // comes in, every character once and in order.
  std::string entered;
  for (int round = 0; round < 10 && (f.io.keysWaiting() > 0 || !f.t.KeyHoldQueue.empty()); ++round) {
    b.readIndex = b.writeIndex;
    b.full = false;
    for (int pass = 0; pass < kBufferFullFill + 10 && !b.full; ++pass) {
      f.Passes(1);
      ASSERT_LE(f.t.KeyHoldQueue.size(), kKeyHoldLimit);
    }
    for (int i = b.readIndex; i != b.writeIndex; i = (i + 1) % kBufferSlots) {
      const int code = b.codes[static_cast<std::size_t>(i)];
      if (code != 13 && code != 10) entered.push_back(static_cast<char>(code));
    }
  }
  EXPECT_EQ(entered.size(), pasted.size());
  EXPECT_TRUE(entered == pasted);
}

TEST(AltKeys, TogglesAndMessages) {
  TerminalFixture f;
  f.Start();
  f.io.TypeAlt(48);  // Alt+B
  f.Passes(1);
  EXPECT_TRUE(f.t.settings.noBell);
  f.io.TypeAlt(30);  // Alt+A
  f.Passes(1);
  EXPECT_TRUE(f.t.settings.literalCrLf);
  EXPECT_EQ(f.t.keys.KeyLabels[2], "RECV A");
  EXPECT_EQ(f.t.keys.KeyLabels[12], "RECV A");
  EXPECT_EQ(f.Row(25).substr(8, 7), "2RECV A");
  f.io.TypeAlt(129);  // Alt+0
  f.Passes(1);
  EXPECT_EQ(f.RowTrimmed(24), "SEND FILE 10");
  f.io.TypeAlt(122);  // Alt+3
  f.Passes(1);
  EXPECT_EQ(f.RowTrimmed(24), "SEND FILE 3");
}

TEST(AltKeys, KeysOutsideTheTableDoNothing) {
  TerminalFixture f;
  f.Start();
  f.Passes(2);
  std::vector<std::string> before;
  for (int r = 1; r <= 25; ++r) before.push_back(f.Row(r));
  f.io.ClearWrites();
  for (int scan : {104, 72, 80, 75, 77, 59, 16, 22}) f.io.TypeAlt(static_cast<std::uint8_t>(scan));
  f.Passes(8);
  for (int r = 1; r <= 25; ++r) {
    if (r == f.t.layout.statusRow) continue;  // the clock may tick
    EXPECT_EQ(f.Row(r), before[static_cast<size_t>(r - 1)]) << "row " << r;
  }
  EXPECT_TRUE(f.io.LineOutput().empty());
  EXPECT_TRUE(f.t.buffer.Empty());
  EXPECT_FALSE(f.t.insertQueue.active);
}

TEST(MainLoop, FunctionKeysRunAtTheNextStepBoundary) {
  TerminalFixture f;
  f.Start();
  f.io.PressFunctionKey(1);
  EXPECT_EQ(f.t.keys.layer, KeyLayer::First);
  f.Passes(1);
  EXPECT_EQ(f.t.keys.layer, KeyLayer::Second);
  EXPECT_EQ(f.io.functionKeysWaiting(), 0u);
}

TEST(MainLoop, IdlePassesWaitInsteadOfSpinning) {
  TerminalFixture f;
  f.Start();
  f.Passes(1);  // start-up ends asking for a new line in the receive window
  const int before = f.io.idleCalls();
  f.Passes(10);
  EXPECT_EQ(f.io.idleCalls() - before, 10);
  f.io.TypeKeys("a");
  const int busy = f.io.idleCalls();
  f.Passes(1);
  EXPECT_EQ(f.io.idleCalls(), busy);
}

TEST(MainLoop, NewLineRequestIsTakenAtTheNextPass) {
  TerminalFixture f;
  f.Start([](Settings& s) { s.mode = LineMode::ASCII; });
  f.Passes(1);  // start-up's own new line: the text starts on row 2
  f.io.FeedLine("AB");
  f.Passes(1);
  ASSERT_EQ(f.RowTrimmed(2), "AB");
  // The NEW LN key: the next pass starts a new row, once.
  f.io.PressFunctionKey(9);
  f.Passes(2);
  f.io.FeedLine("C");
  f.Passes(1);
  EXPECT_EQ(f.RowTrimmed(2), "AB");
  EXPECT_EQ(f.RowTrimmed(3), "C");
  EXPECT_EQ(f.RowTrimmed(4), "");
}

TEST(MainLoop, RestartRequestEndsTheCycle) {
  TerminalFixture f;
  f.Start();
  f.Passes(1);
  f.io.TypeKeys("CQ");
  f.Passes(3);
  ASSERT_EQ(f.RowTrimmed(13), "CQ");
  // RESET, F5 of the second layer: the pass leaves the loop at once.
  f.io.PressFunctionKey(1);
  f.io.PressFunctionKey(5);
  EXPECT_TRUE(f.Passes(1));
  // The soft restart comes back through the initialisation: the typed
  // text is gone from the window and the buffer, the first layer shows.
  Initialise(f.t);
  EXPECT_EQ(f.RowTrimmed(13), "");
  EXPECT_EQ(f.UnsentText(), "");
  EXPECT_EQ(f.Row(25).substr(0, 16), "1KEYS   2RECV N ");
}

}  // namespace
}  // namespace rtty
