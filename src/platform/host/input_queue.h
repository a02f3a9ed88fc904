// The channel's input queue, as the port's receive interrupt fills it.
//
// A fixed number of entries, each a byte or the line error that took its
// place. When it is full, what arrives is thrown away and the next Read
// reports the overflow once, as the communication buffer overflow it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/platform.h"

namespace platform::host {

class InputQueue {
 public:
  static constexpr std::size_t kCapacity = 4096;

  // Queue a received byte, or a line error (kErrDeviceIo) in its place.
  void Put(std::uint8_t byte, int error = kOk) {
    if (entries_.size() >= kCapacity) {
      overflowed_ = true;
      return;
    }
    entries_.push_back({byte, error});
  }
  int Waiting() const { return static_cast<int>(entries_.size()) + (overflowed_ ? 1 : 0); }
  // The oldest entry: kOk with its byte, its line error (the byte is gone),
  // kErrCommOverflow once after an overflow, kErrInputPastEnd when empty.
  int Read(std::uint8_t& byte) {
    if (overflowed_) {
      overflowed_ = false;
      return kErrCommOverflow;
    }
    if (entries_.empty()) return kErrInputPastEnd;
    const Entry e = entries_.front();
    entries_.pop_front();
    if (e.error != kOk) return e.error;
    byte = e.byte;
    return kOk;
  }
  void Clear() {
    entries_.clear();
    overflowed_ = false;
  }

 private:
  struct Entry {
    std::uint8_t byte;
    int error;
  };
  std::deque<Entry> entries_;
  bool overflowed_ = false;
};

}  // namespace platform::host
