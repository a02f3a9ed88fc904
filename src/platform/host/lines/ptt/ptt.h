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
// The kinds, and the --ptt text that names each, are in ptt_factory.h.
// Every kind but none is watched by a small process of its own that
// releases the PTT should the terminal die without saying goodbye
// (ptt_watchdog.h).
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/wait_member.h"

namespace platform::host {

class Cat;

class Ptt : public WaitMember {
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
  // The same link reads the rig for CAT from now on (see cat.h): one
  // connection, or one open device, serves both. Null for a kind that
  // cannot read a rig.
  virtual Cat* AlsoCat() { return nullptr; }
  // Its part of the host's one wait (today through the sound line that
  // owns it); a kind without a descriptor needs none of these.
  void AddPollFds(std::vector<pollfd>& /*fds*/) override {}
  void Service(const pollfd* /*fds*/, std::size_t /*count*/, std::int64_t /*nowUs*/) override {}
};

}  // namespace platform::host
