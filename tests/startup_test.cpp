#include <gtest/gtest.h>

#include "fixture.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

// The title screen as it stands during its wait.
std::vector<std::string> TitleRows(TerminalFixture& f) {
  std::vector<std::string> rows;
  f.io.onIdle = [&] {
    if (rows.empty())
      for (int r = 1; r <= 25; ++r) rows.push_back(f.RowTrimmed(r));
  };
  StartupToInitialise(f.t);
  f.io.onIdle = nullptr;
  return rows;
}

TEST(Startup, TitleScreenCentredAtTheWidthTheWrapShows) {
  const struct {
    int width;
    // Rows 10, 11, 13, 15 and 17 of the title, as shown.
    std::string title, version, station, system, terminal;
  } cases[] = {
      {80, std::string(34, ' ') + "VELTANORISK", std::string(34, ' ') + "Version 1.2G",
       std::string(32, ' ') + "AMATEUR STATION", std::string(37, ' ') + "LINUX",
       std::string(19, ' ') + "BAUDOT AND ASCII RADIOTELETYPE TERMINAL"},
      {40, std::string(14, ' ') + "VELTANORISK", std::string(14, ' ') + "Version 1.2G",
       std::string(12, ' ') + "AMATEUR STATION", std::string(17, ' ') + "LINUX",
       "BAUDOT AND ASCII RADIOTELETYPE TERMINAL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    TerminalFixture f(c.width);
    const auto rows = TitleRows(f);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(f.t.ScreenWidth, c.width);
    EXPECT_EQ(rows[9], c.title);
    EXPECT_EQ(rows[10], c.version);
    EXPECT_EQ(rows[12], c.station);
    EXPECT_EQ(rows[14], c.system);
    EXPECT_EQ(rows[16], c.terminal);
    EXPECT_EQ(rows[23], "Press any key to start");
    EXPECT_EQ(rows[0], "");  // the width test's blanks are invisible
    EXPECT_EQ(f.t.layout.width, c.width);
  }
}

TEST(Startup, TitleWaitsTenSecondsOrEndsAtOnceWithAKeyThatIsConsumed) {
  TerminalFixture f;
  // Without a key: about ten seconds of clock time pass (then the three
  // seconds of the parameter file).
  const std::int64_t start = f.io.NowUs();
  int titleIdles = 0;
  bool titleGone = false;
  f.io.onIdle = [&] {
    if (!titleGone && f.RowTrimmed(24) == "Press any key to start") ++titleIdles;
    else titleGone = true;
  };
  StartupToInitialise(f.t);
  f.io.onIdle = nullptr;
  EXPECT_GE(titleIdles * 5000, 9000000);
  EXPECT_LE(titleIdles * 5000, 10100000);
  EXPECT_GT(f.io.NowUs() - start, 9000000);

  // With a key: the wait ends at once and the key is gone.
  TerminalFixture g;
  g.io.TypeKeys("x");
  int idlesOnTitle = 0;
  g.io.onIdle = [&] {
    if (g.RowTrimmed(24) == "Press any key to start") ++idlesOnTitle;
  };
  StartupToInitialise(g.t);
  EXPECT_EQ(idlesOnTitle, 0);
  EXPECT_EQ(g.io.keysWaiting(), 0u);
}

TEST(Startup, ReachesTheMainLoopInTheFirstLayer) {
  TerminalFixture f;
  f.Start();
  EXPECT_TRUE(f.t.errorTrapOn);
  EXPECT_EQ(f.t.keys.layer, KeyLayer::First);
  EXPECT_EQ(f.t.serial.direction, Direction::Receive);
  EXPECT_EQ(f.io.openedChannel(), 1);
  EXPECT_EQ(f.t.io->Screen().RowText(12).substr(14, 10), "12-14-1984");
  EXPECT_FALSE(f.Passes(20));
}

TEST(Startup, KeysTypedAheadAreThrownAway) {
  TerminalFixture f;
  // The title takes one key and the parameter file's pause another; the
  // rest is thrown away before the main loop.
  f.io.TypeKeys("xyzabc");
  f.Start();
  EXPECT_EQ(f.io.keysWaiting(), 0u);
  f.Passes(5);
  EXPECT_TRUE(f.t.buffer.Empty());
}

// Function keys pressed while start-up waits (the title, the pause after
// the parameter file) are kept and run once the keys are live; typed keys
// go where they belong: the first ends the wait, a prompt of a kept key
// reads its answer, and the rest is thrown away before the main loop.
TEST(Startup, FunctionKeysPressedDuringTheWaitsRunOnceTheKeysAreLive) {
  TerminalFixture f;
  bool pressed = false;
  f.io.onIdle = [&] {
    // The parameter file's lines are on the screen: its pause runs.
    if (!pressed && f.RowTrimmed(1) == "TIME=UTC") {
      pressed = true;
      f.io.PressFunctionKey(2);
      f.io.TypeKeys("CQ TEST");
    }
  };
  f.io.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
  f.Start();
  f.io.onIdle = nullptr;
  ASSERT_TRUE(pressed);
  EXPECT_EQ(f.t.serial.direction, Direction::Transmit);
  EXPECT_EQ(f.io.keysWaiting(), 0u);
  f.Passes(5);
  EXPECT_TRUE(f.t.buffer.Empty());

  // END pressed at the title: its question comes once the keys are live,
  // and the y typed for it answers it.
  TerminalFixture g;
  g.io.PressFunctionKey(5);
  g.io.onIdle = [&] {
    if (g.Row(g.t.layout.statusRow).starts_with("DO YOU REALLY WANT TO QUIT")) g.io.TypeKeys("y");
  };
  try {
    g.Start();
    ADD_FAILURE() << "END pressed at the title did not quit";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
}

}  // namespace
}  // namespace rtty
