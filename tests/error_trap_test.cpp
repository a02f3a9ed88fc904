/*
 * Checks how the terminal meets a failed operation, a request to quit and a restart. Some tests
 * call ErrorTrap, Trapped, AskQuit or MainLoop directly on a started fixture. The others hand
 * control to RunTerminal, which returns a ProgramEnd holding the exit status and report. While
 * that runs, an onIdle hook plays the operator, and a flag or stage variable makes it act once at
 * each point.
 */
#include <gtest/gtest.h>

#include "core/error_trap.h"
#include "fixture.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

TEST(ErrorTrap, TableOfErrors) {
  const struct {
    int error;
    const char* message;  // nullptr: retried silently
  } cases[] = {
      {platform::kErrDeviceIo, nullptr},
      {platform::kErrCommOverflow, nullptr},
      {platform::kErrFileNotFound, "FILE NOT FOUND"},
      {platform::kErrFileAlreadyOpen, "FILE ALREADY OPEN"},
      {platform::kErrBadFileName, "BAD FILE NAME"},
      {platform::kErrDiskFull, "DISK FULL"},
      {platform::kErrPermissionDenied, "PERMISSION DENIED"},
      {platform::kErrPathNotFound, "PATH NOT FOUND"},
  };
  // A new terminal for each error, so that no message, bell or flag carries over from the case
  // before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    TerminalFixture f;
    f.Start();
    const long bells = f.io.grid().bells();
    // Cleared first, so that a true value afterwards can only come from the trap.
    f.t.FileOpenFailed = false;
    const TrapAction action = ErrorTrap(f.t, c.error);
    if (!c.message) {
      EXPECT_EQ(action, TrapAction::Retry);
      EXPECT_FALSE(f.t.screen.messageShown);
      EXPECT_EQ(f.io.grid().bells(), bells);
      continue;
    }
    EXPECT_EQ(action, TrapAction::GoOn);
    EXPECT_EQ(f.RowTrimmed(24), c.message);
    EXPECT_EQ(f.io.grid().bells(), bells + 1);
    // Each error with a message also marks the open as failed, except a full disk, which rings and
    // shows its message but leaves the flag false.
    EXPECT_EQ(f.t.FileOpenFailed, c.error != platform::kErrDiskFull);
  }
}

TEST(ErrorTrap, AnyOtherErrorIsAFatalStop) {
  TerminalFixture f;
  f.Start();
  // A fatal error leaves ErrorTrap as a thrown ProgramEnd, so FAIL is reached only if the call
  // returns.
  try {
    ErrorTrap(f.t, platform::kErrDiskNotReady);
    FAIL() << "no stop";
  } catch (const ProgramEnd& end) {
    EXPECT_NE(end.status, 0);
    EXPECT_NE(end.report.find("Disk not Ready"), std::string::npos);
  }
  // The stop turns the trap off. As the next test shows, an error after that only sets a flag and
  // cannot raise a second stop.
  EXPECT_FALSE(f.t.errorTrapOn);
}

TEST(ErrorTrap, BeforeItIsOnEveryErrorOnlySetsTheFlag) {
  TerminalFixture f;
  f.Start();
  f.t.errorTrapOn = false;
  f.t.FileOpenFailed = false;
  // The same error that is fatal in the test above.
  EXPECT_EQ(ErrorTrap(f.t, platform::kErrDiskNotReady), TrapAction::GoOn);
  EXPECT_TRUE(f.t.FileOpenFailed);
  EXPECT_FALSE(f.t.screen.messageShown);
}

TEST(ErrorTrap, RetriedOperationsAreMadeAgainButNotForever) {
  TerminalFixture f;
  f.Start();
  int calls = 0;
  // Fails on calls 1 and 2 and gives 0 on call 3, so Trapped returns true after three calls.
  EXPECT_TRUE(Trapped(f.t, [&] { return ++calls < 3 ? platform::kErrDeviceIo : 0; }));
  EXPECT_EQ(calls, 3);
  calls = 0;
  EXPECT_THROW(Trapped(f.t, [&] { return ++calls, platform::kErrDeviceIo; }), ProgramEnd);
  // The first try plus kMaxRetries repeats; the failure after those ends the program.
  EXPECT_EQ(calls, kMaxRetries + 1);
}

