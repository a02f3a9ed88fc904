// The program's command line.
//
// Options are the rows of one table (name, the value it takes if any, one
// help line, what it does); the usage text is made from the same rows. An
// option may stand anywhere among the words, as "--name VALUE" or
// "--name=VALUE"; "--" ends the options, and every word after it, like
// every word that is not an option, belongs to the command tail, which
// names the parameter file. A new option is one row and its handler.
#pragma once

#include <string>
#include <vector>

#include "platform/host/host_platform.h"
#include "platform/host/lines/ptt/ptt_factory.h"

namespace platform::host {

// What the program does once the command line is read.
enum class Action {
  kRun,         // the terminal
  kHelp,        // print the usage text
  kVersion,     // print the version
  kNewStation,  // make a station folder (newStationDir, newStationCall)
  kAdif,        // write a log book as ADIF (adifLog)
  kListPorts,   // list the machine's serial ports
};

struct CommandLine {
  Action action = Action::kRun;
  std::string com1 = "sim";
  std::string com2;
  HostOptions host;
  int width = 0;  // 0: from the window
  std::string play;
  PortOptions port;  // the sound line's options (--tx-audio, --mark, --shift, --reverse, --ptt)
  std::string newStationDir, newStationCall;
  std::string adifLog;
  double utcOffsetHours = 0;  // --utc-offset: the log's clock minus UTC
  std::string tail;           // the words that are not options, each after a blank
};

// Exit status of a bad command line.
constexpr int kUsageError = 2;

// Reads the words after the program name into `out`. False after a message
// in `error` (for standard error) when the command line is bad.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);

// The --help text, made from the option table.
std::string UsageText();

}  // namespace platform::host
