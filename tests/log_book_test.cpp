#include "commands/log_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adif_reader.h"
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
  platform::CellGrid& g = f.io.grid();
  const int row = g.row(), column = g.col();
  f.io.FailNextOpen(platform::kErrFileAlreadyOpen);
  f.Log("ABCDE\r599\r");
  EXPECT_FALSE(f.io.FileExists("LOG.RTY"));
  EXPECT_EQ(f.RowTrimmed(24), "FILE ALREADY OPEN");
  // The trap's message did not take the transmit cursor's place.
  EXPECT_EQ(g.row(), row);
  EXPECT_EQ(g.col(), column);
  // The ADIF log has the contact all the same.
  EXPECT_NE(f.io.ReadFile("LOG.ADI").find("<CALL:5>ABCDE"), std::string::npos);
  EXPECT_FALSE(f.Passes(2));
}

// --- The live ADIF log ------------------------------------------------------

constexpr const char* kAdifHeader =
    "Contacts logged by veltanorisk\n"
    "<ADIF_VER:5>3.1.0 <PROGRAMID:11>veltanorisk <EOH>\n";

TEST(LiveAdif, EachContactIsAWholeRecordAtOnceWithTheHeaderFirst) {
  LogFixture f;
  f.Log("dl1abc\r599 579 TNX FER QSO\r");
  const std::string first =
      "<CALL:6>DL1ABC <QSO_DATE:8>19841214 <TIME_ON:6>093015 <MODE:4>RTTY <RST_SENT:3>599 <RST_RCVD:3>579 "
      "<COMMENT:19>599 579 TNX FER QSO <EOR>\n";
  EXPECT_EQ(f.io.ReadFile("LOG.ADI"), kAdifHeader + first);
  // The rig's frequency, once known, gives FREQ and BAND.
  f.t.rig.frequencyHz = 14'085'000;
  f.io.SetClockReading({1984, 12, 14, 9, 41, 0});
  f.Log("W1AW\r\r");
  EXPECT_EQ(f.io.ReadFile("LOG.ADI"),
            kAdifHeader + first +
                "<CALL:4>W1AW <QSO_DATE:8>19841214 <TIME_ON:6>094100 <MODE:4>RTTY <FREQ:6>14.085 <BAND:3>20m "
                "<EOR>\n");
  EXPECT_EQ(f.io.ReadFile("LOG.RTY"), "12-14-1984  09:30:15  dl1abc      599 579 TNX FER QSO\r\n"
                                      "12-14-1984  09:41:00  W1AW        \r\n");
  EXPECT_EQ(f.RowTrimmed(24), "");  // nothing to say
}

TEST(LiveAdif, AnEmptyFileGetsTheHeaderAnotherProgramsFileNone) {
  LogFixture f;
  f.io.WriteFile("LOG.ADI", "");
  f.Log("K1ABC\r\r");
  EXPECT_EQ(f.io.ReadFile("LOG.ADI").rfind(kAdifHeader, 0), 0u);
  LogFixture other;
  other.io.WriteFile("LOG.ADI", "<CALL:4>W1AW <EOR>\n");
  other.Log("K1ABC\r\r");
  EXPECT_EQ(other.io.ReadFile("LOG.ADI"),
            "<CALL:4>W1AW <EOR>\n<CALL:5>K1ABC <QSO_DATE:8>19841214 <TIME_ON:6>093015 <MODE:4>RTTY <EOR>\n");
}

TEST(LiveAdif, TheClockGoesToUtcByTheZuluOffsetAndWithoutOneNothingIsGuessed) {
  LogFixture f;
  f.t.settings.timeType = "EST";
  f.t.settings.zuluMode = ZuluMode::Ask;
  f.t.settings.zuluOffset = 5;
  f.io.SetClockReading({1984, 12, 31, 21, 15, 7});
  f.Log("K1ABC\r\r");
  EXPECT_NE(f.io.ReadFile("LOG.ADI").find("<QSO_DATE:8>19850101 <TIME_ON:6>021507"), std::string::npos);
  EXPECT_EQ(f.io.ReadFile("LOG.RTY"), "12-31-1984  21:15:07  K1ABC       \r\n");  // the clock as kept

  LogFixture local;
  local.t.settings.timeType = "EST";
  local.Log("K1ABC\r\r");
  EXPECT_FALSE(local.io.FileExists("LOG.ADI"));
  EXPECT_TRUE(local.io.FileExists("LOG.RTY"));
  EXPECT_EQ(local.RowTrimmed(24), "LOG.ADI NOT WRITTEN: THE CLOCK KEEPS EST WITH NO ZULU OFFSET");
}

