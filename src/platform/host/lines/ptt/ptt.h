// Push-to-talk for a sound line: what keys the transmitter when the
// terminal's keying lines say "transmit" and the audio goes out through a
// sound card. The sound line decides when (keyed at the first sample,
// released only once the last stop bit has left the sound card); a Ptt
// only moves the radio's PTT.
//
// A Ptt never waits for long: a device that takes no command, or a far
// end that does not answer, becomes a notice (TakeNotice) and the
// terminal goes on. It joins the host's one wait like a line does.
//
// Kinds, by the text of --ptt:
//   none                  the transmitter keys itself on the audio (VOX)
//   DEV:rts, DEV:dtr      a modem-control line of a serial device
//   rigctld[:HOST:PORT]   a running rigctld, over its text protocol
//   rig:MODEL:DEVICE      a rig through hamlib, model number and device
// Every kind but none is watched by a small process of its own that
// releases the PTT should the terminal die without saying goodbye
// (ptt_watchdog.h).
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::host {

class Ptt {
 public:
  virtual ~Ptt() = default;
  // Key (true) or release (false) the transmitter. Repeating the state it
  // is in does nothing.
  virtual void Set(bool on) = 0;
  // Keyed as far as this side knows: asked to be, or a release not yet
  // confirmed by the device.
  virtual bool On() const = 0;
  // Asked to key, and the device or the far end has not (yet) confirmed
  // it is keyed: what is sent meanwhile would go out unkeyed. (A PTT that
  // cannot tell is never pending.)
  virtual bool Pending() const { return false; }
  // A notice for the message row, once per event, or empty.
  virtual std::string TakeNotice() { return {}; }
  // Its part of the host's one wait, as for a line.
  virtual void AddPollFds(std::vector<pollfd>& /*fds*/) {}
  virtual void Service(const pollfd* /*fds*/, std::size_t /*count*/, std::int64_t /*nowUs*/) {}
  virtual std::int64_t NextDeadlineUs(std::int64_t /*nowUs*/) { return -1; }
};

// What a --ptt text asks for.
struct PttSpec {
  enum class Kind { kNone, kSerial, kRigctld, kHamlib };
  Kind kind = Kind::kNone;
  std::string device;              // kSerial: the device; kHamlib: the rig's port (a path, or HOST:PORT)
  bool rts = true;                 // kSerial: RTS, else DTR
  std::string host = "127.0.0.1";  // kRigctld
  std::string port = "4532";
  int model = 0;  // kHamlib: hamlib's rig model number
};

// Reads a --ptt text; false with a reason in error when it is malformed.
bool ParsePttSpec(const std::string& text, PttSpec& out, std::string& error);

// The PTT named by --ptt: "" or "none" (the transmitter keys itself on the
// audio, VOX) gives null and no error; otherwise null with a reason in
// error when it cannot be had (a malformed text, a device that cannot be
// opened, an unknown host or rig model). Opening starts the watchdog, so
// it belongs before the screen is taken.
std::unique_ptr<Ptt> OpenPtt(const std::string& spec, std::string& error);

}  // namespace platform::host
