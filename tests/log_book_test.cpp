#include "commands/log_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

constexpr std::uint8_t kAltL = 38;

struct LogFixture : TerminalFixture {
  LogFixture() {
    Start();
    io.SetClockReading({1984, 12, 14, 9, 30, 15});
  }
  // The operator's lines for both questions, then the log book.
  std::string Log(const std::string& answers) {
    io.TypeKeys(answers);
    LogContact(t);
    EXPECT_EQ(io.keysWaiting(), 0u);
    return io.ReadFile("LOG.RTY");
  }
};

TEST(LogBook, RecordColumns) {
  struct Case {
    const char* name;
    std::string call, comments, record;
  };
  const std::vector<Case> cases = {
      {"example", "ABCDE", "599 TNX", "12-14-1984  09:30:15  ABCDE       599 TNX"},
      {"call cut to ten", "ABCDEFGHIJKL", "X", "12-14-1984  09:30:15  ABCDEFGHIJ  X"},
      {"empty call", "", "599", "12-14-1984  09:30:15              599"},
      {"empty comments", "W1AW", "", "12-14-1984  09:30:15  W1AW        "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LogRecord("12-14-1984", "09:30:15", c.call, c.comments), c.record);
  }
}

TEST(LogBook, AltLAppendsTheRecordToTheByte) {
  LogFixture f;
  f.io.TypeAlt(kAltL);
  f.io.TypeKeys("ABCDE\r599 TNX\r");
  f.Passes(1);
  EXPECT_EQ(f.io.ReadFile("LOG.RTY"), "12-14-1984  09:30:15  ABCDE       599 TNX\r\n");
  // The status row is the date again afterwards.
  EXPECT_EQ(f.RowTrimmed(f.t.layout.statusRow), std::string(14, ' ') + "12-14-1984");
}

TEST(LogBook, AnswersFollowThePromptRules) {
  LogFixture f;
  f.io.WriteFile("LOG.RTY", "OLD LINE\r\n");
  // Blanks round the call dropped; a comma outside quotes asks again.
  const std::string log = f.Log("  W1AW  \rTNX, 73\r\"TNX, 73\"\r");
  EXPECT_EQ(log, "OLD LINE\r\n12-14-1984  09:30:15  W1AW        TNX, 73\r\n");
  EXPECT_EQ(f.RowTrimmed(24), "?Redo from start");
  // A 12-character call and an empty one, in order after the others.
  f.Log("ABCDEFGHIJKL\r\r");
  EXPECT_EQ(f.Log("\r599\r"), log + "12-14-1984  09:30:15  ABCDEFGHIJ  \r\n" +
                                 "12-14-1984  09:30:15              599\r\n");
}

TEST(LogBook, OpenFailureWritesNothingAndGoesOn) {
  LogFixture f;
  f.io.FailNextOpen(platform::kErrFileAlreadyOpen);
  f.Log("ABCDE\r599\r");
  EXPECT_FALSE(f.io.FileExists("LOG.RTY"));
  EXPECT_EQ(f.RowTrimmed(24), "FILE ALREADY OPEN");
  EXPECT_FALSE(f.Passes(2));
}

}  // namespace
}  // namespace rtty
