/*
 * Checks how date and time formats are filled in, first as plain text and then through a running
 * terminal. The tables pair a format, a date as month-day-year and a time with the finished text.
 * FormatDateTimeStamp also takes a calendar, which MakeCalendar builds with a February of the
 * wanted length; FormatPacketDateTime needs none. The last test sets the virtual clock and
 * settings before it calls the two send functions.
 */
#include "clock/stamps.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace rtty {
namespace {

Calendar MakeCalendar(int february = 28) {
  Calendar c;
  FillCalendar(c);
  // Months count from 1, so index 2 is February. It is set after FillCalendar so that the wanted
  // length is the one that stands.
  c.MonthDays[2] = february;
  return c;
}

TEST(Stamps, ExamplesAndTokenRules) {
  struct Case {
    std::string format;
    ZuluMode mode;
    int offset;
    std::string type;
    std::string result;
  };
  // A token is replaced once, at the first place it is found. In "YYYY YYYY" the long year takes
  // the first group, then YY takes the next two letters, which leaves "1984 84YY".
  const Case cases[] = {
      {"HH:MM:SS TMT    MONTH DD, YYYY", ZuluMode::Off, 0, "EST", "09:30:15 EST    December 14, 1984"},
      {"DDHHMMZ MON YY", ZuluMode::Ask, 5, "EST", "141430Z Dec 84"},
      {"HH:MM:SS TMT    DD.MON.YYYY", ZuluMode::Off, 0, "EST", "09:30:15 EST    14.Dec.1984"},
      {"YYYY YYYY", ZuluMode::Off, 0, "EST", "1984 84YY"},
      {"NO TOKENS HERE", ZuluMode::Off, 0, "EST", "NO TOKENS HERE"},
      {"", ZuluMode::Off, 0, "EST", ""},
      {"MONTH/MO/MON", ZuluMode::Off, 0, "EST", "December/12/Dec"},  // MON finds nothing in the name
      {"TMT|TMT", ZuluMode::Off, 0, "", "|TMT"},
      {"HH TMT", ZuluMode::Given, 5, "UTC", "09 UTC"},  // given is not yet in use
      {"DDDD HHHH", ZuluMode::Off, 0, "X", "14DD 09HH"},
  };
  const Calendar calendar = MakeCalendar();
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTimeStamp(c.format, "12-14-1984", "09:30:15", c.mode, c.offset, c.type, calendar), c.result)
        << c.format;
}

TEST(Stamps, ZuluRollOver) {
  struct Case {
    const char* date;
    const char* time;
    int offset;
    int february;
    const char* result;  // "YYYY-MO-DD HH YY"
  };
  // The offset is added to the hour and whole days carry into the date: 10 - 35 is -25, which is
  // hour 23 two days earlier, so 01-01-1985 becomes 12-30-1984.
  const Case cases[] = {
      {"12-31-1984", "21:00:00", 5, 28, "1985-01-01 02 85"},
      {"02-28-1984", "22:00:00", 3, 29, "1984-02-29 01 84"},
      {"02-28-1985", "22:00:00", 3, 28, "1985-03-01 01 85"},
      {"01-01-1985", "02:00:00", -5, 28, "1984-12-31 21 84"},
      {"03-01-1984", "01:00:00", -2, 29, "1984-02-29 23 84"},
      {"04-30-1984", "23:30:00", 1, 29, "1984-05-01 00 84"},
      {"05-01-1984", "00:00:00", -1, 29, "1984-04-30 23 84"},
      {"12-31-1999", "23:00:00", 1, 28, "2000-01-01 00 00"},
      {"01-01-2000", "00:00:00", -1, 29, "1999-12-31 23 99"},
      {"06-15-1984", "10:00:00", 0, 29, "1984-06-15 10 84"},
      {"06-15-1984", "10:00:00", 13, 29, "1984-06-15 23 84"},
      {"06-15-1984", "10:00:00", -10, 29, "1984-06-15 00 84"},
      // A day or more: the date moves by as many days.
      {"12-30-1984", "10:00:00", 48, 28, "1985-01-01 10 85"},
      {"01-01-1985", "10:00:00", -35, 28, "1984-12-30 23 84"},
  };
  // Ask is the mode that shifts the hour here; Given leaves it alone, as the table of the first
  // test shows.
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTimeStamp("YYYY-MO-DD HH YY", c.date, c.time, ZuluMode::Ask, c.offset, "EST",
                                  MakeCalendar(c.february)),
              c.result)
        << c.date << " " << c.time << " " << c.offset;
}

TEST(Stamps, PacketLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"DAY YYMODDHHMMSS", "DAY 841214093015"},
      {"YYYY/MO/DD HH:MM:SS", "1984/12/14 09:30:15"},
      {"MONTH TMT", "12NTH TMT"},  // no month names or time type here
      {"", ""},
  };
  for (const auto& [format, result] : cases) EXPECT_EQ(FormatPacketDateTime(format, "12-14-1984", "09:30:15"), result);
}

TEST(Stamps, SentAsTextAndAsALine) {
  testing::TerminalFixture f;
  f.Start([](Settings& s) { s.dateTimeFormat = "DDHHMMZ MON YY"; });
  // As the clock dialog leaves them for a local time type.
  f.t.settings.timeType = "EST";
  f.t.settings.zuluMode = ZuluMode::Ask;
  f.t.settings.zuluOffset = 5;
  f.io.SetClockReading({1984, 12, 31, 21, 0, 0});
  // Text already waiting must survive: the stamp goes behind it and ends with a carriage return.
  f.t.insertQueue.text = TextOf("DE ");
  SendDateTimeStamp(f.t);
  EXPECT_EQ(f.t.insertQueue.text, TextOf("DE 010200Z Jan 85\r"));
  EXPECT_TRUE(f.t.insertQueue.active);

  f.io.ClearWrites();
  // The packet line keeps the local reading, hour 21 of December 31, although the zulu offset of 5
  // is still set.
  SendPacketDateTime(f.t);
  EXPECT_EQ(f.io.LineOutput(), "DAY 841231210000\r");
}

}  // namespace
}  // namespace rtty