TEST(AskQuit, AnythingButYGoesOn) {
  for (const platform::Key key : {platform::Key::Char('N'), platform::Key::Char(13), platform::Key::Char(27),
                                  platform::Key::Extended(59), platform::Key::Char('n')}) {
    TerminalFixture f;
    f.Start();
    auto& g = f.io.grid();
    // An arbitrary cell, to show below that the cursor returns to where it was before the
    // question.
    g.Locate(15, 7);
    const long bells = g.bells();
    bool asked = false;
    // AskQuit waits inside the call, so the answer has to come from the idle hook. The flag keeps
    // later idle calls from typing it again.
    f.io.onIdle = [&] {
      if (!asked) {
        asked = true;
        EXPECT_EQ(f.RowTrimmed(12), "DO YOU REALLY WANT TO QUIT (Y/N)?");
        f.io.TypeKey(key);
      }
    };
    AskQuit(f.t);
    EXPECT_TRUE(asked);
    EXPECT_EQ(g.bells(), bells + 1);
    // The question covered the status row; the date back in columns 15 to 24 shows that the row
    // was redrawn.
    EXPECT_EQ(f.Row(12).substr(14, 10), "12-14-1984");
    EXPECT_EQ(g.row(), 15);
    EXPECT_EQ(g.col(), 7);
  }
}

TEST(AskQuit, YEndsTheProgramWithTheScreenCleared) {
  for (char answer : {'y', 'Y'}) {
    TerminalFixture f;
    // A time type in the parameter file: no clock dialog to answer.
    f.io.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
    bool quitAsked = false;
    f.io.onIdle = [&] {
      // Once the main loop idles, press END and answer.
      if (!quitAsked && f.t.passCounter > 0) {
        quitAsked = true;
        f.io.PressFunctionKey(5);
        f.io.TypeKeys(std::string(1, answer));
      }
    };
    const ProgramEnd end = RunTerminal(f.t, "");
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(quitAsked);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(f.RowTrimmed(r), "");
    EXPECT_EQ(f.io.grid().AttrAt(12, 1), 0x07);
    EXPECT_EQ(f.io.openedChannel(), 0);
    // The low two bits of the modem control register are DTR and RTS; both must be down at the
    // end.
    EXPECT_EQ(f.io.mcrHistory().back() & 0x03, 0);  // never left keyed
  }
}

TEST(Restart, SoftRestartKeepsSettingsAndToggles) {
  TerminalFixture f;
  f.Start();
  f.t.settings.unshiftOnSpace = true;
  f.t.settings.literalCrLf = true;
  f.t.settings.noBell = true;
  f.t.settings.mode = LineMode::ASCII;
  f.t.selcal.on = true;
  f.t.notAtKeys = true;
  f.t.printer.on = true;
  // Puts entries between the read and write indexes, so the buffer counts as not empty before the
  // restart.
  f.t.buffer.writeIndex = 5;
  f.t.keys.layer = KeyLayer::Second;
  f.t.RestartRequest = true;
  // MainLoop only reports the kind of restart; its caller has to run Initialise, as the test does
  // next.
  ASSERT_EQ(MainLoop(f.t), RestartKind::Soft);
  Initialise(f.t);
  EXPECT_TRUE(f.t.settings.unshiftOnSpace);
  EXPECT_TRUE(f.t.settings.literalCrLf);
  EXPECT_TRUE(f.t.settings.noBell);
  EXPECT_EQ(f.t.settings.mode, LineMode::ASCII);
  EXPECT_TRUE(f.t.selcal.on);
  EXPECT_TRUE(f.t.notAtKeys);
  // From here, what a soft restart does not keep: printer copy, unsent text, the second key layer
  // and the request itself.
  EXPECT_FALSE(f.t.printer.on);
  EXPECT_TRUE(f.t.buffer.Empty());
  EXPECT_EQ(f.t.keys.layer, KeyLayer::First);
  EXPECT_FALSE(f.t.RestartRequest);
  // The labels are built again from the kept settings, not reset to their start-up texts.
  EXPECT_EQ(f.t.keys.KeyLabels[4], "UOS ON");
  EXPECT_EQ(f.t.keys.KeyLabels[8], "ASCII ");
  EXPECT_EQ(f.t.keys.KeyLabels[2], "RECV A");
}

}  // namespace
}  // namespace rtty

