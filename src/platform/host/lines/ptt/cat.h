// CAT: the rig's dial frequency and mode, read about once a second by a
// link of its own (or by the link that already keys the rig's PTT, when
// --ptt names the same rig), and the way to ask the rig to go elsewhere.
//
// A Cat never waits: a reading is what the link last had, and a request
// is left for the link to send in its own time, a later one of the same
// kind taking the place of one not yet sent. A rig or a rigctld that does
// not answer, or is gone, is a notice (TakeNotice) and a retry about once
// a second; while it is, the dial is not known. The link joins the host's
// one wait through Member.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/wait_member.h"

namespace platform::host {

class Cat {
 public:
  // The rig is read this often.
  static constexpr std::int64_t kPollUs = 1000000;

  virtual ~Cat() = default;
  // The dial frequency last read, or 0 while not known.
  virtual std::int64_t DialHz() const = 0;
  // The mode last read, as hamlib names it ("USB", "RTTY", ...), or empty.
  virtual std::string Mode() const = 0;
  // Ask the rig to go to hz, or to mode (hamlib's name for it). Checked by
  // the caller (platform::RigFrequencyValid, RigModeValid).
  virtual void SetFrequency(std::int64_t hz) = 0;
  virtual void SetMode(const std::string& mode) = 0;
  // A notice for the message row, once per event, or empty.
  virtual std::string TakeNotice() = 0;
  // Its part of the host's one wait.
  virtual WaitMember& Member() = 0;
};

}  // namespace platform::host
