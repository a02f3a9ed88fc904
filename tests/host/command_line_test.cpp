/*
 * Word lists without the program's name go through ParseCommandLine, and the CommandLine it fills,
 * or the error text it gives, is compared with what each row expects. Each parse gets a fresh
 * CommandLine, so a field no option touched shows its default and nothing carries over from an
 * earlier row. Accepted lines come first, then the PTT spec with its need for a sound line, then
 * refusals with their exact wording. The last test searches the usage text instead, so a change to
 * an option usually touches both a table and that word list.
 */
#include "program/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::host {
namespace {

// The tail is built from the plain words in their order, each with one space in front, the first
// included. So --width=40 MY PARMS --com2 /dev/ttyS1 leaves " MY PARMS", with the options around
// the words taken out.
TEST(CommandLine, OptionsStandAnywhereAndDoubleDashEndsThem) {
  struct Case {
    std::vector<std::string> args;
    std::string tail, com1, com2;
    // 0 means that no --width was given; a given width is 80 or 40.
    int width;
  };
  const std::vector<Case> cases = {
      {{}, "", "sim", "", 0},
      {{"MYPARMS"}, " MYPARMS", "sim", "", 0},
      {{"MYPARMS", "--width", "40"}, " MYPARMS", "sim", "", 40},
      {{"--width=40", "MY", "PARMS", "--com2", "/dev/ttyS1"}, " MY PARMS", "sim", "/dev/ttyS1", 40},
      {{"--com1", "/dev/ttyUSB0", "P.RTY"}, " P.RTY", "/dev/ttyUSB0", "", 0},
      // After "--" every word is the tail, options included.
      {{"--width", "80", "--", "--width", "40"}, " --width 40", "sim", "", 80},
      {{"--", "--"}, " --", "sim", "", 0},
      // A lone "-" is a word, as most tools take it.
      {{"-"}, " -", "sim", "", 0},
      // The value word of an option is never taken for an option.
      {{"--com1", "--odd-name"}, "", "--odd-name", "", 0},
  };
  for (const Case& c : cases) {
    CommandLine o;
    std::string error;
    // A refused row ends the whole test here, so the rows after it are not tried.
    ASSERT_TRUE(ParseCommandLine(c.args, o, error)) << error;
    EXPECT_EQ(o.tail, c.tail);
    EXPECT_EQ(o.com1, c.com1);
    EXPECT_EQ(o.com2, c.com2);
    EXPECT_EQ(o.width, c.width);
    EXPECT_EQ(o.action, Action::kRun);
  }
}

// Values may follow an option after "=" or as the next word, and both forms are mixed here.
TEST(CommandLine, PrintersPlayAndActions) {
  CommandLine o;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"--lpt2=/dev/usb/lp0", "--lpt3", "P3.TXT", "--play", "QSO.BDT"}, o, error));
  // The index is the printer's number less one: --lpt2 fills printers[1], and printers[0] stays
  // empty because no --lpt1 was given.
  EXPECT_EQ(o.host.printers[0], "");
  EXPECT_EQ(o.host.printers[1], "/dev/usb/lp0");
  EXPECT_EQ(o.host.printers[2], "P3.TXT");
  EXPECT_EQ(o.play, "QSO.BDT");
  for (const auto& [word, action] :
       std::vector<std::pair<std::string, Action>>{{"--help", Action::kHelp}, {"-h", Action::kHelp},
                                                   {"--version", Action::kVersion},
                                                   {"--list-ports", Action::kListPorts}}) {
    CommandLine a;
    // The plain word in front shows that an action is still recognised once the tail has begun.
    ASSERT_TRUE(ParseCommandLine({"PARMS", word}, a, error)) << word;
    EXPECT_EQ(a.action, action) << word;
  }
  CommandLine n;
  // This option takes two words, the folder and then the call. The call is kept as typed, so
  // "dl1abc" is not put in capitals here.
  ASSERT_TRUE(ParseCommandLine({"--new-station", "DIR", "dl1abc"}, n, error)) << error;
  EXPECT_EQ(n.action, Action::kNewStation);
  EXPECT_EQ(n.newStationDir, "DIR");
  EXPECT_EQ(n.newStationCall, "dl1abc");
  CommandLine a;
  // The offset may be negative and may hold a part of an hour: -5.5 is five and a half hours
  // behind UTC.
  ASSERT_TRUE(ParseCommandLine({"--utc-offset=-5.5", "--adif", "LOG.RTY"}, a, error)) << error;
  EXPECT_EQ(a.action, Action::kAdif);
  EXPECT_EQ(a.adifLog, "LOG.RTY");
  EXPECT_DOUBLE_EQ(a.utcOffsetHours, -5.5);
  CommandLine x;
  // Read before any parsing, to pin the default of 0 that a line without --tx-timeout keeps.
  EXPECT_EQ(x.host.txTimeOutMinutes, 0);
  ASSERT_TRUE(ParseCommandLine({"--tx-timeout", "10"}, x, error)) << error;
  EXPECT_EQ(x.host.txTimeOutMinutes, 10);
}

