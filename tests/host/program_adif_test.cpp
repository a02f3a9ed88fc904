// The ADIF the whole program writes, read back by a reader of other hands:
// the live log beside LOG.RTY across a kill -9, and the --adif export.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "adif_reader.h"
#include "host/program_harness.h"

namespace {

using rtty::testing::Clock;
using rtty::testing::kPatience;
using rtty::testing::Program;

// Text the program drew after `from`.
bool DrawnAfter(Program& p, std::size_t from, const std::string& text) {
  return p.WaitFor([&](const std::string& out) { return out.find(text, from) != std::string::npos; });
}

// Start in the folder and get past the title to the main screen.
void StartTerminal(Program& p) {
  const std::size_t from = p.output().size();
  p.Start({"--com1", "sim"});
  ASSERT_TRUE(DrawnAfter(p, from, "Press any key to start")) << p.output().substr(from);
  p.Send(" ");
  ASSERT_TRUE(DrawnAfter(p, from, "KEYS")) << "no key labels";
}

// Alt-L and the call; the comments question is then waiting.
void StartContact(Program& p, const std::string& call) {
  const std::size_t from = p.output().size();
  p.Send("\x1bl");
  ASSERT_TRUE(DrawnAfter(p, from, "OF STATION WORKED")) << p.output().substr(from);
  p.Send(call + "\r");
  ASSERT_TRUE(DrawnAfter(p, from, "AND/OR OTHER DATA")) << p.output().substr(from);
}

std::size_t Records(const std::string& adif) {
  std::size_t n = 0;
  for (std::size_t at = adif.find("<EOR>"); at != std::string::npos; at = adif.find("<EOR>", at + 1)) ++n;
  return n;
}

// The comments, then wait until the record is in the file.
void FinishContact(Program& p, const std::string& comments, std::size_t records) {
  p.Send(comments + "\r");
  const auto end = Clock::now() + kPatience;
  while (Records(p.ReadFile("LOG.ADI")) < records && Clock::now() < end) {
    p.RunningAfter(20);
  }
  ASSERT_EQ(Records(p.ReadFile("LOG.ADI")), records) << p.ReadFile("LOG.ADI");
}

TEST(ProgramAdif, TheLiveLogKeepsWholeRecordsAcrossAKill) {
  Program p;
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
  StartTerminal(p);
  StartContact(p, "k1abc");
  FinishContact(p, "599 579 TNX", 1);
  StartContact(p, "dl/g4xyz/p");
  FinishContact(p, "\"73, CU AGN\"", 2);
  // Killed with the third contact half given: two whole records.
  StartContact(p, "w1aw");
  ASSERT_EQ(kill(p.pid(), SIGKILL), 0);
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  const std::string afterKill = p.ReadFile("LOG.ADI");
  EXPECT_EQ(Records(afterKill), 2u);
  EXPECT_EQ(afterKill.substr(afterKill.size() - 6), "<EOR>\n");

  // Started again, the third contact goes after them, under the one header.
  StartTerminal(p);
  StartContact(p, "w1aw");
  FinishContact(p, "", 3);
  const std::string adif = p.ReadFile("LOG.ADI");
  EXPECT_EQ(adif.rfind(afterKill, 0), 0u);
  const std::string log = p.ReadFile("LOG.RTY");
  EXPECT_NE(log.find("  k1abc       599 579 TNX\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  w1aw        \r\n"), std::string::npos) << log;

  const rtty::testing::AdifReading r = rtty::testing::ReadAdif(p.folder() + "/LOG.ADI");
  if (!r.available) GTEST_SKIP() << r.why;
  EXPECT_EQ(r.status, 0) << ::testing::PrintToString(r.problems);
  EXPECT_EQ(r.header,
            R"({"text":"Contacts logged by veltanorisk","adif_ver":"3.1.0","programid":"veltanorisk"})");
  ASSERT_EQ(r.records.size(), 3u);
  EXPECT_NE(r.records[0].find(R"("call":"K1ABC",)"), std::string::npos) << r.records[0];
  EXPECT_NE(r.records[0].find(R"("rst_sent":"599","rst_rcvd":"579","comment":"599 579 TNX"})"),
            std::string::npos)
      << r.records[0];
  EXPECT_NE(r.records[1].find(R"("call":"DL/G4XYZ/P",)"), std::string::npos) << r.records[1];
  EXPECT_NE(r.records[1].find(R"("comment":"73, CU AGN"})"), std::string::npos) << r.records[1];
  EXPECT_NE(r.records[2].find(R"("call":"W1AW",)"), std::string::npos) << r.records[2];
}

struct Outcome {
  int status;
  std::string out, err;
};

Outcome Export(const std::string& folder, const std::string& args) {
  const std::string cmd = std::string(VELTANORISK_BINARY) + " --adif " + folder + "/LOG.RTY " + args + " >" +
                          folder + "/out.adi 2>" + folder + "/err";
  const int raw = std::system(cmd.c_str());
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(folder + "/out.adi"), slurp(folder + "/err")};
}

