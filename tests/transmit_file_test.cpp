#include <gtest/gtest.h>

#include "commands/canned_messages.h"
#include "commands/function_keys.h"
#include "commands/transmit_file.h"
#include "fixture.h"

namespace rtty {
namespace {

using testing::Held;
using testing::TerminalFixture;

// A started terminal on the second key layer (TX FLE on F3).
class TransmitFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.Start();
    f.io.PressFunctionKey(1);
    RunPendingKeyCommands(f.t);
  }

  // Answer the TX FLE prompt; the command runs as at a step boundary.
  void TxFle(const std::string& reply) {
    f.io.TypeKeys(reply + "\r");
    f.io.PressFunctionKey(3);
    RunPendingKeyCommands(f.t);
  }

  // Read n bytes the way the main loop's source step does.
  std::string Take(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
      if (const int b = NextTransmitFileByte(f.t); b >= 0) out.push_back(static_cast<char>(b));
    return out;
  }

  // Everything the queue still has to give.
  std::string Drain() { return testing::DrainTransmitFile(f); }

  std::string Entered() {
    return f.UnsentText();
  }

  TerminalFixture f;
};

TEST_F(TransmitFileTest, NamesGivenInARowGoOutInOrderEachAfterThePreviousEnds) {
  f.io.WriteFile("A.TXT", "first ");
  f.io.WriteFile("B.TXT", "second ");
  f.io.WriteFile("C.TXT", "third");
  TxFle("A.TXT");
  EXPECT_TRUE(f.t.transmitFile.active);
  EXPECT_EQ(Take(2), "fi");
  TxFle("B.TXT");
  TxFle("  C.TXT  ");  // one item: blanks around it are dropped
  EXPECT_EQ(f.t.transmitFile.name, "A.TXT");
  EXPECT_EQ(f.t.transmitFile.queue, (std::deque<std::string>{"B.TXT", "C.TXT"}));
  EXPECT_EQ(Drain(), "rst second third");
  // The prompt has gone and the status row is back to its blank with the date.
  EXPECT_EQ(f.Row(12).find("ENTER FILENAME"), std::string::npos);
  EXPECT_EQ(f.Row(12).substr(14, 10), DateText(f.t));
}

TEST_F(TransmitFileTest, PromptShowsItsQuestionOnTheStatusRow) {
  std::string shown;
  // Look at the row while the prompt waits, then answer with an empty
  // line, which changes nothing.
  f.io.onIdle = [&] {
    if (!shown.empty()) return;
    shown = f.Row(12);
    f.io.TypeKeys("\r");
  };
  f.io.PressFunctionKey(3);
  RunPendingKeyCommands(f.t);
  EXPECT_EQ(shown.substr(0, 34), "ENTER FILENAME FOR TRANSMITTING ? ");
  EXPECT_FALSE(f.t.transmitFile.active);
  EXPECT_TRUE(f.t.transmitFile.queue.empty());
}

TEST_F(TransmitFileTest, StopAbandonsTheCurrentFileAndStartsTheNextWaiting) {
  for (const char* stop : {"STOP", "stop"}) {
    SCOPED_TRACE(stop);
    f.io.WriteFile("LONG.TXT", "abcdefgh");
    f.io.WriteFile("B.TXT", "bb");
    f.io.WriteFile("C.TXT", "cc");
    TxFle("LONG.TXT");
    TxFle("B.TXT");
    TxFle("C.TXT");
    EXPECT_EQ(Take(3), "abc");
    TxFle(stop);
    EXPECT_EQ(f.t.transmitFile.name, "B.TXT");
    EXPECT_EQ(Drain(), "bbcc");
    // With nothing waiting, STOP ends file sending altogether.
    TxFle("LONG.TXT");
    TxFle(stop);
    EXPECT_FALSE(f.t.transmitFile.active);
    EXPECT_EQ(f.t.transmitFile.handle, 0);
  }
}

TEST_F(TransmitFileTest, MixedCaseStopIsAFileName) {
  f.io.WriteFile("A.TXT", "aaaa");
  f.io.WriteFile("Stop", "S");
  TxFle("A.TXT");
  TxFle("Stop");
  EXPECT_EQ(f.t.transmitFile.queue, (std::deque<std::string>{"Stop"}));
  EXPECT_EQ(Drain(), "aaaaS");
}

