// One fixture for scenario tests: a virtual machine and a terminal on it,
// started the way the program starts, with hooks to change the settings
// the parameter file would have set.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/error_trap.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "commands/transmit_file.h"
#include "core/terminal.h"
#include "line/serial_line.h"
#include "platform/virtual/virtual_platform.h"
#include "clock/status_clock.h"
#include "screen/display.h"
#include "screen/layout.h"
#include "terminal_start.h"

namespace rtty::testing {

// The typed characters held back, oldest first.
inline std::string Held(const Terminal& t) { return {t.KeyHoldQueue.begin(), t.KeyHoldQueue.end()}; }

class TerminalFixture {
 public:
  explicit TerminalFixture(int width = 80) : io(width), t(io) {}

  // The whole start-up (see StartTerminal). The title and parameter-file
  // waits run out in virtual time.
  void Start(const std::function<void(Settings&)>& configure = {}, bool clockDialog = false) {
    StartTerminal(t, configure, clockDialog);
  }

  // Run passes of the main loop; stops early when a restart is asked for.
  // Returns true when one was.
  bool Passes(int n) {
    for (int i = 0; i < n; ++i)
      if (RunPass(t)) return true;
    return false;
  }

  // Run passes until the transmit buffer is empty and the last character
  // has left the UART (the line paces the sending; a pass never waits for
  // it). Gives up after maxPasses.
  bool DrainBuffer(int maxPasses = 200000) {
    for (int i = 0; i < maxPasses; ++i) {
      if (t.buffer.Empty() && TransmitterIdle(t)) return true;
      if (RunPass(t)) return false;
    }
    return false;
  }

  // Run passes until the next entry of the transmit buffer has been taken
  // (sent, or acted on for the identification marker).
  bool SendNext(int maxPasses = 100000) {
    const int from = t.buffer.readIndex;
    for (int i = 0; i < maxPasses && t.buffer.readIndex == from; ++i)
      if (RunPass(t)) return false;
    return t.buffer.readIndex != from;
  }

  std::string Row(int row) { return io.grid().RowText(row); }
  // The unsent entries of the transmit buffer, oldest first; the marks
  // spelled "[ID]" and "[UNKEY]".
  std::string UnsentText() const {
    std::string text;
    const TransmitBuffer& b = t.buffer;
    for (int i = b.readIndex; i != b.writeIndex; i = (i + 1) % kBufferSlots) {
      const int code = b.codes[static_cast<size_t>(i)];
      if (code == IdMarker)
        text += "[ID]";
      else if (code == UnkeyMarker)
        text += "[UNKEY]";
      else
        text.push_back(static_cast<char>(code));
    }
    return text;
  }
  // The row without trailing blanks.
  std::string RowTrimmed(int row) {
    std::string s = Row(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  platform::VirtualPlatform io;
  Terminal t;
};

// A mark as transmit text, to append to TextOf("...").
inline TransmitText Mark(int mark) { return TransmitText(1, static_cast<char16_t>(mark)); }

// Whether a row of the receive window reads text.
inline bool WindowShows(TerminalFixture& f, const std::string& text) {
  for (int row = f.t.layout.receiveTop; row <= f.t.layout.receiveBottom; ++row)
    if (f.RowTrimmed(row) == text) return true;
  return false;
}

// Everything the transmit file channel still has to give, until it ends.
inline std::string DrainTransmitFile(TerminalFixture& f) {
  std::string out;
  for (int i = 0; i < 100000 && f.t.transmitFile.active; ++i)
    if (const int b = NextTransmitFileByte(f.t); b >= 0) out.push_back(static_cast<char>(b));
  EXPECT_FALSE(f.t.transmitFile.active);
  return out;
}

}  // namespace rtty::testing
