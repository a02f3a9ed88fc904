// Host entry: options, the serial channels, the screen, then the terminal.
//
// Options come before the parameter-file name; the words after them are
// the command tail, joined by single blanks with a leading blank. Every
// device is opened before the screen is taken, so that a device that
// cannot be opened is reported on a normal terminal. However the terminal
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
#include "platform/host/host_platform.h"
#include "platform/host/port_list.h"

namespace {

constexpr const char* kVersion = "veltanorisk 1.2G";

// The option names here are repeated in kWithValue and in the comparisons of ParseOptions, so an
// option added or renamed must be changed in all three places.
constexpr const char* kUsage =
    "usage: veltanorisk [options] [parameter-file]\n"
    "\n"
    "A radioteletype terminal. The parameter file defaults to PARMS.RTY in the\n"
    "current folder, where every other file of the terminal lives too.\n"
    "\n"
    "options (before the parameter-file name):\n"
    "  --com1 DEV     serial device of COM1, or 'sim' for the simulated line\n"
    "                 (the default)\n"
    "  --com2 DEV     serial device of COM2, or 'sim'\n"
    "                 DEV may be rfc2217://HOST:PORT, a serial port shared by a\n"
    "                 terminal server (ser2net), whose line the terminal sets,\n"
    "                 or tcp:HOST:PORT, a raw byte stream whose line settings\n"
    "                 are the far end's business\n"
    "  --list-ports   the serial ports of this machine and what they can do\n"
    "  --lpt1 PATH    device or file for LPT1: (default: the file LPT1.PRN)\n"
    "  --lpt2 PATH    the same for LPT2: (LPT2.PRN)\n"
    "  --lpt3 PATH    the same for LPT3: (LPT3.PRN)\n"
    "  --width 80|40  screen width (default: 80 when the window has 80 columns)\n"
    "  --play FILE    received traffic that the simulated line plays\n"
    "  --help         this text\n"
    "  --version      the version\n";

// The initial values are what a run without options uses. Its host member is moved into the
// platform object in main and must not be read after that; tail is still needed then.
struct Options {
  std::string com1 = "sim";
  // Empty means no device was asked for, which OpenChannel accepts.
  std::string com2;
  platform::host::HostOptions host;
  int width = 0;  // 0: from the window
  std::string play;
  std::string tail;
};

// Exit status of a bad command line.
constexpr int kUsageError = 2;

// Parses argv; returns -1 to go on, else the exit status.
int ParseOptions(int argc, char** argv, Options& o) {
  // Shared by both loops: the first leaves it on the first word that is not an option, and the
  // second gathers the tail from there.
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    // Skipping the marker itself lets a parameter-file name that begins with a dash follow it.
    if (arg == "--") {
      ++i;
      break;
    }
    // A lone "-" or an empty argument is too short to be an option and starts the tail.
    if (arg.size() < 2 || arg[0] != '-') break;
    // The options that only print act as soon as they are met: errors in earlier words are
    // reported first, and later words are not looked at.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts(kVersion);
      return 0;
    }
    if (arg == "--list-ports") {
      std::fputs(platform::host::FormatPortList(platform::host::ListPorts("/")).c_str(), stdout);
      return 0;
    }
    std::string name = arg, value;
    bool hasValue = false;
    // Splits at the first equals sign only, so a value may contain more of them: "--play=a=b"
    // gives the value "a=b".
    if (const size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    // A name listed here also needs a branch in the chain below, or its value would be accepted
    // and dropped.
    static const char* const kWithValue[] = {"--com1", "--com2", "--lpt1", "--lpt2", "--lpt3", "--width", "--play"};
    bool known = false;
    for (const char* k : kWithValue) known = known || name == k;
    if (!known) {
      std::fprintf(stderr, "veltanorisk: unknown option '%s' (see --help)\n", arg.c_str());
      return kUsageError;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "veltanorisk: option '%s' needs a value (see --help)\n", name.c_str());
        return kUsageError;
      }
      value = argv[++i];
    }
    // Catches both "--com1=" and an empty word given as the value.
    if (value.empty()) {
      std::fprintf(stderr, "veltanorisk: option '%s' needs a value (see --help)\n", name.c_str());
      return kUsageError;
    }
    if (name == "--com1") {
      o.com1 = value;
    } else if (name == "--com2") {
      o.com2 = value;
    } else if (name == "--lpt1" || name == "--lpt2" || name == "--lpt3") {
      // The sixth character is the printer's digit, so "--lpt2" gives '2' - '1' = 1. The exact
      // name comparisons keep the index within 0 to 2.
      o.host.printers[static_cast<size_t>(name[5] - '1')] = value;
    } else if (name == "--width") {
      if (value != "80" && value != "40") {
        std::fprintf(stderr, "veltanorisk: --width takes 80 or 40, not '%s'\n", value.c_str());
        return kUsageError;
      }
      // Cannot throw, as only the two accepted strings get here.
      o.width = std::stoi(value);
    } else if (name == "--play") {
      o.play = value;
    }
  }
  for (; i < argc; ++i) {
    o.tail += ' ';
    o.tail += argv[i];
  }
  // COM1 is simulated by default, so this fails only when --com1 names a real device and COM2 is
  // real or absent.
  if (!o.play.empty() && o.com1 != "sim" && o.com2 != "sim") {
    std::fputs("veltanorisk: --play needs a simulated line (--com1 sim or --com2 sim)\n", stderr);
    return kUsageError;
  }
  return -1;
}

