// A serial channel of the host behind its emulated 8250: a real device
// (termios2) or the simulated line. The host platform routes port I/O on
// the channel's register range here and asks it for bytes.
//
// Principles: register writes are stored in the Uart8250 and applied to the
// device at once (line control and divisor to word length, stop bits,
// parity and exact speed; modem control to DTR and RTS). Writes are paced
// like the UART: Write waits, without spinning, until the previous byte has
// left. Input is drained into the channel's own queue whenever the host
// waits (Service), as the port's interrupt would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/uart8250.h"

namespace platform::host {

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  virtual Uart8250& uart() = 0;
  // Port I/O on the register range of this channel.
  virtual std::uint8_t PortIn(std::uint16_t port) = 0;
  virtual void PortOut(std::uint16_t port, std::uint8_t value) = 0;
  // The channel open of the terminal (option text as for the platform);
  // returns an error number.
  virtual int Open(std::string_view options) = 0;
  // Drop DTR and RTS, then stop using the device (it stays claimed until
  // the object goes).
  virtual void Close() = 0;
  virtual int Waiting() = 0;
  virtual int Read(std::uint8_t& byte) = 0;
  virtual int Write(std::uint8_t byte) = 0;
  // For the host's wait: a descriptor to poll (or -1), and the monotonic
  // time in microseconds by which Service must run again (or -1).
  virtual int PollFd() const = 0;
  virtual std::int64_t NextDeadlineUs() const = 0;
  // Move what has arrived into the input queue, deliver simulated bytes
  // that are due, and reopen a device that went away when it is back.
  virtual void Service() = 0;
  // A notice for the message row, or empty; taken once.
  virtual std::string TakeNotice() = 0;
};

// Monotonic time in microseconds.
std::int64_t MonotonicUs();

// Open and claim a device for a channel; null with a reason in error.
std::unique_ptr<SerialPort> OpenDevicePort(const std::string& path, std::uint16_t base, std::string& error);
// The simulated line; playFile (may be empty) is played into the line.
std::unique_ptr<SerialPort> OpenSimPort(std::uint16_t base, const std::string& playFile, std::string& error);

}  // namespace platform::host
