// What takes part in the host's one wait: anything with descriptors to
// watch or a time by which it must be looked at (a line, the keyboard, a
// PTT, a connection to a rig or a server's socket).
//
// Before every wait a member appends the descriptors it wants watched and
// names its deadline; after the wait it gets the same entries back with
// what the poll found and does its work. That work is bounded: a member
// reads what one wake-up brought (a buffer's worth at most), never waits,
// and leaves the rest for the next turn, so that no descriptor, however
// busy, holds up the others.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::host {

class WaitMember {
 public:
  virtual ~WaitMember() = default;
  // The descriptors to watch in this wait, appended to fds (none is fine;
  // an entry with fd -1 is skipped by the poll).
  virtual void AddPollFds(std::vector<pollfd>& fds) = 0;
  // After the wait: the entries this member added, in the same order, with
  // their revents (all 0 when the wait ended on a deadline). nowUs is the
  // monotonic time just after the wait.
  virtual void Service(const pollfd* fds, std::size_t count, std::int64_t nowUs) = 0;
  // The monotonic time in microseconds by which Service must run again
  // even if no descriptor is ready, or -1.
  virtual std::int64_t NextDeadlineUs(std::int64_t /*nowUs*/) { return -1; }
};

}  // namespace platform::host
