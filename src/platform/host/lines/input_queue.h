// The channel's input queue, as the port's receive interrupt fills it.
//
// A fixed number of entries, each a byte or the line error that took its
// place. When it is full, what arrives is thrown away and the next Read
// reports the overflow once, as the communication buffer overflow it is.
// MarkedInput turns a device's error marks into such entries.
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
  // Entries that still fit: a device is read no further than this, so that
  // a burst waits in the kernel's buffer rather than overflowing here.
  std::size_t Room() const { return entries_.size() >= kCapacity ? 0 : kCapacity - entries_.size(); }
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

// Bytes from a device that marks line errors in its input (PARMRK):
// 0xFF 0 x is a byte x that came with a parity or framing error (a break
// when x is 0), 0xFF 0xFF is a real 0xFF. Marks may be split across reads.
class MarkedInput {
 public:
  // Take one byte from the device into the queue.
  void Feed(std::uint8_t b, InputQueue& queue) {
    switch (state_) {
      case kPlain:
        if (b == 0xFF) state_ = kAfterFF;
        else queue.Put(b);
        return;
      case kAfterFF:
        state_ = b == 0x00 ? kMarked : kPlain;
        if (b != 0x00) queue.Put(b);  // 0xFF doubled (anything else cannot come)
        return;
      case kMarked:
        state_ = kPlain;
        queue.Put(b, kErrDeviceIo);
        return;
    }
  }
  void Reset() { state_ = kPlain; }

 private:
  enum State { kPlain, kAfterFF, kMarked };
  State state_ = kPlain;
};

}  // namespace platform::host
