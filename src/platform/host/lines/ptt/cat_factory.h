// The CAT link a --cat text names, in the forms of --ptt's rig kinds:
//   rigctld[:HOST:PORT]   a running rigctld, over its text protocol
//   rig:MODEL:DEVICE      a rig through hamlib, model number and device
// When --ptt names the same rig the same way (the same HOST:PORT, or the
// same MODEL:DEVICE), the PTT's link reads the rig too: one connection to
// rigctld, one open of the rig's device.
#pragma once

#include <memory>
#include <string>

#include "platform/host/lines/ptt/cat.h"
#include "platform/host/lines/ptt/ptt.h"
#include "platform/host/lines/ptt/ptt_factory.h"

namespace platform::host {

// Reads a --cat text; false with a reason in error when it is malformed.
bool ParseCatSpec(const std::string& text, PttSpec& out, std::string& error);

// The two texts name the same rig the same way, so that one link serves
// both. (Open the shared link before the sound line, a CAT link of its
// own after it: a PTT's watchdog is forked before any thread starts.)
bool CatSharesPtt(const std::string& catSpec, const std::string& pttSpec);

// What OpenCat opened: the CAT link, and when it is the PTT's, that PTT
// (for the sound line; it is then the sound line that services the link).
struct CatLink {
  std::shared_ptr<Cat> cat;
  std::shared_ptr<Ptt> ptt;  // null: the link joins the host's wait itself
};

// The CAT link named by catSpec, the PTT's (pttSpec, --ptt's text) when
// they name the same rig. False with a reason in error when it cannot be
// had (as OpenPtt); an empty catSpec gives an empty link and true.
bool OpenCat(const std::string& catSpec, const std::string& pttSpec, CatLink& out, std::string& error);

}  // namespace platform::host
