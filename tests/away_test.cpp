#include "commands/away.h"

#include <gtest/gtest.h>

#include <string>

#include "commands/receive_file.h"
#include "fixture.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

constexpr std::uint8_t kAltN = 49;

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
  EXPECT_EQ(f.io.ReadFile("MINE.TXT"), "Z\r\n");
  EXPECT_EQ(f.io.ReadFile("WHILE.OUT"), "\r\n");
}

}  // namespace
}  // namespace rtty
