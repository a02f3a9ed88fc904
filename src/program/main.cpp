// Host entry: options, the serial channels, the screen, then the terminal;
// or one of the tasks that need no terminal (--new-station, --adif).
//
// The command line is read by ParseCommandLine; the words that are not
// options are the command tail, joined by single blanks with a leading
// blank. Every device is opened before the screen is taken, so that a
// device that cannot be opened is reported on a normal terminal. However the terminal
// ends, the host terminal is given back before anything is printed.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "commands/log_adif.h"
#include "core/startup.h"
#include "core/terminal.h"
#include "platform/host/host_io.h"
#include "platform/host/host_platform.h"
#include "platform/host/lines/line_names.h"
#include "platform/host/lines/ptt/cat_factory.h"
#include "platform/host/xmlrpc/xmlrpc_server.h"
#include "platform/rounding.h"
#include "program/command_line.h"
#include "program/new_station.h"
#include "program/port_list.h"

namespace {

constexpr const char* kName = "veltanorisk";
constexpr const char* kVersion = "1.2G";
// A log book is read whole; this is far more than any station's.
constexpr std::size_t kLogLimit = 256u << 20;

// Opens the channel's device; null after a message when it cannot.
bool OpenChannel(const std::string& device, std::uint16_t base, const char* name,
                 const platform::host::PortOptions& options,
                 std::unique_ptr<platform::host::SerialPort>& port) {
  if (device.empty()) return true;
  std::string error;
  port = platform::host::OpenSerialPort(device, base, options, error);
  if (port) return true;
  if (platform::host::KindOfLine(device) == platform::host::LineKind::kSim) {
    std::fprintf(stderr, "veltanorisk: cannot start the simulated line of %s: %s\n", name, error.c_str());
    return false;
  }
  if (error.empty()) error = device + ": cannot be opened";
  if (error.find(device) == std::string::npos) error = device + ": " + error;
  std::fprintf(stderr, "veltanorisk: cannot open the %s device %s\n", name, error.c_str());
  if (access(device.c_str(), F_OK) == 0 && access(device.c_str(), R_OK | W_OK) != 0)
    std::fputs("veltanorisk: serial devices usually belong to the dialout group: add yourself to it\n"
               "  (sudo usermod -aG dialout $USER) and log in again\n",
               stderr);
  return false;
}

// The --cat link; false after a message when it cannot be had.
bool OpenCatLink(const platform::host::CommandLine& o, platform::host::CatLink& cat) {
  std::string error;
  if (platform::host::OpenCat(o.cat, o.port.ptt, cat, error)) return true;
  std::fprintf(stderr, "veltanorisk: %s\n", error.c_str());
  return false;
}

// The audio tone that is mark, as the sound line is set (--reverse puts
// mark on the upper tone); the usual 2125 Hz where no sound line is.
double MarkToneHz(const platform::host::PortOptions& port) {
  return port.reversed ? port.SpaceToneHz() : port.markHz;
}

// --new-station: the folder and its files, each said on standard output.
int NewStation(const platform::host::CommandLine& o) {
  std::string call = o.newStationCall;
  if (!platform::host::NormaliseCallSign(call)) {
    std::fprintf(stderr,
                 "veltanorisk: '%s' is not a call sign (3 to 10 letters, digits and '/', with a letter and a digit)\n",
                 o.newStationCall.c_str());
    return platform::host::kUsageError;
  }
  std::string report;
  const bool made = platform::host::MakeStation(o.newStationDir, call, report);
  std::fputs(report.c_str(), made ? stdout : stderr);
  if (!made) return 1;
  std::printf("Station %s is in %s: start the terminal there (cd %s && veltanorisk).\n", call.c_str(),
              o.newStationDir.c_str(), o.newStationDir.c_str());
  return 0;
}

// --adif: the log book as ADIF on standard output, every line that is no
// record named on standard error. Status 1 when any was, or when the
// output could not be written.
int Adif(const platform::host::CommandLine& o) {
  std::string log, error;
  if (!platform::host::ReadWholeFile(o.adifLog, kLogLimit, log, error)) {
    std::fprintf(stderr, "veltanorisk: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> problems;
  const std::string adif =
      rtty::LogToAdif(log, static_cast<int>(platform::RoundHalfAway(o.utcOffsetHours * 60)), problems);
  // An export that did not reach its file (a full disk) is no success.
  if (std::fputs(adif.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "veltanorisk: standard output: %s\n", std::strerror(errno));
    return 1;
  }
  for (const std::string& p : problems) std::fprintf(stderr, "veltanorisk: %s: %s\n", o.adifLog.c_str(), p.c_str());
  return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  platform::host::CommandLine o;
  std::string error;
  if (!platform::host::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), o, error)) {
    std::fprintf(stderr, "veltanorisk: %s\n", error.c_str());
    return platform::host::kUsageError;
  }
  switch (o.action) {
    case platform::host::Action::kHelp:
      std::fputs(platform::host::UsageText().c_str(), stdout);
      return 0;
    case platform::host::Action::kVersion:
      std::printf("%s %s\n", kName, kVersion);
      return 0;
    case platform::host::Action::kNewStation:
      return NewStation(o);
    case platform::host::Action::kAdif:
      return Adif(o);
    case platform::host::Action::kListPorts:
      std::fputs(platform::host::FormatPortList(platform::host::ListPorts("/")).c_str(), stdout);
      return 0;
    default:
      break;
  }

  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("veltanorisk: needs a terminal on standard input and output\n", stderr);
    return 1;
  }
  std::unique_ptr<platform::host::SerialPort> com1, com2;
  o.port.playFile = o.play;
  // CAT on the PTT's own link is opened with it, before the sound line
  // takes it; a link of its own after the lines.
  platform::host::CatLink cat;
  const bool catOnPtt = platform::host::CatSharesPtt(o.cat, o.port.ptt);
  if (catOnPtt && !OpenCatLink(o, cat)) return 1;
  o.port.pttLink = cat.ptt;
  if (!OpenChannel(o.com1, platform::host::kCom1Base, "COM1", o.port, com1)) return 1;
  if (!OpenChannel(o.com2, platform::host::kCom2Base, "COM2", o.port, com2)) return 1;
  if (!catOnPtt && !OpenCatLink(o, cat)) return 1;

