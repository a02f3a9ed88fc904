/*
 * Drives the canned-message commands on a started terminal through function keys, control and Alt
 * keys, or direct calls. A command leaves its text in the insert queue or a file name in the
 * transmit-file queue, and later passes of the terminal move that text into the unsent text and on
 * to the line. The tests therefore look at the queues right after a command and at the entered or
 * sent text only after some passes. Prompts are answered on a status row, where the date has to
 * come back afterwards.
 */
#include <gtest/gtest.h>

#include "clock/stamps.h"
#include "commands/canned_messages.h"
#include "commands/function_keys.h"
#include "commands/transmit_file.h"
#include "fixture.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

const TransmitText kStationId = TextOf(" DE N0CALL") + testing::Mark(IdMarker);

class CannedMessagesTest : public ::testing::Test {
 protected:
  // The function key numbers used in the tests hold only after this call, because it leaves the
  // terminal on the second layer.
  void Start(const std::function<void(Settings&)>& configure = {}) {
    f.Start(configure);
    f.io.PressFunctionKey(1);  // the second key layer
    RunPendingKeyCommands(f.t);
  }

  // Runs the command at once but makes no pass, so a test can still see the whole text in the
  // insert queue before any of it is entered.
  void Key(int n) {
    f.io.PressFunctionKey(n);
    RunPendingKeyCommands(f.t);
  }

  std::string Entered() {
    return f.UnsentText();
  }

  TerminalFixture f;
};

TEST_F(CannedMessagesTest, TtyIdPutsCallAndStationIdWithALineEndInTheInsertQueue) {
  const struct {
    const char* call;
    TransmitText stationId;
    TransmitText expected;
  } cases[] = {
      {"W1AW", kStationId, TextOf("W1AW DE N0CALL") + testing::Mark(IdMarker) + u"\r"},
      {"", kStationId, TextOf(" DE N0CALL") + testing::Mark(IdMarker) + u"\r"},  // starts with its blank
      {"W1AW", {}, TextOf("W1AW\r")},  // no TTYID.RTY: no marker, no timer restart
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // No pass drains the queue in this loop, so the text of the case before would still be in it.
    f.t.insertQueue = {};
    f.t.messages.QsoCall = c.call;
    f.t.StationId = c.stationId;
    Key(8);
    EXPECT_EQ(f.t.insertQueue.text, c.expected);
    EXPECT_TRUE(f.t.insertQueue.active);
  }
}

TEST_F(CannedMessagesTest, TtyIdWithZuluEndsWithThreeBlanksAndTheStamp) {
  Start([](Settings& s) {
    s.zuluMode = ZuluMode::Given;
    // The 5 makes the check tell: if it were applied to the stamp, the hour would no longer be 09.
    s.zuluOffset = 5;
  });
  f.t.messages.QsoCall = "W1AW";
  f.t.StationId = kStationId;
  f.io.SetClockReading({1984, 12, 14, 9, 30, 15});
  Key(8);
  // The time type is UTC, so the offset is 0 and the stamp is the clock.
  EXPECT_EQ(f.t.insertQueue.text, TextOf("W1AW DE N0CALL") + testing::Mark(IdMarker) +
                                      TextOf("   09:30:15 UTC    December 14, 1984\r"));
  EXPECT_TRUE(f.t.insertQueue.active);
}

