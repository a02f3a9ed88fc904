#include "program/port_list.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/host/host_io.h"

namespace platform::host {

namespace {

// What each driver's chips do, as far as the driver and the chips' data
// sheets tell. The 8250 family divides its clock by any 16-bit divisor;
// FTDI chips have only 7- and 8-bit words and divide 3 MHz by at most
// 16384; the CP210x family starts at 300 baud and picks the nearest of
// its own rates; the CH34x prescaler reaches down to 46 baud.
constexpr DriverAbilities kDrivers[] = {
    // driver        5-bit  lowest  custom
    {"serial",       "yes", "2",    "exact"},
    {"serial8250",   "yes", "2",    "exact"},
    {"8250_pci",     "yes", "2",    "exact"},
    {"exar_serial",  "yes", "2",    "exact"},
    {"ftdi_sio",     "no",  "183",  "rounded"},
    {"cp210x",       "yes", "300",  "rounded"},
    {"ch341",        "yes", "46",   "rounded"},
    {"ch341-uart",   "yes", "46",   "rounded"},
    {"pl2303",       "yes", "75",   "rounded"},
    {"cdc_acm",      "?",   "?",    "?"},
};
constexpr DriverAbilities kUnknown = {"?", "?", "?", "?"};

std::string Under(std::string root, const char* path) {
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root + path;
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Where a symbolic link points, or empty when path is none.
std::string LinkTarget(const std::string& path) {
  char buf[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n > 0 && static_cast<std::size_t>(n) < sizeof buf ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The names in a folder, without "." and ".."; none when it cannot be read.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

std::string ReadFirstLine(const std::string& file) {
  std::string text, error;
  if (!ReadWholeFile(file, 4096, text, error)) return {};
  return text.substr(0, text.find('\n'));
}

// The driver of a tty's device: the first one up from it that is not the
// serial core's own layer.
std::string DriverOf(const std::string& ttyDir) {
  char real[PATH_MAX];
  if (realpath((ttyDir + "/device").c_str(), real) == nullptr) return "?";
  std::string dev = real;
  for (int up = 0; up < 4; ++up, dev = dev.substr(0, std::max<std::size_t>(dev.rfind('/'), 1))) {
    const std::string target = LinkTarget(dev + "/driver");
    if (target.empty()) continue;
    const std::string name = BaseName(target);
    if (name != "port" && name != "ctrl") return name;
  }
  return "?";
}

// An 8250-family tty the kernel found no UART for has type 0 (unknown).
bool HasHardware(const std::string& ttyDir) {
  if (!Exists(ttyDir + "/device")) return false;
  const std::string type = ReadFirstLine(ttyDir + "/type");
  return type.empty() || std::atoi(type.c_str()) != 0;
}

void ReadLock(const std::string& root, const std::string& name, PortInfo& port) {
  const std::string lock = Under(root, "/var/lock/LCK..") + name;
  if (!Exists(lock)) return;
  const long pid = std::strtol(ReadFirstLine(lock).c_str(), nullptr, 10);
  if (pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) port.lockPid = static_cast<int>(pid);
  else port.staleLock = true;
}

}  // namespace

DriverAbilities AbilitiesOf(const std::string& driver) {
  for (const DriverAbilities& d : kDrivers)
    if (driver == d.driver) return d;
  return kUnknown;
}

std::vector<PortInfo> ListPorts(const std::string& root) {
  std::vector<PortInfo> ports;
  const std::string ttys = Under(root, "/sys/class/tty/");
  for (const std::string& name : Entries(ttys)) {
    if (!HasHardware(ttys + name)) continue;
    PortInfo p;
    p.device = "/dev/" + name;
    p.driver = DriverOf(ttys + name);
    ReadLock(root, name, p);
    ports.push_back(std::move(p));
  }
  // The stable names, by what they point at.
  const std::string byId = Under(root, "/dev/serial/by-id/");
  for (const std::string& name : Entries(byId)) {
    const std::string target = LinkTarget(byId + name);
    if (target.empty()) continue;
    for (PortInfo& p : ports)
      if (p.device == "/dev/" + BaseName(target)) p.ids.push_back("/dev/serial/by-id/" + name);
  }
  for (PortInfo& p : ports) std::sort(p.ids.begin(), p.ids.end());
  std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) { return a.device < b.device; });
  return ports;
}

std::string FormatPortList(const std::vector<PortInfo>& ports) {
  if (ports.empty()) return "no serial ports found\n";
  std::size_t width = 0;
  for (const PortInfo& p : ports) width = std::max(width, p.device.size());
  std::string out;
  for (const PortInfo& p : ports) {
    const DriverAbilities a = AbilitiesOf(p.driver);
    out += p.device;
    out.append(width - p.device.size() + 2, ' ');
    out += "driver=" + p.driver + " 5bit=" + a.fiveBit + " lowest=" + a.lowest + " custom=" + a.custom;
    if (p.lockPid > 0) out += " lock=" + std::to_string(p.lockPid);
    else out += p.staleLock ? " lock=stale" : " lock=free";
    for (const std::string& id : p.ids) out += " id=" + id;
    out += '\n';
  }
  return out;
}

}  // namespace platform::host