TEST(LiveAdif, TabTypesTheQsoIdCallAndAnOperatorWhoIgnoresItGetsWhatHeDid) {
  LogFixture f;
  f.t.messages.QsoCall = "dl/k1abc/qrp";
  // While the question waits, the message row offers the call.
  std::string offer;
  f.io.onIdle = [&] {
    if (!offer.empty()) return;
    offer = f.RowTrimmed(24);
    f.io.TypeKeys("\t\r73\r");
  };
  const long bells = f.io.grid().bells();
  f.io.TypeAlt(kAltL);
  f.Passes(1);
  f.io.onIdle = nullptr;
  EXPECT_EQ(offer, "TAB TYPES THE QSO ID CALL dl/k1abc/qrp");
  EXPECT_EQ(f.io.grid().bells(), bells);  // a cut call is said, not rung
  // LOG.RTY holds what its ten columns take, and says so; the ADIF log
  // has the call whole, in capitals.
  EXPECT_EQ(f.io.ReadFile("LOG.RTY"), "12-14-1984  09:30:15  dl/k1abc/q  73\r\n");
  EXPECT_NE(f.io.ReadFile("LOG.ADI").find("<CALL:12>DL/K1ABC/QRP "), std::string::npos);
  EXPECT_EQ(f.RowTrimmed(24), "LOG.RTY HOLDS THE CALL CUT TO 10 CHARACTERS, LOG.ADI WHOLE");

  // Tab completes a beginning of the call, and does nothing after another.
  f.Log("dl/\t\r\r");
  f.Log("w1\taw\r\r");
  // Typed over or left empty, the answer is the operator's: an empty one
  // is still a contact with no call in LOG.RTY, and none in the ADIF log.
  f.Log("G4XYZ\r\r");
  const long before = f.io.grid().bells();
  f.Log("\r\r");
  EXPECT_EQ(f.io.grid().bells(), before + 1);
  const std::string log = f.io.ReadFile("LOG.RTY");
  EXPECT_NE(log.find("dl/k1abc/q  \r\n12-14-1984  09:30:15  w1aw        \r\n"
                     "12-14-1984  09:30:15  G4XYZ       \r\n12-14-1984  09:30:15              \r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(f.RowTrimmed(24), "LOG.ADI NOT WRITTEN: NO CALL SIGN");
}

TEST(LiveAdif, LongCommentsScrollOnTheStatusRowAndStayWhole) {
  LogFixture f;
  std::string comments;
  for (int i = 0; comments.size() < 100; ++i) comments += "WORD" + std::to_string(i) + " ";
  comments.pop_back();
  std::string row;
  f.io.onIdle = [&] {
    if (!row.empty()) return;
    // The comment typed, then three taken back: the row shows its end.
    row = f.RowTrimmed(f.t.layout.statusRow);
    f.io.TypeKeys("\b\b\b\r");
  };
  f.io.TypeAlt(kAltL);
  f.io.TypeKeys("K1ABC\r" + comments + "XYZ");
  f.Passes(1);
  f.io.onIdle = nullptr;
  // 79 cells: the question, then the comment's last 43 characters and the
  // cursor's cell.
  EXPECT_EQ(row, "ENTER COMMENTS AND/OR OTHER DATA ? " + (comments + "XYZ").substr(comments.size() + 3 - 43));
  EXPECT_EQ(f.io.ReadFile("LOG.RTY"), "12-14-1984  09:30:15  K1ABC       " + comments + "\r\n");
  const std::string field = "<COMMENT:" + std::to_string(comments.size()) + ">" + comments + " <EOR>";
  EXPECT_NE(f.io.ReadFile("LOG.ADI").find(field), std::string::npos);
  // The answer ends at the longest line a prompt takes, with the bell.
  f.Log("K1ABC\r" + std::string(300, 'Q') + "\r");
  EXPECT_NE(f.io.ReadFile("LOG.RTY").find("  " + std::string(255, 'Q') + "\r\n"), std::string::npos);
}

TEST(LiveAdif, TextAdifCannotCarryIsLeftOutAndSaid) {
  LogFixture f;
  // Code page 437 letters from the keyboard: LOG.RTY takes them as typed.
  f.Log("K1ABC\r599 M\x81LLER\r");
  EXPECT_EQ(f.io.ReadFile("LOG.RTY"), "12-14-1984  09:30:15  K1ABC       599 M\x81LLER\r\n");
  EXPECT_EQ(f.io.ReadFile("LOG.ADI"), std::string(kAdifHeader) +
                                          "<CALL:5>K1ABC <QSO_DATE:8>19841214 <TIME_ON:6>093015 <MODE:4>RTTY "
                                          "<RST_SENT:3>599 <EOR>\n");
  EXPECT_EQ(f.RowTrimmed(24), "LOG.ADI: COMMENTS LEFT OUT, ADIF CARRIES ONLY ASCII");
  f.Log("K\x9a" "1ABC\r\r");
  EXPECT_EQ(f.RowTrimmed(24), "LOG.ADI NOT WRITTEN: ADIF CARRIES ONLY ASCII IN THE CALL");
  EXPECT_EQ(f.io.ReadFile("LOG.ADI").find("K\x9a"), std::string::npos);
}

TEST(LiveAdif, AFileThatCannotBeWrittenKeepsWhatItHadAndIsSaid) {
  LogFixture f;
  f.Log("W1AW\r\r");
  const std::string before = f.io.ReadFile("LOG.ADI");
  // Room for the log book's line, not for the ADIF record.
  f.io.DiskFullAfter(60);
  f.Log("K1ABC\r599\r");
  EXPECT_EQ(f.io.ReadFile("LOG.ADI"), before);
  EXPECT_NE(f.io.ReadFile("LOG.RTY").find("K1ABC       599\r\n"), std::string::npos);
  EXPECT_EQ(f.RowTrimmed(24), "LOG.ADI NOT WRITTEN: DISK FULL");
  f.io.DiskFullAfter(-1);
  // The setting names another file; one in no folder is said by its name.
  f.t.settings.adifFileName = "NOWHERE/RTTY.ADI";
  f.Log("K1ABC\r\r");
  EXPECT_EQ(f.RowTrimmed(24), "NOWHERE/RTTY.ADI NOT WRITTEN: PATH NOT FOUND");
  f.t.settings.adifFileName = "RTTY.ADI";
  f.Log("K1ABC\r\r");
  EXPECT_EQ(f.io.ReadFile("RTTY.ADI").rfind(kAdifHeader, 0), 0u);
}

// Every record the live log writes reads back with a reader of other
// hands, field for field.
TEST(LiveAdif, AnIndependentReaderReadsTheLiveLogBack) {
  LogFixture f;
  f.t.messages.QsoCall = "vk2/g4xyz";
  f.Log("\t\r\"599 579 TNX, 73 <EOR>\"\r");
  f.t.rig.frequencyHz = 7'085'500;
  f.Log("k1abc\r" + std::string(120, 'Z') + "\r");
  f.Log("W1AW\rM\x81LLER\r");
  const testing::AdifReading r = testing::ReadAdif(f.io.folder() + "/LOG.ADI");
  if (!r.available) GTEST_SKIP() << r.why;
  EXPECT_EQ(r.status, 0) << ::testing::PrintToString(r.problems);
  EXPECT_EQ(r.header,
            R"({"text":"Contacts logged by veltanorisk","adif_ver":"3.1.0","programid":"veltanorisk"})");
  EXPECT_EQ(r.records,
            (std::vector<std::string>{
                R"({"call":"VK2/G4XYZ","qso_date":"19841214","time_on":"093015","mode":"RTTY",)"
                R"("rst_sent":"599","rst_rcvd":"579","comment":"599 579 TNX, 73 <EOR>"})",
                R"({"call":"K1ABC","qso_date":"19841214","time_on":"093015","mode":"RTTY","freq":"7.0855",)"
                R"("band":"40m","comment":")" + std::string(120, 'Z') + R"("})",
                R"({"call":"W1AW","qso_date":"19841214","time_on":"093015","mode":"RTTY","freq":"7.0855",)"
                R"("band":"40m"})",
            }));
}

}  // namespace
}  // namespace rtty
