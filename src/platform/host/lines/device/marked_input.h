// A device's marked input into the channel's input queue.
#pragma once

#include <cstdint>

#include "platform/input_queue.h"

namespace platform::host {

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