namespace rtty {
namespace {

TEST(Restart, FullRestartAfterANamedParameterFileShowsTheTitleAndAsks) {
  TerminalFixture f;
  f.io.WriteFile("MYPARMS.RTY", "TIME=UTC\r\nRXLN=5\r\n");
  f.io.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
  enum { Running, ResetPressed, Asked, Done } stage = Running;
  int titles = 0;
  f.io.onIdle = [&] {
    if (f.RowTrimmed(24) == "Press any key to start" && f.RowTrimmed(10).find("VELTANORISK") != std::string::npos)
      ++titles;
    switch (stage) {
      case Running:
        if (f.t.passCounter > 0) {
          EXPECT_EQ(f.t.layout.receiveBottom, 5);
          // F5 is RESET only on the second layer, so F1 has to come first. The F5 in the Asked
          // stage means END, as the restart has brought back the first layer.
          f.io.PressFunctionKey(1);
          f.io.PressFunctionKey(5);
          stage = ResetPressed;
        }
        break;
      case ResetPressed:
        for (int r = 1; r <= 25; ++r) {
          if (f.RowTrimmed(r) == "ENTER THE NAME OF THE FILE CONTAINING RUNTIME PARAMETERS?") {
            stage = Asked;
            // Enter alone gives no name, which selects PARMS.RTY.
            f.io.TypeKeys("\r");
          }
        }
        break;
      case Asked:
        if (f.t.passCounter > 0) {
          // The default file now: the receive window is back to 11 rows.
          EXPECT_EQ(f.t.layout.receiveBottom, 11);
          EXPECT_FALSE(f.t.parameterFileGiven);
          f.io.PressFunctionKey(5);
          f.io.TypeKeys("y");
          stage = Done;
        }
        break;
      case Done:
        break;
    }
  };
  // The name is given without its extension, yet MYPARMS.RTY is the file read, as RXLN=5 shows in
  // the layout.
  const ProgramEnd end = RunTerminal(f.t, " MYPARMS");
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(stage, Done);
  EXPECT_GE(titles, 2);
}

}  // namespace
}  // namespace rtty

namespace rtty {
namespace {

TEST(ErrorTrap, FileErrorsOfTheReceiveFileKeepTheTerminalGoing) {
  const struct {
    int injected;
    const char* message;
  } cases[] = {
      {platform::kErrFileNotFound, "FILE NOT FOUND"},
      {platform::kErrFileAlreadyOpen, "FILE ALREADY OPEN"},
      {platform::kErrBadFileName, "BAD FILE NAME"},
      {platform::kErrPermissionDenied, "PERMISSION DENIED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TerminalFixture f;
    f.Start();
    // Armed before the keys are queued, so it hits the open that the typed file name leads to.
    f.io.FailNextOpen(c.injected);
    f.io.PressFunctionKey(3);
    f.io.TypeKeys("RX.TXT\r");
    f.Passes(1);
    EXPECT_EQ(f.RowTrimmed(24), c.message);
    EXPECT_FALSE(f.t.receiveFile.open);
    // Code 3 is A in the Baudot letters case.
    f.io.FeedLine("\x03");  // receiving goes on
    f.Passes(2);
    // The cursor stands one column past the last character received.
    EXPECT_EQ(f.io.grid().CharAt(f.t.receive.cursorRow, f.t.receive.cursorColumn - 1), 'A');
  }
}

TEST(ErrorTrap, AFatalStopKeepsEveryByteOfTheReceiveFile) {
  TerminalFixture f;
  f.io.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
  enum { Running, Receiving, Stopping } stage = Running;
  f.io.onIdle = [&] {
    if (stage == Running && f.t.passCounter > 0) {
      f.io.PressFunctionKey(3);
      f.io.TypeKeys("RX.TXT\rY\r");
      stage = Receiving;
    } else if (stage == Receiving && f.t.receiveFile.open && f.io.keysWaiting() == 0) {
      // Sent only once the file is open and the typed answers are used up, so all five characters
      // belong to the file.
      f.io.FeedLine("\x03\x03\x1d\x1d\x1d");  // A A X X X: the X run is still pending
      stage = Stopping;
    } else if (stage == Stopping && f.io.CommWaiting() == 0 && f.t.receive.PreviousCharacter == 'X') {
      // A disk that is not ready when the log book opens: a fatal stop.
      f.io.TypeAlt(38);
      f.io.TypeKeys("\r\r");
      // Armed this late because an earlier failure would have hit the opening of RX.TXT instead of
      // the log book.
      f.io.FailNextOpen(platform::kErrDiskNotReady);
      f.io.onIdle = nullptr;
    }
  };
  const ProgramEnd end = RunTerminal(f.t, "");
  EXPECT_NE(end.status, 0);
  EXPECT_NE(end.report.find("Disk not Ready"), std::string::npos);
  // The two A's are written plainly, the three X's as a marker byte, the count 3 and one X. That
  // run was still held in memory when the stop came, so its presence shows that the stop wrote it
  // out before the file closed.
  EXPECT_EQ(f.io.ReadFile("RX.TXT"), "AA\xff\x03X\r\n");
  EXPECT_EQ(f.io.mcrHistory().back() & 0x03, 0);
}

}  // namespace
}  // namespace rtty
