#include "platform/host/host_wait.h"

#include <time.h>

#include <algorithm>
#include <limits>

#include "platform/host/monotonic.h"

namespace platform::host {

namespace {
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
}  // namespace

// A line in the wait: the bytes a look moved into its input queue are
// counted for the pacer.
class HostWait::LineMember : public WaitMember {
 public:
  explicit LineMember(SerialPort& line) : line_(line) {}
  // The bytes the last Service with descriptors added to the input queue.
  int gathered() const { return gathered_; }

  void AddPollFds(std::vector<pollfd>& fds) override { line_.AddPollFds(fds); }
  void Service(const pollfd* fds, std::size_t count, std::int64_t /*nowUs*/) override {
    const int before = line_.Waiting();
    line_.Service(fds, count);
    gathered_ = count > 0 ? std::max(line_.Waiting() - before, 0) : 0;
  }
  std::int64_t NextDeadlineUs(std::int64_t /*nowUs*/) override { return line_.NextDeadlineUs(); }

 private:
  SerialPort& line_;
  int gathered_ = 0;
};

HostWait::HostWait() = default;
HostWait::~HostWait() = default;

void HostWait::Join(WaitMember& member) {
  for (const Entry& e : members_)
    if (e.member == &member) return;
  members_.push_back({&member, nullptr});
}

void HostWait::Leave(WaitMember& member) {
  std::erase_if(members_, [&](const Entry& e) { return e.member == &member; });
  for (Turn& t : turn_)
    if (t.entry.member == &member) t.entry.member = nullptr;
}

void HostWait::JoinLine(SerialPort& line) {
  lines_.push_back(std::make_unique<LineMember>(line));
  members_.push_back({lines_.back().get(), lines_.back().get()});
}

std::int64_t HostWait::Wait(bool block, bool stopping) {
  std::int64_t now = MonotonicUs();
  std::int64_t deadline = block ? kNever : now;
  auto until = [&](std::int64_t t) {
    if (t >= 0 && t < deadline) deadline = t;
  };
  fds_.clear();
  turn_.clear();
  for (const Entry& e : members_) {
    const std::size_t first = fds_.size();
    e.member->AddPollFds(fds_);
    turn_.push_back({e, first, fds_.size() - first});
    until(e.member->NextDeadlineUs(now));
  }
  // Bytes streaming in are left to gather until the next frame.
  const std::int64_t nextFrame = NextFrameUs();
  const bool hold = block && pacer_.Paced() && now < nextFrame;
  if (hold) {
    until(nextFrame);
    held_.clear();
    for (const Turn& t : turn_) {
      if (!t.entry.line) continue;
      for (std::size_t i = t.first; i < t.first + t.count; ++i) {
        held_.push_back(fds_[i].fd);
        fds_[i].fd = -1;
      }
    }
  }
  int ready = 0;
  if (!stopping) {
    const std::int64_t waitUs = std::max<std::int64_t>(deadline - now, 0);
    const timespec ts{static_cast<time_t>(waitUs / 1000000), static_cast<long>(waitUs % 1000000) * 1000};
    ready = ppoll(fds_.data(), fds_.size(), deadline == kNever ? nullptr : &ts, nullptr);
  }
  if (ready <= 0)
    for (auto& f : fds_) f.revents = 0;
  bool linesLooked = true;
  if (hold) {
    // Once the frame is up, read what gathered; a key, a signal or another
    // member that ended the wait sooner leaves the lines to gather on.
    const bool frameUp = MonotonicUs() >= nextFrame;
    linesLooked = frameUp;
    std::size_t k = 0;
    for (const Turn& t : turn_) {
      if (!t.entry.line) continue;
      for (std::size_t i = t.first; i < t.first + t.count; ++i) {
        fds_[i].fd = held_[k++];
        fds_[i].revents = frameUp ? POLLIN : 0;
      }
    }
  }
  now = MonotonicUs();

  int gathered = 0;
  bool anyLine = false;
  // By index: a member's Service may join or leave members.
  for (std::size_t i = 0; i < turn_.size(); ++i) {
    const Turn t = turn_[i];
    if (!t.entry.member) continue;  // it left during this wait
    t.entry.member->Service(fds_.data() + t.first, t.count, now);
    if (t.entry.line && t.count > 0) {
      anyLine = true;
      gathered += t.entry.line->gathered();
    }
  }
  if (anyLine && linesLooked) pacer_.Looked(hold, gathered, now, now - lastDrawUs_);
  return now;
}

}  // namespace platform::host
