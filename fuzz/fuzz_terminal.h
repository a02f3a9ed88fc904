// A whole terminal on the virtual platform for the fuzz targets, started
// the way the program starts, and the invariants every pass must keep.
// Targets drive it only through the platform's scripting (keys, function
// keys, line bytes, time) and RunPass, so they do not lean on how the
// passes are built inside.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "core/main_loop.h"
#include "core/startup.h"
#include "core/terminal.h"
#include "platform/virtual/virtual_platform.h"
#include "screen/layout.h"
#include "terminal_start.h"

// A broken invariant: say which, then crash so that libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                              \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      __builtin_trap();                                                               \
    }                                                                                 \
  } while (0)

namespace rtty::fuzz {

// Reads the fuzz input front to back; past its end every read is 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string Bytes(std::size_t n) {
    if (n > size_ - pos_) n = size_ - pos_;
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  std::string Rest() { return Bytes(size_ - pos_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

struct FuzzTerminal {
  explicit FuzzTerminal(int width) : io(width), t(io) {}

  // Start-up as the program runs it, without the clock dialog; configure
  // plays the part of a parameter file.
  void Start(const std::function<void(Settings&)>& configure = {}) {
    // The title and parameter-file waits pass in large virtual steps.
    io.SetIdleStep(250000);
    testing::StartTerminal(t, configure);
    io.SetIdleStep(5000);
    // A prompt left waiting for keys that never come ends the run soon.
    io.SetStallLimit(2000000);
  }

  // A soft restart asked for by a pass (no parameter file named), as the
  // program follows it: it re-enters at the reset of the run state.
  void Restart() {
    io.SetIdleStep(250000);
    Initialise(t);
    io.SetIdleStep(5000);
  }

  platform::VirtualPlatform io;
  Terminal t;
};

// What must hold after every pass, whatever came in.
inline void CheckInvariants(Terminal& t, platform::VirtualPlatform& io) {
  const ScreenLayout& l = t.layout;
  const int w = l.width;
  platform::CellGrid& g = io.grid();
  FUZZ_CHECK(g.width() == w);
  FUZZ_CHECK(g.row() >= 1 && g.row() <= platform::kScreenRows);
  FUZZ_CHECK(g.col() >= 1 && g.col() <= w);
  // The receive cursor stays in its window, off the last column.
  FUZZ_CHECK(t.receive.cursorRow >= l.receiveTop && t.receive.cursorRow <= l.receiveBottom);
  FUZZ_CHECK(t.receive.cursorColumn >= 1 && t.receive.cursorColumn <= w - 1);
  FUZZ_CHECK(t.receive.RecentText.size() <= 10);
  // The transmit cursor stays in its window, off the last column.
  const TransmitBuffer& b = t.buffer;
  FUZZ_CHECK(b.cursorRow >= l.transmitTop && b.cursorRow <= l.transmitBottom);
  FUZZ_CHECK(b.cursorColumn >= 1 && b.cursorColumn <= w - 1);
  // The ring never holds more than its size.
  FUZZ_CHECK(b.readIndex >= 0 && b.readIndex < kBufferSlots);
  FUZZ_CHECK(b.writeIndex >= 0 && b.writeIndex < kBufferSlots);
  FUZZ_CHECK(b.Fill() < kBufferSlots);
  // Nearly full stops every source.
  FUZZ_CHECK(b.Fill() < kBufferFullFill || b.full);
  for (int i = b.readIndex; i != b.writeIndex; i = (i + 1) % kBufferSlots) {
    const int code = b.codes[static_cast<std::size_t>(i)];
    FUZZ_CHECK((code >= 0 && code <= 255) || IsMark(code));
    // Every unsent entry remembers where it was drawn: a column of the
    // text, or one of the two line-feed marks.
    const int mark = b.columns[static_cast<std::size_t>(i)];
    FUZZ_CHECK(mark == kMarkLineFeed || mark == kMarkBareLineFeed || (mark >= 1 && mark <= w - 1));
  }
  // Six names may wait, besides the file being read.
  FUZZ_CHECK(t.transmitFile.queue.size() <= 6);
  // Every key label keeps its six characters.
  for (int n = 1; n <= 20; ++n) FUZZ_CHECK(t.keys.KeyLabels[static_cast<std::size_t>(n)].size() == 6);
}

}  // namespace rtty::fuzz
