// The program's command line.
//
// Options are the rows of one table (name, the value it takes if any, one
// help line, what it does, its entry in the manuals); the --help text, the
// OPTIONS section of the manual page and the README's table of options are
// all made from the same rows (option_docs.h). An option may stand
// anywhere among the words, as "--name VALUE" or "--name=VALUE"; "--" ends
// the options, and every word after it, like every word that is not an
// option, belongs to the command tail, which names the parameter file. A
// new option is one row: its handler and its texts.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/host/host_platform.h"
#include "platform/host/lines/line_names.h"
#include "platform/host/lines/ptt/ptt_factory.h"
#include "platform/host/xmlrpc/xmlrpc_server.h"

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
  std::string com1{kSimName};
  std::string com2;
  HostOptions host;
  int width = 0;  // 0: from the window
  std::string play;
  PortOptions port;  // the sound line's options (--tx-audio, tones, --squelch, --ptt)
  std::string cat;   // --cat: the rig's CAT link, or empty for none
  std::string newStationDir, newStationCall;
  std::string adifLog;
  bool xmlrpc = false;            // --xmlrpc: serve a logger at xmlrpcAddress
  XmlRpcAddress xmlrpcAddress;
  double utcOffsetHours = 0;  // --utc-offset: the log's clock minus UTC
  std::string tail;           // the words that are not options, each after a blank
};

// One option.
struct OptionRow {
  const char* name;
  const char* value;  // the value words as the documents show them; null: none
  int values;         // how many words the option takes; -1: one, optional
  const char* help;   // its line in --help
  bool (*apply)(CommandLine& o, std::span<const std::string> values, std::string& error);
  // Its entry in the manual page and the README: sentences, `literal`
  // words and *placeholders* marked as in Markdown.
  const char* about = nullptr;
  const char* alias = nullptr;  // a short form, or null
};

// The options, in the order the documents list them.
std::span<const OptionRow> Options();
// The row of an option name (or its short form); null when there is none.
const OptionRow* FindOption(const std::string& name);

// Exit status of a bad command line.
constexpr int kUsageError = 2;

// Reads the words after the program name into `out`. False after a message
// in `error` (for standard error) when the command line is bad.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);

// The --help text, made from the option table.
std::string UsageText();

}  // namespace platform::host