TEST_F(CannedMessagesTest, ElapsedTimerRestartsWhenTheMarkerIsSentNotWhenTheKeyIsPressed) {
  Start([](Settings& s) { s.mode = LineMode::ASCII; });
  f.t.StationId = kStationId;
  const double before = f.t.ElapsedStart;
  // Moves the clock away from the start value, so a timer restarted by the key press would show a
  // different time below.
  f.io.Advance(5'000'000);
  Key(8);
  f.Passes(20);  // the whole line is entered while receiving
  EXPECT_EQ(Entered(), " DE N0CALL[ID]\r\n");
  EXPECT_EQ(f.t.ElapsedStart, before);
  f.io.Advance(5'000'000);
  Key(2);  // transmit
  // Send up to the blank and the call; the marker is next.
  for (int i = 0; i < 100000 && f.t.buffer.codes[static_cast<size_t>(f.t.buffer.readIndex)] != IdMarker; ++i)
    f.Passes(1);
  EXPECT_EQ(f.t.ElapsedStart, before);
  f.io.Advance(3'000'000);
  // Read before the pass, while the clock stands where the pass will find it; the exact comparison
  // of two doubles depends on that.
  const double sentAt = ReadClockSeconds(f.t).sinceMidnight;
  f.Passes(1);
  EXPECT_EQ(f.t.ElapsedStart, sentAt);
  EXPECT_EQ(f.io.LineOutput(), " DE N0CALL");  // the marker itself is never sent
}

TEST_F(CannedMessagesTest, TtyIdDuringAFileWaitsUntilTheFileHasEnded) {
  Start();
  f.io.WriteFile("CQ.RTY", "CQ CQ");
  f.t.StationId = kStationId;
  // Key 4 starts CQ.RTY, and the id is asked for two passes later. Had it not waited, its text
  // would split "CQ CQ" instead of following it. The blank between the two is the one that begins
  // the station id, as the call is empty.
  Key(4);
  f.Passes(2);
  Key(8);
  f.Passes(30);
  EXPECT_EQ(Entered(), "CQ CQ DE N0CALL[ID]\r\n");
}

TEST_F(CannedMessagesTest, StatusRowPromptsTakeTheWholeLineAsTyped) {
  const struct {
    int key;  // a function key of the second layer, or 0 for the Ctrl-S prompt
    const char* prompt;
    std::string Messages::*field;
  } cases[] = {
      {9, "ENTER THE CALL SIGN ? ", &Messages::QsoCall},
      {0, "ENTER MESSAGE TO STORE ? ", &Messages::StoredMessage},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    f.t.messages.*c.field = "OLD";
    Locate(f.t, 15, 7);
    std::string shown;
    const long bells = f.io.grid().bells();
    // The prompt does not return until a line is typed, so the row must be read and the answer
    // given from inside its wait. The first idle call copies the row before typing; the check on
    // shown keeps later calls from typing the answer again.
    f.io.onIdle = [&] {
      if (!shown.empty()) return;
      shown = f.Row(12);
      f.io.TypeKeys("HI, \"ALL\" DE N0CALL\r");
    };
    if (c.key) {
      Key(c.key);
    } else {
      AskStoredMessage(f.t);
    }
    // The callback refers to shown, which ends with this turn of the loop, and it must not answer
    // the second prompt, whose empty line is typed ahead.
    f.io.onIdle = nullptr;
    EXPECT_EQ(shown.substr(0, std::string(c.prompt).size()), c.prompt);
    EXPECT_EQ(f.t.messages.*c.field, "HI, \"ALL\" DE N0CALL");
    EXPECT_EQ(f.io.grid().bells(), bells + 1);
    EXPECT_EQ(f.RowTrimmed(12), std::string(14, ' ') + DateText(f.t));
    EXPECT_EQ(f.io.grid().row(), 15);
    EXPECT_EQ(f.io.grid().col(), 7);
    // An empty line stores empty text.
    f.io.TypeKeys("\r");
    if (c.key) {
      Key(c.key);
    } else {
      AskStoredMessage(f.t);
    }
    EXPECT_EQ(f.t.messages.*c.field, "");
  }
}

TEST_F(CannedMessagesTest, CtrlRAppendsTheStoredMessageAndAnEmptyOneAddsNothing) {
  Start();
  InsertStoredMessage(f.t);
  EXPECT_FALSE(f.t.insertQueue.active);
  EXPECT_TRUE(f.t.insertQueue.text.empty());
  f.t.messages.StoredMessage = "QTH BOSTON";
  // Text already waiting, here code 3 and an X, has to stay in front of the stored message.
  f.t.insertQueue.text = TextOf("\x03X");
  InsertStoredMessage(f.t);
  EXPECT_TRUE(f.t.insertQueue.active);
  EXPECT_EQ(f.t.insertQueue.text, TextOf("\x03XQTH BOSTON"));  // no line end of its own
}

