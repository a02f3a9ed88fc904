#include "program/port_list.h"

#include <errno.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform::host {

namespace fs = std::filesystem;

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

fs::path Under(const std::string& root, const char* path) {
  return fs::path(root.empty() ? "/" : root) / (path + 1);  // path without its leading '/'
}

std::string ReadFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The driver of a tty's device: the first one up from it that is not the
// serial core's own layer.
std::string DriverOf(const fs::path& ttyDir) {
  std::error_code ec;
  fs::path dev = fs::canonical(ttyDir / "device", ec);
  for (int up = 0; !ec && up < 4; ++up, dev = dev.parent_path()) {
    const fs::path link = dev / "driver";
    if (!fs::is_symlink(link, ec)) continue;
    const std::string name = fs::read_symlink(link, ec).filename().string();
    if (!ec && name != "port" && name != "ctrl") return name;
  }
  return "?";
}

// An 8250-family tty the kernel found no UART for has type 0 (unknown).
bool HasHardware(const fs::path& ttyDir) {
  std::error_code ec;
  if (!fs::exists(ttyDir / "device", ec)) return false;
  const std::string type = ReadFirstLine(ttyDir / "type");
  return type.empty() || std::atoi(type.c_str()) != 0;
}

void ReadLock(const std::string& root, const std::string& name, PortInfo& port) {
  const fs::path lock = Under(root, "/var/lock") / ("LCK.." + name);
  std::error_code ec;
  if (!fs::exists(lock, ec)) return;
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
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(Under(root, "/sys/class/tty"), ec)) {
    const std::string name = e.path().filename().string();
    if (!HasHardware(e.path())) continue;
    PortInfo p;
    p.device = "/dev/" + name;
    p.driver = DriverOf(e.path());
    ReadLock(root, name, p);
    ports.push_back(std::move(p));
  }
  // The stable names, by what they point at.
  for (const fs::directory_entry& e : fs::directory_iterator(Under(root, "/dev/serial/by-id"), ec)) {
    std::error_code linkError;
    const std::string target = fs::read_symlink(e.path(), linkError).filename().string();
    if (linkError) continue;
    for (PortInfo& p : ports)
      if (p.device == "/dev/" + target) p.ids.push_back("/dev/serial/by-id/" + e.path().filename().string());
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