// --adif names every line it cannot carry, ends with status 1, and what it
// does print reads back.
TEST(ProgramAdif, TheExportRefusesWhatAdifCannotHoldAndReadsBack) {
  Program p;  // only for its folder
  p.WriteFile("LOG.RTY",
              "12-14-1984  09:30:15  ABCDE       599 TNX\r\n"
              "01-01-9999  00:00:00  K1ABC       \r\n"     // 2: a year ADIF has no room for
              "01-01-0000  00:00:00  K1ABC       \r\n"     // 3: and before its first
              "01-01-1900  00:00:00  K1ABC       \r\n"     // 4
              "12-15-1984  10:00:02  DL/K1ABC/QRP 73\r\n"  // 5: the call runs into the comments
              "12-31-1984  23:30:00  w1aw        TNX\r\n");
  Outcome r = Export(p.folder(), "--utc-offset -1");
  EXPECT_EQ(r.status, 1);
  for (const char* line : {"line 2: the date in UTC lies outside 1930 to 2199",
                           "line 3: the date in UTC lies outside 1930 to 2199",
                           "line 4: the date in UTC lies outside 1930 to 2199", "line 5: not a log record"})
    EXPECT_NE(r.err.find(std::string("LOG.RTY: ") + line), std::string::npos) << line << "\n" << r.err;
  EXPECT_EQ(r.out.find("QSO_DATE:9"), std::string::npos) << r.out;

  const rtty::testing::AdifReading read = rtty::testing::ReadAdif(p.folder() + "/out.adi");
  if (!read.available) GTEST_SKIP() << read.why;
  EXPECT_EQ(read.status, 0) << ::testing::PrintToString(read.problems);
  EXPECT_EQ(read.records, (std::vector<std::string>{
                              R"({"call":"ABCDE","qso_date":"19841214","time_on":"103015","mode":"RTTY",)"
                              R"("rst_sent":"599","comment":"599 TNX"})",
                              R"({"call":"W1AW","qso_date":"19850101","time_on":"003000","mode":"RTTY",)"
                              R"("comment":"TNX"})",
                          }));
}

// An export that does not reach its file is said and fails.
TEST(ProgramAdif, AnExportThatCannotBeWrittenFails) {
  Program p;  // only for its folder
  p.WriteFile("LOG.RTY", "12-14-1984  09:30:15  ABCDE       599 TNX\r\n");
  EXPECT_EQ(Export(p.folder(), "").status, 0);
  const int full = std::system((std::string(VELTANORISK_BINARY) + " --adif " + p.folder() +
                                "/LOG.RTY >/dev/full 2>" + p.folder() + "/err")
                                   .c_str());
  EXPECT_TRUE(WIFEXITED(full) && WEXITSTATUS(full) == 1) << full;
  EXPECT_EQ(p.ReadFile("err"), "veltanorisk: standard output: No space left on device\n");
}

}  // namespace
