#include <gtest/gtest.h>

#include "commands/buffer_management.h"
#include "commands/canned_messages.h"
#include "commands/function_keys.h"
#include "commands/transmit_file.h"
#include "clock/status_clock.h"
#include "fixture.h"

namespace rtty {
namespace {

using testing::Held;
using testing::TerminalFixture;

constexpr std::uint8_t kAltT = 20, kAltC = 46;

class BufferManagementTest : public ::testing::Test {
 protected:
  void SetUp() override { f.Start(); }

  // Entries as the transmit path leaves them: codes at writeIndex.
  void Put(const TransmitText& codes) {
    TransmitBuffer& b = f.t.buffer;
    for (const char16_t c : codes) {
      b.codes[static_cast<size_t>(b.writeIndex)] = static_cast<std::int16_t>(c);
      b.writeIndex = (b.writeIndex + 1) % kBufferSlots;
    }
  }
  void Put(const std::string& bytes) { Put(TextOf(bytes)); }

  std::string Unsent() {
    return f.UnsentText();
  }

  void Alt(std::uint8_t scan) {
    f.io.TypeAlt(scan);
    f.Passes(1);
  }

  // A.TXT ("abcdef") being sent, its first three bytes in the buffer, and
  // B.TXT ("ghi") waiting after it.
  void ReadingAWithBWaiting() {
    f.io.WriteFile("A.TXT", "abcdef");
    f.io.WriteFile("B.TXT", "ghi");
    SaveCursor(f.t);
    QueueTransmitFile(f.t, "A.TXT");
    SaveCursor(f.t);
    QueueTransmitFile(f.t, "B.TXT");
    for (int i = 0; i < 3; ++i) Put(std::string(1, static_cast<char>(NextTransmitFileByte(f.t))));
  }

  // What the transmit file channel gives back.
  std::string Drain() { return testing::DrainTransmitFile(f); }

  bool TransmitWindowBlank() {
    for (int r = f.t.layout.transmitTop; r <= f.t.layout.transmitBottom; ++r)
      if (!f.RowTrimmed(r).empty()) return false;
    return true;
  }