TEST_F(CannedMessagesTest, CtrlRTypedWithAnEmptyStoredMessageEntersNothing) {
  Start();
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the B
  // would become part of the escape. Code 0x12 is Ctrl-R.
  f.io.TypeKeys("A\x12" "B");
  f.Passes(6);
  EXPECT_EQ(Entered(), "AB");
  f.t.messages.StoredMessage = "QTH";
  f.io.TypeKeys("\x12");
  f.Passes(6);
  EXPECT_EQ(Entered(), "ABQTH");
}

TEST_F(CannedMessagesTest, AltDigitQueuesTheFileOfItsFileSetting) {
  Start([](Settings& s) {
    // The index is the number of the FILE setting itself, so Alt-0 reads entry 10 and not entry 0.
    s.fileKeyNames[3] = "THREE.TXT";
    s.fileKeyNames[10] = "TEN.TXT";
  });
  f.io.WriteFile("THREE.TXT", "3");
  f.io.WriteFile("TEN.TXT", "10");
  // Alt-5 without FILE5: the message, and nothing queued.
  f.io.TypeAlt(124);
  f.Passes(1);
  EXPECT_EQ(f.RowTrimmed(24), "SEND FILE 5");
  EXPECT_FALSE(f.t.transmitFile.active);
  EXPECT_TRUE(f.t.transmitFile.queue.empty());
  EXPECT_EQ(f.RowTrimmed(12), std::string(14, ' ') + DateText(f.t));
  f.io.TypeAlt(122);  // Alt-3
  f.Passes(1);
  EXPECT_TRUE(f.t.transmitFile.active);
  EXPECT_EQ(f.t.transmitFile.name, "THREE.TXT");
  f.io.TypeAlt(129);  // Alt-0 is FILE10
  f.Passes(1);
  // The file being sent is held in name, so the queue lists just the ones waiting behind it.
  EXPECT_EQ(f.t.transmitFile.queue, (std::deque<std::string>{"TEN.TXT"}));
}

TEST_F(CannedMessagesTest, TxCqTwiceQueuesItTwice) {
  Start();
  f.io.WriteFile("CQ.RTY", "CQ");
  Key(4);
  Key(4);
  EXPECT_EQ(f.t.transmitFile.name, "CQ.RTY");
  EXPECT_EQ(f.t.transmitFile.queue, (std::deque<std::string>{"CQ.RTY"}));
  std::string sent;
  // A negative result means no byte from this call, not the end of the work, so the loop goes by
  // active and is bounded by a count.
  for (int i = 0; i < 20 && f.t.transmitFile.active; ++i)
    if (const int b = NextTransmitFileByte(f.t); b >= 0) sent.push_back(static_cast<char>(b));
  EXPECT_EQ(sent, "CQCQ");
}

TEST_F(CannedMessagesTest, AwayMessageRingsTwiceEvenWhenTheQueueIsFull) {
  Start();
  f.io.WriteFile("AWAY.MSG", "GONE FISHING");
  long bells = f.io.grid().bells();
  QueueAwayMessage(f.t);
  EXPECT_EQ(f.io.grid().bells(), bells + 2);
  EXPECT_EQ(f.t.transmitFile.name, "AWAY.MSG");
  // AWAY.MSG is already the active file, so these six all wait behind it and fill the queue. The
  // next request is dropped, which leaves the size at 6 and CQ.RTY last.
  for (int i = 0; i < 6; ++i) QueueCannedFile(f.t, "CQ.RTY");
  bells = f.io.grid().bells();
  QueueAwayMessage(f.t);
  EXPECT_EQ(f.io.grid().bells(), bells + 2);
  EXPECT_EQ(f.t.transmitFile.queue.size(), 6u);
  EXPECT_EQ(f.t.transmitFile.queue.back(), "CQ.RTY");
}

}  // namespace
}  // namespace rtty
