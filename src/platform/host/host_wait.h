// The host's one wait: a single ppoll() over the descriptors of every
// member, until the first member's deadline.
//
// Members (WaitMember) join and leave; each wake-up asks every member for
// its descriptors and its deadline, polls once, then services the members
// in the order they joined, each with its own entries. Lines join as
// lines: their received bytes are what the screen shows, so the wait also
// paces them (LinePacer). While bytes stream in, a blocking wait leaves
// the lines' descriptors out of the poll until the next frame and then
// reads what gathered in one go; a key, a signal or any other member still
// ends the wait at once, and the lines gather on. The screen tells the
// wait when it drew (Drawn) and asks it whether to put a draw off to the
// next frame (Paced, NextFrameUs).
//
// A member may join or leave from its own Service (a server taking a
// connection, a connection closing): one that joins is in the next wait,
// one that leaves is not serviced again. A member must leave before it
// goes away.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/line_pacer.h"
#include "platform/host/lines/serial_port.h"
#include "platform/host/wait_member.h"

namespace platform::host {

class HostWait {
 public:
  // The screen is drawn at most this often while the lines are paced.
  static constexpr std::int64_t kFrameUs = LinePacer::kFrameUs;

  HostWait();
  ~HostWait();
  HostWait(const HostWait&) = delete;
  HostWait& operator=(const HostWait&) = delete;

  // From the next wait on, member is watched and serviced after those that
  // joined before it. Joining twice changes nothing.
  void Join(WaitMember& member);
  // member is watched no more and not serviced again, even in a wait
  // under way.
  void Leave(WaitMember& member);
  // A line joins as a member whose received bytes are paced (see above).
  void JoinLine(SerialPort& line);

  // One wait. block: until the first deadline of a member; else only a
  // look at every descriptor. stopping: the program is on its way out, so
  // nothing is polled (but every member is still serviced). Returns the
  // monotonic time just after the wait.
  std::int64_t Wait(bool block, bool stopping);

  // Render pacing: the screen was drawn at nowUs.
  void Drawn(std::int64_t nowUs) { lastDrawUs_ = nowUs; }
  // The lines are paced: a draw waits for the next frame.
  bool Paced() const { return pacer_.Paced(); }
  std::int64_t LastDrawUs() const { return lastDrawUs_; }
  std::int64_t NextFrameUs() const { return lastDrawUs_ + kFrameUs; }

 private:
  class LineMember;
  struct Entry {
    WaitMember* member;
    LineMember* line;  // the same member as a line, or null
  };
  struct Turn {  // an entry in the wait under way
    Entry entry;
    std::size_t first, count;  // its descriptors in fds_
  };

  std::vector<Entry> members_;
  std::vector<std::unique_ptr<LineMember>> lines_;
  std::vector<Turn> turn_;
  std::vector<pollfd> fds_;
  std::vector<int> held_;  // the line descriptors left out of a held wait
  LinePacer pacer_;
  std::int64_t lastDrawUs_ = -1000000;
};

}  // namespace platform::host
