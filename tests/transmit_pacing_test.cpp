// The main loop never waits for the line: typed text, function keys and
// the status clock keep moving while the UART sends at its own pace, and
// what has not gone out yet stays where pause, clear and backspace reach it.
#include <gtest/gtest.h>

#include <cstdio>

#include "fixture.h"
#include "line/line_encoder.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

// One cycle of the main loop: the status refresh, then passes until ten
// have run or one of them waited.
void Cycle(TerminalFixture& f) {
  StatusRefresh(f.t);
  if (f.io.FunctionKeyPending()) RunPendingKeyCommands(f.t);
  for (int pass = 1; pass <= 10; ++pass) {
    if (RunPass(f.t) || f.t.passWaited) return;
  }
}

// Bytes whose last stop bit has left the line by now.
int BytesGone(TerminalFixture& f) {
  const double charUs = f.io.uart(1).CharTimeUs();
  int gone = 0;
  for (const auto& w : f.io.writes())
    if (w.startUs + charUs <= static_cast<double>(f.io.NowUs())) ++gone;
  return gone;
}

std::string ClockText(TerminalFixture& f) {
  const platform::ClockReading r = f.io.Now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", r.hour, r.minute, r.second);
  return text;
}

TEST(TransmitPacing, TypingWhileSendingAt45BaudIsDrawnLongBeforeItGoesOut) {
  TerminalFixture f;
  f.Start();
  f.t.settings.localEcho = false;
  SwitchDirection(f.t);  // keyed, at 45.5 baud
  f.io.ClearWrites();
  std::string text;
  while (text.size() < 165) text += "CQ CQ DE N0CALL ";
  text.resize(165);
  f.io.TypeKeys(text);
  for (int i = 0; i < 100 && f.io.keysWaiting() > 0; ++i) Cycle(f);
  ASSERT_EQ(f.io.keysWaiting(), 0u);
  // Every character is in the window and the buffer (unsent or sent)
  // before the fifth byte has left the line.
  EXPECT_LT(BytesGone(f), 5);
  EXPECT_EQ(f.t.buffer.Fill() + static_cast<int>(f.io.writes().size()) >= 165, true);
  EXPECT_EQ(f.Row(13).substr(0, 79), text.substr(0, 79));
  EXPECT_EQ(f.Row(14).substr(0, 79), text.substr(79, 79));
  // The clock on the status row shows the time it is.
  EXPECT_EQ(f.Row(f.t.layout.statusRow).substr(0, 8), ClockText(f));

  // F7 pressed now acts in the next pass, long before the text is out.
  f.io.PressFunctionKey(7);
  f.Passes(1);
  EXPECT_NE(f.Row(25).find("50.0  "), std::string::npos);
  EXPECT_GT(f.t.buffer.Fill(), 150);

  // Backspace and clear still reach the text that has not gone out.
  f.io.TypeKeys("\b");
  f.Passes(1);
  EXPECT_EQ(f.UnsentText().back(), text[163]);
  f.io.TypeAlt(46);  // Alt-C
  f.Passes(1);
  EXPECT_TRUE(f.t.buffer.Empty());
}

TEST(TransmitPacing, TheClockTurnsEverySecondWhileTheLineIsBusy) {
  TerminalFixture f;
  f.Start();
  SwitchDirection(f.t);
  f.io.TypeKeys("RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY");
  std::string shown = f.Row(f.t.layout.statusRow).substr(0, 8);
  int turns = 0;
  const std::int64_t until = f.io.NowUs() + 5'000'000;
  while (f.io.NowUs() < until) {
    Cycle(f);
    const std::string now = f.Row(f.t.layout.statusRow).substr(0, 8);
    if (now != shown) ++turns, shown = now;
  }
  EXPECT_GE(turns, 4);
  EXPECT_LE(turns, 6);
  EXPECT_GT(f.io.writes().size(), 20u);  // the line was busy all along
}

