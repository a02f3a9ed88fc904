/*
 * Turns the words of the command line into a CommandLine and builds the help text, both from one
 * table of options. ParseCommandLine looks each option up by its exact name with FindOption,
 * gathers its values and hands them to that row's apply function, which stores them or sets an
 * error. Words that are not options collect in tail. Rules that tie several options together are
 * checked after the last word, because options may come in any order. UsageText formats the same
 * rows, so a new row is parsed and listed without further code.
 */
#include "program/command_line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "platform/host/lines/line_names.h"
#include "platform/host/lines/ptt/cat_factory.h"
#include "platform/host/xmlrpc/xmlrpc_server.h"

namespace platform::host {
namespace {

using Values = std::span<const std::string>;

// A whole number from low to high, and nothing else, in value.
bool WholeNumber(const std::string& value, long low, long high, long& n) {
  char* end = nullptr;
  n = std::strtol(value.c_str(), &end, 10);
  // If no digit was read, end still points at the start; if something follows the number, as in
  // "12x", it does not point at the closing zero. A number too large for long comes back as the
  // largest long, which the callers' limits then refuse. n is written even when the result is
  // false.
  return end != value.c_str() && *end == '\0' && n >= low && n <= high;
}

// A tone in whole hertz within what a sound line sends.
bool Tone(const char* option, const std::string& value, double& hz, std::string& error) {
  long n = 0;
  // "2125" passes and "2125.5" does not, since reading stops at the point. hz is left alone on
  // failure, so the earlier tone stays.
  if (!WholeNumber(value, 300, 3000, n)) {
    error = std::string(option) + " takes a tone from 300 to 3000 Hz, not '" + value + "'";
    return false;
  }
  hz = static_cast<double>(n);
  return true;
}

// [HOST:]PORT: a port number at the end, after a colon or alone.
bool LooksLikeAddress(const std::string& word) {
  // The last colon counts, so "localhost:7362" gives the port "7362", and a word without a colon
  // is tested whole. "PARMS.RTY" fails on its letters.
  const std::size_t colon = word.rfind(':');
  const std::string port = colon == std::string::npos ? word : word.substr(colon + 1);
  // The empty test must stand first: all_of is true for an empty range, so "host:" would otherwise
  // pass as an address. The dash test leaves a following option to be read as an option.
  return !port.empty() && word[0] != '-' &&
         std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// n counts from 0, so LPT1: is 0 and LPT3: is 2. The result is always true, which lets a row
// return the call directly.
bool SetPrinter(CommandLine& o, std::size_t n, const std::string& path) {
  o.host.printers[n] = path;
  return true;
}

// The options, in the order --help lists them.
constexpr OptionRow kOptions[] = {
    {"--com1", "DEV", 1, "COM1's line: device, 'sim' (default), remote, sound",
     [](CommandLine& o, Values v, std::string&) { return o.com1 = v[0], true; },
     "The line of COM1: a serial device (`/dev/ttyUSB0`, ...); `sim`, the simulated line (the default); "
     "`rfc2217://`*HOST*`:`*PORT*, a serial port shared over the network by an RFC 2217 server such as "
     "ser2net, whose speed, framing and modem lines the terminal sets as on a local device; "
     "`tcp:`*HOST*`:`*PORT*, a raw TCP byte stream, whose line settings are the far end's business; "
     "`audio` or `audio:`*PCM*, the sound card as the terminal unit (ALSA's default PCM, or the one named, "
     "such as `plughw:1,0`); or `wav:`*FILE*, a WAV or FLAC recording decoded as if off the air. "
     "A network connection that drops is said on the message row and made again."},

    {"--com2", "DEV", 1, "COM2's line: device, 'sim', remote, sound",
     [](CommandLine& o, Values v, std::string&) { return o.com2 = v[0], true; },
     "The line of COM2, of any kind that `--com1` takes. "
     "COM2 has no line unless this is given; the `COM2` keyword of the parameter file switches the "
     "terminal to it."},

    {"--lpt1", "PATH", 1, "device or file for LPT1: (default: file LPT1.PRN)",
     [](CommandLine& o, Values v, std::string&) { return SetPrinter(o, 0, v[0]); },
     "Where printer copy for LPT1: goes: a device or a file, appended to. "
     "By default the file `LPT1.PRN` in the current directory, made at the first printed byte."},

    {"--lpt2", "PATH", 1, "the same for LPT2: (LPT2.PRN)",
     [](CommandLine& o, Values v, std::string&) { return SetPrinter(o, 1, v[0]); },
     "The same for LPT2: (by default `LPT2.PRN`), where the `LPT2` keyword sends printer copy."},

    {"--lpt3", "PATH", 1, "the same for LPT3: (LPT3.PRN)",
     [](CommandLine& o, Values v, std::string&) { return SetPrinter(o, 2, v[0]); },
     "The same for LPT3: (by default `LPT3.PRN`), where the `LPT3` keyword sends printer copy."},

    {"--width", "80|40", 1, "screen width (default: 80 if the window is as wide)",
     [](CommandLine& o, Values v, std::string& error) {
       // The comma operator stores the message first and then makes false the result of the
       // return. The other rows use the same form, with true after a stored value.
       if (v[0] != "80" && v[0] != "40") return error = "--width takes 80 or 40, not '" + v[0] + "'", false;
       return o.width = v[0] == "80" ? 80 : 40, true;
     },
     "The screen width. "
     "By default 80 when the window has at least 80 columns, else 40; `--width 80` in a narrower window "
     "is refused, not narrowed."},

    {"--play", "FILE", 1, "received traffic for the simulated line to play",
     [](CommandLine& o, Values v, std::string&) { return o.play = v[0], true; },
     "The simulated line plays *FILE* (received bytes, one line byte per file byte, as the terminal unit "
     "would give them) into the line at line speed. "
     "Needs a simulated line on COM1 or COM2."},

    {"--tx-audio", "FILE", 1, "also write the audio a sound line sends to FILE (WAV)",
     [](CommandLine& o, Values v, std::string&) { return o.port.txAudio = v[0], true; },
     "A sound line also writes the audio it sends to *FILE* (WAV, 48000 Hz, mono, 16 bit): the tones "
     "while the transmitter is keyed, mark between characters."},

    {"--mark", "HZ", 1, "mark tone of a sound line, 300 to 3000 Hz (2125)",
     [](CommandLine& o, Values v, std::string& error) { return Tone("--mark", v[0], o.port.markHz, error); },
     "The mark tone of a sound line, 300 to 3000 Hz (2125)."},

    {"--space", "HZ", 1, "space tone of a sound line, 300 to 3000 Hz",
     [](CommandLine& o, Values v, std::string& error) {
       // Only the range of the tone itself is tested here. Its distance from the mark tone has to
       // wait until all words are read, because --mark may come after --space.
       return Tone("--space", v[0], o.port.spaceHz, error);
     },
     "The space tone of a sound line, 300 to 3000 Hz and 50 to 1000 Hz from the mark tone, above or below "
     "it (mark + shift when not given: 2295 with the default tones). "
     "A station on mark 1585 Hz and space 1415 Hz is `--mark 1585 --space 1415`."},

    {"--shift", "HZ", 1, "space above mark by 170 (default), 200, 425, 850",
     [](CommandLine& o, Values v, std::string& error) {
       // The text is compared, not the number, so "170.0" is refused although it has an allowed
       // value.
       if (v[0] != "170" && v[0] != "200" && v[0] != "425" && v[0] != "850")
         return error = "--shift takes 170, 200, 425 or 850, not '" + v[0] + "'", false;
       // The text is one of four known numbers by now, so the conversion needs no check. Storing
       // 170 also marks the option as given: --shift 170 together with --space is refused later,
       // even though 170 is the default.
       return o.port.shiftHz = std::strtod(v[0].c_str(), nullptr), true;
     },
     "Put the space tone of a sound line this far above its mark tone: 170 (the default), 200, 425 or "
     "850 Hz. Give `--space` or `--shift`, not both."},

    {"--reverse", nullptr, 0, "swap a sound line's mark and space tones",
     [](CommandLine& o, Values, std::string&) { return o.port.reversed = true, true; },
     "Swap the mark and space tones of a sound line, as the reverse switch of a terminal unit does: the "
     "pair stays where it is and only which of them is mark changes, for receive and transmit alike "
     "(`--mark 1585 --reverse` sends mark on 1755 Hz and space on 1585 Hz). "
     "With the default tones on LSB mark is the higher radio frequency, as amateur RTTY sends it; on USB, "
     "or for a station that sends upside down, give `--reverse` (Alt-V swaps them while running)."},

    {"--squelch", "LEVEL", 1, "a sound line's squelch, 1 to 30 dB (6), 0 off",
     [](CommandLine& o, Values v, std::string& error) {
       long level = 0;
       // 0 lies inside the range because it means off, so it needs no case of its own.
       if (!WholeNumber(v[0], 0, 30, level))
         return error = "--squelch takes a level from 0 (off) to 30, not '" + v[0] + "'", false;
       return o.port.squelch = static_cast<int>(level), true;
     },
     "The squelch of a sound line: a character is delivered only while the tones stand at least *LEVEL* dB "
     "above the noise around them, 1 to 30 (6, the default), or 0 for no squelch. "
     "Band noise alone or silence then prints nothing; once open the squelch holds through a short fade. "
     "The tuning aid shows the level and whether it is open; Up and Down change it while running."},

    {"--ptt", "SPEC", 1, "what keys the radio of a sound line (see below)",
     [](CommandLine& o, Values v, std::string& error) {
       PttSpec spec;
       // The parsed spec serves to check the text and to recognise "none"; what is kept is the
       // text as typed, so whoever opens the PTT has to parse it again.
       if (!ParsePttSpec(v[0], spec, error)) return false;
       // "none" is stored as an empty string. The sound line check after the loop tests for empty,
       // so --ptt none is accepted with a simulated line, and it also cancels a --ptt given
       // earlier.
       return o.port.ptt = spec.kind == PttSpec::Kind::kNone ? std::string() : v[0], true;
     },
     "What keys the transmitter of a sound line: `none` (the default: nothing, the radio's VOX keys on the "
     "audio); *DEV*`:rts` or *DEV*`:dtr` (that line of the serial device *DEV*, claimed for the run, both "
     "lines low at start); `rigctld`[`:`*HOST*`:`*PORT*] (a running rigctld, 127.0.0.1:4532 when not "
     "given); or `rig:`*MODEL*`:`*DEVICE* (hamlib itself: the rig model number as `rigctl -l` lists them, "
     "on a serial device or a networked rig's *HOST*`:`*PORT*). "
     "The PTT comes on with the transmitter and drops once the last stop bit has left the sound card, and "
     "on every way out; a small process named `ptt watchdog` releases it should the terminal die without a "
     "word. "
     "A PTT that stops answering or goes away is said on the message row and tried again about once a "
     "second. "
     "A malformed *SPEC* ends the program at once with status 2, a PTT that cannot be had at start (no "
     "such device, one in use, an unknown rig model) with status 1. "
     "Any PTT but `none` needs a sound line."},

    {"--cat", "SPEC", 1, "read the rig's frequency and mode (see below)",
     [](CommandLine& o, Values v, std::string& error) {
       PttSpec spec;
       // The && keeps o.cat unchanged when the spec is malformed; the assignment sits in a comma
       // expression so that the whole yields true. Unlike --ptt, this option is not tied to a
       // sound line by the checks after the loop.
       return ParseCatSpec(v[0], spec, error) && (o.cat = v[0], true);
     },
     "Read the rig's dial frequency and mode about once a second, over CAT: `rigctld`[`:`*HOST*`:`*PORT*] "
     "(a running rigctld, 127.0.0.1:4532 when not given) or `rig:`*MODEL*`:`*DEVICE* (hamlib itself), as "
     "for `--ptt`. "
     "When `--ptt` names the same rig the same way, one connection (or one open of the rig's device) serves "
     "both. "
     "The status row shows the dial in kHz and the mode in the first file-name field that no file name "
     "holds; every contact logged takes the frequency of the signal (see CAT in the README). "
     "A rig that does not answer, or a rigctld that goes away, is said on the message row and tried again "
     "about once a second, and so is its coming back; the terminal never waits for it. "
     "A malformed *SPEC* ends the program at once with status 2, a rig that cannot be had at start (an "
     "unknown host or rig model, a build without hamlib) with status 1."},

    {"--tx-timeout", "MINUTES", 1, "unkey after MINUTES keyed and quiet (0: never)",
     [](CommandLine& o, Values v, std::string& error) {
       long minutes = 0;
       // The upper limit of 1440 minutes is one day, which also makes the cast to int below
       // lossless.
       if (!WholeNumber(v[0], 0, 1440, minutes))
         return error = "--tx-timeout takes minutes from 0 to 1440, not '" + v[0] + "'", false;
       return o.host.txTimeOutMinutes = static_cast<int>(minutes), true;
     },
     "Unkey after *MINUTES* (0 to 1440) keyed with nothing typed or queued, and show TX TIME-OUT on the "
     "message row; 0 (the default) is off."},

    {"--xmlrpc", "[[HOST:]PORT]", -1, "serve a logger over XML-RPC (see below)",
     [](CommandLine& o, Values v, std::string& error) {
       // The flag is needed besides the address, because the option may stand without one.
       o.xmlrpc = true;
       // A bare option arrives with no values at all, so v[0] may be read only after the empty
       // test. An empty string is passed on in that case, and the parser of the address has the
       // last word on the result.
       return ParseXmlRpcAddress(v.empty() ? std::string() : v[0], o.xmlrpcAddress, error);
     },
     "Serve XML-RPC on *PORT* (7362 when not given) for a contest logger that drives the terminal, such "
     "as tlf with `FLDIGI` in its `logcfg.dat`: it sends its messages through the transmit buffer, shown "
     "in the transmit window as typed text is, keys and unkeys the transmitter, and reads back what the "
     "receive window shows; it may also set the QSO ID call, move the tones of a sound line and tell the "
     "rig's frequency and mode. "
     "The server listens on 127.0.0.1 only, unless *HOST* names another address (`0.0.0.0` for every "
     "one): there is no password, so open it to a network only behind a firewall. "
     "Off unless given; a port that cannot be had ends the program at once with status 1."},

    {"--new-station", "DIR CALL", 2, "make DIR with station files for call sign CALL",
     [](CommandLine& o, Values v, std::string&) {
       // Each action option overwrites o.action, so the last one on the command line decides what
       // is done.
       o.action = Action::kNewStation;
       o.newStationDir = v[0];
       // v[1] exists because the row asks for two values and ParseCommandLine does not call apply
       // with fewer. The call sign is stored unchecked, so its form has to be tested where the
       // files are made.
       o.newStationCall = v[1];
       return true;
     },
     "Make the directory *DIR* (and its parents) with a working set of station files for the call sign "
     "*CALL*: `PARMS.RTY` (the settings most stations use today, each with a note, and notes on the other "
     "common keywords after its end mark), `TTYID.RTY`, `CQ.RTY`, `RYS.RTY` and `AWAY.MSG`. "
     "A file that already exists is never overwritten; each file made or left alone is listed. "
     "The call sign is 3 to 10 letters, digits and `/`, with at least one letter and one digit."},

    {"--adif", "LOG", 1, "write log book LOG as ADIF to standard output",
     [](CommandLine& o, Values v, std::string&) { return o.action = Action::kAdif, o.adifLog = v[0], true; },
     "Write the log book *LOG* (such as `LOG.RTY`) as ADIF 3.1 to standard output: one record per contact "
     "with CALL (in capitals), QSO_DATE, TIME_ON, MODE (RTTY), RST_SENT and RST_RCVD when the comments open "
     "with the reports, and COMMENT. The log book has no frequency, so there is no FREQ or BAND. "
     "Every line that is not a log record as the log book writes it (a call that runs into the comment "
     "columns, a shifted column), whose date does not exist, or whose date in UTC lies outside 1930 to 2199, "
     "is named on standard error with its line number; the other records still come out, and the exit "
     "status is 1. Comments with a character outside ASCII, which ADIF cannot carry, are left out of their "
     "record, and that is named too."},

    {"--utc-offset", "HOURS", 1, "with --adif: log kept in local time, UTC+HOURS",
     [](CommandLine& o, Values v, std::string& error) {
       char* end = nullptr;
       const double hours = std::strtod(v[0].c_str(), &end);
       // Fractions are wanted here, which is why WholeNumber does not serve: "5.5" gives 5.5,
       // while "5:30" stops at the colon and is refused. Both limits, -24 and 24, are accepted.
       if (end == v[0].c_str() || *end != '\0' || hours < -24 || hours > 24)
         return error = "--utc-offset takes hours between -24 and 24, not '" + v[0] + "'", false;
       return o.utcOffsetHours = hours, true;
     },
     "With `--adif`: the log was kept in local time, *HOURS* ahead of UTC (-5 for EST, 5.5 for IST), and "
     "dates and times are turned to UTC. "
     "By default the log is taken as kept in UTC."},

    {"--list-ports", nullptr, 0, "this machine's serial ports and what they can do",
     [](CommandLine& o, Values, std::string&) { return o.action = Action::kListPorts, true; },
     "List this machine's serial ports, their drivers, what those can do for RTTY (5-bit codes, the "
     "lowest speed, whether an odd speed comes out exact) and who holds them, and exit."},

    {"--help", nullptr, 0, "this text",
     [](CommandLine& o, Values, std::string&) { return o.action = Action::kHelp, true; },
     "Print the options and how to quit, and exit.", "-h"},

    {"--version", nullptr, 0, "the version",
     [](CommandLine& o, Values, std::string&) { return o.action = Action::kVersion, true; },
     "Print the version and exit."},
};

}  // namespace

// The span points into the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const OptionRow> Options() { return kOptions; }

// Names must match whole, with no abbreviations; an unknown one gives a null pointer. The alias is
// tested for null before it is compared, because comparing a string with a null pointer is
// undefined and most rows have no alias.
const OptionRow* FindOption(const std::string& name) {
  for (const OptionRow& row : kOptions)
    if (name == row.name || (row.alias && name == row.alias)) return &row;
  return nullptr;
}

// Stops at the first mistake and returns false with error set; out then keeps whatever the earlier
// words stored, so it should not be used. A repeated option such as --com1 keeps its last value.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error) {
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The first "--" is dropped and ends the options. A second one no longer matches here and
    // becomes an ordinary word of the tail.
    if (options && arg == "--") {
      options = false;
      continue;
    }
    // The length test makes a lone "-" or an empty word part of the tail, and guards the look at
    // arg[0]. After "--" even a word like "--play" lands here.
    if (!options || arg.size() < 2 || arg[0] != '-') {
      // Every word gets a space in front, the first too, so "A" and "B" give " A B". The
      // "unexpected words:" message below relies on that for its spacing.
      out.tail += ' ';
      out.tail += arg;
      continue;
    }
    // Only the first '=' splits, so "--play=a=b" gives the value "a=b". Without one, eq is npos
    // and substr returns the whole word as the name.
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const OptionRow* row = FindOption(name);
    if (!row) {
      error = "unknown option '" + arg + "' (see --help)";
      return false;
    }
    std::vector<std::string> values;
    // "--xmlrpc 7400 PARMS.RTY" takes 7400 and leaves the file to the tail; "--xmlrpc PARMS.RTY"
    // takes nothing. This branch ends before the test for empty values, so "--xmlrpc=" reaches
    // apply with one empty value.
    if (row->values < 0) {
      // One value, optional: given with '=', or the next word when it is an
      // address, so that a bare option before the parameter file leaves it be.
      if (eq != std::string::npos)
        values.push_back(arg.substr(eq + 1));
      else if (i + 1 < args.size() && LooksLikeAddress(args[i + 1]))
        values.push_back(args[++i]);
      if (!row->apply(out, values, error)) return false;
      continue;
    }
    if (eq != std::string::npos) {
      // Without this test "--reverse=1" would be accepted and its value ignored.
      if (row->values == 0) {
        error = "option '" + name + "' takes no value (see --help)";
        return false;
      }
      // This counts as the first value and the loop below fetches the rest, so "--new-station=DIR
      // CALL" works as well.
      values.push_back(arg.substr(eq + 1));
    }
    while (static_cast<int>(values.size()) < row->values && i + 1 < args.size()) values.push_back(args[++i]);
    // The loop takes the following words as they stand, even with a leading dash, which
    // "--utc-offset -5" depends on. It ends early when the words run out, which the count catches;
    // "--com1=" has its one value but fails as empty.
    if (static_cast<int>(values.size()) < row->values ||
        std::any_of(values.begin(), values.end(), [](const std::string& v) { return v.empty(); })) {
      error = "option '" + name + "' needs " + (row->values > 1 ? "the values " : "a value ") + row->value +
              " (see --help)";
      return false;
    }
    if (!row->apply(out, values, error)) return false;
  }
  // Both lines are looked at, since the simulated one may be on either.
  if (!out.play.empty() && out.com1 != kSimName && out.com2 != kSimName) {
    error = "--play needs a simulated line (--com1 sim or --com2 sim)";
    return false;
  }
  // A PTT with nothing to key it is a mistake worth saying at once.
  if (!out.port.ptt.empty() && !IsSoundLine(out.com1) && !IsSoundLine(out.com2)) {
    error = "--ptt needs a sound line (--com1 or --com2 audio, audio:PCM or wav:FILE)";
    return false;
  }
  // A tone or shift above 0 counts as given. Both would fix the space tone, and neither order on
  // the command line is made to win.
  if (out.port.spaceHz > 0 && out.port.shiftHz > 0) {
    error = "--space and --shift both set the space tone: give one";
    return false;
  }
  // The distance is taken without sign because space may lie below mark: 1585 and 1415 are 170
  // apart and pass, while 2125 and 2150 are 25 apart and fail. Exactly 50 and exactly 1000 pass.
  if (out.port.spaceHz > 0 && (std::abs(out.port.spaceHz - out.port.markHz) < 50 ||
                               std::abs(out.port.spaceHz - out.port.markHz) > 1000)) {
    error = "--space must lie 50 to 1000 Hz from the mark tone";
    return false;
  }
  // These two actions take no parameter file, so a leftover word is a mistake: "--adif LOG.RTY
  // extra" ends with "unexpected words: extra". The other actions let the tail stand.
  if ((out.action == Action::kNewStation || out.action == Action::kAdif) && !out.tail.empty()) {
    error = "unexpected words:" + out.tail + " (see --help)";
    return false;
  }
  return true;
}