// Opens the channel's device; null after a message when it cannot.
bool OpenChannel(const std::string& device, std::uint16_t base, const char* name, const std::string& play,
                 std::unique_ptr<platform::host::SerialPort>& port) {
  // A channel without a device is no failure: the port stays null and is handed to the platform
  // that way.
  if (device.empty()) return true;
  std::string error;
  port = platform::host::OpenSerialPort(device, base, play, error);
  if (port) return true;
  if (device == "sim") {
    std::fprintf(stderr, "veltanorisk: cannot start the simulated line of %s: %s\n", name, error.c_str());
    return false;
  }
  if (error.empty()) error = device + ": cannot be opened";
  // Makes sure the message names the device, without naming it twice when the error text already
  // does.
  if (error.find(device) == std::string::npos) error = device + ": " + error;
  std::fprintf(stderr, "veltanorisk: cannot open the %s device %s\n", name, error.c_str());
  // The group hint is printed only for a path that exists but that this user cannot both read and
  // write; a mistyped path gets the plain message alone.
  if (access(device.c_str(), F_OK) == 0 && access(device.c_str(), R_OK | W_OK) != 0)
    std::fputs("veltanorisk: serial devices usually belong to the dialout group: add yourself to it\n"
               "  (sudo usermod -aG dialout $USER) and log in again\n",
               stderr);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // Zero also ends the program, after --help for instance. This comes before the terminal check,
  // so that output can be piped.
  if (const int status = ParseOptions(argc, argv, o); status >= 0) return status;

  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("veltanorisk: needs a terminal on standard input and output\n", stderr);
    return 1;
  }
  std::unique_ptr<platform::host::SerialPort> com1, com2;
  if (!OpenChannel(o.com1, platform::host::kCom1Base, "COM1", o.play, com1)) return 1;
  if (!OpenChannel(o.com2, platform::host::kCom2Base, "COM2", o.play, com2)) return 1;

  int rows = 0, cols = 0;
  const bool sized = platform::host::TerminalSize(rows, cols);
  // An explicit --width wins. Otherwise an unknown window size or at least 80 columns gives 80,
  // and anything narrower gives 40: a window of 60 columns runs at 40.
  o.host.width = o.width ? o.width : (!sized || cols >= 80) ? 80 : 40;
  // A window whose size cannot be read is let through unchecked.
  if (sized && (rows < platform::kScreenRows || cols < o.host.width)) {
    std::fprintf(stderr, "veltanorisk: the terminal window is %dx%d; it needs at least %dx%d%s\n", cols, rows,
                 o.host.width, platform::kScreenRows, o.host.width == 80 ? " (or 40x25)" : "");
    return 1;
  }

  // Until this call the C library runs in the "C" locale; afterwards its number formatting and
  // parsing follow the user's settings as well.
  std::setlocale(LC_ALL, "");
  int status = 1;
  // Declared outside the try block so that the text outlives the platform object and can be
  // printed once the screen is restored.
  std::string report;
  try {
    platform::host::HostPlatform host(std::move(o.host), std::move(com1), std::move(com2));
    // Declared after the host it refers to, so it is destroyed first, on a normal end and on an
    // exception alike.
    auto terminal = std::make_unique<rtty::Terminal>(host);
    const rtty::ProgramEnd end = rtty::RunTerminal(*terminal, o.tail);
    report = end.report;
    status = end.status;
    // Follows the shell convention for a program ended by a signal: 128 plus its number, so SIGINT
    // (2) gives 130. SIGTERM stands in when no signal was recorded. The host must still exist here
    // to be asked.
    if (status == -1) status = 128 + (host.StopSignal() ? host.StopSignal() : SIGTERM);
    // Added only to a failure that already has a report, so a normal end says nothing about the
    // missing device.
    if (host.MissingChannel() != 0 && status != 0 && !report.empty())
      report += "\nveltanorisk: the parameters ask for COM" + std::to_string(host.MissingChannel()) +
                ", which has no device: start with --com" + std::to_string(host.MissingChannel()) + " DEV|sim";
    // The host terminal comes back here, as the platform goes.
  } catch (const std::exception& e) {
    // Unwinding has already destroyed the terminal and the host by now, so this text too is
    // printed on a restored screen.
    report = std::string("veltanorisk: ") + e.what();
    status = 1;
  } catch (...) {
    report = "veltanorisk: stopped by an unexpected error";
    status = 1;
  }
  if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  return status;
}
