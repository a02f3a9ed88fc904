// The PTT a --ptt text names: the text read into a PttSpec, and the kind
// it asks for opened.
//
// Kinds, by the text of --ptt:
//   none                  the transmitter keys itself on the audio (VOX)
//   DEV:rts, DEV:dtr      a modem-control line of a serial device
//   rigctld[:HOST:PORT]   a running rigctld, over its text protocol
//   rig:MODEL:DEVICE      a rig through hamlib, model number and device
#pragma once

#include <memory>
#include <string>

#include "platform/host/lines/ptt/ptt.h"

namespace platform::host {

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

struct HamlibModule;

// The hamlib module, loaded at the first call; null with a reason in error
// (a build without hamlib, the module missing).
const HamlibModule* LoadHamlibModule(std::string& error);

// Reads the rig kinds of a --ptt or a --cat text (rigctld[:HOST:PORT],
// rig:MODEL:DEVICE), option naming the option in what it says: true when
// text is one of them; false with a reason in error when it is one
// malformed, false with error empty when it is none of them.
bool ParseRigSpec(const std::string& text, const char* option, PttSpec& out, std::string& error);

// Reads a --ptt text; false with a reason in error when it is malformed.
bool ParsePttSpec(const std::string& text, PttSpec& out, std::string& error);

// The PTT named by --ptt: "" or "none" (the transmitter keys itself on the
// audio, VOX) gives null and no error; otherwise null with a reason in
// error when it cannot be had (a malformed text, a device that cannot be
// opened, an unknown host or rig model). Opening starts the watchdog, so
// it belongs before the screen is taken.
std::unique_ptr<Ptt> OpenPtt(const std::string& spec, std::string& error);
// The same for a text already read into spec (text, for what is said).
std::unique_ptr<Ptt> OpenPtt(const PttSpec& spec, const std::string& text, std::string& error);

}  // namespace platform::host
