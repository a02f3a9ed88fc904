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
  f.t.receive.ShiftState = Case::Figures;
  f.io.PressFunctionKey(10);
  f.Passes(1);
  EXPECT_EQ(f.t.receive.ShiftState, Case::Letters);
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
  f.Start();
  f.io.PressFunctionKey(9);
  RunPendingKeyCommands(f.t);
  EXPECT_TRUE(f.t.NewLineRequest);
  EXPECT_TRUE(f.io.printerOutput().empty());
}

}  // namespace
}  // namespace rtty
