#include "program/command_line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

namespace platform::host {
namespace {

using Values = std::span<const std::string>;

struct OptionRow {
  const char* name;
  const char* value;  // the value words as --help shows them; null: none
  int values;         // how many words the option takes
  const char* help;   // one line
  bool (*apply)(CommandLine& o, Values v, std::string& error);
};

// A tone in whole hertz within what a sound line sends.
bool Tone(const char* option, const std::string& value, double& hz, std::string& error) {
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str() || *end != '\0' || n < 300 || n > 3000) {
    error = std::string(option) + " takes a tone from 300 to 3000 Hz, not '" + value + "'";
    return false;
  }
  hz = static_cast<double>(n);
  return true;
}

bool SetPrinter(CommandLine& o, std::size_t n, const std::string& path) {
  o.host.printers[n] = path;
  return true;
}

// The options, in the order --help lists them.
constexpr OptionRow kOptions[] = {
    {"--com1", "DEV", 1, "COM1's line: device, 'sim' (default), remote, sound",
     [](CommandLine& o, Values v, std::string&) { return o.com1 = v[0], true; }},
    {"--com2", "DEV", 1, "COM2's line: device, 'sim', remote, sound",
     [](CommandLine& o, Values v, std::string&) { return o.com2 = v[0], true; }},
    {"--lpt1", "PATH", 1, "device or file for LPT1: (default: file LPT1.PRN)",
     [](CommandLine& o, Values v, std::string&) { return SetPrinter(o, 0, v[0]); }},
    {"--lpt2", "PATH", 1, "the same for LPT2: (LPT2.PRN)",
     [](CommandLine& o, Values v, std::string&) { return SetPrinter(o, 1, v[0]); }},
    {"--lpt3", "PATH", 1, "the same for LPT3: (LPT3.PRN)",
     [](CommandLine& o, Values v, std::string&) { return SetPrinter(o, 2, v[0]); }},
    {"--width", "80|40", 1, "screen width (default: 80 if the window is as wide)",
     [](CommandLine& o, Values v, std::string& error) {
       if (v[0] != "80" && v[0] != "40") return error = "--width takes 80 or 40, not '" + v[0] + "'", false;
       return o.width = v[0] == "80" ? 80 : 40, true;
     }},
    {"--play", "FILE", 1, "received traffic for the simulated line to play",
     [](CommandLine& o, Values v, std::string&) { return o.play = v[0], true; }},
    {"--tx-audio", "FILE", 1, "also write the audio a sound line sends to FILE (WAV)",
     [](CommandLine& o, Values v, std::string&) { return o.port.txAudio = v[0], true; }},
    {"--mark", "HZ", 1, "mark tone of a sound line, 300 to 3000 Hz (2125)",
     [](CommandLine& o, Values v, std::string& error) { return Tone("--mark", v[0], o.port.markHz, error); }},
    {"--space", "HZ", 1, "space tone of a sound line, 300 to 3000 Hz",
     [](CommandLine& o, Values v, std::string& error) { return Tone("--space", v[0], o.port.spaceHz, error); }},
    {"--shift", "HZ", 1, "space above mark by 170 (default), 200, 425, 850",
     [](CommandLine& o, Values v, std::string& error) {
       if (v[0] != "170" && v[0] != "200" && v[0] != "425" && v[0] != "850")
         return error = "--shift takes 170, 200, 425 or 850, not '" + v[0] + "'", false;
       return o.port.shiftHz = std::strtod(v[0].c_str(), nullptr), true;
     }},
    {"--reverse", nullptr, 0, "swap a sound line's mark and space tones",
     [](CommandLine& o, Values, std::string&) { return o.port.reversed = true, true; }},
    {"--squelch", "LEVEL", 1, "a sound line's squelch, 1 to 30 dB (6), 0 off",
     [](CommandLine& o, Values v, std::string& error) {
       char* end = nullptr;
       const long level = std::strtol(v[0].c_str(), &end, 10);
       if (end == v[0].c_str() || *end != '\0' || level < 0 || level > 30)
         return error = "--squelch takes a level from 0 (off) to 30, not '" + v[0] + "'", false;
       return o.port.squelch = static_cast<int>(level), true;
     }},
    {"--ptt", "SPEC", 1, "what keys the radio of a sound line (see below)",
     [](CommandLine& o, Values v, std::string& error) {
       PttSpec spec;
       if (!ParsePttSpec(v[0], spec, error)) return false;
       return o.port.ptt = spec.kind == PttSpec::Kind::kNone ? std::string() : v[0], true;
     }},
    {"--tx-timeout", "MINUTES", 1, "unkey after MINUTES keyed and quiet (0: never)",
     [](CommandLine& o, Values v, std::string& error) {
       char* end = nullptr;
       const long minutes = std::strtol(v[0].c_str(), &end, 10);
       if (end == v[0].c_str() || *end != '\0' || minutes < 0 || minutes > 1440)
         return error = "--tx-timeout takes minutes from 0 to 1440, not '" + v[0] + "'", false;
       return o.host.txTimeOutMinutes = static_cast<int>(minutes), true;
     }},
    {"--new-station", "DIR CALL", 2, "make DIR with station files for call sign CALL",
     [](CommandLine& o, Values v, std::string&) {
       o.action = Action::kNewStation;
       o.newStationDir = v[0];
       o.newStationCall = v[1];
       return true;
     }},
    {"--adif", "LOG", 1, "write log book LOG as ADIF to standard output",
     [](CommandLine& o, Values v, std::string&) { return o.action = Action::kAdif, o.adifLog = v[0], true; }},
    {"--utc-offset", "HOURS", 1, "with --adif: log kept in local time, UTC+HOURS",
     [](CommandLine& o, Values v, std::string& error) {
       char* end = nullptr;
       const double hours = std::strtod(v[0].c_str(), &end);
       if (end == v[0].c_str() || *end != '\0' || hours < -24 || hours > 24)
         return error = "--utc-offset takes hours between -24 and 24, not '" + v[0] + "'", false;
       return o.utcOffsetHours = hours, true;
     }},
    {"--list-ports", nullptr, 0, "this machine's serial ports and what they can do",
     [](CommandLine& o, Values, std::string&) { return o.action = Action::kListPorts, true; }},
    {"--help", nullptr, 0, "this text",
     [](CommandLine& o, Values, std::string&) { return o.action = Action::kHelp, true; }},
    {"--version", nullptr, 0, "the version",
     [](CommandLine& o, Values, std::string&) { return o.action = Action::kVersion, true; }},
};

// The line names that stand for a sound card or a recording.
bool IsSoundLine(const std::string& name) {
  return name == "audio" || name.rfind("audio:", 0) == 0 || name.rfind("wav:", 0) == 0;
}

const OptionRow* FindOption(const std::string& name) {
  if (name == "-h") return FindOption("--help");
  for (const OptionRow& row : kOptions)
    if (name == row.name) return &row;
  return nullptr;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error) {
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options && arg == "--") {
      options = false;
      continue;
    }
    if (!options || arg.size() < 2 || arg[0] != '-') {
      out.tail += ' ';
      out.tail += arg;
      continue;
    }
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const OptionRow* row = FindOption(name);
    if (!row) {
      error = "unknown option '" + arg + "' (see --help)";
      return false;
    }
    std::vector<std::string> values;
    if (eq != std::string::npos) {
      if (row->values == 0) {
        error = "option '" + name + "' takes no value (see --help)";
        return false;
      }
      values.push_back(arg.substr(eq + 1));
    }
    while (static_cast<int>(values.size()) < row->values && i + 1 < args.size()) values.push_back(args[++i]);
    if (static_cast<int>(values.size()) < row->values ||
        std::any_of(values.begin(), values.end(), [](const std::string& v) { return v.empty(); })) {
      error = "option '" + name + "' needs " + (row->values > 1 ? "the values " : "a value ") + row->value +
              " (see --help)";
      return false;
    }
    if (!row->apply(out, values, error)) return false;
  }
  if (!out.play.empty() && out.com1 != "sim" && out.com2 != "sim") {
    error = "--play needs a simulated line (--com1 sim or --com2 sim)";
    return false;
  }
  // A PTT with nothing to key it is a mistake worth saying at once.
  if (!out.port.ptt.empty() && !IsSoundLine(out.com1) && !IsSoundLine(out.com2)) {
    error = "--ptt needs a sound line (--com1 or --com2 audio, audio:PCM or wav:FILE)";
    return false;
  }
  if (out.port.spaceHz > 0 && out.port.shiftHz > 0) {
    error = "--space and --shift both set the space tone: give one";
    return false;
  }
  if (out.port.spaceHz > 0 && (std::abs(out.port.spaceHz - out.port.markHz) < 50 ||
                               std::abs(out.port.spaceHz - out.port.markHz) > 1000)) {
    error = "--space must lie 50 to 1000 Hz from the mark tone";
    return false;
  }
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
  auto left = [](const OptionRow& row) {
    std::string l = row.name;
    if (row.value) l.append(" ").append(row.value);
    return l;
  };
  for (const OptionRow& row : kOptions) width = std::max(width, left(row).size());
  for (const OptionRow& row : kOptions) {
    const std::string l = left(row);
    text += "  " + l + std::string(width + 2 - l.size(), ' ') + row.help + "\n";
  }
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
      "Quit the terminal with F5 (END) and then y. The manual page veltanorisk(1)\n"
      "tells the rest.\n";
  return text;
}

}  // namespace platform::host