// A line that cannot carry (gone, or its PTT not confirmed) holds sending:
// nothing leaves the buffer, the terminal stays keyed and says why, and
// once the line is back everything typed goes out once, in order.
TEST(TransmitPacing, AHeldLineKeepsEveryTypedCharacterAndSendsItOnceWhenBack) {
  struct Case {
    platform::SendHold hold;
    const char* message;
  };
  for (const Case c : {Case{platform::SendHold::kLineDown, "TX HELD: NO LINE"},
                       Case{platform::SendHold::kPttNotKeyed, "TX HELD: PTT NOT KEYED"}}) {
    SCOPED_TRACE(c.message);
    TerminalFixture f;
    f.Start([](Settings& s) { s.mode = LineMode::ASCII; });
    f.t.settings.localEcho = false;
    SwitchDirection(f.t);
    f.io.ClearWrites();
    f.io.TypeKeys("HELLO HELLO ");
    for (int i = 0; i < 100000 && f.io.writes().size() < 3; ++i) f.Passes(1);
    f.io.SetSendHold(c.hold);
    const std::size_t sent = f.io.writes().size();
    // A long while held, with more typed meanwhile.
    f.io.TypeKeys("WORLD");
    for (int i = 0; i < 2000; ++i) f.Passes(1);
    EXPECT_EQ(f.io.writes().size(), sent) << "sent into a line that cannot carry";
    EXPECT_EQ(f.t.serial.direction, Direction::Transmit);
    EXPECT_NE(f.Row(25).find("2HOLD N"), std::string::npos) << f.Row(25);
    EXPECT_EQ(f.RowTrimmed(f.t.layout.messageRow), c.message);
    EXPECT_EQ(f.UnsentText().substr(f.UnsentText().size() - 5), "WORLD");

    f.io.SetSendHold(platform::SendHold::kNone);
    ASSERT_TRUE(f.DrainBuffer());
    EXPECT_EQ(f.io.LineOutput(), "HELLO HELLO WORLD");
    EXPECT_NE(f.Row(25).find("2XMIT N"), std::string::npos) << f.Row(25);
    EXPECT_EQ(f.RowTrimmed(f.t.layout.messageRow), "") << "the hold's word stayed";
  }
}

TEST(TransmitPacing, UnkeyingAHeldLineIsAtOnceAndTheTimeOutStillApplies) {
  TerminalFixture f;
  f.io.SetTransmitTimeOut(1);
  f.Start([](Settings& s) { s.rtsMode = 10; });  // RTS up while receiving
  SwitchDirection(f.t);
  f.io.SetSendHold(platform::SendHold::kLineDown);
  f.io.TypeKeys("TEXT THAT CANNOT GO");
  f.Passes(40);
  // F2 while held: nothing is on its way, so receive at once.
  SwitchDirection(f.t);
  EXPECT_FALSE(f.t.serial.UnkeyPending);
  EXPECT_EQ(f.io.uart(1).mcr & 0x03, f.t.serial.receivePattern);
  EXPECT_NE(f.Row(25).find("2RECV N"), std::string::npos);
  // Keyed again and left held: held text is nothing going out, and the
  // time-out unkeys.
  SwitchDirection(f.t);
  f.Passes(2);
  f.io.Advance(61'000'000);
  f.Passes(2);
  EXPECT_EQ(f.t.serial.direction, Direction::Receive);
  EXPECT_EQ(f.UnsentText(), "TEXT THAT CANNOT GO");
}

}  // namespace
}  // namespace rtty

namespace rtty {
namespace {

TEST(TransmitTimeOut, AKeyedTransmitterWithNothingGoingOutIsUnkeyed) {
  testing::TerminalFixture f;
  f.io.SetTransmitTimeOut(2);
  f.Start();
  f.io.TypeKeys("CQ");
  f.Passes(3);
  TogglePause(f.t);  // the text waits: nothing goes out
  SwitchDirection(f.t);
  const long bells = f.io.grid().bells();
  // A key typed after a minute starts the two minutes again.
  f.io.Advance(60'000'000);
  f.io.TypeKeys("X");
  f.Passes(2);
  f.io.Advance(119'000'000);
  f.Passes(2);
  EXPECT_EQ(f.t.serial.direction, Direction::Transmit);
  f.io.Advance(2'000'000);
  f.Passes(2);
  EXPECT_EQ(f.t.serial.direction, Direction::Receive);
  EXPECT_NE(f.Row(f.t.layout.messageRow).find("TX TIME-OUT"), std::string::npos);
  EXPECT_GT(f.io.grid().bells(), bells);
  EXPECT_EQ(f.UnsentText(), "CQX");  // kept for the next keying
  EXPECT_EQ(f.io.uart(1).mcr & 0x03, f.t.serial.receivePattern);
}

TEST(TransmitTimeOut, OffByDefaultAndNeverWhileTextGoesOut) {
  testing::TerminalFixture f;
  f.Start();
  SwitchDirection(f.t);
  f.io.Advance(1800'000'000LL);
  f.Passes(2);
  EXPECT_EQ(f.t.serial.direction, Direction::Transmit);

  testing::TerminalFixture g;
  g.io.SetTransmitTimeOut(1);
  g.Start();
  SwitchDirection(g.t);
  g.io.TypeKeys(std::string(200, 'R'));
  g.Passes(250);
  // 200 characters at 45.5 baud take half a minute and more: while they
  // go out, the minute counts from the last of them.
  while (!g.t.buffer.Empty()) g.Passes(1);
  EXPECT_EQ(g.t.serial.direction, Direction::Transmit);
  g.io.Advance(61'000'000);
  g.Passes(2);
  EXPECT_EQ(g.t.serial.direction, Direction::Receive);
}

}  // namespace
}  // namespace rtty