// The spec is kept as typed, with no default host or port filled in. Since --ptt may stand before
// the --com2 that gives it a sound line, that need can be judged only after all the words are
// read.
TEST(CommandLine, PttGoesToTheSoundLine) {
  struct Case {
    std::vector<std::string> args;
    std::string ptt;
  };
  const std::vector<Case> cases = {
      {{"--com1", "wav:QSO.WAV", "--ptt", "/dev/ttyUSB0:rts"}, "/dev/ttyUSB0:rts"},
      {{"--ptt=rigctld", "--com2", "wav:QSO.WAV"}, "rigctld"},
      {{"--com1", "audio:hw:1,0", "--ptt", "rig:3073:/dev/ttyUSB1"}, "rig:3073:/dev/ttyUSB1"},
      {{"--com1", "audio", "--ptt", "rigctld:[::1]:4532"}, "rigctld:[::1]:4532"},
      // none is no PTT at all, and needs no sound line.
      {{"--ptt", "none"}, ""},
      {{"--com1", "wav:QSO.WAV"}, ""},
  };
  for (const Case& c : cases) {
    CommandLine o;
    std::string error;
    // The message reads args[1], so a row here needs at least two words.
    ASSERT_TRUE(ParseCommandLine(c.args, o, error)) << c.args[1] << ": " << error;
    EXPECT_EQ(o.port.ptt, c.ptt);
  }
}

// Errors are compared whole, so rewording one in the parser means changing its row. An empty
// value, as in "--com1=", counts as a missing one, while the "-1" after --tx-timeout is taken as
// its value and then fails the range. Some rows break a rule between two options: mark 1585 and
// space 1615 are each valid tones, but lie only 30 Hz apart where 50 is the least.
TEST(CommandLine, BadCommandLinesAreNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const std::vector<Case> cases = {
      {{"--colour"}, "unknown option '--colour' (see --help)"},
      {{"P", "-x"}, "unknown option '-x' (see --help)"},
      {{"--width", "60"}, "--width takes 80 or 40, not '60'"},
      {{"--com1"}, "option '--com1' needs a value DEV (see --help)"},
      {{"--com1="}, "option '--com1' needs a value DEV (see --help)"},
      {{"--help=1"}, "option '--help' takes no value (see --help)"},
      {{"--play", "Q.BDT", "--com1", "/dev/ttyS0"},
       "--play needs a simulated line (--com1 sim or --com2 sim)"},
      {{"--new-station", "DIR"}, "option '--new-station' needs the values DIR CALL (see --help)"},
      {{"--new-station", "DIR", "K1ABC", "PARMS"}, "unexpected words: PARMS (see --help)"},
      {{"--adif", "LOG.RTY", "--utc-offset", "EST"},
       "--utc-offset takes hours between -24 and 24, not 'EST'"},
      {{"--utc-offset", "25"}, "--utc-offset takes hours between -24 and 24, not '25'"},
      {{"--tx-timeout", "-1"}, "--tx-timeout takes minutes from 0 to 1440, not '-1'"},
      {{"--tx-timeout=5m"}, "--tx-timeout takes minutes from 0 to 1440, not '5m'"},
      {{"--com1", "wav:Q.WAV", "--ptt", "ttyUSB0"},
       "--ptt takes none, DEV:rts, DEV:dtr, rigctld[:HOST:PORT] or rig:MODEL:DEVICE, not 'ttyUSB0'"},
      {{"--com1", "wav:Q.WAV", "--ptt", "rigctld:localhost"},
       "--ptt rigctld:HOST:PORT needs a host and a port, not 'rigctld:localhost'"},
      {{"--ptt", "/dev/ttyUSB0:rts"},
       "--ptt needs a sound line (--com1 or --com2 audio, audio:PCM or wav:FILE)"},
      {{"--com1", "sim", "--com2", "/dev/ttyS0", "--ptt", "rigctld"},
       "--ptt needs a sound line (--com1 or --com2 audio, audio:PCM or wav:FILE)"},
      {{"--space", "4000"}, "--space takes a tone from 300 to 3000 Hz, not '4000'"},
      {{"--mark", "1585", "--space", "1615"}, "--space must lie 50 to 1000 Hz from the mark tone"},
      {{"--space", "1415", "--shift", "170"}, "--space and --shift both set the space tone: give one"},
      {{"--squelch", "31"}, "--squelch takes a level from 0 (off) to 30, not '31'"},
      {{"--squelch", "high"}, "--squelch takes a level from 0 (off) to 30, not 'high'"},
  };
  for (const Case& c : cases) {
    CommandLine o;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, o, error)) << c.args[0];
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(kUsageError, 2);
}

TEST(CommandLine, UsageListsEveryOptionAndSaysHowToQuit) {
  const std::string usage = UsageText();
  for (const char* word : {"--com1 DEV", "--com2 DEV", "--lpt1 PATH", "--lpt2", "--lpt3", "--width 80|40",
                           "--play FILE", "--tx-timeout MINUTES", "--new-station DIR CALL", "--adif LOG", "--utc-offset HOURS", "--help", "--version", "'--' ends them", "F5 (END) and then y",
                           "--list-ports", "--ptt SPEC", "DEV:rts", "DEV:dtr", "rigctld[:HOST:PORT]", "4532",
                           "rig:MODEL:DEVICE", "VOX", "rfc2217://HOST:PORT", "tcp:HOST:PORT", "far end's"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  // Every help line fits an 80-column terminal.
  for (std::size_t start = 0, end; start < usage.size(); start = end + 1) {
    // The search counts on a newline at the very end of the text, since npos would give a length
    // far over the limit. The length leaves the newline out: 79 characters pass and 80 fail.
    end = usage.find('\n', start);
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
  }
}

}  // namespace
}  // namespace platform::host