  TerminalFixture f;
};

TEST_F(BufferManagementTest, SwapOfAnEmptyBufferSavesOnlyTheEndMarkAndBringsBackNothing) {
  Alt(kAltT);
  EXPECT_EQ(f.RowTrimmed(24), "SWAP TRANSMIT BUFFER");
  EXPECT_TRUE(f.t.swapped);
  EXPECT_EQ(f.io.ReadFile("TXBUFFER.RTY"), "\x1A");
  Alt(kAltT);
  EXPECT_FALSE(f.t.swapped);
  EXPECT_EQ(Drain(), "");
  EXPECT_TRUE(f.t.buffer.Empty());
}

TEST_F(BufferManagementTest, SwapOutSavesTheUnsentEntriesInSendingOrderAndSwapInReadsThemBack) {
  // Unsent text that runs over the end of the ring, behind text already sent.
  f.t.buffer.readIndex = f.t.buffer.writeIndex = 3996;
  Put("ZZ");
  f.t.buffer.readIndex = 3998;
  // A byte 254 is text; the identification marker is kept as a repeat of
  // nothing.
  Put(TextOf("CQ\r\n DE N0CALL\xFE") + testing::Mark(IdMarker));
  Locate(f.t, 13, 1);
  Print(f.t, "CQ");
  Locate(f.t, 12, 60);
  Print(f.t, "TX-STALE");
  Alt(kAltT);
  EXPECT_EQ(f.io.ReadFile("TXBUFFER.RTY"), std::string("CQ\r\n DE N0CALL\xFE\xFF\x00\x01\x1A", 19));
  EXPECT_TRUE(f.t.swapped);
  EXPECT_TRUE(f.t.buffer.Empty());
  EXPECT_EQ(f.t.buffer.readIndex, 0);
  EXPECT_EQ(f.t.buffer.writeIndex, 0);
  EXPECT_EQ(f.t.buffer.cursorRow, f.t.layout.transmitTop);
  EXPECT_EQ(f.t.buffer.cursorColumn, 1);
  EXPECT_TRUE(TransmitWindowBlank());
  EXPECT_EQ(f.RowTrimmed(12), std::string(14, ' ') + DateText(f.t));
  Alt(kAltT);
  EXPECT_FALSE(f.t.swapped);
  EXPECT_TRUE(f.t.transmitFile.active);
  EXPECT_EQ(f.t.transmitFile.name, "TXBUFFER.RTY");
  EXPECT_EQ(Drain(), std::string("CQ\r\n DE N0CALL\xFE\x00", 16));  // the mark's code, 0x100
}

// The codes of the unsent entries, marks included.
std::vector<int> UnsentCodes(const TransmitBuffer& b) {
  std::vector<int> codes;
  for (int i = b.readIndex; i != b.writeIndex; i = (i + 1) % kBufferSlots)
    codes.push_back(b.codes[static_cast<size_t>(i)]);
  return codes;
}

// Entries as the transmit path leaves them (a 255 comes from a repeat).
void PutCodes(Terminal& t, const TransmitText& codes) {
  for (const char16_t c : codes) {
    t.buffer.codes[static_cast<size_t>(t.buffer.writeIndex)] = static_cast<std::int16_t>(c);
    t.buffer.writeIndex = (t.buffer.writeIndex + 1) % kBufferSlots;
  }
}

// Swapped out and in again, the ring holds the very same entries: the
// bytes next to the repeat escape, the escape itself, and both marks.
TEST(BufferSwap, TheRingComesBackEntryForEntryAndUnkeysAtTheMark) {
  using testing::Mark;
  struct Case {
    const char* what;
    TransmitText ring;
    std::string file;  // TXBUFFER.RTY without its closing 26
  };
  const Case cases[] = {
      {"bytes 253, 254, 255", TextOf("A\xFD" "B\xFE" "C\xFF" "D"), "A\xFD" "B\xFE" "C\xFF\x01\xFF" "D"},
      {"255 twice, then text that reads like a count",
       TextOf("\xFF\xFF" "\x03Z"), "\xFF\x01\xFF\xFF\x01\xFF\x03Z"},
      {"marks together, first and last", Mark(UnkeyMarker) + Mark(IdMarker) + TextOf("\xFE") + Mark(IdMarker),
       std::string("\xFF\x00\x02\xFF\x00\x01\xFE\xFF\x00\x01", 10)},
      {"an identification and a logger's unkey mark",
       TextOf("CQ\r\n DE N0CALL\xFD\xFE\xFF") + Mark(IdMarker) + TextOf(" K") + Mark(UnkeyMarker) + TextOf("QRZ"),
       std::string("CQ\r\n DE N0CALL\xFD\xFE\xFF\x01\xFF\xFF\x00\x01 K\xFF\x00\x02QRZ", 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalFixture f;
    f.Start([](Settings& s) { s.mode = LineMode::ASCII; });
    PutCodes(f.t, c.ring);
    const std::vector<int> before = UnsentCodes(f.t.buffer);
    ASSERT_EQ(before.size(), c.ring.size());
    f.io.TypeAlt(kAltT);
    f.Passes(1);
    ASSERT_TRUE(f.t.swapped);
    EXPECT_EQ(f.io.ReadFile("TXBUFFER.RTY"), c.file + "\x1A");
    f.io.TypeAlt(kAltT);
    f.Passes(1);
    for (int i = 0; i < 1000 && (f.t.transmitFile.active || f.t.buffer.repeatRun.state != RepeatRun::State::Idle);
         ++i)
      f.Passes(1);
    EXPECT_EQ(UnsentCodes(f.t.buffer), before);
  }

  // Sent after the swap, the identification restarts the timer and the
  // unkey mark ends the sending where it stands.
  TerminalFixture f;
  f.Start([](Settings& s) { s.mode = LineMode::ASCII; });
  PutCodes(f.t, cases[3].ring);
  SwapTransmitBuffer(f.t);
  SwapTransmitBuffer(f.t);
  for (int i = 0; i < 1000 && f.t.transmitFile.active; ++i) f.Passes(1);
  f.t.ElapsedStart = -1;
  f.io.ClearWrites();
  SwitchDirection(f.t);
  for (int i = 0; i < 200000 && f.t.serial.direction == Direction::Transmit; ++i) f.Passes(1);
  EXPECT_EQ(f.io.LineOutput(), "CQ\r\r\n DE N0CALL\xFD\xFE\xFF K");  // a line end goes out as CR CR LF
  EXPECT_EQ(f.t.serial.direction, Direction::Receive);
  EXPECT_NE(f.t.ElapsedStart, -1);
  EXPECT_EQ(f.UnsentText(), "QRZ");
}

// A repeat read back comes in whole in one step; a swap-out right after
// it keeps what the repeat has still to enter.
TEST(BufferSwap, ARepeatReadBackIsNeverSplitOrLostByASwap) {
  TerminalFixture f;
  f.Start();
  f.io.WriteFile("TXBUFFER.RTY", "\xFF\x01\xFFZ\x1A");
  f.t.swapped = true;
  f.io.TypeAlt(kAltT);
  f.Passes(1);  // swapped in; nothing read yet
  ASSERT_TRUE(f.t.transmitFile.active);
  f.io.TypeAlt(kAltT);
  f.Passes(1);  // the repeat is read, and the key swaps out before it is entered
  EXPECT_TRUE(f.t.swapped);
  EXPECT_EQ(f.io.ReadFile("TXBUFFER.RTY"), "\xFF\x01\xFFZ\x1A");
  EXPECT_EQ(f.t.buffer.repeatRun.state, RepeatRun::State::Idle);
  f.io.TypeAlt(kAltT);
  for (int i = 0; i < 10; ++i) f.Passes(1);
  EXPECT_EQ(f.UnsentText(), "\xFFZ");
}

// A TXBUFFER.RTY changed by hand: an escape naming no mark is nothing, and
// one cut off by the file's end ends the reading there.
TEST(BufferSwap, AnAlteredSavedFileBringsBackItsTextAndNothingElse) {
  const struct {
    std::string file;
    const char* text;
  } cases[] = {
      {std::string("A\xFF\x00\x07" "B\x1A", 6), "AB"},
      {std::string("A\xFF\x00", 3), "A"},
      {std::string("A\xFF", 2), "A"},
      {std::string("A\xFF\x02", 3), "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TerminalFixture f;
    f.Start();
    f.io.WriteFile("TXBUFFER.RTY", c.file);
    f.t.swapped = true;
    f.io.TypeAlt(kAltT);
    for (int i = 0; i < 20; ++i) f.Passes(1);
    EXPECT_FALSE(f.t.transmitFile.active);
    EXPECT_EQ(f.t.buffer.repeatRun.state, RepeatRun::State::Idle);
    EXPECT_EQ(f.UnsentText(), c.text);
  }
}

TEST_F(BufferManagementTest, SwapDuringAFileSavesWhatWasReadAndDropsTheRest) {
  ReadingAWithBWaiting();
  // Between two source steps, as the Alt key runs.
  SwapTransmitBuffer(f.t);
  EXPECT_EQ(f.io.ReadFile("TXBUFFER.RTY"), "abc\x1A");
  EXPECT_FALSE(f.t.transmitFile.active);
  EXPECT_TRUE(f.t.transmitFile.queue.empty());
  EXPECT_EQ(f.t.transmitFile.handle, 0);
  SwapTransmitBuffer(f.t);
  EXPECT_EQ(Drain(), "abc");
}

TEST_F(BufferManagementTest, SwapOutWhileTheSavedTextIsComingBackKeepsAllOfIt) {
  Put("CQ CQ DE N0CALL");
  Alt(kAltT);
  Alt(kAltT);  // swap-in: the text comes back one byte per pass
  ASSERT_TRUE(f.t.transmitFile.active);
  for (int i = 0; i < 5; ++i) Put(std::string(1, static_cast<char>(NextTransmitFileByte(f.t))));
  // A second swap-out before the file has been read to its end replaces
  // the very file the rest still waits in.
  SwapTransmitBuffer(f.t);
  EXPECT_TRUE(f.t.swapped);
  EXPECT_EQ(f.io.ReadFile("TXBUFFER.RTY"), "CQ CQ DE N0CALL\x1A");
  SwapTransmitBuffer(f.t);
  EXPECT_EQ(Drain(), "CQ CQ DE N0CALL");
}

TEST_F(BufferManagementTest, ATypedCtrlZEndsTheSavedTextWhenItIsReadBack) {
  Put(std::string("ab\x1A" "cd", 5));
  Alt(kAltT);
  EXPECT_EQ(f.io.ReadFile("TXBUFFER.RTY"), std::string("ab\x1A" "cd\x1A", 6));
  Alt(kAltT);
  EXPECT_EQ(Drain(), "ab");
}

TEST_F(BufferManagementTest, ASwapThatCannotSaveKeepsTheBufferAndTheSwapState) {
  const struct {
    bool openFails;
    const char* message;
  } cases[] = {
      {true, "FILE ALREADY OPEN"},  // e.g. TXBUFFER.RTY is the receive file
      {false, "DISK FULL"},         // created, but the text does not fit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    f.t.buffer = TransmitBuffer{};
    Put("HELLO DE N0CALL");
    if (c.openFails) {
      f.io.FailNextOpen(platform::kErrFileAlreadyOpen);
    } else {
      f.io.DiskFullAfter(4);
    }
    const long bells = f.io.grid().bells();
    f.io.TypeAlt(kAltT);
    f.Passes(1);
    EXPECT_EQ(f.RowTrimmed(24), c.message);
    EXPECT_GE(f.io.grid().bells(), bells + 1);
    EXPECT_FALSE(f.t.swapped);
    EXPECT_EQ(Unsent(), "HELLO DE N0CALL");
    // Once the file can be written the same key swaps out as usual.
    f.io.DiskFullAfter(-1);
    Alt(kAltT);
    EXPECT_TRUE(f.t.swapped);
    EXPECT_EQ(f.io.ReadFile("TXBUFFER.RTY"), "HELLO DE N0CALL\x1A");
    Alt(kAltT);
    Drain();
  }
}

// A swap-out that fails, at the create or part-way through the text,
// leaves the file being read, the names waiting after it and the unread
// rest of a TXBUFFER.RTY coming back where they were.
TEST_F(BufferManagementTest, AFailedSwapOutLosesNoFileAndNoWaitingText) {
  enum class Fault { Create, DiskFull };
  for (const Fault fault : {Fault::Create, Fault::DiskFull}) {
    SCOPED_TRACE(fault == Fault::Create ? "create fails" : "disk fills");
    auto inject = [&] {
      if (fault == Fault::Create) {
        f.io.FailNextOpen(platform::kErrPermissionDenied);
      } else {
        f.io.DiskFullAfter(2);
      }
    };
    {
      SCOPED_TRACE("a file being read and one waiting");
      ReadingAWithBWaiting();
      StatusRefresh(f.t);
      inject();
      SwapTransmitBuffer(f.t);
      f.io.DiskFullAfter(-1);
      EXPECT_FALSE(f.t.swapped);
      EXPECT_EQ(Unsent(), "abc");
      EXPECT_TRUE(f.t.transmitFile.active);
      EXPECT_EQ(f.t.transmitFile.name, "A.TXT");
      StatusRefresh(f.t);
      EXPECT_NE(f.Row(f.t.layout.statusRow).find("TX-A.TXT"), std::string::npos);
      EXPECT_EQ(Drain(), "defghi");
    }
    {
      SCOPED_TRACE("TXBUFFER.RTY coming back");
      Alt(kAltC);
      Put("CQ CQ DE N0CALL");
      Alt(kAltT);
      Alt(kAltT);
      ASSERT_TRUE(f.t.transmitFile.active);
      f.Passes(5);
      ASSERT_EQ(Unsent(), "CQ CQ");
      StatusRefresh(f.t);
      inject();
      SwapTransmitBuffer(f.t);
      f.io.DiskFullAfter(-1);
      EXPECT_FALSE(f.t.swapped);
      f.Passes(40);
      EXPECT_EQ(Unsent(), "CQ CQ DE N0CALL");
      EXPECT_FALSE(f.t.transmitFile.active);
      // No file is read any more, and the row says so.
      StatusRefresh(f.t);
      EXPECT_EQ(f.Row(f.t.layout.statusRow).find("TX-"), std::string::npos);
      Alt(kAltC);
    }
  }
}

TEST_F(BufferManagementTest, SwapInWithoutTheFileBringsBackNothingAndEndsTheSwap) {
  Alt(kAltT);
  std::remove((f.io.folder() + "/TXBUFFER.RTY").c_str());
  Put("NEW");
  Alt(kAltT);
  EXPECT_EQ(f.RowTrimmed(24), "FILE NOT FOUND");
  EXPECT_FALSE(f.t.swapped);
  EXPECT_FALSE(f.t.transmitFile.active);
  EXPECT_TRUE(f.t.buffer.Empty());
}

TEST_F(BufferManagementTest, ClearEmptiesTheBufferAndEverySourceButKeepsPauseAndMemories) {
  f.io.WriteFile("A.TXT", "abc");
  SaveCursor(f.t);
  QueueTransmitFile(f.t, "A.TXT");
  SaveCursor(f.t);
  QueueTransmitFile(f.t, "A.TXT");
  Locate(f.t, 12, 60);
  Print(f.t, "TX-A.TXT");
  Locate(f.t, 14, 1);
  Print(f.t, "SOME TEXT");
  Put("SOME TEXT");
  TransmitBuffer& b = f.t.buffer;
  b.full = true;
  b.paused = true;
  b.repeatRun.state = RepeatRun::State::Active;
  b.repeatRun.remaining = 30;
  f.t.insertQueue = {TextOf("W1AW DE N0CALL\r"), true};
  f.t.KeyHoldQueue = {'x', 'y', 'z'};
  f.t.messages = {"STORED", "W1AW"};
  f.t.swapped = true;
  Alt(kAltC);
  EXPECT_EQ(f.RowTrimmed(24), "CLEAR TRANSMIT BUFFER");
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.writeIndex, 0);
  EXPECT_FALSE(b.full);
  EXPECT_EQ(b.repeatRun.state, RepeatRun::State::Idle);
  EXPECT_FALSE(f.t.transmitFile.active);
  EXPECT_TRUE(f.t.transmitFile.queue.empty());
  EXPECT_EQ(f.t.transmitFile.handle, 0);
  EXPECT_TRUE(f.t.insertQueue.text.empty());
  EXPECT_FALSE(f.t.insertQueue.active);
  EXPECT_EQ(Held(f.t), "");
  EXPECT_TRUE(TransmitWindowBlank());
  EXPECT_EQ(f.RowTrimmed(12), std::string(14, ' ') + DateText(f.t));  // the TX- field has gone
  // Left alone.
  EXPECT_TRUE(b.paused);
  EXPECT_TRUE(f.t.swapped);
  EXPECT_EQ(f.t.messages.StoredMessage, "STORED");
  EXPECT_EQ(f.t.messages.QsoCall, "W1AW");
}

TEST_F(BufferManagementTest, ClearLeavesARepeatThatIsStillWaitingForItsCountOrCharacter) {
  for (auto state : {RepeatRun::State::AwaitCount, RepeatRun::State::AwaitChar}) {
    f.t.buffer.repeatRun = RepeatRun{};
    f.t.buffer.repeatRun.state = state;
    ClearTransmitBuffer(f.t);
    EXPECT_EQ(f.t.buffer.repeatRun.state, state);
  }
}

// Through the transmit path.

TEST_F(BufferManagementTest, SwapTypeAndSendThenSwapBackRestoresTheSavedText) {
  f.io.TypeKeys("SAVED");
  f.Passes(6);
  Alt(kAltT);
  EXPECT_TRUE(TransmitWindowBlank());
  f.io.TypeKeys("URGENT");
  f.Passes(7);
  f.io.PressFunctionKey(2);
  f.Passes(3);  // part of the urgent text goes out
  f.io.PressFunctionKey(2);
  f.Passes(1);
  ASSERT_FALSE(f.t.buffer.Empty());
  const std::string sent = f.io.LineOutput();
  Alt(kAltT);
  f.Passes(8);
  EXPECT_EQ(Unsent(), "SAVED");  // the urgent text not yet sent is dropped
  EXPECT_EQ(f.io.LineOutput(), sent);
  EXPECT_EQ(f.RowTrimmed(13).substr(0, 5), "SAVED");
  EXPECT_EQ(f.t.buffer.cursorRow, f.t.layout.transmitTop);
  EXPECT_EQ(f.t.buffer.cursorColumn, 6);
}

TEST_F(BufferManagementTest, ASavedBareCarriageReturnComesBackWithItsLineFeed) {
  f.io.TypeKeys("A\x17");  // Ctrl-W: a carriage return without a line feed
  f.Passes(3);
  ASSERT_EQ(Unsent(), "A\r");
  Alt(kAltT);
  EXPECT_EQ(f.io.ReadFile("TXBUFFER.RTY"), "A\r\x1A");
  Alt(kAltT);
  f.Passes(5);
  EXPECT_EQ(Unsent(), "A\r\n");
}

TEST_F(BufferManagementTest, ClearDrawsTheTransmitCursorAtTheTopOfTheWindow) {
  f.io.TypeKeys("ABC\r");
  f.Passes(6);
  Alt(kAltC);
  const ScreenLayout& l = f.t.layout;
  EXPECT_EQ(f.io.grid().AttrAt(l.transmitTop, 1), AttributeOf(l.transmit.reverse));
  EXPECT_TRUE(f.RowTrimmed(l.transmitTop + 1).empty());
}

}  // namespace
}  // namespace rtty
