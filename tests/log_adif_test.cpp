#include "commands/log_adif.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "adif_reader.h"
#include "commands/log_book.h"

namespace rtty {
namespace {

constexpr const char* kHeader =
    "Log book exported by veltanorisk\n"
    "<ADIF_VER:5>3.1.0 <PROGRAMID:11>veltanorisk <EOH>\n";

TEST(LogAdif, TheLogBooksOwnRecordsBecomeAdifRecords) {
  // Lines as the log book writes them; the reports the comments open with
  // become fields of their own, the comments stay whole.
  const std::string log = LogRecord("12-14-1984", "09:30:15", "abcde", "599 579 TNX") + "\r\n" +
                          LogRecord("12-14-1984", "09:41:00", "W1AW/PORTABLE", "") + "\r\n";
  std::vector<std::string> problems;
  EXPECT_EQ(LogToAdif(log, 0, problems),
            std::string(kHeader) +
                "<CALL:5>ABCDE <QSO_DATE:8>19841214 <TIME_ON:6>093015 <MODE:4>RTTY <RST_SENT:3>599 "
                "<RST_RCVD:3>579 <COMMENT:11>599 579 TNX <EOR>\n"
                "<CALL:10>W1AW/PORTA <QSO_DATE:8>19841214 <TIME_ON:6>094100 <MODE:4>RTTY <EOR>\n");
  EXPECT_TRUE(problems.empty());
}

TEST(LogAdif, LocalTimeGoesToUtcAcrossDaysMonthsAndYears) {
  struct Case {
    const char* date;
    const char* time;
    int offsetMinutes;
    const char* adifDate;
    const char* adifTime;
  };
  const Case cases[] = {
      {"12-31-1984", "21:15:07", -300, "19850101", "021507"},  // EST, into the new year
      {"03-01-2024", "01:00:00", 120, "20240229", "230000"},   // back into a leap day
      {"03-01-2023", "01:00:00", 120, "20230228", "230000"},
      {"07-04-2026", "12:00:59", 330, "20260704", "063059"},   // half an hour
      {"01-01-1930", "00:00:00", 0, "19300101", "000000"},     // the first day ADIF has
      {"12-31-2199", "23:59:59", 0, "21991231", "235959"},     // the last one taken
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    const std::string adif = LogToAdif(LogRecord(c.date, c.time, "K1ABC", "") + "\r\n", c.offsetMinutes, problems);
    EXPECT_NE(adif.find(std::string("<QSO_DATE:8>") + c.adifDate + " <TIME_ON:6>" + c.adifTime), std::string::npos)
        << c.date << " " << c.time << " " << c.offsetMinutes << "\n" << adif;
    EXPECT_TRUE(problems.empty());
  }
}

TEST(LogAdif, OddLinesAreNamedWithTheirNumbersAndTheRestStillComesOut) {
  const std::string log =
      "12-14-1984  09:30:15  ABCDE       599 TNX\r\n"        // 1: good
      "\r\n"                                                   // 2: blank, no record
      "hello there\r\n"                                        // 3
      "13-14-1984  09:30:15  ABCDE\r\n"                        // 4: month 13
      "02-30-1984  09:30:15  ABCDE\r\n"                        // 5: no 30 February
      "12-14-1984  24:00:00  ABCDE\r\n"                        // 6
      "12-14-1984  09:30:15              599\r\n"              // 7: no call sign
      "12-14-1984 09:30:15 ABCDE\n"                            // 8: columns shifted
      "12-15-1984  10:00:00  N0CALL\n"                         // 9: good, the blanks after it trimmed away
      "12-15-1984  10:00:01  W2XYZ       \xfa" "73\n"          // 10: a comment ADIF cannot carry
      "12-15-1984  10:00:02  DL/K1ABC/QRP 73\n"                // 11: the call runs into the comments
      "12-15-1984  10:00:03   K1ABC      73\n"                 // 12: the call is not where it belongs
      "12-15-1984  10:00:04  K\x81" "1ABC      73\n"           // 13: nor is this a call ADIF can carry
      "01-01-1900  12:00:00  K1ABC\n"                          // 14: before 1930
      "01-01-0000  00:00:00  K1ABC\n"                          // 15: the year 0 and then back a day
      "12-31-9999  23:00:00  K1ABC\n"                          // 16: the year 9999
      "01-01-1930  00:30:00  K1ABC\n"                          // 17: back into 1929 by the offset
      "\x1a" "12-15-1984  10:00:05  IGNORED\r\n";              // after the end of the file
  std::vector<std::string> problems;
  const std::string adif = LogToAdif(log, 60, problems);
  const std::string columns =
      "not a log record (date mm-dd-yyyy, two blanks, time hh:mm:ss, two blanks, the call in ten columns, "
      "two blanks, comments)";
  const std::string outside = "the date in UTC lies outside 1930 to 2199";
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "line 3: " + columns,
                          "line 4: no such date or time",
                          "line 5: no such date or time",
                          "line 6: no such date or time",
                          "line 7: no call sign",
                          "line 8: " + columns,
                          "line 10: comment left out: ADIF carries ASCII only",
                          "line 11: " + columns,
                          "line 12: the call does not start in column 23",
                          "line 13: the call has a character ADIF cannot carry (ASCII only)",
                          "line 14: " + outside,
                          "line 15: " + outside,
                          "line 16: " + outside,
                          "line 17: " + outside,
                      }));
  EXPECT_EQ(adif, std::string(kHeader) +
                      "<CALL:5>ABCDE <QSO_DATE:8>19841214 <TIME_ON:6>083015 <MODE:4>RTTY <RST_SENT:3>599 "
                      "<COMMENT:7>599 TNX <EOR>\n"
                      "<CALL:6>N0CALL <QSO_DATE:8>19841215 <TIME_ON:6>090000 <MODE:4>RTTY <EOR>\n"
                      "<CALL:5>W2XYZ <QSO_DATE:8>19841215 <TIME_ON:6>090001 <MODE:4>RTTY <EOR>\n");
  // With the offset the other way, into the year 10000.
  problems.clear();
  LogToAdif("12-31-9999  23:30:00  K1ABC\n", -60, problems);
  EXPECT_EQ(problems, std::vector<std::string>{"line 1: " + outside});
}

