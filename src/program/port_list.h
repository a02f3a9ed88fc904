// The serial ports of this machine, for --list-ports.
//
// The kernel's tty class (/sys/class/tty) names every tty; those with a
// device behind them (and, for the 8250 family, a UART found at their
// address) are serial ports. Each gets its driver, found by walking up
// from its device past the serial core's own "port" and "ctrl" layers;
// the names /dev/serial/by-id gives it; what its driver is known to do for
// RTTY (5-bit codes, the lowest speed, speeds off the standard list); and
// whether a program holds its lock file in /var/lock. Every path is taken
// under a root folder, so tests can build a machine of their own.
#pragma once

#include <string>
#include <vector>

namespace platform::host {

// What a driver is known to do for RTTY; "?" where it depends on the chip.
struct DriverAbilities {
  const char* driver;
  const char* fiveBit;  // "yes", "no", "?"
  const char* lowest;   // lowest speed in baud, or "?"
  const char* custom;   // "exact", "rounded", "?"
};

// The table entry for a driver (one with "?" throughout for an unknown one).
DriverAbilities AbilitiesOf(const std::string& driver);

struct PortInfo {
  std::string device;            // "/dev/ttyUSB0"
  std::string driver;            // "ftdi_sio", or "?" when the kernel does not say
  std::vector<std::string> ids;  // by-id names, "/dev/serial/by-id/usb-FTDI_..."
  int lockPid = 0;               // holder of the lock file, 0 when none
  bool staleLock = false;        // a lock file whose program is gone
};

// The serial ports under root ("/" for this machine), sorted by name.
std::vector<PortInfo> ListPorts(const std::string& root);
// One line per port, "key=value" fields after the device name, or a line
// saying there are none.
std::string FormatPortList(const std::vector<PortInfo>& ports);

}  // namespace platform::host
