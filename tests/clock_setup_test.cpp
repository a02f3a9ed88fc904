/*
 * Runs the clock dialog with typed answers and checks its rows, the clock it sets, the time type,
 * the zulu offset and the length of February. The questions come in the order time type, time,
 * date and zulu difference, and each test types its answers before the call because the dialog
 * waits for them. The two answer parsers are also tested alone: they take a base reading for the
 * parts not typed and return no value for a refused answer.
 */
#include "clock/clock_setup.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/clock_math.h"

namespace rtty {
namespace {

using platform::ClockReading;
using testing::TerminalFixture;

// A started terminal, ready to run the dialog again by hand with the
// clock at a known reading.
struct Dialog : TerminalFixture {
  // Start comes first because the settings and the clock reading below are for the later run by
  // hand, not for the start itself.
  explicit Dialog(ClockReading clock = {1984, 12, 30, 14, 2, 37}) {
    Start();
    t.settings.askClock = true;
    t.settings.timeType.clear();
    io.SetClockReading(clock);
  }
};

TEST(ClockSetup, TheDialogLineByLine) {
  Dialog f;
  f.t.settings.zuluMode = ZuluMode::Ask;
  f.io.TypeKeys("est\r14:05\r12-31-84\r5\r");
  ClockSetup(f.t);
  const char* lines[] = {
      "THE DEFAULT TIME TYPE IS 'UTC'",
      "ENTER THE TIME TYPE ? est",
      "THE TIME IS SET TO 14:02:37 EST",
      "ENTER THE TIME ? 14:05",
      "THE DATE IS SET TO 12-30-1984",
      "ENTER THE DATE ? 12-31-84",
      "ENTER THE TIME DIFFERENCE FOR ZULU TIME? 5",
      "",
  };
  for (int row = 1; row <= 8; ++row) EXPECT_EQ(f.RowTrimmed(row), lines[row - 1]) << "row " << row;
  // A time typed without seconds sets them to 0, so the 37 of the old reading is gone, while the
  // date answer leaves the new time as it is.
  EXPECT_EQ(f.io.Now(), (ClockReading{1984, 12, 31, 14, 5, 0}));
  EXPECT_EQ(f.t.settings.timeType, "EST");
  EXPECT_EQ(f.t.settings.zuluOffset, 5);
  EXPECT_EQ(f.t.settings.zuluMode, ZuluMode::Ask);
  EXPECT_EQ(f.t.calendar.MonthDays[2], 29);
}

TEST(ClockSetup, RunsAtStartUp) {
  TerminalFixture f;
  // One key each ends the title pause and the parameter-file pause.
  f.io.TypeKeys("xxedt\r\r\r4\r");
  // The dialog runs inside Start, so the keys are typed before it. After the two pauses they
  // answer edt, two empty lines that keep the time and date, and 4 for zulu.
  f.Start([](Settings& s) { s.zuluMode = ZuluMode::Ask; }, true);
  EXPECT_EQ(f.t.settings.timeType, "EDT");
  EXPECT_EQ(f.t.settings.zuluOffset, 4);
}

TEST(ClockSetup, TimeTypeAnswers) {
  struct Case {
    const char* answer;
    const char* type;
    bool zuluAsked;
  };
  // An answer is put in capitals and cut to three letters, so "eastern" becomes EAS. UTC, typed or
  // taken by default, skips the zulu question and sets the offset to 0 in place of the 7 stored
  // beforehand.
  const Case cases[] = {{"Est", "EST", true}, {"eastern", "EAS", true}, {"", "UTC", false}, {"utc", "UTC", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Dialog f;
    f.t.settings.zuluMode = ZuluMode::Ask;
    f.t.settings.zuluOffset = 7;
    f.io.TypeKeys(std::string(c.answer) + "\r\r\r" + (c.zuluAsked ? "3\r" : ""));
    ClockSetup(f.t);
    EXPECT_EQ(f.t.settings.timeType, c.type);
    EXPECT_EQ(f.t.settings.zuluOffset, c.zuluAsked ? 3 : 0);
    EXPECT_EQ(f.RowTrimmed(7), c.zuluAsked ? "ENTER THE TIME DIFFERENCE FOR ZULU TIME? 3" : "");
    // Empty answers leave the clock alone.
    EXPECT_EQ(f.io.Now(), (ClockReading{1984, 12, 30, 14, 2, 37}));
  }
}

TEST(ClockSetup, ParseTimeAnswer) {
  const ClockReading base{1984, 12, 30, 14, 2, 37};
  const std::pair<const char*, ClockReading> accepted[] = {
      {"9", {1984, 12, 30, 9, 0, 0}},     {"9.30", {1984, 12, 30, 9, 30, 0}},
      {"14:05", {1984, 12, 30, 14, 5, 0}}, {"1:2:3", {1984, 12, 30, 1, 2, 3}},
      {"23.59.59", {1984, 12, 30, 23, 59, 59}}, {"0:0", {1984, 12, 30, 0, 0, 0}},
  };
  // Parts left out become 0 and are not taken from the base: "9" gives 9:00:00, not 9:02:37. Only
  // the date comes from the base.
  for (const auto& [text, reading] : accepted) EXPECT_EQ(ParseTimeAnswer(text, base), reading) << text;
  for (const char* text : {"24", "12:60", "12:00:60", "12:", "abc", "123", "12:00:00:00", "12-00", ":30", "1 2"})
    EXPECT_EQ(ParseTimeAnswer(text, base), std::nullopt) << text;
}

TEST(ClockSetup, ParseDateAnswer) {
  const ClockReading base{1984, 12, 30, 14, 2, 37};
  const std::pair<const char*, ClockReading> accepted[] = {
      {"2-29-2000", {2000, 2, 29, 14, 2, 37}},    {"12-31-84", {1984, 12, 31, 14, 2, 37}},
      {"1/2/5", {1905, 1, 2, 14, 2, 37}},         {"12-31-1984XYZ", {1984, 12, 31, 14, 2, 37}},
      {"12-31-198412", {1984, 12, 31, 14, 2, 37}}, {"6-1-198", {1908, 6, 1, 14, 2, 37}},
      {"01/01/2001", {2001, 1, 1, 14, 2, 37}},
  };
  // A two-digit or one-digit year counts from 1900, so 84 is 1984 and 5 is 1905. Text after a
  // four-digit year is ignored, and the time of day stays that of the base.
  for (const auto& [text, reading] : accepted) EXPECT_EQ(ParseDateAnswer(text, base), reading) << text;
  // The day is checked against its month and year: 2-29-1900 fails because 1900 is no leap year.
  // Dots, which a time may use, do not separate a date.
  for (const char* text : {"12-31", "12-31-", "13-01-84", "0-1-84", "02-30-84", "2-29-1900", "12-0-84",
                           "12-31-0000", "123-1-84", "12.31.84", "x"})
    EXPECT_EQ(ParseDateAnswer(text, base), std::nullopt) << text;
}

TEST(ClockSetup, RefusedAnswersAreAskedAgain) {
  Dialog f;
  // A refused answer costs two rows, its own and the message, and then the same question returns.
  // That is why the date questions sit on rows 8 and 10.
  f.io.TypeKeys("utc\r25:00\r14:05\r12-31\r2-29-2000\r");
  ClockSetup(f.t);
  EXPECT_EQ(f.RowTrimmed(4), "ENTER THE TIME ? 25:00");
  EXPECT_EQ(f.RowTrimmed(5), "HOURS MUST BE 0 TO 23");
  EXPECT_EQ(f.RowTrimmed(6), "ENTER THE TIME ? 14:05");
  EXPECT_EQ(f.RowTrimmed(8), "ENTER THE DATE ? 12-31");
  EXPECT_EQ(f.RowTrimmed(9), "ENTER THE DATE AS MM-DD-YYYY");
  EXPECT_EQ(f.RowTrimmed(10), "ENTER THE DATE ? 2-29-2000");
  EXPECT_EQ(f.io.Now(), (ClockReading{2000, 2, 29, 14, 5, 0}));
  EXPECT_EQ(f.t.calendar.MonthDays[2], 29);
}

TEST(ClockSetup, FebruaryFromTheClockYear) {
  // Century years are leap years only when 400 divides them: 2000 has 29 days, 1900 and 2100 have
  // 28.
  const std::pair<int, int> cases[] = {{1984, 29}, {1985, 28}, {1900, 28}, {2000, 29}, {2100, 28}};
  for (const auto& [year, days] : cases) {
    Dialog f({year, 1, 15, 10, 0, 0});
    // With no questions asked, February must still be set from the year the clock already holds.
    f.t.settings.askClock = false;
    f.t.settings.timeType = "UTC";
    ClockSetup(f.t);
    EXPECT_EQ(f.t.calendar.MonthDays[2], days) << year;
    EXPECT_EQ(platform::IsLeapYear(year), days == 29) << year;
  }
}

TEST(ClockSetup, TimeSettingSkipsTheDialog) {
  // TIME=EDT with ZULU: only the zulu difference is asked.
  Dialog f;
  f.t.settings.askClock = false;
  f.t.settings.timeType = "EDT";
  f.t.settings.zuluMode = ZuluMode::Ask;
  // The difference may be negative, and "abc" is refused and asked again. The empty key queue
  // afterwards shows that both lines were read.
  f.io.TypeKeys("abc\r-1\r");
  ClockSetup(f.t);
  EXPECT_EQ(f.t.settings.timeType, "EDT");
  EXPECT_EQ(f.t.settings.zuluOffset, -1);
  EXPECT_EQ(f.io.keysWaiting(), 0u);

  // TIME=EDT with ZULU=4: nothing asked (a question would stall here).
  f.t.settings.zuluMode = ZuluMode::Given;
  f.t.settings.zuluOffset = 4;
  ClockSetup(f.t);
  EXPECT_EQ(f.t.settings.zuluOffset, 4);
  // A given offset serves for one run only; the call itself turns the mode back to asking.
  EXPECT_EQ(f.t.settings.zuluMode, ZuluMode::Ask);

  // The next start asks again, now that given has become ask.
  f.io.TypeKeys("6\r");
  ClockSetup(f.t);
  EXPECT_EQ(f.t.settings.zuluOffset, 6);
}

}  // namespace
}  // namespace rtty