namespace rtty {
namespace {

// However the terminal ends or restarts while keyed with text still going
// out, it comes back (or leaves) unkeyed.
TEST(KeyingLines, EveryWayOutWhileKeyedLeavesTheTransmitterUnkeyed) {
  enum class Way { Quit, Stop, Fatal, SoftRestart, FullRestart };
  for (Way way : {Way::Quit, Way::Stop, Way::Fatal, Way::SoftRestart, Way::FullRestart}) {
    SCOPED_TRACE(static_cast<int>(way));
    testing::TerminalFixture f;
    // RTS up while receiving, DTR while transmitting: the patterns differ.
    f.io.WriteFile("PARMS.RTY", "TIME=UTC\r\nRTS=10\r\nDTR=1\r\n");
    enum { Idle, Keyed, Ending, Restarted } stage = Idle;
    int afterRestart = -1;
    bool answered = false;
    f.io.onIdle = [&] {
      if (stage == Idle && f.t.passCounter > 0) {
        f.io.PressFunctionKey(2);
        f.io.TypeKeys("RYRYRYRYRYRYRYRYRYRY");
        stage = Keyed;
      } else if (stage == Keyed && f.t.serial.direction == Direction::Transmit && f.io.writes().size() > 2) {
        ASSERT_EQ(f.io.uart(1).mcr & 0x03, f.t.serial.transmitPattern);
        stage = Ending;
        switch (way) {
          case Way::Quit:
            f.io.PressFunctionKey(5);
            f.io.TypeKeys("y");
            break;
          case Way::Stop:
            f.io.RequestStop();  // SIGTERM, SIGHUP or SIGINT on the host
            break;
          case Way::Fatal:
            f.io.TypeAlt(38);  // the log book on a disk that is not ready
            f.io.TypeKeys("\r\r");
            f.io.FailNextOpen(platform::kErrDiskNotReady);
            break;
          case Way::SoftRestart:
          case Way::FullRestart:
            f.io.PressFunctionKey(1);
            f.io.PressFunctionKey(5);
            break;
        }
      } else if (stage == Ending && way == Way::FullRestart && !answered &&
                 f.Row(1).rfind("ENTER THE NAME OF THE FILE", 0) == 0) {
        f.io.TypeKeys("PARMS.RTY\r");  // a full restart asks for the parameter file again
        answered = true;
      } else if (stage == Ending && (way == Way::SoftRestart || way == Way::FullRestart) && f.t.passCounter > 0 &&
                 f.t.buffer.Empty()) {
        afterRestart = f.io.uart(1).mcr & 0x03;
        EXPECT_EQ(f.t.serial.direction, Direction::Receive);
        stage = Restarted;
        f.io.PressFunctionKey(5);
        f.io.TypeKeys("y");
      }
    };
    const ProgramEnd end = RunTerminal(f.t, way == Way::FullRestart ? " PARMS.RTY" : "");
    if (way == Way::SoftRestart || way == Way::FullRestart) {
      EXPECT_EQ(stage, Restarted);
      EXPECT_EQ(afterRestart, 0x02);  // the receive pattern: RTS alone
    }
    EXPECT_EQ(end.status == 0, way == Way::Quit || way == Way::SoftRestart || way == Way::FullRestart);
    EXPECT_EQ(f.io.openedChannel(), 0);
    EXPECT_EQ(f.io.mcrHistory().back() & 0x01, 0) << "DTR, the transmit line, left up";
  }
}

}  // namespace
}  // namespace rtty
