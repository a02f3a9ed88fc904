// A serial channel of the host behind its emulated 8250: a real device
// (termios2), the simulated line, or any other kind of line. The host
// platform routes port I/O on the channel's register range here, asks it
// for received bytes, and gives it its part of the one wait.
//
// Principles: nothing here ever waits. Register writes are stored in the
// Uart8250 and applied to the line at once. Write queues a byte; the port
// hands queued bytes to the line one at a time at the UART's pace, and the
// line status register says "holding register empty" only once the queue
// is empty, so the terminal sends when the UART can take a character and
// text not yet sent stays in the terminal's own buffer. While the line
// cannot carry (it is gone, or its PTT has not confirmed the keying), the
// holding register stays full and nothing is taken: what is typed waits in
// the terminal, and goes on where it stopped once the line is back, keyed
// as the modem control register says. Received bytes are moved into the
// channel's input queue whenever the host wakes (Service), as the port's
// interrupt would, never more than the queue has room for: the rest waits
// in the kernel. A port tells the host which descriptors to watch and by
// when it must be serviced again.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/monotonic.h"
#include "platform/platform.h"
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
  // Drop DTR and RTS, forget what was queued either way, and stop using
  // the channel (the line stays claimed until the object goes).
  virtual void Close() = 0;
  // Received entries waiting in the input queue; no system call.
  virtual int Waiting() = 0;
  virtual int Read(std::uint8_t& byte) = 0;
  // Queue one byte for the line; never waits. kErrDeviceTimeout once when
  // bytes queued before waited longer than the line allows (a handshake
  // that never came, a device that takes nothing).
  virtual int Write(std::uint8_t byte) = 0;

  // The host's one wait: the descriptors this port wants watched are
  // appended to fds; after the wait, Service gets the same entries back
  // with their revents (readable set as ready when the host read without
  // waiting).
  virtual void AddPollFds(std::vector<pollfd>& fds) = 0;
  virtual void Service(const pollfd* fds, std::size_t count) = 0;
  // The monotonic time in microseconds by which Service must run again,
  // or -1.
  virtual std::int64_t NextDeadlineUs() = 0;
  // Service without a wait: every descriptor taken as readable.
  void Service();

  // A notice for the message row, or empty; taken once.
  virtual std::string TakeNotice() = 0;
  // The line's tuning aid (see Platform::TuningIndicator), or none.
  virtual TuningAid TuningIndicator() { return {}; }
  // A key that tunes the line (a sound line's retuning, squelch, AFC and
  // reverse keys): true when the line took it.
  virtual bool TuningKey(const Key& /*key*/) { return false; }
  // A sound line's tones (see Platform::ToneCentreHz, MoveToneCentre).
  virtual double ToneCentreHz() { return 0; }
  virtual bool MoveToneCentre(double /*hz*/) { return false; }
  // Why the line holds back what is written (see platform::SendHold).
  virtual SendHold Hold() { return SendHold::kNone; }
};

class Ptt;

// What a channel's line is opened with besides its name.
struct PortOptions {
  std::string playFile;  // the simulated line plays it into the channel
  std::string txAudio;   // a sound line writes everything it sends here too
  double markHz = 2125;  // a sound line's tones
  double spaceHz = 0;    // 0: mark + shift
  double shiftHz = 0;    // 0: 170
  bool reversed = false;
  int squelch = -1;      // a sound line's squelch level; -1 its default
  std::string ptt;       // a sound line's PTT (--ptt), or empty for none
  std::shared_ptr<Ptt> pttLink;  // that PTT, already opened (it also serves --cat), or null

  // The sound line's space tone as set, before any reversal: spaceHz, or
  // mark + shift (170 Hz when none is set).
  double SpaceToneHz() const { return spaceHz > 0 ? spaceHz : markHz + (shiftHz > 0 ? shiftHz : 170); }
};

// Open a channel's line by its name on the command line: "sim" (the
// simulated line), "wav:FILE" (a recording decoded as if off the air),
// "audio" or "audio:PCM" (a sound card: ALSA's default PCM, or the one
// named), or a device path. Null with a reason in error.
std::unique_ptr<SerialPort> OpenSerialPort(const std::string& device, std::uint16_t base, const PortOptions& options,
                                           std::string& error);

// Open and claim a device for a channel; null with a reason in error.
std::unique_ptr<SerialPort> OpenDevicePort(const std::string& path, std::uint16_t base, std::string& error);
// The simulated line; playFile (may be empty) is played into the line.
std::unique_ptr<SerialPort> OpenSimPort(std::uint16_t base, const std::string& playFile, std::string& error);

}  // namespace platform::host
