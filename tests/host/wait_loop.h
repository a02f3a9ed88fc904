// The host's one wait for one member alone (a PTT, a CAT link): the
// notices it says are collected and the wake-ups counted (a member that
// spins wakes thousands of times a second; one that waits, a few dozen at
// most).
#pragma once

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/lines/ptt/cat.h"
#include "platform/host/lines/ptt/ptt.h"
#include "platform/host/monotonic.h"

namespace platform::host {

struct Loop {
  explicit Loop(Ptt& p) : member(p), takeNotice([&p] { return p.TakeNotice(); }) {}
  explicit Loop(Cat& c) : member(c.Member()), takeNotice([&c] { return c.TakeNotice(); }) {}
  WaitMember& member;
  std::function<std::string()> takeNotice;
  std::vector<std::string> notices;
  int wakes = 0;

  // Until done() or seconds pass.
  template <typename Done>
  bool Until(double seconds, Done done) {
    const std::int64_t end = MonotonicUs() + static_cast<std::int64_t>(seconds * 1e6);
    for (;;) {
      for (std::string n = takeNotice(); !n.empty(); n = takeNotice()) notices.push_back(n);
      if (done()) return true;
      const std::int64_t now = MonotonicUs();
      if (now >= end) return false;
      std::vector<pollfd> fds;
      member.AddPollFds(fds);
      std::int64_t until = member.NextDeadlineUs(now);
      if (until < 0 || until > end) until = std::min(end, now + 50000);
      poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(until - now, 0) / 1000 + 1));
      ++wakes;
      member.Service(fds.data(), fds.size(), MonotonicUs());
    }
  }
  void For(double seconds) {
    Until(seconds, [] { return false; });
  }
  bool Said(const std::string& text) const {
    return std::any_of(notices.begin(), notices.end(),
                       [&](const std::string& n) { return n.find(text) != std::string::npos; });
  }
};

}  // namespace platform::host