TEST_F(TransmitFileTest, AByte26EndsTheFileAndTheRestIsNotSent) {
  f.io.WriteFile("A.TXT", std::string("ab\x1A" "cd", 5));
  f.io.WriteFile("B.TXT", "ef");
  TxFle("A.TXT");
  TxFle("B.TXT");
  EXPECT_EQ(Drain(), "abef");
}

// A file that cannot be read to its end stops there with a message and a
// bell, and the next waiting name is sent.
TEST_F(TransmitFileTest, AReadErrorEndsTheFileWithAMessage) {
  f.io.WriteFile("A.TXT", "abcdef");
  f.io.WriteFile("B.TXT", "ghi");
  TxFle("A.TXT");
  TxFle("B.TXT");
  const long bells = f.io.grid().bells();
  f.io.FailReadsAfter(3);
  EXPECT_EQ(Take(4), "abc");
  EXPECT_EQ(f.RowTrimmed(24), "FILE READ ERROR");
  EXPECT_EQ(f.io.grid().bells(), bells + 1);
  EXPECT_EQ(f.t.transmitFile.name, "B.TXT");
  f.io.FailReadsAfter(-1);
  EXPECT_EQ(Drain(), "ghi");
}

TEST_F(TransmitFileTest, MissingOrRefusedFilesAreSkippedAfterTheirMessage) {
  const struct {
    int error;  // 0: the file simply is not there
    const char* message;
  } cases[] = {
      {0, "FILE NOT FOUND"},
      {platform::kErrFileAlreadyOpen, "FILE ALREADY OPEN"},
      {platform::kErrBadFileName, "BAD FILE NAME"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    f.io.WriteFile("A.TXT", "aa");
    f.io.WriteFile("C.TXT", "cc");
    if (c.error) f.io.WriteFile("B.TXT", "bb");
    TxFle("A.TXT");
    TxFle("B.TXT");
    TxFle("C.TXT");
    const long bells = f.io.grid().bells();
    EXPECT_EQ(Take(2), "aa");
    if (c.error) f.io.FailNextOpen(c.error);
    EXPECT_EQ(Drain(), "cc");
    EXPECT_EQ(f.RowTrimmed(24), c.message);
    EXPECT_EQ(f.io.grid().bells(), bells + 1);
  }
}

TEST_F(TransmitFileTest, OnlyMissingNamesLeftEndsFileSending) {
  TxFle("NOPE1.TXT");
  EXPECT_FALSE(f.t.transmitFile.active);
  EXPECT_EQ(f.RowTrimmed(24), "FILE NOT FOUND");
  EXPECT_EQ(f.t.transmitFile.handle, 0);
}

TEST_F(TransmitFileTest, ASeventhNameIsDroppedSilentlyAndTxFleThenAsksNothing) {
  f.io.WriteFile("A.TXT", "a");
  TxFle("A.TXT");
  for (int i = 0; i < 6; ++i) QueueCannedFile(f.t, "A.TXT");
  ASSERT_EQ(f.t.transmitFile.queue.size(), 6u);
  const std::string messageRow = f.Row(24);
  const long bells = f.io.grid().bells();
  QueueCannedFile(f.t, "CQ.RTY");
  EXPECT_EQ(f.t.transmitFile.queue.size(), 6u);
  EXPECT_EQ(f.t.transmitFile.queue.back(), "A.TXT");
  EXPECT_EQ(f.Row(24), messageRow);
  EXPECT_EQ(f.io.grid().bells(), bells);
  // No prompt: the keys typed for it stay in the keyboard queue.
  f.io.TypeKeys("STOP\r");
  f.io.PressFunctionKey(3);
  RunPendingKeyCommands(f.t);
  EXPECT_EQ(f.io.keysWaiting(), 5u);
  EXPECT_EQ(f.Row(12).find("ENTER FILENAME"), std::string::npos);
  EXPECT_TRUE(f.t.transmitFile.active);
  EXPECT_EQ(Drain(), "aaaaaaa");
}

// Through the main loop and the transmit path.

TEST_F(TransmitFileTest, FileGivenWhileReceivingIsEnteredAtOnceAndSentAfterF2) {
  f.io.WriteFile("MSG.TXT", "HELLO");
  TxFle("MSG.TXT");
  f.io.ClearWrites();
  f.Passes(8);
  EXPECT_FALSE(f.t.transmitFile.active);
  EXPECT_EQ(Entered(), "HELLO");
  EXPECT_EQ(f.RowTrimmed(13).substr(0, 5), "HELLO");
  EXPECT_EQ(f.io.LineOutput(), "");
  f.io.PressFunctionKey(2);
  f.Passes(1);
  EXPECT_TRUE(f.DrainBuffer());
  EXPECT_EQ(f.t.serial.direction, Direction::Transmit);
  // BAUDOT: LTRS, then H E L L O.
  EXPECT_EQ(f.io.LineOutput(), std::string("\x1F\x14\x01\x12\x12\x18", 6));
}

TEST_F(TransmitFileTest, TypingDuringAFileIsHeldAndComesOutAfterIt) {
  f.io.WriteFile("A.TXT", "ABC");
  TxFle("A.TXT");
  f.Passes(1);  // A
  f.io.TypeKeys("X");
  f.Passes(1);  // B; X held
  f.io.TypeKeys("Y");
  f.Passes(1);  // C; Y held
  EXPECT_EQ(Held(f.t), "XY");
  f.Passes(4);  // end of file, then X and Y
  EXPECT_EQ(Entered(), "ABCXY");
  EXPECT_EQ(Held(f.t), "");
}

TEST_F(TransmitFileTest, StatusRowShowsTheFileNameCutTo19) {
  f.io.WriteFile("AVERYLONGFILENAME.TXT", "abcdefghijklmnopqrstuvwxyz");
  TxFle("AVERYLONGFILENAME.TXT");
  StatusRefresh(f.t);
  EXPECT_NE(f.Row(12).find("TX-AVERYLONGFILENAM"), std::string::npos);
  EXPECT_EQ(f.Row(12).find("TX-AVERYLONGFILENAME"), std::string::npos);
}

// Files from any editor: every kind of line end goes out as Enter sends
// one: on an ASCII line CR CR LF (the second CR gives the far printer's
// carriage time to return).
TEST(SentFileLineEnds, LfCrLfCrAndMixedGoOutAlike) {
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"CR LF", "CQ CQ\r\nDE N0CALL\r\n"},
      {"LF", "CQ CQ\nDE N0CALL\n"},
      {"CR", "CQ CQ\rDE N0CALL\r"},
      {"mixed", "CQ CQ\nDE N0CALL\r\n"},
  };
  for (const Case& c : cases) {
    // A transmit file and a canned message read the same way.
    for (const bool canned : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (canned ? " CQ.RTY" : " transmit file"));
      TerminalFixture f;
      f.Start([](Settings& s) { s.mode = LineMode::ASCII; });
      f.io.WriteFile("CQ.RTY", c.file);
      if (canned) {
        QueueCannedFile(f.t, "CQ.RTY");
      } else {
        SaveCursor(f.t);
        QueueTransmitFile(f.t, "CQ.RTY");
      }
      f.io.PressFunctionKey(2);
      f.Passes(200);  // the whole file into the buffer, one byte a pass
      EXPECT_FALSE(f.t.transmitFile.active);
      EXPECT_TRUE(f.DrainBuffer());
      EXPECT_EQ(f.io.LineOutput(), "CQ CQ\r\r\nDE N0CALL\r\r\n");
    }
  }
  // A blank line of a LF file is a line of its own; LF LF is not one end.
  TerminalFixture f;
  f.Start([](Settings& s) { s.mode = LineMode::ASCII; });
  f.io.WriteFile("A.TXT", "A\n\nB\n");
  SaveCursor(f.t);
  QueueTransmitFile(f.t, "A.TXT");
  f.io.PressFunctionKey(2);
  f.Passes(200);
  EXPECT_TRUE(f.DrainBuffer());
  EXPECT_EQ(f.io.LineOutput(), "A\r\r\n\r\r\nB\r\r\n");
}

}  // namespace
}  // namespace rtty
