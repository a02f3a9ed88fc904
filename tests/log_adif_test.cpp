#include "commands/log_adif.h"

#include <gtest/gtest.h>

#include "commands/log_book.h"

namespace rtty {
namespace {

constexpr const char* kHeader =
    "Log book exported by veltanorisk\n"
    "<ADIF_VER:5>3.1.0 <PROGRAMID:11>veltanorisk <EOH>\n";

TEST(LogAdif, TheLogBooksOwnRecordsBecomeAdifRecords) {
  // Lines as the log book writes them.
  const std::string log = LogRecord("12-14-1984", "09:30:15", "ABCDE", "599 TNX") + "\r\n" +
                          LogRecord("12-14-1984", "09:41:00", "W1AW/PORTABLE", "") + "\r\n";
  std::vector<std::string> problems;
  EXPECT_EQ(LogToAdif(log, 0, problems),
            std::string(kHeader) +
                "<CALL:5>ABCDE <QSO_DATE:8>19841214 <TIME_ON:6>093015 <MODE:4>RTTY <COMMENT:7>599 TNX <EOR>\n"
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
      {"07-04-2026", "12:00:00", 0, "20260704", "120000"},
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
      "12-14-1984  09:30:15  ABCDE       599 TNX\r\n"  // 1: good
      "\r\n"                                             // 2: blank, no record
      "hello there\r\n"                                  // 3
      "13-14-1984  09:30:15  ABCDE\r\n"                  // 4: month 13
      "02-30-1984  09:30:15  ABCDE\r\n"                  // 5: no 30 February
      "12-14-1984  24:00:00  ABCDE\r\n"                  // 6
      "12-14-1984  09:30:15              599\r\n"        // 7: no call sign
      "12-14-1984 09:30:15 ABCDE\n"                      // 8: columns shifted
      "12-15-1984  10:00:00  N0CALL\n"                   // 9: good, LF ends and no comments
      "12-15-1984  10:00:01  W2XYZ       \xfa" "73\n"    // 10: good, a byte outside ASCII
      "\x1a" "12-15-1984  10:00:02  IGNORED\r\n";        // after the end of the file
  std::vector<std::string> problems;
  const std::string adif = LogToAdif(log, 0, problems);
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "line 3: not a log record (date mm-dd-yyyy, time hh:mm:ss, call, comments)",
                          "line 4: no such date or time",
                          "line 5: no such date or time",
                          "line 6: no such date or time",
                          "line 7: no call sign",
                          "line 8: not a log record (date mm-dd-yyyy, time hh:mm:ss, call, comments)",
                      }));
  EXPECT_EQ(adif, std::string(kHeader) +
                      "<CALL:5>ABCDE <QSO_DATE:8>19841214 <TIME_ON:6>093015 <MODE:4>RTTY <COMMENT:7>599 TNX <EOR>\n"
                      "<CALL:6>N0CALL <QSO_DATE:8>19841215 <TIME_ON:6>100000 <MODE:4>RTTY <EOR>\n"
                      "<CALL:5>W2XYZ <QSO_DATE:8>19841215 <TIME_ON:6>100001 <MODE:4>RTTY <COMMENT:3>?73 <EOR>\n");
}

}  // namespace
}  // namespace rtty
