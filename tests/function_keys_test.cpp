/*
 * Presses function keys on the virtual machine and checks the terminal's state and the key strip
 * on row 25. Presses wait in a queue until a pass of the main loop runs them, so a test presses,
 * runs passes, then looks. What a key does depends on the active layer, which F1 switches.
 */
#include <gtest/gtest.h>

#include "commands/function_keys.h"
#include "fixture.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

TEST(FunctionKeys, F1TwiceComesBackToTheSameLayer) {
  TerminalFixture f;
  f.Start();
  f.io.PressFunctionKey(1);
  f.Passes(1);
  EXPECT_EQ(f.t.keys.layer, KeyLayer::Second);
  EXPECT_EQ(f.Row(25), "1KEYS   2RECV N 3TX FLE 4TX CQ  5RESET  6TX RYS 7PSE OF 8TTY ID 9QSO ID 0DT&TM  ");
  f.io.PressFunctionKey(1);
  f.Passes(1);
  EXPECT_EQ(f.t.keys.layer, KeyLayer::First);
  EXPECT_EQ(f.Row(25), "1KEYS   2RECV N 3RX FLE 4UOS OF 5END    6PRT OF 745.5   8BAUDOT 9NEW LN 0LTRS   ");
  // The first layer's F10 is bound again: LTRS.
  f.t.receive.decoder.ShiftState = Case::Figures;
  // F10 is LTRS only on the first layer; starting from figures gives it something to change.
  f.io.PressFunctionKey(10);
  f.Passes(1);
  EXPECT_EQ(f.t.receive.decoder.ShiftState, Case::Letters);
}

TEST(FunctionKeys, F2SwitchesDirectionInBothLayers) {
  TerminalFixture f;
  f.Start();
  f.io.PressFunctionKey(2);
  f.Passes(1);
  EXPECT_EQ(f.t.serial.direction, Direction::Transmit);
  f.io.PressFunctionKey(1);
  f.io.PressFunctionKey(2);
  f.Passes(3);
  EXPECT_EQ(f.t.keys.layer, KeyLayer::Second);
  EXPECT_EQ(f.t.serial.direction, Direction::Receive);
}

TEST(FunctionKeys, ResetPressedTwiceBeforeThePassDoesNothing) {
  TerminalFixture f;
  f.Start();
  f.io.PressFunctionKey(1);
  f.Passes(1);
  f.io.PressFunctionKey(5);
  // The second press takes back the request made by the first, so no pass reports a restart.
  f.io.PressFunctionKey(5);
  EXPECT_FALSE(f.Passes(3));
  EXPECT_FALSE(f.t.RestartRequest);
  f.io.PressFunctionKey(5);
  EXPECT_TRUE(f.Passes(1));
}

TEST(FunctionKeys, PressesDuringAPromptRunAfterItInOrder) {
  TerminalFixture f;
  f.Start();
  // F5 asks the quit question; while it waits, F1 and F7 are pressed.
  f.io.PressFunctionKey(5);
  bool pressed = false;
  f.io.onIdle = [&] {
    if (!pressed) {
      pressed = true;
      // An odd number of presses: First to Second, back to First, then Second. An even number
      // would end on the first layer, as if none had run.
      f.io.PressFunctionKey(1);
      f.io.PressFunctionKey(1);
      f.io.PressFunctionKey(1);
      f.io.TypeKeys("n");
    }
  };
  f.Passes(1);
  f.io.onIdle = nullptr;
  EXPECT_TRUE(pressed);
  EXPECT_EQ(f.t.keys.layer, KeyLayer::Second);  // three switches after the answer
  EXPECT_EQ(f.io.functionKeysWaiting(), 0u);
}

TEST(FunctionKeys, NewLineKeySetsTheRequestOnly) {
  TerminalFixture f;
  f.Start([](Settings& s) { s.mode = LineMode::ASCII; });
  f.Passes(1);  // start-up's own new line: the text starts on row 2
  f.io.FeedLine("AB");
  f.Passes(1);
  f.io.PressFunctionKey(9);
  // Runs the key command without a pass, to separate setting the request from acting on it.
  RunPendingKeyCommands(f.t);
  // Nothing moves until the pass takes the request; printer copy is off.
  EXPECT_EQ(f.t.receive.cursorRow, 2);
  EXPECT_TRUE(f.io.printerOutput().empty());
  f.Passes(1);
  f.io.FeedLine("C");
  f.Passes(1);
  EXPECT_EQ(f.RowTrimmed(2), "AB");
  EXPECT_EQ(f.RowTrimmed(3), "C");
  EXPECT_TRUE(f.io.printerOutput().empty());
}

}  // namespace
}  // namespace rtty

namespace rtty {
namespace {

TEST(FunctionKeys, LabelsFollowEachToggle) {
  TerminalFixture f;
  f.Start();
  // The steps build on each other, so their order matters. A step with key 0 checks a label
  // changed by the step before: ASCII moves the speed from 56.9 to 110, and BAUDOT then gives
  // 45.5, not the earlier 56.9.
  const struct {
    int key;      // function key, 100 + scan code of an Alt key, or 0: none
    int label;
    const char* text;
  } steps[] = {
      {4, 4, "UOS ON"},   {4, 4, "UOS OF"},   {6, 6, "PRT ON"},   {6, 6, "PRT OF"},
      {7, 7, "50.0  "},   {7, 7, "56.9  "},   {8, 8, "ASCII "},   {0, 7, "110   "},
      {7, 7, "100   "},   {8, 8, "BAUDOT"},   {0, 7, "45.5  "},   {2, 2, "XMIT N"},
      {130, 2, "XMIT A"}, {130, 12, "XMIT N"}, {2, 2, "RECV N"}, {1, 17, "PSE OF"},
      {7, 17, "PSE ON"},  {7, 17, "PSE OF"},  {1, 2, "RECV N"},
  };
  for (const auto& s : steps) {
    if (s.key > 100) {
      f.io.TypeAlt(static_cast<std::uint8_t>(s.key - 100));
    } else if (s.key > 0) {
      f.io.PressFunctionKey(s.key);
    }
    f.Passes(2);
    SCOPED_TRACE(::testing::Message() << "key " << s.key << " label " << s.label);
    EXPECT_EQ(f.t.keys.KeyLabels[static_cast<size_t>(s.label)], s.text);
    // The strip shows the label of the active layer.
    const int shown = f.t.keys.layer == KeyLayer::First ? s.label : s.label - 10;
    // Labels 11 to 20 belong to the second layer. Label 17 shown there is key 7, whose text starts
    // at offset 6 * 8 + 1 = 49, after the digit. A label of the other layer falls outside 1 to 10
    // and is not on the strip.
    if (shown >= 1 && shown <= 10) {
      EXPECT_EQ(f.Row(25).substr(static_cast<size_t>((shown - 1) * 8 + 1), 6), s.text);
    }
  }
}

}  // namespace
}  // namespace rtty
