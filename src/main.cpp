// Host entry: options, the serial channels, the screen, then the terminal.
//
// The command line is read by ParseCommandLine; the words that are not
// options are the command tail, joined by single blanks with a leading
// blank. Every device is opened before the screen is taken, so that a
// device that cannot be opened is reported on a normal terminal. However the terminal
// ends, the host terminal is given back before anything is printed.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/startup.h"
#include "core/terminal.h"
#include "platform/host/command_line.h"
#include "platform/host/host_platform.h"

namespace {

constexpr const char* kVersion = "veltanorisk 1.2G";

// Opens the channel's device; null after a message when it cannot.
bool OpenChannel(const std::string& device, std::uint16_t base, const char* name, const std::string& play,
                 std::unique_ptr<platform::host::SerialPort>& port) {
  if (device.empty()) return true;
  std::string error;
  port = device == "sim" ? platform::host::OpenSimPort(base, play, error)
                         : platform::host::OpenDevicePort(device, base, error);
  if (port) return true;
  if (device == "sim") {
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
      std::puts(kVersion);
      return 0;
    default:
      break;
  }

  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("veltanorisk: needs a terminal on standard input and output\n", stderr);
    return 1;
  }
  std::unique_ptr<platform::host::SerialPort> com1, com2;
  if (!OpenChannel(o.com1, platform::host::kCom1Base, "COM1", o.play, com1)) return 1;
  if (!OpenChannel(o.com2, platform::host::kCom2Base, "COM2", o.play, com2)) return 1;

  int rows = 0, cols = 0;
  const bool sized = platform::host::TerminalSize(rows, cols);
  o.host.width = o.width ? o.width : (!sized || cols >= 80) ? 80 : 40;
  if (sized && (rows < platform::kScreenRows || cols < o.host.width)) {
    std::fprintf(stderr, "veltanorisk: the terminal window is %dx%d; it needs at least %dx%d%s\n", cols, rows,
                 o.host.width, platform::kScreenRows, o.host.width == 80 ? " (or 40x25)" : "");
    return 1;
  }

  std::setlocale(LC_ALL, "");
  int status = 1;
  std::string report;
  try {
    platform::host::HostPlatform host(std::move(o.host), std::move(com1), std::move(com2));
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
