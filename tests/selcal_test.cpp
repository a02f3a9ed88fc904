/*
 * Exercises selective calling from both ends: Alt-S and the typed answers set the options in
 * t.selcal, then bytes fed to the line start and stop the printer copy and the receive file. A
 * start or end code takes effect when the byte after it arrives, so the tests send one more
 * character before they look at printer.on and receiveFile.open. That extra byte belongs to the
 * copy after a start code and is left out of it after NNNN.
 */
#include "commands/selcal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/status_clock.h"
#include "commands/receive_file.h"
#include "fixture.h"

namespace rtty {
namespace {

using testing::TerminalFixture;
using testing::WindowShows;

constexpr std::uint8_t kAltS = 31;

struct SelcalFixture : TerminalFixture {
  // ASCII line mode with an own code that is easy to type.
  SelcalFixture() {
    Start([](Settings& s) {
      s.mode = LineMode::ASCII;
      s.asciiSelcal = "W1AW";
    });
  }
  // Bytes arriving on the line, all taken by the receive path.
  void Receive(const std::string& bytes) {
    io.FeedLine(bytes);
    // The number of passes grows with the text: "CQ W1AW" is 7 bytes and gets 9 passes.
    Passes(static_cast<int>(bytes.size()) + 2);
  }
  // Alt-S with the operator's lines already typed.
  void AltS(const std::string& lines) {
    io.TypeAlt(kAltS);
    // The answers are queued before the pass runs, so the dialog finds them waiting. An empty
    // queue afterwards shows that it took exactly these lines. Empty text queues Alt-S alone.
    io.TypeKeys(lines);
    Passes(1);
    EXPECT_EQ(io.keysWaiting(), 0u);
  }
};

TEST(Selcal, Dialog) {
  // Plain fields: GCC 12 at -O3 takes strings nested in a table of
  // aggregates for uninitialised.
  struct Case {
    const char* name;
    const char* lines;
    bool on, toPrinter, toDisk;
    const char* fileName;
    const char* message;
  };
  // Only the first letter's meaning counts, in either case. An unknown answer is asked again, so
  // "x", "7", "p" ends at the printer; an empty answer leaves selcal off, while an empty file name
  // still leaves toDisk set.
  const Case cases[] = {
      {"both", "b\rCALLS.TXT\r", true, true, true, "CALLS.TXT", "SELCAL SET TO PRINT AND DISK"},
      {"Printer", "Printer\r", true, true, false, "", "SELCAL SET TO PRINT"},
      {"disk in capitals", "D\rRX.TXT\r", true, false, true, "RX.TXT", "SELCAL SET TO DISK"},
      {"x asks again", "x\r7\rp\r", true, true, false, "", "SELCAL SET TO PRINT"},
      {"empty answer", "\r", false, false, false, "", ""},
      {"x then empty switches it off", "x\r\r", false, false, false, "", ""},
      {"empty file name", "d\r\r", true, false, true, "", "SELCAL SET TO DISK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelcalFixture f;
    f.AltS(c.lines);
    EXPECT_EQ(f.t.selcal.on, c.on);
    EXPECT_EQ(f.t.selcal.toPrinter, c.toPrinter);
    EXPECT_EQ(f.t.selcal.toDisk, c.toDisk);
    EXPECT_EQ(f.t.selcal.fileName, c.fileName);
    EXPECT_EQ(f.RowTrimmed(24), c.message);
    // The prompts used the status row; fourteen blanks and the date show that it was given back.
    EXPECT_EQ(f.RowTrimmed(f.t.layout.statusRow), std::string(14, ' ') + DateText(f.t));
  }
}

TEST(Selcal, SecondAltSTurnsItOffAndNothingElse) {
  SelcalFixture f;
  f.AltS("b\rCALLS.TXT\r");
  const std::string status = f.Row(f.t.layout.statusRow);
  // No answers are queued, because switching off asks nothing.
  f.AltS("");
  EXPECT_FALSE(f.t.selcal.on);
  EXPECT_FALSE(f.t.selcal.toPrinter);
  EXPECT_FALSE(f.t.selcal.toDisk);
  EXPECT_EQ(f.RowTrimmed(24), "SELCAL TURNED OFF");
  EXPECT_EQ(f.Row(f.t.layout.statusRow), status);
}

TEST(Selcal, EmptyFileNameOpensNoFile) {
  SelcalFixture f;
  f.AltS("b\r\r");
  // Called directly, without a code from the line: the empty name skips the file but must not keep
  // the printer from starting.
  StartSelectiveCopy(f.t, true, f.t.selcal.fileName);
  EXPECT_TRUE(f.t.printer.on);
  EXPECT_FALSE(f.t.receiveFile.open);
}

TEST(Selcal, OwnCodeStartsPrinterAndFileAndEndCodeStopsThem) {
  SelcalFixture f;
  f.io.WriteFile("CALLS.TXT", "EARLIER\r\n");
  f.AltS("b\rCALLS.TXT\r");
  EXPECT_EQ(f.RowTrimmed(24), "SELCAL SET TO PRINT AND DISK");
  f.Receive("CQ W1AW");
  // The code is acted on when the next byte arrives, not before.
  EXPECT_FALSE(f.t.printer.on);
  EXPECT_FALSE(f.t.receiveFile.open);
  f.Receive("H");
  EXPECT_TRUE(f.t.printer.on);
  EXPECT_NE(f.Row(25).find("6PRT ON"), std::string::npos);
  EXPECT_TRUE(f.t.receiveFile.open);
  StatusRefresh(f.t);
  EXPECT_EQ(f.Row(f.t.layout.statusRow).substr(40, 12), "RX-CALLS.TXT");
  f.Receive("I\r\nNNNN");
  EXPECT_TRUE(f.t.receiveFile.open);
  f.Receive("Z");
  EXPECT_FALSE(f.t.printer.on);
  EXPECT_NE(f.Row(25).find("6PRT OF"), std::string::npos);
  EXPECT_FALSE(f.t.receiveFile.open);
  // The copy is appended to what the file held. Closing adds a CR LF after NNNN that did not come
  // over the line; the printer output has none.
  EXPECT_EQ(f.io.ReadFile("CALLS.TXT"), "EARLIER\r\nHI\r\nNNNN\r\n");
  EXPECT_EQ(f.io.printerOutput(), "HI\r\nNNNN");
  // All of it was on the screen all the time.
  EXPECT_TRUE(WindowShows(f, "CQ W1AWHI"));
  EXPECT_TRUE(WindowShows(f, "NNNNZ"));
}

TEST(Selcal, GroupCodeInAsciiAndPrinterOnly) {
  SelcalFixture f;
  f.AltS("Printer\r");
  // QST starts the copy although the own code is W1AW. The D that sets it off is the first
  // character printed.
  f.Receive("QST");
  EXPECT_FALSE(f.t.printer.on);
  f.Receive("DE");
  EXPECT_TRUE(f.t.printer.on);
  EXPECT_FALSE(f.t.receiveFile.open);
  f.Receive("NNNNX");
  EXPECT_FALSE(f.t.printer.on);
  EXPECT_EQ(f.io.printerOutput(), "DENNNN");
}

TEST(Selcal, BaudotGroupCodeIsLtrsNThreeTimesInLetters) {
  TerminalFixture f;
  f.Start();
  f.io.TypeAlt(kAltS);
  f.io.TypeKeys("p\r");
  f.Passes(1);
  const auto receive = [&f](const std::string& codes) {
    f.io.FeedLine(codes);
    f.Passes(static_cast<int>(codes.size()) + 2);
  };
  receive("\x1f\x0c\x1f\x0c\x1f\x0c");  // LTRS N three times, already in letters
  EXPECT_FALSE(f.t.printer.on);
  receive("\x01");  // E
  EXPECT_TRUE(f.t.printer.on);
  receive("\x0c\x0c\x0c\x0c\x01");  // NNNN E
  EXPECT_FALSE(f.t.printer.on);
  EXPECT_EQ(f.io.printerOutput(), "ENNNN");
}

// A copy the operator started with F6 is not selcal's to stop: the text before the code, the NNNN
// and what follows are all printed.
TEST(Selcal, PrinterAlreadyOnStaysOn) {
  SelcalFixture f;
  f.io.PressFunctionKey(6);
  f.Passes(1);
  f.AltS("p\r");
  f.Receive("W1AW HI NNNN X");
  EXPECT_TRUE(f.t.printer.on);
  EXPECT_EQ(f.io.printerOutput(), "W1AW HI NNNN X");
}

TEST(Selcal, SwitchedOffItLeavesARunningCopyAlone) {
  SelcalFixture f;
  f.AltS("d\rCALLS.TXT\r");
  f.Receive("W1AWA");
  f.AltS("");
  // With selcal off, NNNN is ordinary text and lands in the file; F3 then closes it. The leading A
  // is the byte that set off the start code.
  f.Receive("NNNNB");
  EXPECT_TRUE(f.t.receiveFile.open);
  f.io.PressFunctionKey(3);
  f.Passes(1);
  EXPECT_EQ(f.io.ReadFile("CALLS.TXT"), "ANNNNB\r\n");
}

TEST(Selcal, NotAtKeysTriggerIgnoredWhileOn) {
  SelcalFixture f;
  f.io.WriteFile("AWAY.MSG", "AWAY\r");
  f.io.TypeAlt(49);  // Alt+N
  f.Passes(1);
  f.AltS("p\r");
  // With selcal on, this text must start neither an insert nor a file transmission, although Alt+N
  // was pressed and AWAY.MSG exists.
  f.Receive("* CONNECTED");
  EXPECT_FALSE(f.io.FileExists("WHILE.OUT"));
  EXPECT_FALSE(f.t.insertQueue.active);
  EXPECT_FALSE(f.t.transmitFile.active);
}

}  // namespace
}  // namespace rtty