  // The logger's server listens before the screen is taken, so that a port
  // in use is said on a normal terminal.
  std::unique_ptr<platform::host::XmlRpcServer> xmlrpc;
  if (o.xmlrpc) {
    std::string error;
    xmlrpc = platform::host::XmlRpcServer::Listen(o.xmlrpcAddress, kName, kVersion, error);
    if (!xmlrpc) {
      std::fprintf(stderr, "veltanorisk: --xmlrpc: %s\n", error.c_str());
      return 1;
    }
  }

  int rows = 0, cols = 0;
  const bool sized = platform::host::TerminalSize(rows, cols);
  o.host.width = o.width ? o.width : (!sized || cols >= 80) ? 80 : 40;
  if (sized && (rows < platform::kScreenRows || cols < o.host.width)) {
    std::fprintf(stderr, "veltanorisk: the terminal window is %dx%d; it needs at least %dx%d%s\n", cols, rows,
                 o.host.width, platform::kScreenRows, o.host.width == 80 ? " (or 40x25)" : "");
    return 1;
  }

  int status = 1;
  std::string report;
  try {
    platform::host::HostPlatform host(std::move(o.host), std::move(com1), std::move(com2));
    if (xmlrpc) {
      host.wait().Join(*xmlrpc);
      host.AttachRemoteCalls(xmlrpc.get());
    }
    if (cat.cat) host.AttachCat(cat.cat, !cat.ptt, MarkToneHz(o.port));
    auto terminal = std::make_unique<rtty::Terminal>(host);
    const rtty::ProgramEnd end = rtty::RunTerminal(*terminal, o.tail);
    report = end.report;
    status = end.status;
    if (status == -1) status = 128 + (host.StopSignal() ? host.StopSignal() : SIGTERM);
    if (host.MissingChannel() != 0 && status != 0 && !report.empty())
      report += "\nveltanorisk: the parameters ask for COM" + std::to_string(host.MissingChannel()) +
                ", which has no device: start with --com" + std::to_string(host.MissingChannel()) + " DEV|sim";
    // The host terminal comes back here, as the platform goes.
  } catch (const std::exception& e) {
    report = std::string("veltanorisk: ") + e.what();
    status = 1;
  } catch (...) {
    report = "veltanorisk: stopped by an unexpected error";
    status = 1;
  }
  if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  return status;
}
