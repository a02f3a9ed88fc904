// --list-ports on a machine built in a temporary folder: the kernel's tty
// class, device links, drivers, by-id names and lock files.
#include "program/port_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace platform::host {
namespace {

namespace fs = std::filesystem;

struct PortList : testing::Test {
  fs::path root;

  void SetUp() override {
    root = fs::temp_directory_path() / ("port_list_test." + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "sys/class/tty");
    fs::create_directories(root / "var/lock");
  }
  void TearDown() override { fs::remove_all(root); }

  void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  void Driver(const fs::path& deviceDir, const std::string& bus, const std::string& driver) {
    fs::create_directories(root / "sys/bus" / bus / "drivers" / driver);
    fs::create_directories(deviceDir);
    fs::create_symlink(fs::relative(root / "sys/bus" / bus / "drivers" / driver, deviceDir), deviceDir / "driver");
  }
  // A tty named name under the device folder deviceDir (relative to
  // sys/devices), as the kernel lays it out; type as the 8250 family
  // gives it, or empty.
  void Tty(const std::string& name, const fs::path& deviceDir, const std::string& type = {}) {
    const fs::path dev = root / "sys/devices" / deviceDir;
    const fs::path tty = dev / "tty" / name;
    fs::create_directories(tty);
    fs::create_symlink(fs::relative(dev, tty), tty / "device");
    if (!type.empty()) Write(tty / "type", type + "\n");
    fs::create_symlink(fs::relative(tty, root / "sys/class/tty"), root / "sys/class/tty" / name);
  }
  void ById(const std::string& id, const std::string& name) {
    fs::create_directories(root / "dev/serial/by-id");
    fs::create_symlink("../../" + name, root / "dev/serial/by-id" / id);
  }
};

TEST_F(PortList, SerialPortsWithDriverAbilitiesNamesAndLocks) {
  // A motherboard port: the serial core's port and ctrl layers between
  // the tty and the driver.
  Driver(root / "sys/devices/pnp0/00:00", "pnp", "serial");
  Driver(root / "sys/devices/pnp0/00:00/00:00:0", "serial-base", "ctrl");
  Driver(root / "sys/devices/pnp0/00:00/00:00:0/00:00:0.0", "serial-base", "port");
  Tty("ttyS0", "pnp0/00:00/00:00:0/00:00:0.0", "4");
  // A legacy port with no UART behind it, and a virtual console.
  Driver(root / "sys/devices/platform/serial8250", "platform", "serial8250");
  Tty("ttyS1", "platform/serial8250", "0");
  fs::create_directories(root / "sys/devices/virtual/tty/tty0");
  fs::create_symlink("../../devices/virtual/tty/tty0", root / "sys/class/tty/tty0");
  // USB adapters: FTDI held by this process, a CH340 with two names, a
  // modem-class device with a lock left by a program that is gone.
  Driver(root / "sys/devices/pci0/usb1/1-1/1-1:1.0/ttyUSB0", "usb-serial", "ftdi_sio");
  Tty("ttyUSB0", "pci0/usb1/1-1/1-1:1.0/ttyUSB0");
  Write(root / "var/lock/LCK..ttyUSB0", "      " + std::to_string(getpid()) + "\n");
  ById("usb-FTDI_FT232R_USB_UART_A10KXYZ-if00-port0", "ttyUSB0");
  Driver(root / "sys/devices/pci0/usb1/1-2/1-2:1.0/ttyUSB1", "usb-serial", "ch341-uart");
  Tty("ttyUSB1", "pci0/usb1/1-2/1-2:1.0/ttyUSB1");
  ById("usb-1a86_USB_Serial-if00-port0", "ttyUSB1");
  ById("usb-1a86_USB2.0-Serial-if00-port0", "ttyUSB1");
  Driver(root / "sys/devices/pci0/usb1/1-3/1-3:1.0", "usb", "cdc_acm");
  Tty("ttyACM0", "pci0/usb1/1-3/1-3:1.0");
  Write(root / "var/lock/LCK..ttyACM0", "4194305\n");  // above any pid Linux hands out
  // A device whose driver the kernel does not name.
  fs::create_directories(root / "sys/devices/odd/thing");
  Tty("ttyX9", "odd/thing");

  const std::string pid = std::to_string(getpid());
  EXPECT_EQ(FormatPortList(ListPorts(root.string())),
            "/dev/ttyACM0  driver=cdc_acm 5bit=? lowest=? custom=? lock=stale\n"
            "/dev/ttyS0    driver=serial 5bit=yes lowest=2 custom=exact lock=free\n"
            "/dev/ttyUSB0  driver=ftdi_sio 5bit=no lowest=183 custom=rounded lock=" + pid +
            " id=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KXYZ-if00-port0\n"
            "/dev/ttyUSB1  driver=ch341-uart 5bit=yes lowest=46 custom=rounded lock=free"
            " id=/dev/serial/by-id/usb-1a86_USB2.0-Serial-if00-port0"
            " id=/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0\n"
            "/dev/ttyX9    driver=? 5bit=? lowest=? custom=? lock=free\n");
}

TEST_F(PortList, NoPortsSaysSo) {
  EXPECT_EQ(FormatPortList(ListPorts(root.string())), "no serial ports found\n");
  EXPECT_TRUE(ListPorts((root / "nothing here").string()).empty());
}

}  // namespace
}  // namespace platform::host
