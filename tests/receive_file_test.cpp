/*
 * Checks that received text reaches the receive file, the printer and the window in the right
 * form, and that what was filed survives each way of closing. FileFixture hands characters
 * straight to ReceiveFileWrite, while LineFixture feeds bytes through the line so that the receive
 * loop does the filing. Both work on the terminal state t, where the open file, its pending run
 * and the previous character carry over from one call to the next. A compressed run is held back
 * until another character, a line end or a close ends it, so most tests compare the disk only
 * after closing. Dialog answers must be typed before the call that asks for them.
 */
#include "commands/receive_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compressed_form.h"
#include "fixture.h"

namespace rtty {
namespace {

using testing::Decompress;
using testing::TerminalFixture;
using testing::WindowShows;

constexpr char kGroup = '\xff';

// The opening of a group: 255 and its count.
std::string Grp(int count) { return std::string(1, kGroup) + static_cast<char>(count); }

// A terminal with a receive file, fed the way the receive path feeds it:
// a CR after a CR never reaches the file, and every filed character
// becomes the previous one.
struct FileFixture : TerminalFixture {
  explicit FileFixture(const std::function<void(Settings&)>& configure = {}) { Start(configure); }

  // Types the name and the compression answer ahead, because ToggleReceiveFile reads both before
  // it returns. A failed ASSERT here leaves only this helper; the calling test carries on, with no
  // file open.
  void Open(const std::string& name, bool compressed) {
    io.TypeKeys(name + "\r" + (compressed ? "Y" : "N") + "\r");
    ToggleReceiveFile(t);
    ASSERT_TRUE(t.receiveFile.open);
    ASSERT_EQ(t.receiveFile.compression, compressed);
  }
  void File(const std::string& text) {
    // Reading as unsigned char keeps bytes above 127 from turning into negative ints, so 0xFF is
    // filed as 255.
    for (unsigned char c : text) {
      // A reference, so the update at the end of the loop lands in the terminal's own state, where
      // the next call picks it up.
      int& previous = t.receive.PreviousCharacter;
      if (c == 13 && previous == 13) continue;
      // Must come before the update of previous: the write compares the two to tell an LF that
      // completes a CR from a bare one. After a CR the LF adds nothing, otherwise it files a whole
      // CR LF.
      ReceiveFileWrite(t, c, c, previous);
      previous = c;
    }
  }
  // The operator's close (F3) and what is on disk then.
  std::string CloseAndRead(const std::string& name = "RX.TXT") {
    // The same toggle that opened the file closes it here. Closing first writes the pending run,
    // then a line end if the text did not finish with one, so the disk is read only afterwards.
    ToggleReceiveFile(t);
    EXPECT_FALSE(t.receiveFile.open);
    return io.ReadFile(name);
  }
};

// Through the receive path: received bytes reach the file and the screen.
struct LineFixture : FileFixture {
  // ASCII mode lets the tests feed text as it stands, with no Baudot shifts to encode.
  LineFixture() : FileFixture([](Settings& s) { s.mode = LineMode::ASCII; }) {}
  void Receive(const std::string& bytes) {
    io.FeedLine(bytes);
    // The number of passes grows with the bytes fed, with two to spare, so the whole text is
    // handled before the test looks.
    Passes(static_cast<int>(bytes.size()) + 2);
  }
  // With a file open, an empty string is enough: closing asks no questions.
  void F3(const std::string& lines) {
    io.PressFunctionKey(3);
    io.TypeKeys(lines);
    Passes(1);
  }
};

struct FormCase {
  const char* name;
  bool compressed;
  bool art;
  std::string received;
  std::string onDisk;  // after the operator's close
};

TEST(ReceiveFile, FileForms) {
  // A group is 255, the count and the character, so it pays only from three on: AAAB becomes 255 3
  // A B, while AA stays two plain bytes. A count of 26 is avoided: 26 Qs become one Q and a group
  // of 25, yet 27 go out as one group. With ART each received line end gets two extra bytes ahead
  // of its CR LF; the line end added by the close does not.
  const std::vector<FormCase> cases = {
      {"compressed run then line end", true, false, "AAAB\r", Grp(3) + "AB\r\n"},
      {"compressed bare LFs", true, false, "\n\n\n", "\r\n\r\n\r\n"},
      {"compressed close after XXX", true, false, "XXX", Grp(3) + "X\r\n"},
      {"compressed pairs and singles", true, false, "AABCC\r\n", "AABCC\r\n"},
      {"compressed 26", true, false, std::string(26, 'Q') + "\r",
       "Q" + Grp(25) + "Q\r\n"},
      {"compressed 27", true, false, std::string(27, 'Q') + "\r", Grp(27) + "Q\r\n"},
      {"compressed run across CR LF", true, false, "ZZZ\r\nZZZ\r\n",
       Grp(3) + "Z\r\n" + Grp(3) + "Z\r\n"},
      {"plain CR LF", false, false, "A\r\nB", "A\r\nB\r\n"},
      {"plain bare LF", false, false, "A\nB", "A\r\nB\r\n"},
      {"plain CR CR LF", false, false, "A\r\r\nB\r", "A\r\nB\r\n"},
      {"plain ART", false, true, "AB\r\nC", "AB\x17\x14\r\nC\r\n"},
      {"compressed ART", true, true, "XXX\r\nY", Grp(3) + "X\x17\x14\r\nY\r\n"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    FileFixture f;
    f.t.settings.literalCrLf = c.art;
    f.Open("RX.TXT", c.compressed);
    f.File(c.received);
    EXPECT_EQ(f.CloseAndRead(), c.onDisk);
    // Holds for texts ending in a letter or a bare CR too: the close leaves the state as after a
    // complete line end.
    EXPECT_EQ(f.t.receive.PreviousCharacter, 10);
  }
}

TEST(ReceiveFile, RunsOfEveryLengthReadBackTheSame) {
  // The lengths sit around the places where the form changes: pair to group, the avoided count 26,
  // and the full group of 255.
  for (int n : {2, 3, 25, 26, 27, 255, 256, 300, 600}) {
    SCOPED_TRACE(n);
    FileFixture f;
    f.Open("RX.TXT", true);
    f.File(std::string(static_cast<size_t>(n), 'R') + "S\r");
    const std::string bytes = f.CloseAndRead();
    EXPECT_EQ(Decompress(bytes), std::string(static_cast<size_t>(n), 'R') + "S\r\n");
    // Guards against a run being filed uncompressed, which would still read back correctly. For
    // 600 the file holds two full groups, a group of 90 and S CR LF, 12 bytes against a limit of
    // 18; for 2 it is 5 bytes against 8.
    EXPECT_LT(bytes.size(), n > 2 ? 12u + 3u * static_cast<size_t>(n / 255) : 8u);
  }
}

TEST(ReceiveFile, LongRunSplitsIntoFullGroupsThenTheRest) {
  // The last A of each group is the repeated character, and what follows is the rest: 256 is 255 +
  // 1.
  EXPECT_EQ(CompressedRunBytes('A', 256), Grp(255) + "AA");
  // 281 leaves 26 after the full group, which splits again into a single and a group of 25: 255 +
  // 1 + 25.
  EXPECT_EQ(CompressedRunBytes('A', 281), Grp(255) + "AA" + Grp(25) + "A");
  // Two full groups cover 510; the remaining two are too few for a group and follow as plain
  // characters.
  EXPECT_EQ(CompressedRunBytes('A', 512), Grp(255) + "A" + Grp(255) + "AAA");
}

TEST(ReceiveFile, FifteenthLineEndReopensWithContentUnchanged) {
  FileFixture f;
  f.Open("RX.TXT", false);
  for (int i = 0; i < 14; ++i) f.File("L\r\n");
  const int handle = f.t.receiveFile.handle;
  EXPECT_EQ(f.t.receiveFile.lines, 14);
  // The CR alone counts as the fifteenth line end and triggers the reopening, seen as a new handle
  // and a count back at 0.
  f.File("M\r");
  EXPECT_TRUE(f.t.receiveFile.open);
  EXPECT_NE(f.t.receiveFile.handle, handle);
  EXPECT_EQ(f.t.receiveFile.lines, 0);
  // This LF belongs to the CR filed before the reopening, so the previous character must survive
  // it; otherwise a blank line would appear.
  f.File("\nN");
  std::string expected;
  for (int i = 0; i < 14; ++i) expected += "L\r\n";
  expected += "M\r\nN\r\n";
  EXPECT_EQ(f.CloseAndRead(), expected);
}

TEST(ReceiveFile, ExistingFileIsAppendedTo) {
  FileFixture f;
  f.io.WriteFile("RX.TXT", "OLD\r\n");
  f.Open("RX.TXT", false);
  f.File("NEW\r");
  EXPECT_EQ(f.CloseAndRead(), "OLD\r\nNEW\r\n");
  // Changing to compression on an existing file is allowed; MORE has no run, so its bytes are the
  // same in either form.
  f.Open("RX.TXT", true);
  f.File("MORE");
  EXPECT_EQ(f.CloseAndRead(), "OLD\r\nNEW\r\nMORE\r\n");
}

TEST(ReceiveFile, OpeningDialog) {
  FileFixture f;
  // Empty name: nothing opened, no second question.
  f.io.TypeKeys("\rY\r");
  ToggleReceiveFile(f.t);
  EXPECT_FALSE(f.t.receiveFile.open);
  // The two keys left are the Y and its Enter, proof that the compression question was never
  // asked.
  EXPECT_EQ(f.io.keysWaiting(), 2u);
  f.io.DiscardKeys();
  // A name the platform refuses: the trap's message, no compression question.
  f.io.FailNextOpen(platform::kErrBadFileName);
  f.io.TypeKeys("BAD\rY\r");
  ToggleReceiveFile(f.t);
  EXPECT_FALSE(f.t.receiveFile.open);
  EXPECT_EQ(f.RowTrimmed(24), "BAD FILE NAME");
  EXPECT_EQ(f.io.keysWaiting(), 2u);
  f.io.DiscardKeys();
  // Small y, name in quotes with a comma.
  f.io.TypeKeys("\"RX,1\"\ryes\r");
  ToggleReceiveFile(f.t);
  EXPECT_TRUE(f.t.receiveFile.open);
  EXPECT_TRUE(f.t.receiveFile.compression);
  EXPECT_EQ(f.t.receiveFile.name, "RX,1");
  EXPECT_TRUE(f.io.FileExists("RX,1"));
  // The status row is the date again after the dialog.
  EXPECT_EQ(f.Row(f.t.layout.statusRow).substr(14, 10), DateText(f.t));
}

TEST(PrinterCopy, ColumnsBellsAndErrors) {
  struct Case {
    const char* name;
    std::string put;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"bare LF keeps the column", "AB\nC", "AB\n  C"},
      {"CR LF starts at the margin", "AB\r\nC", "AB\r\nC"},
      {"bell neither sent nor counted", "A\a\nB", "A\n B"},
      {"form feed resets the column", "AB\f\nC", "AB\f\nC"},
  };
  // After an LF without a CR the copy pads with spaces up to the old column: AB leaves column 2,
  // so C follows two spaces.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalFixture f;
    f.Start();
    for (unsigned char ch : c.put) PrinterPut(f.t, ch);
    EXPECT_EQ(f.io.printerOutput(), c.printed);
  }
  TerminalFixture f;
  f.Start();
  f.io.SetPrinterFails(true);
  PrinterPut(f.t, 'A');
  PrinterPut(f.t, 'B');
  f.io.SetPrinterFails(false);
  PrinterPut(f.t, '\n');
  PrinterPut(f.t, 'C');
  // A and B were lost but still counted, hence two spaces before C. A failing printer also puts no
  // message in row 24.
  EXPECT_EQ(f.io.printerOutput(), "\n  C");
  EXPECT_EQ(f.RowTrimmed(24), "");
}

TEST(PrinterCopy, KeyFlipsCopyAndLabel) {
  TerminalFixture f;
  f.Start();
  f.io.PressFunctionKey(6);
  f.Passes(1);
  EXPECT_TRUE(f.t.printer.on);
  EXPECT_NE(f.Row(25).find("6PRT ON"), std::string::npos);
  f.io.PressFunctionKey(6);
  f.Passes(1);
  EXPECT_FALSE(f.t.printer.on);
  EXPECT_NE(f.Row(25).find("6PRT OF"), std::string::npos);
}

TEST(SelectiveCopy, StartAndStopUndoOnlyWhatTheyDid) {
  TerminalFixture f;
  f.Start();
  f.t.selcal = {true, true, true, "CALLS.TXT"};
  // Opens the file without the dialog and uncompressed, and remembers which of printer and file it
  // turned on itself.
  StartSelectiveCopy(f.t, true, f.t.selcal.fileName);
  EXPECT_TRUE(f.t.printer.on);
  EXPECT_TRUE(f.t.receiveFile.open);
  EXPECT_FALSE(f.t.receiveFile.compression);
  ReceiveFileWrite(f.t, 'Q', 'Q', 0);
  StopSelectiveCopy(f.t);
  EXPECT_FALSE(f.t.printer.on);
  EXPECT_FALSE(f.t.receiveFile.open);
  EXPECT_EQ(f.io.ReadFile("CALLS.TXT"), "Q\r\n");
  EXPECT_NE(f.Row(25).find("6PRT OF"), std::string::npos);

  // The operator's printer copy and file stay as they are.
  TogglePrinterCopy(f.t);
  f.io.TypeKeys("MINE.TXT\rN\r");
  ToggleReceiveFile(f.t);
  // Both are already on, so this start claims neither and the stop after it has nothing to undo.
  StartSelectiveCopy(f.t, true, f.t.selcal.fileName);
  StopSelectiveCopy(f.t);
  EXPECT_TRUE(f.t.printer.on);
  EXPECT_TRUE(f.t.receiveFile.open);
  EXPECT_EQ(f.t.receiveFile.name, "MINE.TXT");
}

TEST(SelectiveCopy, OperatorCloseEndsTheSelectiveClaim) {
  TerminalFixture f;
  f.Start();
  f.t.selcal = {true, false, true, "CALLS.TXT"};
  StartSelectiveCopy(f.t, true, f.t.selcal.fileName);
  ToggleReceiveFile(f.t);  // F3 closes the selective file
  f.io.TypeKeys("MINE.TXT\rN\r");
  ToggleReceiveFile(f.t);
  // The claim ended with the F3 close. Were it still standing, this stop would close the
  // operator's own file.
  StopSelectiveCopy(f.t);
  EXPECT_TRUE(f.t.receiveFile.open);
  EXPECT_EQ(f.t.receiveFile.name, "MINE.TXT");
}

TEST(SelectiveCopy, FailedOpenStillStartsThePrinter) {
  TerminalFixture f;
  f.Start();
  f.t.selcal = {true, true, true, "CALLS.TXT"};
  f.io.FailNextOpen(platform::kErrFileAlreadyOpen);
  // The failed open is reported in row 24 but must not keep the printer half from starting.
  StartSelectiveCopy(f.t, true, f.t.selcal.fileName);
  EXPECT_TRUE(f.t.printer.on);
  EXPECT_FALSE(f.t.receiveFile.open);
  EXPECT_EQ(f.RowTrimmed(24), "FILE ALREADY OPEN");
}

TEST(ReceiveFile, ReceivedTrafficIsFiledCompressed) {
  LineFixture f;
  f.F3("RX.TXT\rY\r");
  // The second CR of CR CR LF is dropped on the receive path itself here, not by the fixture. Only
  // the file is compressed; the window shows AAAB in full.
  f.Receive("AAAB\r\nC\r\r\n");
  f.F3("");
  EXPECT_EQ(f.io.ReadFile("RX.TXT"), Grp(3) + "AB\r\nC\r\n");
  EXPECT_TRUE(WindowShows(f, "AAAB"));
}

TEST(ReceiveFile, EveryWayOfClosingKeepsWhatWasFiled) {
  struct Case {
    const char* name;
    std::function<void(LineFixture&)> receive;  // opens the file and files traffic
    std::function<void(LineFixture&)> close;
    std::string onDisk;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"closing everything at the end writes the pending run and a line end",
       [](LineFixture& f) {
         f.Open("RX.TXT", true);
         f.File("AB\rXXXX");
       },
       [](LineFixture& f) { CloseEverything(f.t); }, "AB\r\n" + Grp(4) + "X\r\n", ""},
      {"closing at the end after a line end adds none",
       [](LineFixture& f) {
         f.Open("RX.TXT", false);
         f.File("AB\r\n");
       },
       [](LineFixture& f) { CloseReceiveFileAtEnd(f.t); }, "AB\r\n", ""},
      {"RESET closes the file with nothing lost",
       [](LineFixture& f) {
         f.F3("RX.TXT\rY\r");
         f.Receive("AB\rXXXX");
       },
       [](LineFixture& f) { Initialise(f.t); },  // where RESET re-enters start-up
       "AB\r\n" + Grp(4) + "X\r\n", ""},
      {"the new-line key writes the run, then the line end, to file and printer",
       [](LineFixture& f) {
         f.Open("RX.TXT", true);
         f.t.printer.on = true;
         f.File("XXX");
         // XXX is still pending here, so the run has to go out ahead of the line end. The printer
         // gets only CR LF, because File bypasses the printer copy.
         ReceiveCopyNewLine(f.t);
         f.File("XY");
       },
       [](LineFixture& f) { ToggleReceiveFile(f.t); },  // the operator's close
       Grp(3) + "X\r\nXY\r\n", "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineFixture f;
    c.receive(f);
    c.close(f);
    EXPECT_FALSE(f.t.receiveFile.open);
    EXPECT_EQ(f.io.ReadFile("RX.TXT"), c.onDisk);
    EXPECT_EQ(f.io.printerOutput(), c.printed);
    CloseReceiveFileAtEnd(f.t);  // closing again does nothing
    EXPECT_EQ(f.io.ReadFile("RX.TXT"), c.onDisk);
  }
}

TEST(ReceiveFile, DiskFullEndsTheCopyAndTheTerminalGoesOn) {
  struct Case {
    const char* name;
    std::function<void(LineFixture&)> receive;
    std::string onDisk;
    std::vector<std::string> shown;  // lines of the receive window
  };
  const std::vector<Case> cases = {
      {"a plain file",
       [](LineFixture& f) {
         f.Open("RX.TXT", false);
         f.io.DiskFullAfter(5);
         // The failure closes the file at the sixth byte; the characters after it are still
         // offered and must be ignored.
         f.File("ABCDEFGH\r\n");
       },
       "ABCDE", {}},
      {"the pending run is dropped",
       [](LineFixture& f) {
         f.Open("RX.TXT", true);
         f.File("AB");
         // A is on disk and B is still held as a run of one, so the single byte left is used by B.
         f.io.DiskFullAfter(1);
         f.File("CCCCD");  // B goes, the run of C meets the full disk
       },
       "AB", {}},
      {"while receiving from the line",
       [](LineFixture& f) {
         f.F3("RX.TXT\rN\r");
         f.io.DiskFullAfter(3);
         f.Receive("HELLO\r\nMORE");
       },
       "HEL", {"HELLO", "MORE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineFixture f;
    c.receive(f);
    EXPECT_FALSE(f.t.receiveFile.open);
    // No run may stay pending, or it could leak into the next file opened.
    EXPECT_EQ(f.t.receiveFile.run.character, -1);
    EXPECT_EQ(f.RowTrimmed(24), "DISK FULL");
    EXPECT_EQ(f.io.ReadFile("RX.TXT"), c.onDisk);
    // Receiving goes on; a later close has nothing to close.
    for (const std::string& line : c.shown) EXPECT_TRUE(WindowShows(f, line)) << line;
    CloseReceiveFileAtEnd(f.t);
    EXPECT_EQ(f.io.ReadFile("RX.TXT"), c.onDisk);
    EXPECT_FALSE(f.Passes(3));
  }
}

}  // namespace
}  // namespace rtty
