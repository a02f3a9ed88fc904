/*
 * Checks how the terminal's parameter file turns from bytes into settings, one stage at a time.
 * The first tests split raw bytes into items with ItemReader and turn item text into numbers with
 * ReadNumber and ToInteger. The keyword tests then feed ready-made items to ApplyItem, one after
 * another on the same Settings, because a later item can override an earlier one. The last group
 * runs LoadSettings on a virtual machine with a file on its disk and keys typed in advance, then
 * looks at the screen rows, the flags and the resulting settings.
 */
#include "core/parameter_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "config/settings.h"
#include "fixture.h"
#include "line/code_tables.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

// Drains the reader until Next returns false, so the length of the result also shows that no extra
// item came at the end. The same string is passed to Next on each turn, which means a reader that
// failed to clear it would show up as text left over from the item before.
std::vector<std::string> Items(std::string_view bytes) {
  ItemReader reader(bytes);
  std::vector<std::string> items;
  std::string item;
  while (reader.Next(item)) items.push_back(item);
  return items;
}

// The expected lists fix the difference between a separator and a terminator: a comma or line end
// closes the item before it, so ",A" yields an empty item first, while "A," yields nothing after
// the A.
TEST(ParameterFileItems, SplitsByTheItemRules) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> items;
  };
  // The last two rows belong together. 300 characters break into 255 and 45 without a separator,
  // but when a line end follows exactly 255 characters it belongs to the full item and must not
  // yield an empty one before Z.
  const Case cases[] = {
      {"CR LF lines", "RXLN=15\r\nECHO\r\n", {"RXLN=15", "ECHO"}},
      {"blanks and tabs before, blanks after", "  \tQB   \r\n", {"QB"}},
      {"blanks inside remain", "A B  ,C", {"A B", "C"}},
      {"a comma splits a line", "BSEL=AB,CD\r\n", {"BSEL=AB", "CD"}},
      {"quotes keep commas and blanks", "\" DTTM=HH, MM \"\r\nX", {" DTTM=HH, MM ", "X"}},
      {"text after a closing quote is not read", "\"A,B\" junk,C", {"A,B", "C"}},
      {"an empty line is an empty item", "A\r\n\r\nB", {"A", "", "B"}},
      {"a leading comma gives an empty item", ",A", {"", "A"}},
      {"CR alone ends a line", "A\rB", {"A", "B"}},
      {"a trailing separator adds nothing", "A,", {"A"}},
      {"an open quote ends at the line end", "\"OPEN\r\nB", {"OPEN", "B"}},
      {"nothing at all", "", {}},
      {"blanks only", "   \t ", {}},
      {"the 256th character starts the next item", std::string(300, 'X'),
       {std::string(255, 'X'), std::string(45, 'X')}},
      {"exactly 255 then the line end", std::string(255, 'Y') + "\r\nZ", {std::string(255, 'Y'), "Z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Items(c.bytes), c.items) << c.what;
}

// CR followed by LF counts as one line end, while LF followed by CR counts as two. That is why
// "A\r\nB" has two items and "A\n\rB" has three, with an empty one in the middle.
TEST(ParameterFileItems, LfCrLfCrAndMixedLineEndsReadAlike) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"LF", "RXLN=5\nTIME=UTC\nFOO=1\n", {"RXLN=5", "TIME=UTC", "FOO=1"}},
      {"CR LF", "RXLN=5\r\nTIME=UTC\r\nFOO=1\r\n", {"RXLN=5", "TIME=UTC", "FOO=1"}},
      {"CR", "RXLN=5\rTIME=UTC\rFOO=1\r", {"RXLN=5", "TIME=UTC", "FOO=1"}},
      {"mixed", "RXLN=5\r\nTIME=UTC\nFOO=1\rBAR", {"RXLN=5", "TIME=UTC", "FOO=1", "BAR"}},
      {"LF without a last line end", "A\nB", {"A", "B"}},
      {"an empty LF line is an empty item", "A\n\nB", {"A", "", "B"}},
      {"blanks before a LF are dropped", "QB   \nUOS", {"QB", "UOS"}},
      {"LF then CR: two line ends", "A\n\rB", {"A", "", "B"}},
      {"a LF ends an open quote", "\"OPEN\nB", {"OPEN", "B"}},
      {"after a closing quote the LF ends the line", "\"A,B\" junk\nC", {"A,B", "C"}},
      {"LF after a full item", std::string(255, 'Y') + "\nZ", {std::string(255, 'Y'), "Z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Items(c.bytes), c.items) << c.what;
}

// ReadNumber takes as much of the front of the text as forms a number and gives 0 when nothing
// does. "12X" is 12, "1.2.3" is 1.2, and "&O19" stops at the 9, which is no octal digit, and gives
// 1. A D marks an exponent just as E does, so "1D1" is 10. Leading blanks are skipped, but a blank
// after the sign ends the number, so "- 3" is 0.
TEST(ParameterFileValues, ReadNumberAndToInteger) {
  const std::pair<const char*, double> numbers[] = {
      {"45.45", 45.45}, {"  -3", -3},    {"+2.5E2", 250},  {"1D1", 10}, {"&H3F8", 1016}, {"&h2f8", 760},
      {"&O17", 15},     {"&O19", 1},     {"&HZZ", 0},      {"ABC", 0},  {"12X", 12},     {"1E", 1},
      {".5", 0.5},      {"-", 0},        {"1.2.3", 1.2},   {"", 0},    {"5E-1", 0.5},    {"- 3", 0},
  };
  for (const auto& [text, value] : numbers) EXPECT_DOUBLE_EQ(ReadNumber(text), value) << text;

  // Halves round away from zero, in both directions. The range is that of a signed 16-bit integer
  // and applies to the rounded value: 32767.4 becomes 32767 and fits, whereas 32767.5 would become
  // 32768 and is refused below.
  const std::pair<double, int> rounded[] = {{2.5, 3}, {-2.5, -3}, {0.49, 0}, {32767.4, 32767}, {-32768.4, -32768}};
  for (const auto& [value, expected] : rounded) {
    // The start value matches none of the expected results, so a call that returned true without
    // storing anything would fail the next check.
    int n = 12345;
    EXPECT_TRUE(ToInteger(value, n)) << value;
    EXPECT_EQ(n, expected) << value;
  }
  int n = 0;
  for (double out : {32767.5, -32768.5, 1e30, std::numeric_limits<double>::infinity()})
    EXPECT_FALSE(ToInteger(out, n)) << out;
  // The exponent is too large for a double. Whatever ReadNumber makes of it has to be something
  // ToInteger refuses, so that an absurd number in the file cannot become a setting.
  EXPECT_FALSE(ToInteger(ReadNumber("1E999"), n));
}

// One row of a keyword table: items applied in order, the return value expected for each, and a
// check on the settings they leave behind.
struct KeywordCase {
  const char* what;
  // The flag is what ApplyItem returns, which is not the same as whether the setting changed:
  // "RTS=5" returns false and is stored all the same. The check therefore looks at the values
  // separately.
  std::vector<std::pair<std::string, bool>> items;  // item, valid
  std::function<void(const Settings&)> check;
  // Screen width in columns, handed to ApplyItem because the limit for RXLN depends on it. It
  // stands last with a default so that most rows can leave it out.
  int width = 80;
};

// Builds fresh defaults and code tables for each case, so cases cannot affect one another, while
// the items inside a case share them and build on each other. A wrong return value does not stop
// the loop, so the remaining items and the final check still run.
void RunKeywordCases(const std::vector<KeywordCase>& cases) {
  for (const KeywordCase& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s;
    SetDefaults(s, 115200.0f, 0x3F8);
    CodeTables tables;
    // 0x2E8 is the address offered for the second port. It differs from the first port's 0x3F8 set
    // in the defaults, so the COM2 case can tell which of the two was taken.
    for (const auto& [item, valid] : c.items) EXPECT_EQ(ApplyItem(item, s, tables, c.width, 0x2E8), valid) << item;
    c.check(s);
  }
}

// The round brackets matter: they select the constructor that takes a count and a value, giving
// that many copies of one pair.
std::vector<std::pair<std::string, bool>> Repeat(const std::string& item, int times, bool valid) {
  return std::vector<std::pair<std::string, bool>>(static_cast<size_t>(times), {item, valid});
}

TEST(ParameterFileKeywords, ScreenTypingAndFlags) {
  RunKeywordCases({
      {"RXLN=15", {{"RXLN=15", true}}, [](const Settings& s) { EXPECT_EQ(s.rxLines, 15); }},
      {"RXLN=1 is too few", {{"RXLN=1", false}}, [](const Settings& s) { EXPECT_EQ(s.rxLines, 11); }},
      {"RXLN=20 at width 80", {{"RXLN=20", true}}, [](const Settings& s) { EXPECT_EQ(s.rxLines, 20); }},
      {"RXLN=20 at width 40", {{"RXLN=20", false}}, [](const Settings& s) { EXPECT_EQ(s.rxLines, 11); }, 40},
      {"RXLN=19 at width 40", {{"RXLN=19", true}}, [](const Settings& s) { EXPECT_EQ(s.rxLines, 19); }, 40},
      {"QB", {{"QB", true}}, [](const Settings& s) { EXPECT_TRUE(s.apostropheBell); }},
      {"QB=1 and QBX", {{"QB=1", false}, {"QBX", false}},
       [](const Settings& s) { EXPECT_FALSE(s.apostropheBell); }},
      {"ART and UOS whole", {{"ART", true}, {"UOS", true}, {"ARTS", false}},
       [](const Settings& s) { EXPECT_TRUE(s.literalCrLf && s.unshiftOnSpace); }},
      {"ECHO=OFF still echoes", {{"ECHO=OFF", true}}, [](const Settings& s) { EXPECT_TRUE(s.localEcho); }},
      {"COLOR matches COLO", {{"COLOR", true}},
       [](const Settings& s) {
         // One keyword sets all ten colours, so they are compared as one list. Matching looks at
         // the first four letters here, which is why COLOR works as well as COLO.
         EXPECT_EQ(std::vector<int>({s.txForeground, s.txBackground, s.rxForeground, s.rxBackground,
                                     s.statusForeground, s.statusBackground, s.keysForeground,
                                     s.keysBackground, s.messageForeground, s.messageBackground}),
                   std::vector<int>({11, 1, 14, 2, 0, 6, 0, 3, 12, 0}));
       }},
      {"colour numbers, out of range kept", {{"TXF=4", true}, {"TXB=300000", true}, {"RXFG=&H0E", true}},
       [](const Settings& s) {
         // 300000 does not fit a 16-bit integer, yet the item counts as valid and the background
         // reads 0. The entry after it is still applied: &H0E is 14.
         EXPECT_EQ(s.txForeground, 4);
         EXPECT_EQ(s.txBackground, 0);
         EXPECT_EQ(s.rxForeground, 14);
       }},
      {"WARN=60 and LLEN=70", {{"WARN=60", true}, {"LLEN=70", true}},
       [](const Settings& s) {
         // The stored column is one more than the number in the file: 60 becomes 61, and 70
         // becomes 71 below.
         EXPECT_EQ(s.warnColumn, 61);
         EXPECT_EQ(s.autoCrColumn, 71);
       }},
      {"LPT3, DIDL, HAND, XMIT, SPLF, BLLF, NOBP, ATCR, PKDT",
       {{"LPT3", true}, {"DIDL", true}, {"HAND", true}, {"XMIT", true}, {"SPLF", true}, {"BLLF", true},
        {"NOBP", true}, {"ATCR", true}, {"PKDT", true}},
       [](const Settings& s) {
         EXPECT_EQ(s.printerDevice, "LPT3:");
         EXPECT_TRUE(s.idleFill && s.handshake && s.startTransmitting && s.suppressLineFeed && s.blankLineLf &&
                     s.noBell && s.autoCr && s.sendPacketDate);
       }},
      {"unknown keywords and missing values",
       {{"HELLO", false}, {"RXLN", false}, {"RXLN=", false}, {"DTTM", false}, {"R", false}},
       [](const Settings& s) { EXPECT_EQ(s.rxLines, 11); }},
  });
}

TEST(ParameterFileKeywords, SerialLineAndSpeeds) {
  RunKeywordCases({
      {"BAUD=45.45 appends with its label", {{"BAUD=45.45", true}},
       [](const Settings& s) {
         // The default list has four speeds, so the new one lands at index 4. The number is kept
         // whole, 45, while the label keeps the fraction and is padded to six characters.
         ASSERT_EQ(s.baudotSpeeds.size(), 5u);
         EXPECT_EQ(s.baudotSpeeds[4], (SpeedEntry{45, "45.45 "}));
       }},
      {"six appended fill the list, a seventh is refused",
       [] {
         // A braced list cannot hold a repeated run, so a lambda called on the spot builds the
         // items. Four default speeds and six new ones make ten, the most the list takes, so the
         // seventh is refused.
         auto items = Repeat("BAUD=100", 6, true);
         items.push_back({"BAUD=110", false});
         return items;
       }(),
       [](const Settings& s) {
         ASSERT_EQ(s.baudotSpeeds.size(), 10u);
         EXPECT_EQ(s.baudotSpeeds[9], (SpeedEntry{100, "100   "}));
       }},
      {"BAUD3=60 replaces, BAUD6=60 is beyond the end, BAUD5=60 appends",
       {{"BAUD3=60", true}, {"BAUD6=60", false}, {"BAUD5=60", true}},
       [](const Settings& s) {
         // The number after BAUD counts from 1, so BAUD3 changes index 2. With four entries, BAUD5
         // names the first free place and appends, while BAUD6 would leave a gap and is refused.
         ASSERT_EQ(s.baudotSpeeds.size(), 5u);
         EXPECT_EQ(s.baudotSpeeds[2], (SpeedEntry{60, "60    "}));
         EXPECT_EQ(s.baudotSpeeds[4], (SpeedEntry{60, "60    "}));
       }},
      {"indices below 1 and above 10, ASCII=300",
       {{"BAUD0=60", false}, {"BAUD-1=60", false}, {"ASCI11=300", false}, {"ASCII=300", false}},
       [](const Settings& s) {
         EXPECT_EQ(s.baudotSpeeds, DefaultBaudotSpeeds());
         EXPECT_EQ(s.asciiSpeeds, DefaultAsciiSpeeds());
       }},
      {"speeds without a divisor are refused",
       {{"BAUD=0", false}, {"BAUD=-50", false}, {"BAUD=3", false}, {"ASCI=40000", false}, {"ASCI1=2400", true}},
       [](const Settings& s) {
         // The divisor is the clock over the speed and has to fit a 16-bit integer: 115200 / 3 is
         // 38400, which is too large. The one good item, ASCI1=2400, is still applied after four
         // refusals.
         EXPECT_EQ(s.baudotSpeeds, DefaultBaudotSpeeds());
         EXPECT_EQ(s.asciiSpeeds[0], (SpeedEntry{2400, "2400  "}));
       }},
      {"the divisor check uses the crystal of that moment", {{"XTAL=0.1", true}, {"BAUD=3", true}},
       [](const Settings& s) {
         // The clock is the crystal in MHz divided by 16: 0.1 MHz gives 6250. At that clock 3 baud
         // needs a divisor of about 2083, so the speed refused in the case above is now accepted.
         // XTAL must therefore come before the speeds that depend on it.
         EXPECT_FLOAT_EQ(s.uartClock, 6250.0f);
         EXPECT_EQ(s.baudotSpeeds.back().baud, 3);
       }},
      {"XTAL=1.8432 and a crystal of nothing", {{"XTAL=1.8432", true}, {"XTAL=0", false}, {"XTAL=-1", false}},
       [](const Settings& s) { EXPECT_FLOAT_EQ(s.uartClock, 115200.0f); }},
      {"COMM=&H2F8 keeps the channel", {{"COMM=&H2F8", true}},
       [](const Settings& s) {
         EXPECT_EQ(s.portBase, 0x2F8);
         EXPECT_EQ(s.comChannel, 1);
       }},
      {"COM2 takes the second BIOS address", {{"COM2", true}},
       [](const Settings& s) {
         EXPECT_EQ(s.comChannel, 2);
         EXPECT_EQ(s.portBase, 0x2E8);
       }},
      {"RTS=5 is refused but stays", {{"RTS=5", false}}, [](const Settings& s) { EXPECT_EQ(s.rtsMode, 5); }},
      {"RTS=10, RTS=-1, DTR=12",
       {{"RTS=10", true}, {"RTS=-1", true}, {"DTR=12", false}},
       [](const Settings& s) {
         // The last value wins, so -1 replaces the 10 that was accepted before it. DTR=12 behaves
         // as RTS=5 does: reported as invalid, but kept.
         EXPECT_EQ(s.rtsMode, -1);
         EXPECT_EQ(s.dtrMode, 12);
       }},
      {"PACK then RTS=1", {{"PACK", true}, {"RTS=1", true}},
       [](const Settings& s) {
         // PACK sets both RTS and DTR to 11 along with several other settings, and the later RTS=1
         // replaces just its own part. In the opposite order, tested next, PACK overwrites the 1.
         EXPECT_EQ(s.rtsMode, 1);
         EXPECT_EQ(s.dtrMode, 11);
         EXPECT_TRUE(s.packetMode && s.handshake && s.startTransmitting);
         EXPECT_EQ(s.mode, LineMode::ASCII);
         EXPECT_EQ(s.asciiLineControl, 3);
       }},
      {"RTS=1 then PACK", {{"RTS=1", true}, {"PACK", true}}, [](const Settings& s) { EXPECT_EQ(s.rtsMode, 11); }},
      {"MODE=B is refused", {{"MODE=B", false}, {"MODE=AB", false}},
       [](const Settings& s) { EXPECT_EQ(s.mode, LineMode::BAUDOT); }},
      {"MODE=A", {{"MODE=A", true}}, [](const Settings& s) { EXPECT_EQ(s.mode, LineMode::ASCII); }},
  });
}

TEST(ParameterFileKeywords, TextsTimeStampsAndFiles) {
  RunKeywordCases({
      {"BSEL=AB,CD is read as two items", {{"BSEL=AB", true}, {"CD", false}},
       [](const Settings& s) { EXPECT_EQ(s.baudotSelcal, "AB"); }},
      {"texts keep ten characters", {{"NKEY=* CONNECTED TO", true}, {"AGSL=CQ CQ", true}},
       [](const Settings& s) {
         EXPECT_EQ(s.awayTrigger, "* CONNECTE");
         EXPECT_EQ(s.asciiGroupSelcal, "CQ CQ");
       }},
      {"TIME=EST5EDT", {{"TIME=EST5EDT", true}},
       [](const Settings& s) {
         // Three letters of the zone text are kept, and naming a zone also turns off the clock
         // question at start-up.
         EXPECT_EQ(s.timeType, "EST");
         EXPECT_FALSE(s.askClock);
       }},
      {"TIME=? keeps the dialog", {{"TIME=?", true}}, [](const Settings& s) { EXPECT_TRUE(s.askClock); }},
      {"ZULU then DTTM=HH:MM", {{"ZULU", true}, {"DTTM=HH:MM", true}},
       [](const Settings& s) {
         // ZULU brings a date format of its own, as the next case shows. A DTTM after it replaces
         // that format but leaves the zulu mode alone.
         EXPECT_EQ(s.dateTimeFormat, "HH:MM");
         EXPECT_EQ(s.zuluMode, ZuluMode::Ask);
       }},
      {"ZULU alone and with an empty value", {{"ZULU=", true}},
       [](const Settings& s) {
         EXPECT_EQ(s.zuluMode, ZuluMode::Ask);
         EXPECT_EQ(s.dateTimeFormat, "DDHHMMZ MON YY");
       }},
      {"ZULU=5", {{"ZULU=5", true}},
       [](const Settings& s) {
         EXPECT_EQ(s.zuluMode, ZuluMode::Given);
         EXPECT_EQ(s.zuluOffset, 5);
       }},
      {"DTTM=HH:MM then EURO", {{"DTTM=HH:MM", true}, {"EURO", true}},
       [](const Settings& s) {
         // EURO comes second and overwrites the format given by DTTM, so in a real file DTTM has
         // to follow EURO to have an effect.
         EXPECT_EQ(s.dateTimeFormat, "HH:MM:SS TMT    DD.MON.YYYY");
         EXPECT_TRUE(s.european && s.autoCr);
       }},
      {"PDAT, MARS and NCHR", {{"PDAT=YYMODD", true}, {"MARS", true}, {"NCHR=&H3E", true}},
       [](const Settings& s) {
         EXPECT_EQ(s.packetDateFormat, "YYMODD");
         EXPECT_TRUE(s.marsMode);
         EXPECT_EQ(s.marsEndChar, 62);
       }},
      {"FILE0, FILE11 and FILE= are refused; FILE3 and FILE10 taken",
       {{"FILE0=X", false}, {"FILE11=X", false}, {"FILE=X", false}, {"FILE3=CQ.TXT", true}, {"FILE10=Z.TXT", true}},
       [](const Settings& s) {
         // The key number is used directly as the index, so FILE10 needs an eleventh element and
         // element 0 stays empty.
         EXPECT_EQ(s.fileKeyNames[3], "CQ.TXT");
         EXPECT_EQ(s.fileKeyNames[10], "Z.TXT");
         EXPECT_EQ(s.fileKeyNames[0], "");
       }},
      {"ADIF names the live ADIF log; without a name it is refused",
       {{"ADIF", false}, {"ADIF=", false}, {"ADIF=../LOGS/RTTY.ADI", true}},
       [](const Settings& s) { EXPECT_EQ(s.adifFileName, "../LOGS/RTTY.ADI"); }},
  });
}

// --- Loading through the virtual machine ---------------------------------

// A terminal about to read its parameter file: defaults set, screen cleared.
struct Loader : TerminalFixture {
  // The order counts: DiscoverPorts comes before SetDefaults, which takes the clock and port
  // address from the serial state. Clearing the grid last makes the first echoed item appear on
  // row 1, where the tests expect it.
  explicit Loader(int width = 80) : TerminalFixture(width) {
    t.ScreenWidth = width;
    DiscoverPorts(t);
    SetDefaults(t.settings, t.serial.machineClock, t.serial.com1Base);
    io.grid().Clear();
  }
};

// Covers a good item, a bad one and another good one in a single file. The bad entry must stop for
// an answer and then let loading go on, so ECHO appears after the prompt and takes effect. RXLN
// stays at 15 because the refused 1 does not replace it.
TEST(LoadSettings, EchoesItemsAndReportsAnInvalidEntry) {
  Loader f;
  f.io.WriteFile("PARMS.RTY", "rxln=15\r\nRXLN=1\r\n  echo\r\n");
  // The keys are queued before loading starts, since LoadSettings does not return until the prompt
  // has been answered.
  f.io.TypeKeys("ok\r");
  const auto before = f.io.NowUs();
  LoadSettings(f.t);
  EXPECT_EQ(f.RowTrimmed(1), "RXLN=15");
  EXPECT_EQ(f.RowTrimmed(2), "RXLN=1");
  EXPECT_EQ(f.RowTrimmed(3), "INVALID PARMS.RTY ENTRY");
  EXPECT_EQ(f.Row(4).substr(0, 15), "    RXLN=1     ");
  EXPECT_EQ(f.RowTrimmed(5), "PRESS ENTER TO CONTINUE? ok");
  EXPECT_EQ(f.RowTrimmed(6), "ECHO");
  EXPECT_EQ(f.t.settings.rxLines, 15);
  EXPECT_TRUE(f.t.settings.localEcho);
  EXPECT_FALSE(f.t.parameterFileGiven);
  EXPECT_FALSE(f.t.FileOpenFailed);
  // The closing pause runs out on the clock (no key left to end it).
  EXPECT_EQ(f.io.keysWaiting(), 0u);
  // Time is the virtual machine's own, in microseconds, so this asks for at least two seconds of
  // pause without the test really waiting.
  EXPECT_GE(f.io.NowUs() - before, 2'000'000);
}

TEST(LoadSettings, AnLfFileSetsEveryItem) {
  Loader f;
  f.io.WriteFile("PARMS.RTY", "RXLN=5\nTIME=UTC\nCOLO\n");
  LoadSettings(f.t);
  EXPECT_EQ(f.RowTrimmed(1), "RXLN=5");
  EXPECT_EQ(f.RowTrimmed(2), "TIME=UTC");
  EXPECT_EQ(f.RowTrimmed(3), "COLO");
  EXPECT_EQ(f.t.settings.rxLines, 5);
  EXPECT_EQ(f.t.settings.timeType, "UTC");
  EXPECT_FALSE(f.t.settings.askClock);
  EXPECT_EQ(f.t.settings.txForeground, 11);
}

TEST(LoadSettings, ALongFileIsReadToItsEndAndACutIsSaid) {
  // Items far into a long file still count.
  {
    Loader f;
    std::string bytes;
    // The empty lines take the file past 65,535 bytes, so a 16-bit length or position would lose
    // the last item. They are not echoed either, as MODE=A still appears on row 1.
    for (int i = 0; i < 40000; ++i) bytes += "\r\n";  // 80,000 bytes of empty lines
    f.io.WriteFile("PARMS.RTY", bytes + "MODE=A\r\n");
    LoadSettings(f.t);
    EXPECT_EQ(f.t.settings.mode, LineMode::ASCII);
    EXPECT_EQ(f.RowTrimmed(1), "MODE=A");
  }
  // Past the limit the rest is not read, and the screen says so.
  {
    Loader f;
    // The newlines fill the limit exactly, which puts the first byte of MODE=A just beyond it. The
    // mode must then stay at its default.
    f.io.WriteFile("PARMS.RTY", std::string(kMaxParameterFileBytes, '\n') + "MODE=A\r\n");
    f.io.TypeKeys("\r");
    LoadSettings(f.t);
    EXPECT_EQ(f.t.settings.mode, LineMode::BAUDOT);
    EXPECT_EQ(f.RowTrimmed(1), "INVALID PARMS.RTY ENTRY");
    EXPECT_EQ(f.RowTrimmed(2), "    FILE CUT AT 1048576 BYTES");
    EXPECT_EQ(f.RowTrimmed(3), "PRESS ENTER TO CONTINUE?");
  }
}

// A missing file is reported but is not fatal: loading returns with the defaults in place. 53 is
// the BASIC error number for a file not found, and the error trap must be off again afterwards.
TEST(LoadSettings, MissingFileKeepsTheDefaults) {
  Loader f;
  LoadSettings(f.t);
  EXPECT_EQ(f.RowTrimmed(1), "ERROR ACCESSING FILE - PARMS.RTY");
  EXPECT_EQ(f.Row(2).substr(0, 16), "ERROR NUMBER 53 ");
  EXPECT_TRUE(f.t.FileOpenFailed);
  EXPECT_FALSE(f.t.errorTrapOn);
  EXPECT_EQ(f.t.settings.rxLines, 11);
  EXPECT_EQ(f.t.settings.baudotSpeeds, DefaultBaudotSpeeds());
}

// The name is tried as given, and if that fails and it has no dot, once more with .RTY added. The
// settings keep the last name tried, so a failed MYPARMS is reported as MYPARMS.RTY.
TEST(LoadSettings, FileNameFromTheCommandTail) {
  struct Case {
    const char* tail;
    const char* fileOnDisk;  // nullptr: none
    const char* tried;       // the name reported or used
    bool loaded;
  };
  const Case cases[] = {
      {" MYPARMS", "MYPARMS", "MYPARMS", true},
      {" MYPARMS", "MYPARMS.RTY", "MYPARMS.RTY", true},
      {"MYPARMS", nullptr, "MYPARMS.RTY", false},
      {"MY.PRM", "MY.PRM.RTY", "MY.PRM", false},  // a dot: no second try
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    Loader f;
    if (c.fileOnDisk) f.io.WriteFile(c.fileOnDisk, "ECHO\r\n");
    f.t.CommandTail = c.tail;
    LoadSettings(f.t);
    EXPECT_TRUE(f.t.parameterFileGiven);
    // The leading blank of the command tail must be gone after loading, whether or not a file was
    // found.
    EXPECT_EQ(f.t.CommandTail.front(), 'M');
    EXPECT_EQ(f.t.settings.parameterFileName, c.tried);
    EXPECT_EQ(f.t.settings.localEcho, c.loaded);
    if (!c.loaded) {
      EXPECT_EQ(f.RowTrimmed(1), std::string("ERROR ACCESSING FILE - ") + c.tried);
    }
  }
}

TEST(LoadSettings, FullRestartAsksForTheName) {
  Loader f;
  f.io.WriteFile("OTHER.RTY", "QB\r\n");
  f.t.RestartRequest = true;
  // The blanks are echoed as typed but dropped from the name, and OTHER.RTY is then found through
  // the added extension.
  f.io.TypeKeys("  OTHER\r");
  LoadSettings(f.t);
  EXPECT_EQ(f.RowTrimmed(1), "ENTER THE NAME OF THE FILE CONTAINING RUNTIME PARAMETERS?   OTHER");
  EXPECT_EQ(f.RowTrimmed(2), "QB");
  EXPECT_TRUE(f.t.parameterFileGiven);
  EXPECT_TRUE(f.t.settings.apostropheBell);
}

TEST(LoadSettings, ByteTwentySixEndsTheFile) {
  Loader f;
  // The hex escape ends at the Q because Q is no hex digit. A following item that began with A to
  // F would be drawn into the escape and change the byte.
  f.io.WriteFile("PARMS.RTY", "ECHO\r\n\x1aQB\r\n");
  LoadSettings(f.t);
  EXPECT_TRUE(f.t.settings.localEcho);
  EXPECT_FALSE(f.t.settings.apostropheBell);
}

// A disk whose files open but never read.
class BrokenReads : public platform::VirtualPlatform {
 public:
  // Reports a device error on every read and never an end of file, so a loop that waits for the
  // end alone would run forever. Opening still works, as in the base class.
  int FileRead(int, std::uint8_t&) override { return platform::kErrDeviceIo; }
};

TEST(LoadSettings, AFileThatNeverReadsDoesNotHangStartUp) {
  // The fixture brings its own platform, so the terminal is built by hand here. The platform is
  // declared first because the terminal is constructed on it and has to be destroyed before it.
  BrokenReads io;
  io.WriteFile("PARMS.RTY", "ECHO\r\n");
  Terminal t(io);
  SetDefaults(t.settings, 115200.0f, 0x3F8);
  LoadSettings(t);
  EXPECT_FALSE(t.settings.localEcho);
  // The open itself succeeded, so this flag stays false even though nothing could be read.
  EXPECT_FALSE(t.FileOpenFailed);
}

TEST(LoadSettings, StartUpAppliesTheFileToTheLayout) {
  TerminalFixture f;
  f.io.WriteFile("PARMS.RTY", "RXLN=15,COLOR\r\n");
  f.Start();
  EXPECT_EQ(f.t.settings.rxLines, 15);
  // The status row comes directly below the receive lines: 15 lines put it on row 16. This shows
  // that the file is read before the layout is computed.
  EXPECT_EQ(f.t.layout.statusRow, 16);
  EXPECT_EQ(f.t.layout.transmit.text, (ColourPair{11, 1}));
}

}  // namespace
}  // namespace rtty