// What the export prints reads back with a reader of other hands, field
// for field.
TEST(LogAdif, AnIndependentReaderReadsTheExportBack) {
  std::string log;
  log += LogRecord("12-14-1984", "09:30:15", "ABCDE", "599 TNX") + "\r\n";
  log += LogRecord("12-31-1999", "23:59:59", "dl/k1abc/p", "<EOR> IN A COMMENT <CALL:3>X") + "\r\n";
  log += LogRecord("02-29-2024", "00:00:00", "W1AW", std::string(200, 'Q')) + "\r\n";
  log += "garbage\r\n";
  log += LogRecord("02-29-2024", "00:00:01", "K1ABC", "N\x94" "T ASCII") + "\r\n";
  std::vector<std::string> problems;
  const std::string adif = LogToAdif(log, -300, problems);
  EXPECT_EQ(problems.size(), 2u);

  const std::filesystem::path file = std::filesystem::temp_directory_path() / "log_adif_test_export.adi";
  std::ofstream(file, std::ios::binary) << adif;
  const testing::AdifReading r = testing::ReadAdif(file.string());
  std::filesystem::remove(file);
  if (!r.available) GTEST_SKIP() << r.why;
  EXPECT_EQ(r.status, 0) << ::testing::PrintToString(r.problems);
  EXPECT_EQ(r.header,
            R"({"text":"Log book exported by veltanorisk","adif_ver":"3.1.0","programid":"veltanorisk"})");
  EXPECT_EQ(r.records, (std::vector<std::string>{
                           R"({"call":"ABCDE","qso_date":"19841214","time_on":"143015","mode":"RTTY",)"
                           R"("rst_sent":"599","comment":"599 TNX"})",
                           R"({"call":"DL/K1ABC/P","qso_date":"20000101","time_on":"045959","mode":"RTTY",)"
                           R"("comment":"<EOR> IN A COMMENT <CALL:3>X"})",
                           R"({"call":"W1AW","qso_date":"20240229","time_on":"050000","mode":"RTTY",)"
                           R"("comment":")" +
                               std::string(200, 'Q') + R"("})",
                           R"({"call":"K1ABC","qso_date":"20240229","time_on":"050001","mode":"RTTY"})",
                       }));
}

}  // namespace
}  // namespace rtty
