/*
 * Checks call signs, makes station folders in a temporary folder and reads the files back byte for
 * byte. The checks start with the functions themselves: NormaliseCallSign, StationFiles and
 * MakeStation, whose new parameter file is then run through the terminal's own item reader. The
 * last test starts the built program through the shell and judges it by exit status, standard
 * output and standard error. Tests that write files share the fixture's root_, which is new for
 * each test and removed after it.
 */
#include "program/new_station.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "commands/log_adif.h"
#include "config/item_reader.h"
#include "core/keyword_table.h"
#include "config/settings.h"
#include "line/code_tables.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the caller. Binary mode and the raw buffer iterators keep CR, LF and the byte 26
// as they are on disk.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class NewStationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This has to be a writable array, because mkdtemp puts the name it chose in place of the six
    // X's.
    char tmpl[] = "/tmp/new_station_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST(NewStationCall, CallSignsAreCheckedAndCapitalised) {
  struct Case {
    const char* given;
    const char* normal;  // nullptr: refused
  };
  const Case cases[] = {
      {"dl1abc", "DL1ABC"}, {"W1AW/P", "W1AW/P"}, {"VK2/G4XYZ", "VK2/G4XYZ"}, {"K1A", "K1A"},
      {"AB", nullptr},      {"ABCDEFGHIJ1", nullptr}, {"N0 CALL", nullptr},   {"NOCALL", nullptr},
      {"12345", nullptr},   {"W1AW;rm", nullptr},     {"", nullptr},
  };
  for (const Case& c : cases) {
    // NormaliseCallSign changes its argument in place, so it works on a copy. For a refused call
    // only the return value is checked, not what is left in the string.
    std::string call = c.given;
    EXPECT_EQ(NormaliseCallSign(call), c.normal != nullptr) << c.given;
    if (c.normal) {
      EXPECT_EQ(call, c.normal);
    }
  }
}

TEST_F(NewStationTest, MakesEveryFileForTheCallSign) {
  // Neither "a" nor "dl1abc" exists yet, so MakeStation has to make both levels.
  const fs::path dir = root_ / "a" / "dl1abc";
  std::string report;
  ASSERT_TRUE(MakeStation(dir.string(), "DL1ABC", report)) << report;
  for (const char* name : {"PARMS.RTY", "TTYID.RTY", "CQ.RTY", "RYS.RTY", "AWAY.MSG"}) {
    const std::string text = Slurp(dir / name);
    EXPECT_NE(report.find((dir / name).string() + ": made"), std::string::npos) << report;
    EXPECT_EQ(text.find("N0CALL"), std::string::npos) << name;
    // CR LF everywhere, as the terminal's own files.
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') {
        // The test i > 0 comes first so that an LF as the very first byte fails here instead of
        // reading before the start of the text.
        EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << name << " at " << i;
      }
  }
  EXPECT_EQ(Slurp(dir / "TTYID.RTY"), "DE DL1ABC\r\n");
  EXPECT_NE(Slurp(dir / "CQ.RTY").find("CQ CQ CQ DE DL1ABC DL1ABC DL1ABC\r\n"), std::string::npos);
  EXPECT_NE(Slurp(dir / "AWAY.MSG").find("THIS IS DL1ABC."), std::string::npos);
  // The settings come before the byte 26; the notes after it are never read.
  const std::string parms = Slurp(dir / "PARMS.RTY");
  // If the byte 26 were absent, find would give npos and the whole file would be compared, notes
  // included, so the check would fail.
  EXPECT_EQ(parms.substr(0, parms.find('\x1a')), "TIME=UTC\r\nUOS\r\nCOLO\r\nRXLN=11\r\nWARN=56\r\nADIF=LOG.ADI\r\n");
  EXPECT_NE(parms.find("MODE=A"), std::string::npos);
}