std::string UsageText() {
  std::string text =
      "usage: veltanorisk [options] [parameter-file]\n"
      "       veltanorisk --new-station DIR CALL\n"
      "       veltanorisk --adif LOG.RTY [--utc-offset HOURS]\n"
      "\n"
      "A radioteletype terminal. The parameter file defaults to PARMS.RTY in the\n"
      "current folder, where every other file of the terminal lives too.\n"
      "\n"
      "options (anywhere on the command line; '--' ends them):\n";
  std::size_t width = 0;
  // Builds the left column of a row, such as "-h, --help" or "--play FILE". Measuring and printing
  // both use it, so the width always fits what is printed.
  auto left = [](const OptionRow& row) {
    std::string l = row.alias ? std::string(row.alias) + ", " + row.name : row.name;
    // Options without a value have a null pointer here, which append must not be given.
    if (row.value) l.append(" ").append(row.value);
    return l;
  };
  // The widest entry has to be known before the first row is written, hence two passes over the
  // table.
  for (const OptionRow& row : kOptions) width = std::max(width, left(row).size());
  for (const OptionRow& row : kOptions) {
    const std::string l = left(row);
    // width is the largest of these sizes, so the subtraction cannot go below 2. The longest entry
    // has 22 characters, so "-h, --help" with its 10 is followed by 14 spaces and all help texts
    // start in the same column.
    text += "  " + l + std::string(width + 2 - l.size(), ' ') + row.help + "\n";
  }
  // This closing part is fixed text and not built from the table. It repeats defaults and forms
  // that the rows also state, so a change to --ptt, --cat or --xmlrpc has to be made in both
  // places.
  text +=
      "\n"
      "A remote port is rfc2217://HOST:PORT, a serial port shared by a terminal\n"
      "server (ser2net) whose line the terminal sets as on a local device, or\n"
      "tcp:HOST:PORT, a raw byte stream whose line settings are the far end's\n"
      "business.\n"
      "\n"
      "A sound line is audio (the default sound card), audio:PCM (an ALSA PCM\n"
      "such as plughw:1,0) or wav:FILE (a recording played in as if off the\n"
      "air); it keys the radio by --ptt: DEV:rts or DEV:dtr (that line of a\n"
      "serial device), rigctld[:HOST:PORT] (a running rigctld, 127.0.0.1:4532 if\n"
      "not given), rig:MODEL:DEVICE (hamlib's rig model and the rig's device), or\n"
      "none (the radio keys itself on the audio, VOX; the default).\n"
      "\n"
      "--cat reads the rig's dial and mode from rigctld[:HOST:PORT] or\n"
      "rig:MODEL:DEVICE, as --ptt names them; one link serves both when they\n"
      "name the same rig.\n"

      "--xmlrpc serves a contest logger (tlf: FLDIGI in logcfg.dat) on\n"
      "127.0.0.1:7362 unless HOST:PORT or PORT is given.\n"
      "\n"
      "Quit the terminal with F5 (END) and then y. The manual page veltanorisk(1)\n"
      "tells the rest.\n";
  return text;
}

}  // namespace platform::host
