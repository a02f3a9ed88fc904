/*
 * Drives the away mode through a simulated terminal: an Alt key turns it on, received bytes are
 * fed in, and passes of the main loop let it react. A trigger in the received text starts
 * collecting into a file and queues an away message and a time stamp; an end code stops the
 * collecting. The checks read the terminal's state, the files and the message row.
 */
#include "commands/away.h"

#include <gtest/gtest.h>

#include <string>

#include "commands/receive_file.h"
#include "fixture.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

constexpr std::uint8_t kAltN = 49;

// ASCII line mode, the mode on, an answer file ready.
struct AwayFixture : TerminalFixture {
  AwayFixture() {
    Start([](Settings& s) { s.mode = LineMode::ASCII; });
    AltN();
  }
  // The constructor has already turned the mode on, so a further call in a test turns it off.
  void AltN() {
    io.TypeAlt(kAltN);
    Passes(1);
  }
  void Receive(const std::string& bytes) {
    io.FeedLine(bytes);
    // Two passes more than there are bytes, so a reaction still absent afterwards is waiting for
    // another byte, not for time.
    Passes(static_cast<int>(bytes.size()) + 2);
  }
  // Every character entered into the transmit buffer so far.
  std::string Entered() {
    return UnsentText();
  }
};

TEST(NotAtKeys, AltNFlipsTheFlagWithAMessage) {
  TerminalFixture f;
  f.Start();
  f.io.TypeAlt(kAltN);
  f.Passes(1);
  EXPECT_TRUE(f.t.notAtKeys);
  EXPECT_EQ(f.RowTrimmed(24), "NOT AT KEYS MSG ON");
  f.io.TypeAlt(kAltN);
  f.Passes(1);
  EXPECT_FALSE(f.t.notAtKeys);
  EXPECT_EQ(f.RowTrimmed(24), "NOT AT KEYS MSG OFF");
}

TEST(NotAtKeys, AwayReplyCollectsInWhileOutButNeverTakesTheOperatorsFile) {
  TerminalFixture f;
  f.Start();
  f.t.selcal = {false, true, true, "CALLS.TXT"};  // left over from SELCAL
  AwayReply(f.t);
  EXPECT_TRUE(f.t.receiveFile.open);
  EXPECT_EQ(f.t.receiveFile.name, "WHILE.OUT");
  EXPECT_FALSE(f.t.printer.on);
  StopSelectiveCopy(f.t);
  EXPECT_FALSE(f.t.receiveFile.open);

  f.io.TypeKeys("MINE.TXT\rN\r");
  ToggleReceiveFile(f.t);
  AwayReply(f.t);
  EXPECT_EQ(f.t.receiveFile.name, "MINE.TXT");
  ReceiveFileWrite(f.t, 'Z', 'Z', 0);
  StopSelectiveCopy(f.t);
  ToggleReceiveFile(f.t);
  // A line end is written on closing: Z becomes Z CR LF, and WHILE.OUT, closed with nothing
  // collected, holds CR LF alone.
  EXPECT_EQ(f.io.ReadFile("MINE.TXT"), "Z\r\n");
  EXPECT_EQ(f.io.ReadFile("WHILE.OUT"), "\r\n");
}

TEST(NotAtKeys, TriggerThenOneByteCollectsFromThatByteToTheEndCode) {
  AwayFixture f;
  f.Receive("* CONNECTE");
  EXPECT_FALSE(f.t.receiveFile.open);
  f.io.FeedLine("D");
  f.Passes(1);
  EXPECT_TRUE(f.t.receiveFile.open);
  EXPECT_EQ(f.t.receiveFile.name, "WHILE.OUT");
  f.Receive(" HELLO\r\nNNNN");
  EXPECT_TRUE(f.t.receiveFile.open);
  // The end code takes effect only at the byte after it, and that byte is not kept: the X is
  // missing from the file.
  f.Receive("X");
  EXPECT_FALSE(f.t.receiveFile.open);
  EXPECT_EQ(f.io.ReadFile("WHILE.OUT"), "D HELLO\r\nNNNN\r\n");
  // The mode stays on: the next trigger appends.
  f.Receive("* CONNECTED AGAIN");
  EXPECT_TRUE(f.t.receiveFile.open);
  f.io.PressFunctionKey(3);
  f.Passes(1);
  EXPECT_EQ(f.io.ReadFile("WHILE.OUT"), "D HELLO\r\nNNNN\r\nD AGAIN\r\n");
  EXPECT_FALSE(f.t.printer.on);
}

TEST(NotAtKeys, TriggerQueuesAwayMessageThenStamp) {
  AwayFixture f;
  f.io.WriteFile("AWAY.MSG", "NOT HERE\r");
  f.io.SetClockReading({1984, 12, 14, 9, 30, 15});
  f.Receive("* CONNECTE");
  EXPECT_FALSE(f.t.transmitFile.active);
  f.io.FeedLine("D");
  f.Passes(1);
  EXPECT_TRUE(f.t.transmitFile.active);
  EXPECT_EQ(f.t.transmitFile.name, "AWAY.MSG");
  EXPECT_TRUE(f.t.insertQueue.active);
  f.Passes(60);
  // In the buffer AWAY.MSG comes first, then the stamp; nothing is sent
  // while receiving.
  const std::string entered = f.Entered();
  EXPECT_EQ(entered.rfind("NOT HERE\r", 0), 0u) << entered;
  EXPECT_NE(entered.find("09:30"), std::string::npos) << entered;
  EXPECT_EQ(f.t.serial.direction, Direction::Receive);
  EXPECT_EQ(f.io.LineOutput(), "");
}

TEST(NotAtKeys, MissingAwayMessageStillStampsAndCollects) {
  AwayFixture f;
  f.io.SetClockReading({1984, 12, 14, 9, 30, 15});
  f.Receive("* CONNECTED");
  EXPECT_EQ(f.RowTrimmed(24), "FILE NOT FOUND");
  EXPECT_FALSE(f.t.transmitFile.active);
  EXPECT_TRUE(f.t.receiveFile.open);
  f.Passes(60);
  // With no message to go first, the stamp opens the buffer.
  EXPECT_EQ(f.Entered().rfind("09:30", 0), 0u) << f.Entered();
}

TEST(NotAtKeys, PartialTriggerCompletesAcrossOffAndOn) {
  AwayFixture f;
  f.Receive("* CONN");
  f.AltN();
  f.AltN();
  EXPECT_TRUE(f.t.notAtKeys);
  // The match stood at 6 characters through the switching: ECTE completes the ten of the trigger,
  // and D is the byte that starts the collecting.
  f.Receive("ECTED");
  EXPECT_TRUE(f.t.receiveFile.open);
  EXPECT_EQ(f.t.receiveFile.name, "WHILE.OUT");
}

TEST(NotAtKeys, OperatorsFileKeepsTheTraffic) {
  AwayFixture f;
  f.io.PressFunctionKey(3);
  f.io.TypeKeys("MINE.TXT\rN\r");
  f.Passes(1);
  ASSERT_TRUE(f.t.receiveFile.open);
  f.Receive("* CONNECTED");
  EXPECT_EQ(f.t.receiveFile.name, "MINE.TXT");
  // The end code and a byte after it do not close a file the operator opened.
  f.Receive("NNNNX");
  EXPECT_TRUE(f.t.receiveFile.open);
  EXPECT_FALSE(f.io.FileExists("WHILE.OUT"));
}

}  // namespace
}  // namespace rtty