// The terminal's own reader takes every setting of the new PARMS.RTY as
// valid and ends up where the notes say; each setting has its note.
TEST(NewStationParameters, TheTerminalTakesEverySettingAndEachIsExplained) {
  // Relies on PARMS.RTY being the first entry StationFiles returns.
  const std::string parms = StationFiles("DL1ABC")[0].contents;
  const size_t end = parms.find('\x1a');
  ASSERT_NE(end, std::string::npos);
  const std::string notes = parms.substr(end + 1);
  rtty::Settings s;
  rtty::SetDefaults(s, 1.8432f, 0x3F8);
  // With the default known to be off, the check after the loop proves that the item UOS switched
  // it on.
  ASSERT_FALSE(s.unshiftOnSpace);  // the built-in default stays off
  rtty::CodeTables tables;
  rtty::ItemReader reader(std::string_view(parms).substr(0, end));
  int items = 0;
  for (std::string item; reader.Next(item); ++items) {
    EXPECT_TRUE(rtty::ApplyItem(item, s, tables, 80, 0x2F8)) << item;
    // A note counts only at the start of a line and with a space after the item, so UOS inside
    // another word does not pass. The first note therefore needs a CR LF between the byte 26 and
    // itself.
    EXPECT_NE(notes.find("\r\n" + item + " "), std::string::npos) << item << " has no note";
  }
  EXPECT_EQ(items, 6);
  EXPECT_TRUE(s.unshiftOnSpace);
  EXPECT_EQ(s.timeType, "UTC");
  EXPECT_FALSE(s.askClock);
  EXPECT_EQ(s.rxForeground, 14);  // the colour preset
  EXPECT_EQ(s.rxLines, 11);
  // WARN=56 is stored as 57, one more than the number in the file.
  EXPECT_EQ(s.warnColumn, 57);
}

TEST_F(NewStationTest, NeverOverwritesAFile) {
  const fs::path dir = root_ / "st";
  fs::create_directories(dir);
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // MakeStation looks at the folder.
  std::ofstream(dir / "CQ.RTY", std::ios::binary) << "MY OWN CQ\r\n";
  std::string report;
  ASSERT_TRUE(MakeStation(dir.string(), "K1ABC", report)) << report;
  EXPECT_EQ(Slurp(dir / "CQ.RTY"), "MY OWN CQ\r\n");
  EXPECT_NE(report.find((dir / "CQ.RTY").string() + ": already there, left as it is"), std::string::npos);
  EXPECT_EQ(Slurp(dir / "TTYID.RTY"), "DE K1ABC\r\n");
  // A second run for another call changes nothing at all.
  std::string again;
  ASSERT_TRUE(MakeStation(dir.string(), "W9XYZ", again));
  EXPECT_EQ(Slurp(dir / "TTYID.RTY"), "DE K1ABC\r\n");
  EXPECT_EQ(again.find(": made"), std::string::npos) << again;
  // A folder that cannot be made is said.
  std::string bad;
  // CQ.RTY is a plain file, so no folder can be made below it, not even by root. A test built on
  // folder permissions would not hold for root.
  EXPECT_FALSE(MakeStation((dir / "CQ.RTY" / "sub").string(), "K1ABC", bad));
  EXPECT_NE(bad.find("cannot make the folder"), std::string::npos) << bad;
}

// The program: --new-station and --adif, their output and exit status.
struct Outcome {
  // The exit status, or -1 if the command did not end by exiting.
  int status;
  std::string out, err;
};

// Runs the program and waits for it. The arguments reach the shell unquoted, so they must hold no
// spaces or shell characters beyond those meant as separators. The files out and err in tmp are
// overwritten by each run, so an Outcome holds the output of its own run alone.
Outcome RunProgram(const std::string& args, const fs::path& tmp) {
  const std::string cmd = std::string(VELTANORISK_BINARY) + " " + args + " >" + (tmp / "out").string() + " 2>" +
                          (tmp / "err").string();
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(tmp / "out"), Slurp(tmp / "err")};
}

TEST_F(NewStationTest, TheProgramMakesAStationAndExportsItsLog) {
  const fs::path dir = root_ / "station";
  Outcome r = RunProgram("--new-station " + dir.string() + " g4xyz", root_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Station G4XYZ is in"), std::string::npos) << r.out;
  EXPECT_EQ(Slurp(dir / "TTYID.RTY"), "DE G4XYZ\r\n");
  r = RunProgram("--new-station " + dir.string() + " X", root_);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("'X' is not a call sign"), std::string::npos) << r.err;

  // A good record, a line that is no record, and a record late enough in the evening for the
  // change to UTC to move it to the next day.
  std::ofstream(dir / "LOG.RTY", std::ios::binary) << "12-14-1984  09:30:15  ABCDE       599 TNX\r\n"
                                                    << "garbage\r\n"
                                                    << "12-14-1984  23:30:00  K1ABC       \r\n";
  r = RunProgram("--adif " + (dir / "LOG.RTY").string() + " --utc-offset -1", root_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("<CALL:5>ABCDE <QSO_DATE:8>19841214 <TIME_ON:6>103015"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("<CALL:5>K1ABC <QSO_DATE:8>19841215 <TIME_ON:6>003000"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("LOG.RTY: line 2: not a log record"), std::string::npos) << r.err;
  r = RunProgram("--adif " + (root_ / "NOLOG.RTY").string(), root_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("NOLOG.RTY: No such file or directory"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace platform::host
