// A serial channel's input queue, as the port's receive interrupt fills
// it: the same on both platforms.
//
// A fixed number of entries, each a byte or the line error that took its
// place. When it is full, what arrives is thrown away and the next Read
// reports the overflow once, as the communication buffer overflow it is;
// the overflow counts as an entry waiting until then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/platform.h"

namespace platform {

class InputQueue {
 public:
  static constexpr std::size_t kCapacity = 4096;

  // A smaller queue (a test's, to see it overflow).
  void SetCapacity(std::size_t entries) { capacity_ = entries; }

  // Queue a received byte, or a line error (kErrDeviceIo) in its place.
  void Put(std::uint8_t byte, int error = kOk) {
    if (entries_.size() >= capacity_) {
      overflowed_ = true;
      return;
    }
    entries_.push_back({byte, error});
  }
  int Waiting() const { return static_cast<int>(entries_.size()) + (overflowed_ ? 1 : 0); }
  // Entries that still fit: a device is read no further than this, so that
  // a burst waits in the kernel's buffer rather than overflowing here.
  std::size_t Room() const { return entries_.size() >= capacity_ ? 0 : capacity_ - entries_.size(); }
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
  std::size_t capacity_ = kCapacity;
  bool overflowed_ = false;
};

}  // namespace platform
