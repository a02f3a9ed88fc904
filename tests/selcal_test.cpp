#include "commands/selcal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/receive_file.h"
#include "fixture.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

constexpr std::uint8_t kAltS = 31;

struct SelcalFixture : TerminalFixture {
  SelcalFixture() { Start(); }
  // Alt-S with the operator's lines already typed.
  void AltS(const std::string& lines) {
    io.TypeAlt(kAltS);
    io.TypeKeys(lines);
    Passes(1);
    EXPECT_EQ(io.keysWaiting(), 0u);
  }
};

TEST(Selcal, Dialog) {
  struct Case {
    const char* name;
    std::string lines;
    SelcalState state;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"both", "b\rCALLS.TXT\r", {true, true, true, "CALLS.TXT"}, "SELCAL SET TO PRINT AND DISK"},
      {"Printer", "Printer\r", {true, true, false, ""}, "SELCAL SET TO PRINT"},
      {"disk in capitals", "D\rRX.TXT\r", {true, false, true, "RX.TXT"}, "SELCAL SET TO DISK"},
      {"x asks again", "x\r7\rp\r", {true, true, false, ""}, "SELCAL SET TO PRINT"},
      {"empty answer", "\r", {false, false, false, ""}, ""},
      {"empty file name", "d\r\r", {true, false, true, ""}, "SELCAL SET TO DISK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelcalFixture f;
    f.AltS(c.lines);
    EXPECT_EQ(f.t.selcal.on, c.state.on);
    EXPECT_EQ(f.t.selcal.toPrinter, c.state.toPrinter);
    EXPECT_EQ(f.t.selcal.toDisk, c.state.toDisk);
    EXPECT_EQ(f.t.selcal.fileName, c.state.fileName);
    EXPECT_EQ(f.RowTrimmed(24), c.message);
    EXPECT_EQ(f.RowTrimmed(f.t.layout.statusRow), std::string(14, ' ') + DateText(f.t));
  }
}

TEST(Selcal, SecondAltSTurnsItOffAndNothingElse) {
  SelcalFixture f;
  f.AltS("b\rCALLS.TXT\r");
  const std::string status = f.Row(f.t.layout.statusRow);
  f.AltS("");
  EXPECT_FALSE(f.t.selcal.on);
  EXPECT_FALSE(f.t.selcal.toPrinter);
  EXPECT_FALSE(f.t.selcal.toDisk);
  EXPECT_EQ(f.RowTrimmed(24), "SELCAL TURNED OFF");
  EXPECT_EQ(f.Row(f.t.layout.statusRow), status);
}

TEST(Selcal, EmptyFileNameOpensNoFile) {
  SelcalFixture f;
  f.AltS("b\r\r");
  StartSelectiveCopy(f.t, true, f.t.selcal.fileName);
  EXPECT_TRUE(f.t.printer.on);
  EXPECT_FALSE(f.t.receiveFile.open);
}

}  // namespace
}  // namespace rtty
